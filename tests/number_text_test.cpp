// The rules' number and member texts against the libraries' own formatting:
// a float through std::ostream and through boost::lexical_cast, a document
// member through Json::operator<<. Each text is appended after a prefix that
// holds "." and "e", so a check that looked at the whole buffer would show.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include "core/member_text.h"
#include "core/number_text.h"

namespace {

using zarvox_plugin::AppendJsonNumberText;
using zarvox_plugin::AppendLexicalFloatText;
using zarvox_plugin::AppendStreamFloatText;
using zarvox_plugin::MemberTextWriter;

const std::string kPrefix = "x.e:";

float FloatFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string StreamText(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string JsonStreamText(const Json::Value& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Specials, both signs of zero and of NaN, denormals, the ends of the float
// range, values on either side of the switch to exponent form, whole numbers
// around 2^24, and values the documents and thresholds hold.
std::vector<float> FloatTable() {
  using limits = std::numeric_limits<float>;
  // clang-format off
  return {
      0.0f, -0.0f, limits::quiet_NaN(), -limits::quiet_NaN(), limits::infinity(),
      -limits::infinity(), limits::denorm_min(), -limits::denorm_min(),
      FloatFromBits(0x00400000u),  // a denormal in mid range
      FloatFromBits(0x007FFFFFu),  // the largest denormal
      limits::min(), limits::max(), -limits::max(), limits::epsilon(), limits::lowest(),
      3.3f, 0.1f, 25.5f, 100.0f, 1.0f, -1.0f, 3300.0f / 1000.0f, 2512.0f / 100.0f,
      1234.0f / 10.0f, 65535.0f / 1000.0f, 65535.0f, 0.5f, 1e-5f, 1e-4f, 9.99999e-5f,
      123456.0f, 999999.0f, 999999.5f, 1e6f, 1234567.0f, 123456789.0f, 1e9f, 1e10f,
      1e-10f, 1.17549435e-38f, 3.40282347e+38f, 16777216.0f, 16777217.0f, 0.3f, 2.5f,
      // Whole numbers either side of 2^24, where a float stops holding every integer.
      16777215.0f, 16777218.0f, 16777220.0f, -16777215.0f, -16777216.0f, 33554430.0f,
  };
  // clang-format on
}

// Float bit patterns spread over the whole 32-bit space: every exponent,
// both signs, NaN payloads included.
std::vector<float> FloatSweep() {
  std::vector<float> values;
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65521u)  // a prime stride
    values.push_back(FloatFromBits(static_cast<std::uint32_t>(bits)));
  return values;
}

TEST(NumberText, FloatsAsTheStreamAndLexicalCastWriteThem) {
  for (const std::vector<float>& values : {FloatTable(), FloatSweep()}) {
    for (const float value : values) {
      std::string stream_text = kPrefix;
      AppendStreamFloatText(stream_text, value);
      EXPECT_EQ(stream_text, kPrefix + StreamText(value)) << std::hexfloat << value;
      std::string lexical_text = kPrefix;
      AppendLexicalFloatText(lexical_text, value);
      EXPECT_EQ(lexical_text, kPrefix + boost::lexical_cast<std::string>(value))
          << std::hexfloat << value;
    }
  }
}

std::vector<Json::Value> NumberMembers() {
  using limits = std::numeric_limits<double>;
  // clang-format off
  std::vector<Json::Value> values = {
      Json::Value(0), Json::Value(-1), Json::Value(210), Json::Value(-214748364),
      Json::Value(std::numeric_limits<int>::min()), Json::Value(std::numeric_limits<int>::max()),
      Json::Value(std::numeric_limits<Json::UInt>::max()),
      Json::Value(std::numeric_limits<Json::Int64>::min()),
      Json::Value(std::numeric_limits<Json::UInt64>::max()),
      Json::Value(0.0), Json::Value(-0.0), Json::Value(limits::quiet_NaN()),
      Json::Value(-limits::quiet_NaN()), Json::Value(limits::infinity()),
      Json::Value(-limits::infinity()), Json::Value(limits::denorm_min()),
      Json::Value(limits::min()), Json::Value(limits::max()), Json::Value(-limits::max()),
      Json::Value(1e16), Json::Value(1e17), Json::Value(123456789012345678.0),
      Json::Value(1e-7), Json::Value(1e300), Json::Value(-1e-300), Json::Value(98.0),
      Json::Value(0.1), Json::Value(3.3),
  };
  // clang-format on
  for (const float value : FloatTable()) values.emplace_back(static_cast<double>(value));
  // Every real the document can hold: each register value over each divisor.
  for (const float divisor : {1.0f, 10.0f, 100.0f, 1000.0f})
    for (std::uint32_t r = 0; r <= 0xFFFFu; ++r)
      values.emplace_back(static_cast<double>(static_cast<float>(r) / divisor));
  return values;
}

TEST(NumberText, NumberMembersAsJsoncppWritesThem) {
  MemberTextWriter writer;
  for (const Json::Value& value : NumberMembers()) {
    const std::string expected = kPrefix + JsonStreamText(value);
    std::string direct = kPrefix;
    ASSERT_TRUE(AppendJsonNumberText(direct, value)) << expected;
    EXPECT_EQ(direct, expected);
    std::string through_writer = kPrefix;
    writer.Append(through_writer, value);
    EXPECT_EQ(through_writer, expected);
  }
}

Json::Value Commented(Json::Value value, const char* comment, Json::CommentPlacement placement) {
  value.setComment(std::string(comment), placement);
  return value;
}

// Each member twice with one writer: a text it has written before is given
// again, and a text that only starts like a kept one is not mistaken for it.
TEST(NumberText, OtherMembersGoThroughJsoncppsWriter) {
  Json::Value object(Json::objectValue);
  object["V-BUS-1 1#电池-掉线故障"] = true;
  object["b"] = 1.5;
  Json::Value array(Json::arrayValue);
  array.append("x");
  array.append(Json::Value());
  // clang-format off
  const std::vector<Json::Value> members = {
      Json::Value(), Json::Value(true), Json::Value(false), Json::Value("告警"),
      Json::Value(Json::StaticString("正常")), Json::Value(""), Json::Value("a\"b\\c\n\t\x01"),
      Json::Value("2024-5-7 9:3:5"), Json::Value("2024-5-7 9:3:59"), Json::Value("告"),
      Json::Value(std::string("告警\0x", 8)), object, array, Json::Value(Json::objectValue),
  };
  // clang-format on
  MemberTextWriter writer;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Json::Value& member : members) {
      std::string direct = kPrefix;
      EXPECT_FALSE(AppendJsonNumberText(direct, member));
      EXPECT_EQ(direct, kPrefix);
      std::string text = kPrefix;
      writer.Append(text, member);
      EXPECT_EQ(text, kPrefix + JsonStreamText(member));
    }
  }
}

// A comment that a holder of the document attached to a member is written
// with it, as the writer writes it, numbers included.
TEST(NumberText, CommentedMembersAreWrittenWithTheirComments) {
  const std::vector<Json::Value> members = {
      Commented(Json::Value(3.5), "// before", Json::commentBefore),
      Commented(Json::Value(7), "// same line", Json::commentAfterOnSameLine),
      Commented(Json::Value("告警"), "// after", Json::commentAfter),
      Json::Value("告警"),
  };
  MemberTextWriter writer;
  for (const Json::Value& member : members) {
    std::string text = kPrefix;
    writer.Append(text, member);
    EXPECT_EQ(text, kPrefix + JsonStreamText(member));
  }
}

}  // namespace
