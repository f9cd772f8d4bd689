// The convolution passes: AVX2 against scalar byte for byte over every vector
// tail, views and odd heights, plus the fixed-point row pass's zeroing walked
// out literally and the per-pixel formulas written out here.
#include "Image/ConvolutionKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "vision/Image/ResizeTestSupport.h"

namespace {

using ZELKVisionTest::PlacedBuffer;
using ZELKVisionTest::copyOf;
using ZELKVisionTest::fillRandom;

// Runs the scalar and AVX2 convolution passes on the same random input and demands identical
// output bytes, then checks both against results worked out independently. Each comparison fills
// an output buffer with junk, copies it, and lets one version write to the original and the other
// to the copy, so entries a pass leaves alone must match as well. The fixed-point row pass is also
// held to literalRowPass, a plain rendering of its block walk. The last tests fix the rounding of
// the column pass and show that the row passes leave their output untouched for tap counts other
// than these three.
const int kTapCounts[] = {3, 5, 7};

// Gaussian-like weights (non-negative, summing to at most 65536) or, when
// wild, any int32 values (the passes must then agree on wrapped arithmetic).
std::vector<std::int32_t> randomFixedKernel(int taps, bool wild, std::mt19937& rng) {
  std::vector<std::int32_t> k(taps);
  if (wild) {
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (auto& v : k) v = any(rng);
    return k;
  }
  // Integer division keeps the sum within 65536: 7 taps give at most 9362 each, 65534 together.
  // With 255 in each pixel the weighted sum stays below 255 * 65536, so it fits an int32.
  std::uniform_int_distribution<std::int32_t> part(0, 65536 / taps);
  for (auto& v : k) v = part(rng);
  return k;
}

// Normalised positive weights, or (signed) weights of both signs with a -0.0
// among them, whose products with zero pixels are -0.0.
std::vector<double> randomDoubleKernel(int taps, std::mt19937& rng, bool signedWeights = false) {
  std::uniform_real_distribution<double> part(signedWeights ? -1.0 : 0.0, 1.0);
  std::vector<double> k(taps);
  double sum = 0.0;
  // The inner assignment stores the drawn weight and the outer one adds it to the sum.
  for (auto& v : k) sum += (v = part(rng));
  // Signed weights keep their drawn values, since a sum of mixed signs can come close to zero and
  // dividing by it would blow them up.
  for (auto& v : k) v /= signedWeights ? 1.0 : sum;
  // Set after the scaling, at a random tap, so the negative zero reaches the kernel as it is.
  if (signedWeights) k[rng() % taps] = -0.0;
  return k;
}

// Widths across the 8-lane blocks, the 32-byte blocks of the row pass and the
// boundaries named for each tap count.
std::vector<int> testWidths() {
  std::vector<int> w;
  // Starts at 1 so that rows narrower than the kernel, which have no column with a full window,
  // are covered for each tap count.
  for (int i = 1; i <= 80; ++i) w.push_back(i);
  for (int i : {95, 96, 97, 127, 128, 129, 255, 256, 257, 300, 641}) w.push_back(i);
  return w;
}

// Wild kernels make the sums overflow 32 bits, so the two versions must also drop the same high
// bits.
TEST(ConvolutionKernels, RowsFixedAvx2MatchesScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("RowsFixedAvx2MatchesScalar"));
  // Drawn anew for input and output, and each call takes the buffer's own pitch, so mixing up the
  // two pitches or using the width instead would tend to show.
  std::uniform_int_distribution<int> extra(0, 9);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  for (int taps : kTapCounts) {
    for (int width : testWidths()) {
      for (int height : {1, 3, 4}) {
        for (bool wild : {false, true}) {
          const auto k = randomFixedKernel(taps, wild, rng);
          PlacedBuffer<std::uint8_t> src(width, height, extra(rng), 0);
          fillRandom(src, rng);
          // Prefilled intermediates show which entries each version leaves.
          PlacedBuffer<std::int32_t> outScalar(width, height, extra(rng), 3);
          for (std::size_t i = 0; i < outScalar.count; ++i) outScalar.block[i] = any(rng);
          // Copied after the junk fill and before the first call. Copied later, it would already
          // hold the scalar result, and a column the vector version forgot to write would go
          // unnoticed.
          auto outVector = copyOf(outScalar);
          ZELKVision::scalar::convolveRowsFixed(src.data(), src.pitch, outScalar.data(), outScalar.pitch, width,
                                                height, k.data(), taps);
          ZELKVision::avx2::convolveRowsFixed(src.data(), src.pitch, outVector.data(), outVector.pitch, width,
                                              height, k.data(), taps);
          ASSERT_TRUE(outScalar.sameBytes(outVector))
              << "taps " << taps << " width " << width << " height " << height << " wild " << wild
              << " first difference " << outScalar.firstDifference(outVector);
        }
      }
    }
  }
}

TEST(ConvolutionKernels, ColumnsFixedAvx2MatchesScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("ColumnsFixedAvx2MatchesScalar"));
  std::uniform_int_distribution<int> extra(0, 9);
  std::uniform_int_distribution<std::int32_t> pixel(0, 255);
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  for (int taps : kTapCounts) {
    for (int width : testWidths()) {
      for (int rows : {1, 2, 5}) {
        for (bool wild : {false, true}) {
          const auto k = randomFixedKernel(taps, wild, rng);
          // Each output row reads taps consecutive source rows, so rows outputs need rows + taps -
          // 1 inputs: 5 rows with 7 taps read 11.
          PlacedBuffer<std::int32_t> src(width, rows + taps - 1, extra(rng), 0);
          // Tame values stay within 0 to 255 like pixels; wild ones cover all of int32 and make
          // the products wrap.
          for (std::size_t i = 0; i < src.count; ++i) src.block[i] = wild ? any(rng) : pixel(rng);
          PlacedBuffer<std::uint8_t> outScalar(width, rows, extra(rng), 5);
          fillRandom(outScalar, rng);
          auto outVector = copyOf(outScalar);
          ZELKVision::scalar::convolveColumnsFixed(src.data(), src.pitch, outScalar.data(), outScalar.pitch, width,
                                                   rows, k.data(), taps);
          ZELKVision::avx2::convolveColumnsFixed(src.data(), src.pitch, outVector.data(), outVector.pitch, width,
                                                 rows, k.data(), taps);
          ASSERT_TRUE(outScalar.sameBytes(outVector))
              << "taps " << taps << " width " << width << " rows " << rows << " wild " << wild
              << " first difference " << outScalar.firstDifference(outVector);
        }
      }
    }
  }
}

// Equal bytes demand more than close values here: floating-point addition is not associative, so
// the vector version has to round at the same steps as the scalar one.
TEST(ConvolutionKernels, RowsDoubleAvx2MatchesScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("RowsDoubleAvx2MatchesScalar"));
  std::uniform_int_distribution<int> extra(0, 9);
  std::uniform_real_distribution<double> junk(-1e6, 1e6);
  for (int taps : kTapCounts) {
    for (int width : testWidths()) {
      for (int height : {1, 3}) {
        // Ties the weight kind to the height: single rows use normalised positive weights,
        // three-row images use signed ones.
        const bool signedWeights = height == 3;
        const auto k = randomDoubleKernel(taps, rng, signedWeights);
        PlacedBuffer<std::uint8_t> src(width, height, extra(rng), 0);
        fillRandom(src, rng);
        if (signedWeights) {
          // Zero pixels under negative weights or -0.0 give products of -0.0. A byte comparison
          // tells -0.0 from 0.0, which == would not, so the sign of a zero sum has to match too.
          for (std::size_t i = 0; i < src.count; i += 3) src.block[i] = 0;
        }
        PlacedBuffer<double> outScalar(width, height, extra(rng), 2);
        for (std::size_t i = 0; i < outScalar.count; ++i) outScalar.block[i] = junk(rng);
        auto outVector = copyOf(outScalar);
        ZELKVision::scalar::convolveRowsDouble(src.data(), src.pitch, outScalar.data(), outScalar.pitch, width,
                                               height, k.data(), taps);
        ZELKVision::avx2::convolveRowsDouble(src.data(), src.pitch, outVector.data(), outVector.pitch, width, height,
                                             k.data(), taps);
        ASSERT_TRUE(outScalar.sameBytes(outVector)) << "taps " << taps << " width " << width << " height " << height
                                                    << " first difference " << outScalar.firstDifference(outVector);
      }
    }
  }
}

TEST(ConvolutionKernels, ColumnsDoubleAvx2MatchesScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("ColumnsDoubleAvx2MatchesScalar"));
  std::uniform_int_distribution<int> extra(0, 9);
  // Under normalised positive weights the result is an average of these values, so it stays in the
  // range of a byte apart from rounding at the top.
  std::uniform_real_distribution<double> value(0.0, 255.999);
  // Reaches past the int32 limits of about 2.147e9, so the conversion to a byte is also compared
  // on sums that no int32 can hold.
  std::uniform_real_distribution<double> wide(-3e9, 3e9);
  for (int taps : kTapCounts) {
    for (int width : testWidths()) {
      for (int rows : {1, 4}) {
        for (bool wild : {false, true}) {
          const auto k = randomDoubleKernel(taps, rng, wild);
          PlacedBuffer<double> src(width, rows + taps - 1, extra(rng), 0);
          for (std::size_t i = 0; i < src.count; ++i) src.block[i] = wild ? wide(rng) : value(rng);
          if (wild) {
            src.block[0] = std::nan("");
            // Starts at 1 to keep the NaN at index 0. Indices 1, 9, 17 become -0.0 and 5, 13, 21
            // become 0.0.
            for (std::size_t i = 1; i < src.count; i += 4) src.block[i] = (i % 8 == 1) ? -0.0 : 0.0;
          }
          PlacedBuffer<std::uint8_t> outScalar(width, rows, extra(rng), 1);
          fillRandom(outScalar, rng);
          auto outVector = copyOf(outScalar);
          ZELKVision::scalar::convolveColumnsDouble(src.data(), src.pitch, outScalar.data(), outScalar.pitch, width,
                                                    rows, k.data(), taps);
          ZELKVision::avx2::convolveColumnsDouble(src.data(), src.pitch, outVector.data(), outVector.pitch, width,
                                                  rows, k.data(), taps);
          ASSERT_TRUE(outScalar.sameBytes(outVector))
              << "taps " << taps << " width " << width << " rows " << rows << " wild " << wild
              << " first difference " << outScalar.firstDifference(outVector);
        }
      }
    }
  }
}

// Both double passes in one call: the intermediate and the destination (gaps
// and frame included) equal the scalar passes run one after the other, for
// symmetric kernels (the column walk that multiplies each value by r + 1
// weights) and others, heights across the bands of rows, and in place.
TEST(ConvolutionKernels, BothDoublePassesAvx2MatchScalar) {
  std::mt19937 rng(ZELKVisionTest::testSeed("BothDoublePassesAvx2MatchScalar"));
  std::uniform_int_distribution<int> extra(0, 9);
  std::uniform_real_distribution<double> junk(-1e6, 1e6);
  const int heights[] = {1, 2, 4, 5, 7, 15, 16, 17, 18, 31, 33, 40};
  int caseIndex = 0;
  for (int taps : kTapCounts) {
    for (int width : testWidths()) {
      for (int height : heights) {
        // Twelve heights and four kinds mean that a height meets the same kind at each width: 1, 7
        // and 18 get kind 0, while 5, 17 and 40 run in place. Changing the length of the height
        // list changes this pairing.
        const int kind = caseIndex++ % 4;
        // 0, 1: symmetric (1 with another vertical kernel); 2: asymmetric;
        // 3: symmetric and in place.
        auto kh = randomDoubleKernel(taps, rng);
        // Copies the first half onto the second bit for bit and keeps the middle: with 5 taps,
        // kh[4] = kh[0] and kh[3] = kh[1]. As this follows the normalising, the weights no longer
        // sum to exactly 1 in general, and results can pass 255.
        for (int j = 0; j < taps / 2; ++j) kh[taps - 1 - j] = kh[j];
        auto kv = kh;
        if (kind == 1) {
          kv = randomDoubleKernel(taps, rng);
          for (int j = 0; j < taps / 2; ++j) kv[taps - 1 - j] = kv[j];
        }
        // Only the vertical kernel loses its symmetry; kh stays mirrored in all four kinds.
        if (kind == 2) kv = randomDoubleKernel(taps, rng);
        PlacedBuffer<std::uint8_t> src(width, height, extra(rng), 0);
        fillRandom(src, rng);
        PlacedBuffer<double> interScalar(width, height, extra(rng), 3);
        for (std::size_t i = 0; i < interScalar.count; ++i) interScalar.block[i] = junk(rng);
        auto interVector = copyOf(interScalar);
        if (kind == 3) {
          // The call overwrites its source, so the vector run needs its own copy, taken before the
          // scalar run changes src.
          auto srcVector = copyOf(src);
          ZELKVision::scalar::convolveDouble(src.data(), src.pitch, interScalar.data(), interScalar.pitch, src.data(),
                                             src.pitch, width, height, kh.data(), kv.data(), taps);
          // Source and destination are the same memory, so a version that works in bands must have
          // read a source row before it writes over it.
          ZELKVision::avx2::convolveDouble(srcVector.data(), srcVector.pitch, interVector.data(), interVector.pitch,
                                           srcVector.data(), srcVector.pitch, width, height, kh.data(), kv.data(),
                                           taps);
          ASSERT_TRUE(src.sameBytes(srcVector)) << "in place taps " << taps << " " << width << "x" << height
                                                << " first difference " << src.firstDifference(srcVector);
        } else {
          PlacedBuffer<std::uint8_t> dstScalar(width, height, extra(rng), 1);
          fillRandom(dstScalar, rng);
          auto dstVector = copyOf(dstScalar);
          ZELKVision::scalar::convolveDouble(src.data(), src.pitch, interScalar.data(), interScalar.pitch,
                                             dstScalar.data(), dstScalar.pitch, width, height, kh.data(), kv.data(),
                                             taps);
          ZELKVision::avx2::convolveDouble(src.data(), src.pitch, interVector.data(), interVector.pitch,
                                           dstVector.data(), dstVector.pitch, width, height, kh.data(), kv.data(),
                                           taps);
          ASSERT_TRUE(dstScalar.sameBytes(dstVector)) << "kind " << kind << " taps " << taps << " " << width << "x"
                                                      << height << " first difference "
                                                      << dstScalar.firstDifference(dstVector);
        }
        // Holds for both branches: the intermediate is compared like the image, including the junk
        // that the passes leave in it.
        ASSERT_TRUE(interScalar.sameBytes(interVector)) << "intermediate kind " << kind << " taps " << taps << " "
                                                        << width << "x" << height << " first difference "
                                                        << interScalar.firstDifference(interVector);
      }
    }
  }
}

// The row pass walked block by block as its definition reads: 32-byte blocks
// while more than 32 + r source columns remain, zeros over the 2r spare lanes
// of the last block (clipped to the row), then the remaining columns one by one.
std::vector<std::int32_t> literalRowPass(const std::vector<std::uint8_t>& s, std::vector<std::int32_t> t,
                                         const std::int32_t* k, int taps) {
  const int width = static_cast<int>(s.size());
  const int r = (taps - 1) / 2;
  // A 32-byte block has a full window for only 32 - 2r columns: 28 with 5 taps.
  const int step = 32 - 2 * r;
  // Reads s[x - r] to s[x + r], so x must lie in r to width - r - 1. The shift rounds down: the
  // 5-tap weights used below sum to 65532, so a row of 255 gives 254.
  auto at = [&](int x) {
    std::int64_t sum = 0;
    for (int j = 0; j < taps; ++j) sum += static_cast<std::int64_t>(k[j]) * s[x - r + j];
    return static_cast<std::int32_t>(sum >> 16);
  };
  int c = r;
  int remaining = width;
  // c + remaining stays at width + r, so the condition keeps the last lane, c + 31, at width - 2
  // or less. With 5 taps and width 63, blocks start at 2 and 30 and leave c = 58, remaining = 7.
  while (remaining > 32 + r) {
    // The 2r spare lanes begin where the next block starts, so that block or the zeroing below
    // replaces the junk. If 12345 survived into the result, the walk itself would be wrong.
    for (int lane = 0; lane < 32; ++lane) t[c + lane] = lane < step ? at(c + lane) : 12345;  // spare lanes: junk
    c += step;
    remaining -= step;
  }
  // Runs even when no block did: 5 taps and width 4 zero columns 2 and 3, while width 1 stays
  // untouched because c is already past the end.
  for (int i = 0; i < 2 * r && c + i < width; ++i) t[c + i] = 0;
  // Replaces the zeros wherever a full window exists. In the width 63 example columns 58 to 60 are
  // computed, 61 keeps its zero and 62 its old value.
  for (int x = c; x < width - r; ++x) t[x] = at(x);
  return t;
}

TEST(ConvolutionKernels, RowsFixedFollowsTheBlockWalk) {
  std::mt19937 rng(ZELKVisionTest::testSeed("RowsFixedFollowsTheBlockWalk"));
  const std::int32_t k5[] = {3570, 16003, 26386, 16003, 3570};
  const std::int32_t k3[] = {16000, 33000, 16000};
  const std::int32_t k7[] = {100, 3000, 16000, 27000, 16000, 3000, 100};
  struct Case {
    int taps;
    const std::int32_t* k;
    std::vector<int> widths;
  };
  // The vector boundaries of each tap count and the widths of at most 3r - 1.
  const Case cases[] = {{3, k3, {1, 2, 3, 4, 33, 34, 63, 64, 65, 100}},
                        {5, k5, {1, 4, 5, 6, 34, 35, 62, 63, 64, 100}},
                        {7, k7, {1, 6, 8, 9, 35, 36, 61, 62, 63, 100}}};
  std::uniform_int_distribution<int> byte(0, 255);
  for (const Case& cs : cases) {
    // Neighbouring widths differ by one block: with 5 taps, 34 runs none and 35 one, 62 runs one
    // and 63 two.
    for (int width : cs.widths) {
      std::vector<std::uint8_t> s(width);
      for (auto& v : s) v = static_cast<std::uint8_t>(byte(rng));
      // The weights and pixels are non-negative, so -7 can never be a result and marks the columns
      // a pass must leave alone.
      const std::vector<std::int32_t> before(width, -7);
      const auto expected = literalRowPass(s, before, cs.k, cs.taps);
      for (bool vector : {false, true}) {
        // The row is the whole allocation: writing past its end is caught.
        std::unique_ptr<std::int32_t[]> t(new std::int32_t[width]);
        std::copy(before.begin(), before.end(), t.get());
        if (vector) {
          ZELKVision::avx2::convolveRowsFixed(s.data(), width, t.get(), width, width, 1, cs.k, cs.taps);
        } else {
          ZELKVision::scalar::convolveRowsFixed(s.data(), width, t.get(), width, width, 1, cs.k, cs.taps);
        }
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(t[x], expected[x]) << "taps " << cs.taps << " width " << width << " x " << x << " vector "
                                       << vector;
        }
      }
    }
  }
}

TEST(ConvolutionKernels, ColumnsFixedRoundsHalfUpAndKeepsLowByte) {
  // Weights 32768, 0, 32768 give (a + b + 1) / 2 of the outer rows a and b:
  // halves round up, and 511 with 1 gives 256, stored as its low byte 0.
  const std::int32_t k[] = {32768, 0, 32768};
  const std::int32_t a[4] = {0, 1, 2, 511};
  const std::int32_t b[4] = {0, 0, 1, 1};
  const std::uint8_t expected[4] = {0, 1, 2, 0};
  constexpr int kWidth = 12;  // one 8-lane block and a tail of 4
  // The middle row keeps 99 under weight 0, so pairing a weight with the wrong row changes the
  // result.
  std::vector<std::int32_t> t(3 * kWidth, 99);
  for (int x = 0; x < kWidth; ++x) {
    t[x] = a[x % 4];
    t[2 * kWidth + x] = b[x % 4];
  }
  for (bool vector : {false, true}) {
    std::uint8_t d[kWidth];
    // 7 is not among the expected values, so a column left unwritten fails.
    std::memset(d, 7, sizeof(d));
    if (vector) {
      ZELKVision::avx2::convolveColumnsFixed(t.data(), kWidth, d, kWidth, kWidth, 1, k, 3);
    } else {
      ZELKVision::scalar::convolveColumnsFixed(t.data(), kWidth, d, kWidth, kWidth, 1, k, 3);
    }
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(d[x], expected[x % 4]) << "x " << x << " vector " << vector;
  }
}

TEST(ConvolutionKernels, UnsupportedTapCountWritesNothing) {
  std::vector<std::uint8_t> s(64, 9);
  std::vector<std::int32_t> t(64, -1);
  std::vector<double> td(64, -1.0);
  std::vector<std::uint8_t> d(64, 3);
  // Nine entries, so the largest count tried below still has a weight for each tap.
  const std::int32_t k[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double kd[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Were a count accepted, the writes would show: nine pixels of 9 sum to 81, which the fixed pass
  // shifts down to 0 and the double pass stores as 81, neither of them the -1 prefill.
  for (int taps : {0, 1, 4, 9}) {
    ZELKVision::avx2::convolveRowsFixed(s.data(), 64, t.data(), 64, 64, 1, k, taps);
    ZELKVision::scalar::convolveRowsFixed(s.data(), 64, t.data(), 64, 64, 1, k, taps);
    ZELKVision::avx2::convolveRowsDouble(s.data(), 64, td.data(), 64, 64, 1, kd, taps);
    ZELKVision::scalar::convolveRowsDouble(s.data(), 64, td.data(), 64, 64, 1, kd, taps);
  }
  EXPECT_EQ(t, std::vector<std::int32_t>(64, -1));
  EXPECT_EQ(td, std::vector<double>(64, -1.0));
}

}  // namespace
