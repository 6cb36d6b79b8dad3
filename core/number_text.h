#pragma once

#include <string>

#include <json/value.h>

namespace zarvox_plugin {

// Texts of numbers, appended to a buffer the caller reuses. The rules write
// thousands of them a round; each is the text the libraries give (the float
// widened to double and written as printf's "%.*g"), produced without a
// stream or a lexical_cast per value.

/// `value` as std::ostream writes a float with the default format: six
/// significant digits ("3.3", "1e+06", "inf", "-nan").
void AppendStreamFloatText(std::string& out, float value);

/// `value` as boost::lexical_cast<std::string> writes a float: nine
/// significant digits ("3.29999995", "25.5", "inf", "-nan").
void AppendLexicalFloatText(std::string& out, float value);

/// `value` in decimal, as a stream or jsoncpp writes an integer.
void AppendIntegerText(std::string& out, long long value);
void AppendIntegerText(std::string& out, unsigned long long value);

/// A number member as jsoncpp's stream writer writes it (an int or uint in
/// decimal, a real with 17 significant digits, ".0" on a whole real).
/// Appends nothing and returns false when `value` is not a number.
bool AppendJsonNumberText(std::string& out, const Json::Value& value);

}  // namespace zarvox_plugin
