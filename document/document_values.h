#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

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
/// record's 7-byte time stamp; returns the length written to `out`. Every
/// step checks what std::to_chars reports, so no path writes past `out`
/// (the longest text fits; a field that did not would end the text).
inline std::size_t FormatUpdateTime(const std::uint8_t (&stamp)[7],
                                    char (&out)[kUpdateTimeTextMax]) {
  std::uint16_t year;
  std::memcpy(&year, stamp, sizeof year);
  char* const end = out + kUpdateTimeTextMax;
  std::to_chars_result written = std::to_chars(out, end, year);
  if (written.ec != std::errc()) return 0;
  char* p = written.ptr;
  static constexpr char kSeparators[] = {'-', '-', ' ', ':', ':'};
  for (int field = 0; field < 5; ++field) {
    if (p == end) break;
    written = std::to_chars(p + 1, end, stamp[2 + field]);
    if (written.ec != std::errc()) break;
    *p = kSeparators[field];
    p = written.ptr;
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace zarvox_plugin
