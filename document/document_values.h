#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

namespace zarvox_plugin {

// How the document turns raw registers into values. Reals are computed in
// single precision and only then widened, so the document carries the float
// rounding that its readers compare against (3300 / 1000 is
// 3.2999999523162841796875, not 3.3).

/// r / divisor in single precision, widened exactly.
inline double ScaledReal(std::uint16_t r, float divisor) {
  const float quotient = static_cast<float>(r) / divisor;
  return static_cast<double>(quotient);
}

/// The bus voltage: registers high and low as one signed 32-bit value, / 10
/// truncated toward zero.
inline int BusVoltage(std::uint16_t high, std::uint16_t low) {
  const std::uint32_t bits = (static_cast<std::uint32_t>(high) << 16) | low;
  std::int32_t value;
  std::memcpy(&value, &bits, sizeof value);
  return value / 10;
}

constexpr std::size_t kUpdateTimeTextMax = 32;  // "65535-255-255 255:255:255" is 25

/// "year-month-day hour:minute:second" without leading zeros, from the
/// record's 7-byte time stamp; returns the length written to `out`.
inline std::size_t FormatUpdateTime(const std::uint8_t (&stamp)[7], char (&out)[kUpdateTimeTextMax]) {
  std::uint16_t year;
  std::memcpy(&year, stamp, sizeof year);
  char* p = std::to_chars(out, out + kUpdateTimeTextMax, year).ptr;
  static constexpr char kSeparators[] = {'-', '-', ' ', ':', ':'};
  for (int field = 0; field < 5; ++field) {
    *p++ = kSeparators[field];
    p = std::to_chars(p, out + kUpdateTimeTextMax, stamp[2 + field]).ptr;
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace zarvox_plugin
