#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

/// Makes a new, empty directory of its own under the test's temporary
/// directory (TEST_TMPDIR or TMPDIR where set) and returns its path; empty
/// when it cannot be made.
inline std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = testing::TempDir() + prefix + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
}
