// The runner's files: a replacement is whole or not at all, and leaves no
// temporary file behind.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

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

// The pid of a process that has ended.
pid_t PidOfAnEndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(CacheFile, LeftoversOfEndedWritersGoTheRestStays) {
  const std::string path = dir_ + "/record.bin";
  const std::string ended = std::to_string(PidOfAnEndedProcess());
  const struct {
    std::string name;
    bool removed;
  } files[] = {
      {"record.bin.tmp." + ended, true},
      {"record.bin.tmp." + std::to_string(getpid()), true},    // an earlier process with our pid
      {"record.bin.tmp." + std::to_string(getppid()), false},  // a live writer
      {"record.bin", false},
      {"record.bin.tmp.", false},
      {"record.bin.tmp.0x10", false},
      {"record.bin.tmp." + ended + ".x", false},
      {"other.bin.tmp." + ended, false},
      {"xrecord.bin.tmp." + ended, false},
  };
  for (const auto& f : files) std::ofstream(dir_ + "/" + f.name) << "x";
  std::vector<std::string> removed = RemoveLeftoverTemporaries(path);
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected;
  for (const auto& f : files) {
    EXPECT_EQ(std::filesystem::exists(dir_ + "/" + f.name), !f.removed) << f.name;
    if (f.removed) expected.push_back(dir_ + "/" + f.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  // A directory that is not there holds no leftovers.
  EXPECT_TRUE(RemoveLeftoverTemporaries(dir_ + "/none/record.bin").empty());
}

TEST_F(CacheFile, ReadingAMissingFileSaysItIsMissing) {
  std::string content, error;
  bool missing = false;
  EXPECT_FALSE(ReadWholeFile(dir_ + "/none", content, missing, error));
  EXPECT_TRUE(missing);
}

// A path that opens but cannot be read is an error that names the path and
// the reason, never an empty content.
TEST_F(CacheFile, ReadingADirectorySaysWhatThePathIs) {
  std::string content = "kept", error;
  bool missing = true;
  EXPECT_FALSE(ReadWholeFile(dir_, content, missing, error));
  EXPECT_FALSE(missing);
  EXPECT_EQ(error, dir_ + ": Is a directory");
  EXPECT_EQ(content, "kept");
}

}  // namespace
