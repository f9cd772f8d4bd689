// Write-then-rename of target files and the JSON description frame shared by
// the folder writers.
#include "ObjectTracker/Target/TargetFileWriter.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;
using ZELKSDK::PendingTargetFiles;
using ZELKSDK::temporaryFilePath;

// Each test writes targets through a PendingTargetFiles in a scratch folder and then looks at what
// is on disk before the commit, after it, or once the object is gone. writeStream and writeFile
// put the content into a temporary beside the target, commit renames it over the target, and
// destruction removes what was not renamed. The inner braces in the tests therefore matter,
// because they fix the moment of that clean-up. Leftovers show up in entries(), which relies on
// the folder starting empty.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class TargetFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = ZELKTest::testScratchDirectory("TargetFileWriterTest");
  }
  void TearDown() override {
    std::error_code ec;
    // A failed test leaves its folder behind. The error_code overload reports a failed removal
    // through ec, so clean-up throws no filesystem error out of TearDown.
    if (!HasFailure()) fs::remove_all(mDir, ec);
  }
  int entries() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(mDir)) {
      (void)e;
      ++n;
    }
    return n;
  }
  fs::path mDir;
};

TEST_F(TargetFileWriterTest, TemporaryKeepsTheFolderAndTheExtension) {
  const fs::path t = temporaryFilePath("/a/b/TRACK_QRCODE_TARGET_IMG.png");
  // Staying in the same folder keeps the later rename within one file system, where it can replace
  // the target in a single step.
  EXPECT_EQ(t.parent_path(), fs::path("/a/b"));
  EXPECT_EQ(t.extension(), fs::path(".png"));
  EXPECT_NE(t.filename(), fs::path("TRACK_QRCODE_TARGET_IMG.png"));
}

TEST_F(TargetFileWriterTest, NothingAppearsUntilCommit) {
  const fs::path target = mDir / "file.dat";
  writeText(target, "old");
  {
    PendingTargetFiles files;
    ASSERT_TRUE(files.writeStream(target, true, [](std::ostream& s) { s << "new"; }));
    EXPECT_EQ(readText(target), "old");
    ASSERT_TRUE(files.commit());
  }
  EXPECT_EQ(readText(target), "new");
  EXPECT_EQ(entries(), 1);
}

TEST_F(TargetFileWriterTest, UncommittedTemporariesAreRemoved) {
  const fs::path target = mDir / "file.dat";
  writeText(target, "old");
  {
    PendingTargetFiles files;
    ASSERT_TRUE(files.writeStream(target, true, [](std::ostream& s) { s << "new"; }));
    EXPECT_TRUE(fs::is_regular_file(temporaryFilePath(target)));
  }
  EXPECT_EQ(readText(target), "old");
  EXPECT_EQ(entries(), 1);
}

TEST_F(TargetFileWriterTest, FailingWritersAnswerFalseWithoutThrowing) {
  const fs::path target = mDir / "file.json";
  writeText(target, "old");
  {
    PendingTargetFiles files;
    // The exception comes after part of the text is already out, so the half-written temporary has
    // to go and the exception has to be caught.
    EXPECT_FALSE(files.writeStream(target, false, [](std::ostream& s) {
      s << "half";
      throw std::runtime_error("writer failed");
    }));
    // A stream left in a failed state counts as a failed write too.
    EXPECT_FALSE(files.writeStream(mDir / "b.dat", true, [](std::ostream& s) { s.setstate(std::ios::badbit); }));
    EXPECT_FALSE(files.writeFile(mDir / "c.png", [](const fs::path&) { return false; }));
    // Claiming success without producing the file is no success.
    EXPECT_FALSE(files.writeFile(mDir / "d.png", [](const fs::path&) { return true; }));
  }
  EXPECT_EQ(readText(target), "old");
  // One entry, file.json itself, is left: none of the four failed writes leaves a temporary or a
  // target.
  EXPECT_EQ(entries(), 1);
}

TEST_F(TargetFileWriterTest, PathWritersGetTheTemporary) {
  const fs::path target = mDir / "image.png";
  PendingTargetFiles files;
  fs::path given;
  ASSERT_TRUE(files.writeFile(target, [&given](const fs::path& p) {
    given = p;
    writeText(p, "png");
    return true;
  }));
  EXPECT_EQ(given, temporaryFilePath(target));
  ASSERT_TRUE(files.commit());
  EXPECT_EQ(readText(target), "png");
  EXPECT_FALSE(fs::exists(given));
}

TEST_F(TargetFileWriterTest, CommitRenamesTheLastWrittenFirstAndStopsAtAFailure) {
  const fs::path first = mDir / "first.json";
  const fs::path second = mDir / "second.dat";
  // A directory with content cannot be replaced by renaming a file onto it, so the commit fails at
  // first, after second has already been renamed.
  fs::create_directories(first / "in-the-way");  // first cannot be replaced
  {
    PendingTargetFiles files;
    ASSERT_TRUE(files.writeStream(first, false, [](std::ostream& s) { s << "1"; }));
    ASSERT_TRUE(files.writeStream(second, true, [](std::ostream& s) { s << "2"; }));
    EXPECT_FALSE(files.commit());
    EXPECT_EQ(readText(second), "2");  // renamed before the failing one
  }
  EXPECT_TRUE(fs::is_directory(first));
  // The temporary whose rename failed is still held by files, so its destructor removes it.
  EXPECT_FALSE(fs::exists(temporaryFilePath(first)));
}

TEST_F(TargetFileWriterTest, CreateTargetFolder) {
  EXPECT_TRUE(ZELKSDK::createTargetFolder(mDir / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(mDir / "a" / "b"));
  EXPECT_TRUE(ZELKSDK::createTargetFolder(mDir / "a" / "b"));  // reused
  writeText(mDir / "file", "x");
  EXPECT_FALSE(ZELKSDK::createTargetFolder(mDir / "file"));
  EXPECT_FALSE(ZELKSDK::createTargetFolder(mDir / "file" / "sub"));
  EXPECT_FALSE(ZELKSDK::createTargetFolder(fs::path()));
}

TEST_F(TargetFileWriterTest, DescriptionFrameAndPairs) {
  std::ostringstream out;
  ZELKSDK::writeJSONDescription(out, [](cereal::JSONOutputArchive& archive) {
    archive(cereal::make_nvp("Version", 2));
    ZELKSDK::saveVector2dJSON(archive, "mPair", Eigen::Vector2d(1.0, -2.5));
  });
  // cereal names the unnamed outer object value0, and the pair is written as two flat entries with
  // the index in the key. The comparison is exact, so indentation and the absence of a final
  // newline count too.
  EXPECT_EQ(out.str(),
            "{\n"
            "    \"value0\": {\n"
            "        \"Version\": 2,\n"
            "        \"mPair(0)\": 1.0,\n"
            "        \"mPair(1)\": -2.5\n"
            "    }\n"
            "}");
}

}  // namespace
