#pragma once

#include <cstddef>
#include <string>

/// Writes all `length` bytes to `fd`, resuming after interruptions and short
/// writes; false with errno set when a write fails.
bool WriteAll(int fd, const void* data, std::size_t length);
inline bool WriteAll(int fd, const std::string& text) {
  return WriteAll(fd, text.data(), text.size());
}
