// The runner's files: a replacement is whole or not at all, and leaves no
// temporary file behind.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "runner/cache_file.h"
#include "tests/support/temp_dir.h"

namespace {

class CacheFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("zarvox-cache");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(CacheFile, ReplacementIsWholeAndLeavesNoTemporaryFile) {
  const std::string path = dir_ + "/record.bin";
  std::string error;
  const std::string first(2801, '\x01'), second(2801, '\x02');
  ASSERT_TRUE(ReplaceFileAtomically(path, first.data(), first.size(), error)) << error;
  ASSERT_TRUE(ReplaceFileAtomically(path, second.data(), second.size(), error)) << error;
  std::string content;
  bool missing = true;
  ASSERT_TRUE(ReadWholeFile(path, content, missing, error));
  EXPECT_EQ(content, second);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "record.bin");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(CacheFile, FailedReplacementLeavesTheTargetAndNoTemporaryFile) {
  const std::string path = dir_ + "/record.bin";
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(path, "old", 3, error));
  // The target is now a directory that rename cannot replace.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/inside");
  EXPECT_FALSE(ReplaceFileAtomically(path, "new", 3, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

  EXPECT_FALSE(ReplaceFileAtomically(dir_ + "/no/such/dir/file", "x", 1, error));
}

TEST_F(CacheFile, ReadingAMissingFileSaysItIsMissing) {
  std::string content, error;
  bool missing = false;
  EXPECT_FALSE(ReadWholeFile(dir_ + "/none", content, missing, error));
  EXPECT_TRUE(missing);
}

}  // namespace
