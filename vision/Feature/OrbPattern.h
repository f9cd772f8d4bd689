// The ORB sampling pattern bit_pattern_31 of Rublee et al. (ICCV 2011): 512
// points (x, y) within a 31 x 31 patch, points 2k and 2k + 1 forming pair k.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZELKVision {

constexpr std::size_t kOrbPatternPairs = 256;
constexpr std::size_t kOrbPatternPoints = 2 * kOrbPatternPairs;

// 1024 signed bytes: x0, y0, x1, y1, ... in point order.
extern const std::int8_t kOrbBitPattern31[2 * kOrbPatternPoints];

}  // namespace ZELKVision
