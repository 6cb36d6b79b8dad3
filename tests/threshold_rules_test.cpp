// Threshold rules of schemes 1, 3 and 5 on the data document, the scheme 5
// hysteresis and the analog-change reports.

#include <ctime>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <json/writer.h>

#include "tests/support/round_probe.h"

namespace {

class ThresholdRules : public testing::Test {
 protected:
  // The members are initialised in declaration order: out exists before its buffer is handed to
  // std::cout, and device is built before the switch, so only what is printed after that lands in
  // out.
  ThresholdRules() : saved_cout_(std::cout.rdbuf(out.rdbuf())) {
    // The lambda reads now_ at each call, so a test can move the clock after the fixture is built.
    device.clock_.calendar_time = [this] { return now_; };
  }
  // The destructor body runs before the members are destroyed, so std::cout gets its own buffer
  // back while out is still alive. Without this, later output would go to a dead buffer.
  ~ThresholdRules() override { std::cout.rdbuf(saved_cout_); }

  // One completed round in `scheme`; returns the host calls of its rule.
  std::vector<HostCall> Round(int scheme, const std::string& op) {
    device.b_mode_ = scheme;
    // Dropping earlier host calls limits the result to this round. The device itself is kept, so
    // alarm flags and settings carry over from one Round to the next.
    device.host.Clear();
    device.RoundDone();
    return device.host.Of(op);
  }

  std::ostringstream out;  // the device's diagnostic lines
  RoundProbe device;
  std::time_t now_ = 1766300000;  // what the device's calendar clock answers

 private:
  std::streambuf* saved_cout_;
};

// ---- scheme 5 ----

struct Step {
  float value;
  bool active;
  const char* message;
  const char* value_text;
};

// Runs the steps on one device, one round per step, so the alarm state left by a step is the
// starting point of the next and the order of the table matters. A failed ASSERT_EQ leaves only
// this helper, skipping the remaining steps.
void ExpectSteps(RoundProbe& device, const std::vector<Step>& steps,
                 const std::function<std::vector<HostCall>()>& round) {
  for (const Step& step : steps) {
    device.json_data_["环境温度"] = static_cast<double>(step.value);
    const auto calls = round();
    ASSERT_EQ(calls.size(), 1u) << "value " << step.value;
    EXPECT_EQ(calls[0].state, step.active) << "value " << step.value;
    EXPECT_EQ(calls[0].text, step.message) << "value " << step.value;
    EXPECT_EQ(calls[0].name, step.value_text);
  }
}

TEST_F(ThresholdRules, Scheme5HighDirectionHoldsTheAlarmUntilTheRecoverThreshold) {
  // Alarm at 10, recovery at 8. The first 9 is quiet because 10 was not reached yet; 10 raises the
  // alarm; the second 9 lies between the limits and keeps it; 8 clears it; 12 raises it again. The
  // same value 9 gives both results, which shows that the stored flag decides between the limits.
  device.up_threshold_map_["环境温度"] = SignalThreshold{"T001", 10.0f, 8.0f, false, 3};
  ExpectSteps(device,
              {{9, false, "", "9"},
               {10, true, "当前值10高于阈值:10", "10"},
               {9, true, "当前值9高于阈值:10", "9"},
               {8, false, "", "8"},
               {12, true, "当前值12高于阈值:10", "12"}},
              [this] { return Round(5, "CheckThresholdBool"); });
}

TEST_F(ThresholdRules, Scheme5LowDirectionRaisesAtOrBelowTheThreshold) {
  // The mirror case: 5 raises the alarm at the threshold itself, 5.5 has not climbed back to the
  // recovery value 6 and keeps it, and 6 clears it. The message while holding still quotes the
  // threshold 5, not the recovery value.
  device.low2_threshold_map_["环境温度"] = SignalThreshold{"T004", 5.0f, 6.0f, false, 1};
  ExpectSteps(device,
              {{5, true, "当前值5低于阈值:5", "5"},
               {5.5f, true, "当前值5.5低于阈值:5", "5.5"},
               {6, false, "", "6"}},
              [this] { return Round(5, "CheckThresholdBool"); });
}

TEST_F(ThresholdRules, Scheme5ReportsEachMapInTurnWithTheEntrysSettings) {
  // The first map uses member "b" and the others "a", so a report ordered by member name would put
  // S001 last. The levels 4 to 7 follow the expected order, which lets the loop below check them
  // as index + 4.
  device.up_threshold_map_["b"] = SignalThreshold{"S001", 1.0f, 0.0f, false, 4};
  device.up2_threshold_map_["a"] = SignalThreshold{"S002", 1.0f, 0.0f, false, 5};
  device.low_threshold_map_["a"] = SignalThreshold{"S003", 0.0f, 1.0f, false, 6};
  device.low2_threshold_map_["a"] = SignalThreshold{"S004", 0.0f, 1.0f, false, 7};
  device.json_data_["a"] = 3.3;
  device.json_data_["b"] = 3.3;
  const auto calls = Round(5, "CheckThresholdBool");
  ASSERT_EQ(calls.size(), 4u);
  const char* ids[] = {"S001", "S002", "S003", "S004"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[i].alarm_id, ids[i]);
    EXPECT_EQ(calls[i].level, static_cast<int>(i) + 4);
    // All four calls belong to one round and share its sequence number, 1 for the first round of a
    // fresh device.
    EXPECT_EQ(calls[i].seq, 1);
  }
  EXPECT_EQ(calls[0].id, "b");
  EXPECT_EQ(calls[0].name, "3.29999995");  // nine significant digits of the float
  EXPECT_EQ(calls[0].text, "当前值3.29999995高于阈值:1");
  EXPECT_TRUE(calls[0].state);
  // With 3.3 above both the low threshold 0 and the recovery value 1, the low entry is inactive,
  // yet it is still reported, with state false. That is why four calls are expected rather than
  // two.
  EXPECT_FALSE(calls[2].state);
}

TEST_F(ThresholdRules, Scheme5SkipsMembersThatAreNoNumberAndKeepsTheirFlag) {
  // Both flags start as true, so a skipped entry can be told from one that was evaluated and
  // cleared. The text "12" would exceed the threshold 1 if it were converted to a number, so an
  // empty call list shows that it is not.
  device.up_threshold_map_["text"] = SignalThreshold{"X001", 1.0f, 0.0f, true, 1};
  device.up_threshold_map_["missing"] = SignalThreshold{"Y001", 1.0f, 0.0f, true, 1};
  device.json_data_["text"] = "12";
  EXPECT_TRUE(Round(5, "CheckThresholdBool").empty());
  EXPECT_TRUE(std::get<kThresholdActive>(device.up_threshold_map_["text"]));
  EXPECT_TRUE(std::get<kThresholdActive>(device.up_threshold_map_["missing"]));
  // Reading through the non-const Json::Value operator[] would add a null member, so this checks
  // that the rule looks up a missing name without changing the document.
  EXPECT_FALSE(device.json_data_.isMember("missing"));
}

// ---- scheme 1 ----

struct AnalogCase {
  const char* name;
  std::string signal_id;
  std::optional<Json::Value> member;  // nullopt: no such member
  // In the expected ids the fourth character becomes 6 and the ninth becomes 1: "ABCDEFGHIJ" gives
  // "ABC6EFGH1J". Nine characters are enough, giving "ABC6EFGH1", while an id of eight has no
  // ninth character and is skipped.
  const char* derived_id;             // nullptr: no call at all
  float value;
};

// GoogleTest finds this overload through the type's namespace and prints the case name in failure
// messages instead of a dump of the object.
void PrintTo(const AnalogCase& c, std::ostream* os) { *os << c.name; }

class Scheme1Rule : public ThresholdRules, public testing::WithParamInterface<AnalogCase> {};

TEST_P(Scheme1Rule, ReportsNumericMembersUnderTheDerivedId) {
  const AnalogCase& c = GetParam();
  device.ai_map_["member"] = {c.signal_id, "名称"};
  if (c.member) device.json_data_["member"] = *c.member;
  // This number has no entry in ai_map_, so a call for it would break the count of one below.
  device.json_data_["other"] = 1;
  // Settings under the derived id only, due at the first test.
  KvaroVDevice::BAOSetting due = ZeroSetting();
  // With a period of 0 minutes and a last report at time 0, the fixture's clock is far past due,
  // so the report does not depend on the value.
  due.period_enable = true;
  // A null derived_id marks a case without calls and cannot serve as a key.
  if (c.derived_id) device.bao_settings_[c.derived_id] = due;

  // The round is driven directly because Round returns one kind of call, while both the threshold
  // checks and the reports of the same round are needed here.
  device.b_mode_ = 1;
  device.RoundDone();
  const auto thresholds = device.host.Of("CheckThreshold");
  const auto reports = device.host.Of("CheckAOReport");
  EXPECT_EQ(device.json_data_.isMember("member"), c.member.has_value());  // nothing added
  if (c.derived_id == nullptr) {
    EXPECT_TRUE(thresholds.empty());
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(thresholds.size(), 1u);
  EXPECT_EQ(thresholds[0].id, c.derived_id);
  EXPECT_EQ(thresholds[0].name, "名称");
  EXPECT_EQ(thresholds[0].value, c.value);
  EXPECT_EQ(thresholds[0].level, 1);
  ASSERT_EQ(reports.size(), 1u);
  // The report carries the signal's own id although its settings were stored under the derived
  // one: the derived id serves as the template, and the threshold check above is the call that
  // uses it as its id.
  EXPECT_EQ(reports[0].id, c.signal_id);
  EXPECT_EQ(reports[0].value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Members, Scheme1Rule,
    testing::Values(
        AnalogCase{"Real", "ABCDEFGHIJ", Json::Value(25.5), "ABC6EFGH1J", 25.5f},
        AnalogCase{"Int", "ABCDEFGHIJ", Json::Value(210), "ABC6EFGH1J", 210.0f},
        AnalogCase{"NineCharacterId", "ABCDEFGHI", Json::Value(1.5), "ABC6EFGH1", 1.5f},
        AnalogCase{"EightCharacterIdIsSkipped", "ABCDEFGH", Json::Value(1.5), nullptr, 0},
        AnalogCase{"AbsentMember", "ABCDEFGHIJ", std::nullopt, nullptr, 0},
        AnalogCase{"NullMember", "ABCDEFGHIJ", Json::Value(), nullptr, 0},
        AnalogCase{"TextMemberIsSkipped", "ABCDEFGHIJ", Json::Value("告警"), nullptr, 0},
        AnalogCase{"ObjectMemberIsSkipped", "ABCDEFGHIJ", Json::Value(Json::objectValue), nullptr,
                   0}),
    [](const testing::TestParamInfo<AnalogCase>& info) { return info.param.name; });

// ---- scheme 3 ----

struct ComparisonCase {
  const char* name;
  std::optional<Json::Value> member;  // of "1组设备-母线电压"; nullopt: absent
  // As a float, 3.3 equals 3300.0f / 1000.0f exactly, since both are the float nearest to 3.3.
  // Such a member therefore satisfies "equal" and does not satisfy "upper".
  float threshold;
  // The alarm id and the comparison word, separated by a comma. Without a comma the whole text
  // shows up as both, so "A1" gives the unknown word A1 and no call.
  const char* value;  // the "ALARM" value
  int level;
  // Three outcomes are kept apart: no call, a call with the alarm on, and a call with the alarm
  // off. A case that expects a call must also have a member, because the test dereferences it to
  // build the expected text.
  std::optional<bool> state;  // nullopt: no call
  const char* line;           // the diagnostic line, always written
};

void PrintTo(const ComparisonCase& c, std::ostream* os) { *os << c.name; }

class Scheme3Rule : public ThresholdRules, public testing::WithParamInterface<ComparisonCase> {};

TEST_P(Scheme3Rule, ComparesTheMemberWithTheHostThreshold) {
  const ComparisonCase& c = GetParam();
  // The document member is named by the part before the underscore, so the suffix "_x" does not
  // appear in the member set below or in the diagnostic line.
  device.alarm_id_map_["1组设备-母线电压_x"] = c.value;
  device.threshold_value_map_["A1"] = c.threshold;
  device.threshold_level_map_["A1"] = c.level;
  device.alarm_text_map_["A1"] = "N;I;S;";
  device.signal_name_map_["A1"] = "母线电压";
  if (c.member) device.json_data_["1组设备-母线电压"] = *c.member;

  device.b_mode_ = 3;
  device.RoundDone();
  if (*c.line != '\0') {
    // Only the first line is compared, because a round can print further lines after it.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.line);
  }

  const auto calls = device.host.Of("CheckThresholdBool");
  if (!c.state) {
    EXPECT_TRUE(calls.empty());
    return;
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].level, c.level);
  EXPECT_EQ(calls[0].id, "A1");
  EXPECT_TRUE(calls[0].same_id_object);
  EXPECT_EQ(calls[0].name, "母线电压");
  // The expected text goes through the same Json stream operator, so the number format is left to
  // the library. For IntAbove the result is "N;I;S;520".
  std::ostringstream member_text;
  member_text << *c.member;
  EXPECT_EQ(calls[0].text, "N;I;S;" + member_text.str());
  EXPECT_EQ(calls[0].state, *c.state);
  EXPECT_EQ(calls[0].seq, 1);
}

// The bus voltage is an int in the document: it is compared by its number.
// An empty line text leaves the diagnostic line unchecked.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, Scheme3Rule,
    testing::Values(
        ComparisonCase{"IntAbove", Json::Value(520), 500, "A1,upper", 2, true, ""},
        ComparisonCase{"IntAboveIsNotLower", Json::Value(520), 500, "A1,lower", 2, false, ""},
        ComparisonCase{"IntEqual", Json::Value(500), 500, "A1,equal", 2, true, ""},
        ComparisonCase{"IntEqualIsNotNotEqual", Json::Value(500), 500, "A1,notequal", 2, false, ""},
        ComparisonCase{"IntBelow", Json::Value(480), 500, "A1,lower", 2, true, ""},
        ComparisonCase{"NegativeInt", Json::Value(-1), 0, "A1,lower", 2, true, ""},
        ComparisonCase{"SinglePrecisionRealEqual",
                       Json::Value(static_cast<double>(3300.0f / 1000.0f)), 3.3f, "A1,equal", 2,
                       true, ""},
        ComparisonCase{"SinglePrecisionRealNotAbove",
                       Json::Value(static_cast<double>(3300.0f / 1000.0f)), 3.3f, "A1,upper", 2,
                       false, ""},
        ComparisonCase{"AbsentMemberMakesNoCall", std::nullopt, 500, "A1,lower", 2, std::nullopt,
                       "dataName:1组设备-母线电压 alarmId:A1 alarmComp:lower level:2 "
                       "realvalue:null vs 500"},
        ComparisonCase{"TextMemberMakesNoCall", Json::Value("x"), 500, "A1,notequal", 2,
                       std::nullopt, ""},
        ComparisonCase{"LevelZeroMakesNoCall", Json::Value(520), 500, "A1,upper", 0, std::nullopt,
                       "dataName:1组设备-母线电压 alarmId:A1 alarmComp:upper level:0 "
                       "realvalue:520 vs 500"},
        ComparisonCase{"ValueWithoutCommaMakesNoCall", Json::Value(520), 500, "A1", 2, std::nullopt,
                       "dataName:1组设备-母线电压 alarmId:A1 alarmComp:A1 level:2 "
                       "realvalue:520 vs 500"},
        ComparisonCase{"UnknownWordMakesNoCall", Json::Value(3.25), 3.3f, "A1,above", 2,
                       std::nullopt,
                       "dataName:1组设备-母线电压 alarmId:A1 alarmComp:above level:2 "
                       "realvalue:3.25 vs 3.3"}),
    [](const testing::TestParamInfo<ComparisonCase>& info) { return info.param.name; });

TEST_F(ThresholdRules, Scheme3NamesTheMemberByTheKeyUpToItsFirstUnderscore) {
  // A key without an underscore is used whole, and the next one is cut at its first underscore,
  // giving "1组设备-SOC" rather than "1组设备-SOC_a".
  device.alarm_id_map_["环境温度"] = "A1,upper";
  device.alarm_id_map_["1组设备-SOC_a_b"] = "A2,upper";
  device.alarm_id_map_["环境温度_2"] = "A3,upper";  // no level: no call
  device.threshold_level_map_["A1"] = 1;
  device.threshold_level_map_["A2"] = 1;
  device.json_data_["环境温度"] = 25.0;
  device.json_data_["1组设备-SOC"] = 98.0;
  const auto calls = Round(3, "CheckThresholdBool");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, "A2");  // "1..." orders before "环..."
  EXPECT_EQ(calls[0].text, "98.0");
  EXPECT_EQ(calls[0].name, "");  // no signal name, no alarm text configured
  EXPECT_EQ(calls[1].id, "A1");
  EXPECT_EQ(calls[1].text, "25.0");
  // A missing level or threshold reads as 0 and is entered in the host's maps.
  EXPECT_EQ(device.threshold_value_map_.at("A1"), 0.0f);
  // at() throws for an absent key, so these two checks prove that the round itself made the
  // entries. operator[] would create the zero and pass regardless.
  EXPECT_EQ(device.threshold_level_map_.at("A3"), 0);
}

// The line as the streams wrote it: the member through Json::operator<<, the
// threshold through std::ostream's default float format.
TEST_F(ThresholdRules, Scheme3LineWritesMemberAndThresholdAsTheStreamsDo) {
  using limits = std::numeric_limits<float>;
  struct LineCase {
    std::optional<Json::Value> member;  // nullopt: absent
    float threshold;
  };
  // The members and thresholds cover signed zeros, infinities, NaN and extreme magnitudes. The
  // default float format keeps six significant digits, so 1e6f is written as 1e+06 and 1234567.0f
  // as 1.23457e+06.
  const std::vector<LineCase> cases = {
      {Json::Value(static_cast<double>(3300.0f / 1000.0f)), 3.3f},
      {Json::Value(98.0), 1e6f},
      {Json::Value(-0.0), -0.0f},
      {Json::Value(-214748364), 1234567.0f},
      {Json::Value("告警"), limits::quiet_NaN()},
      {Json::Value(true), -limits::quiet_NaN()},
      {std::nullopt, limits::infinity()},
      {Json::Value(std::numeric_limits<double>::infinity()), -limits::infinity()},
      {Json::Value(std::numeric_limits<double>::quiet_NaN()), limits::denorm_min()},
      {Json::Value(std::numeric_limits<double>::denorm_min()), limits::max()},
      {Json::Value(1e300), 1e-5f},
  };
  device.alarm_id_map_["1组设备-母线电压_x"] = "A1,upper";
  device.threshold_level_map_["A1"] = 2;
  device.alarm_text_map_["A1"] = "T:";
  for (const LineCase& c : cases) {
    device.threshold_value_map_["A1"] = c.threshold;
    // The device is shared by all cases, so without the removal the absent case would still see
    // the member of the case before it.
    device.json_data_.removeMember("1组设备-母线电压");
    if (c.member) device.json_data_["1组设备-母线电压"] = *c.member;
    // Emptying the capture lets the whole output of this round be compared, so any extra line also
    // fails the test.
    out.str("");
    const auto calls = Round(3, "CheckThresholdBool");

    std::ostringstream member_text;
    // An absent member is expected to print like a null value, as "null".
    member_text << (c.member ? *c.member : Json::Value());
    std::ostringstream expected;
    expected << "dataName:1组设备-母线电压 alarmId:A1 alarmComp:upper level:2 realvalue:"
             << member_text.str() << " vs " << c.threshold << "\nrvSize is 0\n";
    EXPECT_EQ(out.str(), expected.str());
    // Infinities and NaN are still reals to jsoncpp, so they must lead to a call as well.
    if (c.member && c.member->isNumeric()) {
      ASSERT_EQ(calls.size(), 1u) << expected.str();
      EXPECT_EQ(calls[0].text, "T:" + member_text.str());
    }
  }
}

// ---- CheckAOReport ----

struct AoCase {
  const char* name;
  KvaroVDevice::BAOSetting setting;
  std::time_t now;
  float value;
  bool reports;
};

// Every case starts from a last report of 10 at time 0 with all switches off.
KvaroVDevice::BAOSetting Off() {
  KvaroVDevice::BAOSetting s = ZeroSetting();
  s.last_report_value = 10;
  return s;
}
// With the last report at 10 and a delta of 0.5, values from 9.5 to 10.5 stay quiet, both edges
// included; 10.6 and 9.4 are reported.
KvaroVDevice::BAOSetting Absolute(float delta) {
  KvaroVDevice::BAOSetting s = Off();
  s.abs_enable = true;
  s.abs_delta = delta;
  return s;
}
// The delta is a percentage of the last reported value: 10 percent of 10 is 1, so 9 and 11 stay
// quiet while 8.9 and 11.1 are reported.
KvaroVDevice::BAOSetting Percent(float delta) {
  KvaroVDevice::BAOSetting s = Off();
  s.pct_enable = true;
  s.pct_delta = delta;
  return s;
}
// Minutes may be fractional: 0.5 means 30 seconds, so 31 seconds after the last report one is due.
// The limit itself is not enough: with one minute, 60 seconds stay quiet and 61 report.
KvaroVDevice::BAOSetting Period(float minutes, std::uint32_t last) {
  KvaroVDevice::BAOSetting s = Off();
  s.period_enable = true;
  s.period_minutes = minutes;
  s.last_report_time = last;
  return s;
}

void PrintTo(const AoCase& c, std::ostream* os) { *os << c.name; }

class AnalogReport : public ThresholdRules, public testing::WithParamInterface<AoCase> {};

TEST_P(AnalogReport, ReportsOnlyWhenAChangeOrThePeriodIsDue) {
  const AoCase& c = GetParam();
  // The settings are stored under the signal's own id, so the template id "TPL", which has no
  // entry, plays no part in these cases.
  device.bao_settings_["SIG"] = c.setting;
  now_ = c.now;
  EXPECT_EQ(device.CheckAOReport("TPL", "SIG", c.value), c.reports ? 1 : 0);
  const auto reports = device.host.Of("CheckAOReport");
  const KvaroVDevice::BAOSetting& s = device.bao_settings_["SIG"];
  if (!c.reports) {
    EXPECT_TRUE(reports.empty());
    // A quiet call must leave the stored value and time alone. Changes are thus measured from the
    // last report, not the last sample, and a slow drift still adds up to one.
    EXPECT_EQ(s.last_report_value, 10.0f);
    EXPECT_EQ(s.last_report_time, c.setting.last_report_time);
    return;
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, "SIG");
  EXPECT_EQ(reports[0].value, c.value);
  EXPECT_EQ(s.last_report_value, c.value);
  // The time moves on a report of any kind, also one caused by a change in value: AbsAbove leaves
  // 100 here.
  EXPECT_EQ(s.last_report_time, static_cast<std::uint32_t>(c.now));
}

// 1766300000 and its neighbours share one float (1766300032); the period test
// must still count single seconds.
INSTANTIATE_TEST_SUITE_P(
    Settings, AnalogReport,
    testing::Values(AoCase{"AbsUpperEdge", Absolute(0.5f), 100, 10.5f, false},
                    AoCase{"AbsLowerEdge", Absolute(0.5f), 100, 9.5f, false},
                    AoCase{"AbsAbove", Absolute(0.5f), 100, 10.6f, true},
                    AoCase{"AbsBelow", Absolute(0.5f), 100, 9.4f, true},
                    AoCase{"PctUpperEdge", Percent(10), 100, 11.0f, false},
                    AoCase{"PctLowerEdge", Percent(10), 100, 9.0f, false},
                    AoCase{"PctAbove", Percent(10), 100, 11.1f, true},
                    AoCase{"PctBelow", Percent(10), 100, 8.9f, true},
                    AoCase{"PeriodNeverReported", Period(1, 0), 1766300000, 10.0f, true},
                    AoCase{"PeriodExactlyElapsed", Period(1, 1766300000), 1766300060, 10.0f, false},
                    AoCase{"PeriodOneSecondLate", Period(1, 1766300000), 1766300061, 10.0f, true},
                    AoCase{"PeriodNotYetDue", Period(1, 1766300095), 1766300100, 10.0f, false},
                    AoCase{"PeriodHalfMinute", Period(0.5f, 1766300000), 1766300031, 10.0f, true},
                    AoCase{"SwitchedOff", Off(), 1766300000, 99.0f, false}),
    [](const testing::TestParamInfo<AoCase>& info) { return info.param.name; });

TEST_F(ThresholdRules, AnalogReportCopiesTheTemplateOnceAndThenKeepsItsOwnEntry) {
  EXPECT_EQ(device.CheckAOReport("TPL", "SIG", 1.0f), 0);  // neither id has settings
  // The failed lookups must not leave empty entries behind, which would later pass for real
  // settings.
  EXPECT_TRUE(device.bao_settings_.empty());

  device.bao_settings_["TPL"] = Absolute(0.5f);
  // 10.2 lies within 0.5 of the template's last value 10, so nothing is reported, but the copy
  // under "SIG" is made all the same.
  EXPECT_EQ(device.CheckAOReport("TPL", "SIG", 10.2f), 0);  // copied, nothing due
  ASSERT_EQ(device.bao_settings_.count("SIG"), 1u);
  EXPECT_EQ(device.bao_settings_["SIG"].abs_delta, 0.5f);

  device.bao_settings_["TPL"].abs_delta = 5.0f;  // no longer reaches SIG
  // Measured by its own delta of 0.5, the step from 10 to 11 is reported; under the template's new
  // delta of 5 it would have stayed quiet.
  EXPECT_EQ(device.CheckAOReport("TPL", "SIG", 11.0f), 1);
  // The report updates only the signal's entry. The template keeps its last value of 10, so
  // another signal copied from it later would not start from this one's reading.
  EXPECT_EQ(device.bao_settings_["TPL"].last_report_value, 10.0f);
  EXPECT_EQ(device.bao_settings_["SIG"].last_report_value, 11.0f);
  EXPECT_EQ(device.host.Of("CheckAOReport").size(), 1u);
}

}  // namespace
