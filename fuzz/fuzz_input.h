#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/// Reads a fuzz input front to back. Multi-byte values are little-endian
/// whatever the platform, so one corpus means the same on every target; an
/// exhausted input reads as zeros.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  std::size_t remaining() const { return size_ - pos_; }

  std::uint8_t Byte() { return empty() ? 0 : data_[pos_++]; }

  std::uint16_t Word() {
    const unsigned low = Byte();
    return static_cast<std::uint16_t>(low | static_cast<unsigned>(Byte()) << 8);
  }

  std::int32_t Int32() {
    std::uint32_t bits = Word();
    bits |= static_cast<std::uint32_t>(Word()) << 16;
    std::int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  /// Up to `count` bytes, fewer when the input ends first.
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    if (count > remaining()) count = remaining();
    std::vector<std::uint8_t> bytes(data_ + pos_, data_ + pos_ + count);
    pos_ += count;
    return bytes;
  }

  /// Text up to the next NUL byte (which is consumed) or the end.
  std::string TextUntilNul() {
    std::string text;
    while (!empty()) {
      const char c = static_cast<char>(data_[pos_++]);
      if (c == '\0') break;
      text.push_back(c);
    }
    return text;
  }

  std::vector<std::uint8_t> Rest() { return Bytes(remaining()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};
