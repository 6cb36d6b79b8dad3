#pragma once

#include <charconv>
#include <string_view>
#include <system_error>
#include <type_traits>

/// Reads a whole command-line number into `out`: decimal, or hexadecimal
/// after "0x". A leading 0 is just a digit, so "010" is ten, and the value
/// is converted straight into T so its range is T's on every target, not
/// that of a `long` in between. False, leaving `out` alone, for anything
/// else: signs on unsigned types, blanks, trailing text, or a value outside
/// [low, high].
template <class T>
bool ParseNumber(std::string_view text, T low, T high, T& out) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "integers only");
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
    // from_chars would take a sign here too; "0x-1" is not a number.
    if (text[0] == '-' || text[0] == '+') return false;
  }
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc() || stop != end || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}
