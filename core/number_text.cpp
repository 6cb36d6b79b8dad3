#include "core/number_text.h"

#include <charconv>
#include <cmath>

namespace zarvox_plugin {

namespace {

// The longest "%.17g" of a double is 24 characters ("-2.2250738585072014e-308").
constexpr std::size_t kNumberTextMax = 32;

// printf's "%.*g" in the C locale: std::to_chars with a precision is
// defined to give exactly that text, specials included.
void AppendGeneral(std::string& out, double value, int precision) {
  char text[kNumberTextMax];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
  out.append(text, result.ptr);
}

// jsoncpp writes a non-finite real as null or as an overflowing literal, and
// marks a whole real with ".0" so that it reads back as a real.
void AppendJsonReal(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "null";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-1e+9999" : "1e+9999";
    return;
  }
  const std::size_t start = out.size();
  AppendGeneral(out, value, 17);
  if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
}

template <class Integer>
void AppendInteger(std::string& out, Integer value) {
  char text[kNumberTextMax];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

void AppendIntegerText(std::string& out, long long value) { AppendInteger(out, value); }
void AppendIntegerText(std::string& out, unsigned long long value) { AppendInteger(out, value); }

void AppendStreamFloatText(std::string& out, float value) {
  AppendGeneral(out, static_cast<double>(value), 6);
}

void AppendLexicalFloatText(std::string& out, float value) {
  AppendGeneral(out, static_cast<double>(value), 9);
}

bool AppendJsonNumberText(std::string& out, const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      AppendIntegerText(out, static_cast<long long>(value.asLargestInt()));
      return true;
    case Json::uintValue:
      AppendIntegerText(out, static_cast<unsigned long long>(value.asLargestUInt()));
      return true;
    case Json::realValue: AppendJsonReal(out, value.asDouble()); return true;
    default: return false;
  }
}

}  // namespace zarvox_plugin
