// The rendering of a record into the data document: values, shape, and how
// it copes with a document changed by another holder of its address. The
// renderer is run here on a record and a document of its own, without a
// device.

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/cell_signal_names.h"
#include "document/cell_value_keys.h"
#include "document/document_renderer.h"

using zarvox_plugin::CellAlarmIndex;
using zarvox_plugin::CellAlarmNames;
using zarvox_plugin::CellValueKeys;
using zarvox_plugin::DocumentRenderer;

namespace {

// The keys are spelled out here rather than taken from the plug-in, so a
// wrong key text in the plug-in shows.
const char* const kValueSuffixes[] = {"内阻", "温度", "电压", "SOH", "故障告警", "充放电状态"};
// The order is the numbering: kind k, from 1 to 11, stands at index k - 1 and is driven by bit k
// of the cell's status word. Swapping two entries would make the tests expect the wrong alarm for
// a bit.
const char* const kAlarmSuffixes[] = {"掉线故障",   "温度高故障", "温度低故障", "电压高故障",
                                      "电压低故障", "温度高告警", "温度低告警", "电压高告警",
                                      "电压低告警", "内阻高告警", "内阻低告警"};
// clang-format off
const char* const kGroupRealKeys[] = {
    "环境温度",         "1组设备-母线电流",     "1组设备-SOC",          "1组设备-剩余时间",
    "1组设备-故障数",   "1组设备-告警数",       "1组设备-标称容量",     "1组设备-核容容量",
    "1组设备-剩余容量", "1组设备-霍尔传感器",   "1组设备-电流模式",     "1组设备-总电池节数",
    "1组设备-在线电池节数", "1组设备-离线电池节数"};
// clang-format on
const char kBusVoltage[] = "1组设备-母线电压";
const char kUpdateTime[] = "更新时间";
const char kAlertArray[] = "AlertArray";

std::string Prefix(int cell) { return "V-BUS-1 " + std::to_string(cell) + "#电池"; }
std::string ValueKey(int cell, int member) { return Prefix(cell) + kValueSuffixes[member]; }
// Alarm keys have a hyphen after the cell prefix and value keys have none: cell 1 gives "V-BUS-1
// 1#电池-掉线故障" for kind 1, but "V-BUS-1 1#电池内阻" for member 0.
std::string AlarmKey(int cell, int kind) { return Prefix(cell) + "-" + kAlarmSuffixes[kind - 1]; }

void SetStamp(zarvox_Data_t& record, std::uint16_t year, int month, int day, int hour, int minute,
              int second) {
  // The year fills bytes 0 and 1 in the machine's own byte order; month, day, hour, minute and
  // second follow as one byte each in bytes 2 to 6. Nothing is range checked, so tests can store a
  // month of 0 or 255.
  std::memcpy(record.time_stamp, &year, 2);
  const int rest[] = {month, day, hour, minute, second};
  for (int i = 0; i < 5; ++i) record.time_stamp[2 + i] = static_cast<std::uint8_t>(rest[i]);
}

// Every register word and the time stamp from one seed.
void FillRandom(zarvox_Data_t& record, unsigned seed) {
  // The generator is seeded anew on each call, so a seed gives the same record again within a
  // build, and a failing seed can be repeated. The record's data_id is left as it was.
  std::mt19937 gen(seed);
  for (auto& word : record.group_regs) word = static_cast<std::uint16_t>(gen());
  for (auto& cell : record.cell_regs) {
    cell.cell_resistance = static_cast<std::uint16_t>(gen());
    cell.cell_temperature = static_cast<std::uint16_t>(gen());
    cell.cell_voltage = static_cast<std::uint16_t>(gen());
    cell.cell_soh = static_cast<std::uint16_t>(gen());
    cell.cell_status = static_cast<std::uint16_t>(gen());
  }
  // The remainders keep the fields near calendar ranges but include 0 for month and day, so the
  // stamp need not be a real date.
  SetStamp(record, static_cast<std::uint16_t>(gen()), gen() % 13, gen() % 32, gen() % 24,
           gen() % 60, gen() % 60);
}

// Names of the members in which two objects differ (present in one only, or unequal).
std::set<std::string> Differences(const Json::Value& a, const Json::Value& b) {
  // Nested objects are compared whole: one changed flag inside "AlertArray" reports just
  // "AlertArray" here, and a second call on the two arrays is needed to find the flag. The
  // isMember test comes first because reading an absent member of a const object yields null,
  // which would look equal to a member that holds null.
  std::set<std::string> out;
  for (const auto& name : a.getMemberNames())
    if (!b.isMember(name) || a[name] != b[name]) out.insert(name);
  for (const auto& name : b.getMemberNames())
    if (!a.isMember(name)) out.insert(name);
  return out;
}

/// A renderer with the record and the document it renders into.
struct Rendering {
  // Renderer and document both persist between calls, so a second call meets the document that the
  // first one left, along with whatever the renderer remembers of it.
  void Render() { renderer.Render(record, document); }

  zarvox_Data_t record{};
  Json::Value document;
  DocumentRenderer renderer;
};

// gtest builds a new fixture for each test, so every test starts with a zeroed record, a null
// document and a renderer that has not run.
class JsonDocument : public testing::Test {
 protected:
  static void Render(Rendering& rendering) { rendering.Render(); }
  void Render() { Render(rendering_); }

  /// The document a new renderer renders from `record`.
  static Json::Value FreshDocument(const zarvox_Data_t& record) {
    // The renderer and document used here have no past, which makes the result the yardstick for
    // documents that went through several renderings or were changed in between.
    Rendering fresh;
    fresh.record = record;
    Render(fresh);
    return fresh.document;
  }

  zarvox_Data_t& record() { return rendering_.record; }
  // Cells are numbered from 1 as in the keys, the array from 0: cell(254) is cell_regs[253].
  // Passing 0 would index before the array.
  CellRegisters& cell(int n) { return rendering_.record.cell_regs[n - 1]; }
  const Json::Value& doc() const { return rendering_.document; }
  // Being const, this lookup gives null when the array is missing and does not add it, so looking
  // never alters the document under test.
  const Json::Value& alerts() const { return rendering_.document[kAlertArray]; }

  Rendering rendering_;
};

TEST_F(JsonDocument, ZeroRecordGivesEveryMemberWithItsType) {
  SetStamp(record(), 2024, 5, 7, 9, 3, 5);
  Render();
  // 4335 is 14 group reals, the bus voltage, 254 * 6 = 1524 cell values, 254 * 11 = 2794 alarm
  // texts, the update time and "AlertArray" itself.
  EXPECT_EQ(doc().size(), 4335u);
  EXPECT_EQ(alerts().size(), 2794u);

  // Wrong keys are collected and reported once, since a general error would otherwise print
  // thousands of failures.
  std::vector<std::string> wrong;
  auto expect = [&](const Json::Value& object, const std::string& key, const Json::Value& want) {
    // find returns a null pointer for an absent key, so a missing member is told apart from one
    // that holds null, and the search adds nothing.
    const Json::Value* got = object.find(key.data(), key.data() + key.size());
    if (got == nullptr || got->type() != want.type() || *got != want) wrong.push_back(key);
  };
  // The literals set the expected type as well as the value: 0.0 makes a real and 0 an integer, so
  // the bus voltage and the charge state must be integers while the other numbers must be reals.
  for (const char* key : kGroupRealKeys) expect(doc(), key, 0.0);
  expect(doc(), kBusVoltage, 0);
  for (int n = 1; n <= 254; ++n) {
    for (int m = 0; m < 5; ++m) expect(doc(), ValueKey(n, m), 0.0);
    expect(doc(), ValueKey(n, 5), 0);
    for (int k = 1; k <= 11; ++k) {
      expect(doc(), AlarmKey(n, k), "正常");
      expect(alerts(), AlarmKey(n, k), false);
    }
  }
  expect(doc(), kUpdateTime, "2024-5-7 9:3:5");
  EXPECT_TRUE(alerts().isObject());
  // With the sizes above, every member is one of those listed.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
  // The last cell's last alarm is written out in full, so a mistake in the helpers that build the
  // keys cannot hide itself.
  EXPECT_TRUE(doc().isMember("V-BUS-1 254#电池-内阻低告警"));
}

// The division is done in float and the result is then widened to double. A raw voltage of 3300
// over 1000 gives 3.2999999523162841796875, the float nearest to 3.3; dividing in double would
// give a different number and fail the exact comparison. The cases also fix the scales: 1000 for
// voltage and resistance, 100 for temperature and bus current, 10 for the remaining time, and none
// for state of health, ambient temperature and offline cells.
TEST_F(JsonDocument, RealsCarryTheSinglePrecisionQuotient) {
  struct Case {
    std::function<void(zarvox_Data_t&)> set;
    std::string key;
    double want;
  };
  // clang-format off
  const Case cases[] = {
      {[](zarvox_Data_t& r) { r.cell_regs[0].cell_voltage = 3300; }, ValueKey(1, 2), 3.2999999523162841796875},
      {[](zarvox_Data_t& r) { r.cell_regs[0].cell_temperature = 2512; }, ValueKey(1, 1), 25.1200008392333984375},
      {[](zarvox_Data_t& r) { r.group_regs[73] = 1234; }, "1组设备-剩余时间", 123.40000152587890625},
      {[](zarvox_Data_t& r) { r.cell_regs[253].cell_resistance = 65535; }, ValueKey(254, 0), 65.535003662109375},
      {[](zarvox_Data_t& r) { r.cell_regs[253].cell_soh = 100; }, ValueKey(254, 3), 100.0},
      {[](zarvox_Data_t& r) { r.group_regs[71] = 1234; }, "1组设备-母线电流", 12.340000152587890625},
      {[](zarvox_Data_t& r) { r.group_regs[60] = 98; }, "环境温度", 98.0},
      {[](zarvox_Data_t& r) { r.group_regs[91] = 65535; }, "1组设备-离线电池节数", 65535.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new record for each case keeps registers set by earlier cases out of this one.
    Rendering d;
    c.set(d.record);
    Render(d);
    // If the key were missing, this lookup would add it as null, and the type check below would
    // report it.
    const Json::Value& got = d.document[c.key];
    EXPECT_EQ(got.type(), Json::realValue) << c.key;
    EXPECT_EQ(got.asDouble(), c.want) << c.key;
  }
}

// Register 69 is the high word and 70 the low word of one signed 32-bit number. 0x0000 and 0x0835
// make 2101, which gives 210. 0xFFFF twice makes -1, which gives 0 because the division truncates
// toward zero; rounding down would give -1. The 0x8000 and 0x7FFF rows cover both ends of the
// range.
TEST_F(JsonDocument, BusVoltageIsTheSignedPairOverTenTruncated) {
  struct Case {
    std::uint16_t high, low;
    int want;
  };
  const Case cases[] = {{0x0000, 0x0835, 210},        {0x0001, 0x0000, 6553},
                        {0xFFFF, 0xFFF6, -1},         {0xFFFF, 0xFFFF, 0},
                        {0x8000, 0x0000, -214748364}, {0x7FFF, 0xFFFF, 214748364},
                        {0xFFFF, 0xFFEC, -2}};
  for (const Case& c : cases) {
    record().group_regs[69] = c.high;
    record().group_regs[70] = c.low;
    // The cases share one document, so each rendering must also replace the value of the case
    // before it.
    Render();
    EXPECT_EQ(doc()[kBusVoltage].type(), Json::intValue) << c.high << "/" << c.low;
    EXPECT_EQ(doc()[kBusVoltage].asInt(), c.want) << c.high << "/" << c.low;
  }
}

// Bit 0 is the charge state, bits 1 to 11 are the alarms of the same number, and bits 12 to 15
// appear only in the whole word. 0x0006 sets bits 1 and 2, so kinds 1 and 2 are active and the
// charge state is 0; 0xF000 gives 61440 with no alarm at all.
TEST_F(JsonDocument, StatusWordGivesChargeStateAndElevenAlarms) {
  struct Case {
    std::uint16_t status;
    double whole;
    int charge;
    unsigned alarm_bits;  // bit k set: kind k active
  };
  const Case cases[] = {{0x0FFF, 4095.0, 1, 0xFFE},
                        {0xF000, 61440.0, 0, 0},
                        {0x0006, 6.0, 0, 0x6},
                        {0x0001, 1.0, 1, 0}};
  const int n = 100;
  for (const Case& c : cases) {
    cell(n).cell_status = c.status;
    Render();
    // Json::Value compares the type too: the whole word has to be a real although it is a bit
    // field, and the charge state below an integer.
    EXPECT_EQ(doc()[ValueKey(n, 4)], Json::Value(c.whole)) << c.status;
    EXPECT_EQ(doc()[ValueKey(n, 5)], Json::Value(c.charge)) << c.status;
    for (int k = 1; k <= 11; ++k) {
      const bool on = (c.alarm_bits >> k) & 1;
      EXPECT_EQ(doc()[AlarmKey(n, k)], Json::Value(on ? "告警" : "正常"))
          << c.status << " kind " << k;
      // The same bit appears twice, as text in the root and as a boolean in "AlertArray"; the two
      // must agree.
      EXPECT_EQ(alerts()[AlarmKey(n, k)], Json::Value(on)) << c.status << " kind " << k;
    }
  }
}

// Fields are printed as stored, without a calendar check. The last case is the longest text the
// field widths allow, 25 characters, and "0-0-0 0:0:0" is the shortest, 11.
TEST_F(JsonDocument, UpdateTimeTextHasNoLeadingZeros) {
  struct Case {
    std::uint16_t year;
    int month, day, hour, minute, second;
    const char* want;
  };
  const Case cases[] = {{2024, 5, 7, 9, 3, 5, "2024-5-7 9:3:5"},
                        {0, 0, 0, 0, 0, 0, "0-0-0 0:0:0"},
                        {65535, 1, 1, 0, 0, 0, "65535-1-1 0:0:0"},
                        {2025, 12, 31, 23, 59, 0, "2025-12-31 23:59:0"},
                        {9, 255, 255, 255, 255, 255, "9-255-255 255:255:255"},
                        {65535, 255, 255, 255, 255, 255, "65535-255-255 255:255:255"}};
  for (const Case& c : cases) {
    SetStamp(record(), c.year, c.month, c.day, c.hour, c.minute, c.second);
    Render();
    EXPECT_EQ(doc()[kUpdateTime], Json::Value(c.want));
  }
}

// The start values are random, so the changes must show from any of them. Flipping a bit alters a
// register whatever it held. The low bus word gets 100 added instead, because the voltage is
// divided by 10 and truncated, and a change of 1 could vanish in that.
TEST_F(JsonDocument, OneRegisterChangesExactlyItsMembers) {
  using Keys = std::set<std::string>;
  struct Case {
    const char* what;
    std::function<void(zarvox_Data_t&)> change;
    Keys root, alert;
  };
  // The inner lambda copies n and bit, since it runs long after status_bit has returned.
  auto status_bit = [](int n, int bit) {
    return [=](zarvox_Data_t& r) {
      r.cell_regs[n - 1].cell_status ^= static_cast<std::uint16_t>(1u << bit);
    };
  };
  // clang-format off
  const Case cases[] = {
      {"ambient", [](zarvox_Data_t& r) { r.group_regs[60] ^= 1; }, {"环境温度"}, {}},
      {"bus high", [](zarvox_Data_t& r) { r.group_regs[69] ^= 0x10; }, {kBusVoltage}, {}},
      {"bus low", [](zarvox_Data_t& r) { r.group_regs[70] += 100; }, {kBusVoltage}, {}},
      {"offline cells", [](zarvox_Data_t& r) { r.group_regs[91] ^= 1; }, {"1组设备-离线电池节数"}, {}},
      {"uninterpreted", [](zarvox_Data_t& r) { r.group_regs[0] ^= 1; r.group_regs[76] ^= 1; }, {}, {}},
      {"resistance", [](zarvox_Data_t& r) { r.cell_regs[0].cell_resistance ^= 1; }, {ValueKey(1, 0)}, {}},
      {"voltage", [](zarvox_Data_t& r) { r.cell_regs[126].cell_voltage ^= 1; }, {ValueKey(127, 2)}, {}},
      {"soh", [](zarvox_Data_t& r) { r.cell_regs[253].cell_soh ^= 1; }, {ValueKey(254, 3)}, {}},
      {"charge bit", status_bit(77, 0), {ValueKey(77, 4), ValueKey(77, 5)}, {}},
      {"alarm bit 5", status_bit(77, 5), {ValueKey(77, 4), AlarmKey(77, 5)}, {AlarmKey(77, 5)}},
      {"alarm bit 11", status_bit(254, 11), {ValueKey(254, 4), AlarmKey(254, 11)}, {AlarmKey(254, 11)}},
      {"unused bit 14", status_bit(3, 14), {ValueKey(3, 4)}, {}},
      {"time stamp", [](zarvox_Data_t& r) { r.time_stamp[6] ^= 1; }, {kUpdateTime}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Rendering d;
    FillRandom(d.record, 7);
    Render(d);
    // This is a deep copy; the next Render writes into d.document and leaves the copy as the state
    // before the change.
    const Json::Value before = d.document;
    c.change(d.record);
    Render(d);
    Keys root = Differences(before, d.document);
    const Keys alert = Differences(before[kAlertArray], d.document[kAlertArray]);
    // A changed flag makes the whole "AlertArray" member differ in the root. It is taken out of
    // the root set when flags changed, so the case lists name just the direct members. If no flag
    // changed, a stray "AlertArray" stays in the set and fails the comparison.
    if (!alert.empty()) {
      EXPECT_EQ(root.erase(kAlertArray), 1u) << c.what;
    }
    EXPECT_EQ(root, c.root) << c.what;
    EXPECT_EQ(alert, c.alert) << c.what;
  }
}

TEST_F(JsonDocument, LaterRenderingsMatchAFreshOne) {
  // Every value changes, then only a few, then none but the time.
  for (unsigned seed : {11u, 12u, 13u}) {
    FillRandom(record(), seed);
    Render();
    // Equality with a fresh document shows that no value of the previous seed was left behind.
    EXPECT_EQ(doc(), FreshDocument(record())) << "seed " << seed;
  }
  cell(5).cell_voltage ^= 3;
  record().group_regs[72] ^= 3;
  Render();
  EXPECT_EQ(doc(), FreshDocument(record()));
  // Byte 5 of the stamp is the minute, so the update time is the one member that changes in this
  // round.
  record().time_stamp[5] ^= 1;
  Render();
  EXPECT_EQ(doc(), FreshDocument(record()));
}

TEST_F(JsonDocument, DocumentChangedByAnotherHolderIsPutRight) {
  // What a holder of the document's address might do between two rounds;
  // `extra` lists the members it adds, which the rendering leaves in place.
  struct Case {
    const char* what;
    std::function<void(Json::Value&)> change;
    std::vector<std::string> extra_root, extra_alert;
  };
  // The lambdas in the cases hold these two strings by reference, so they have to be declared
  // outside the table and live as long as it does. The cases that remove one member and add
  // another keep the member count the same, so a renderer that compared just the counts would miss
  // them.
  const std::string voltage3 = ValueKey(3, 2);
  const std::string offline9 = AlarmKey(9, 1);
  // clang-format off
  const Case cases[] = {
      {"root member removed", [&](Json::Value& d) { d.removeMember(voltage3); }, {}, {}},
      {"root member added", [](Json::Value& d) { d["外来"] = 1; }, {"外来"}, {}},
      {"root member removed and another added",
       [&](Json::Value& d) { d.removeMember(voltage3); d["外来"] = 1; }, {"外来"}, {}},
      {"alert removed", [&](Json::Value& d) { d[kAlertArray].removeMember(offline9); }, {}, {}},
      {"alert added", [](Json::Value& d) { d[kAlertArray]["外来"] = true; }, {}, {"外来"}},
      {"alert removed and another added",
       [&](Json::Value& d) { d[kAlertArray].removeMember(offline9); d[kAlertArray]["外来"] = true; }, {}, {"外来"}},
      {"AlertArray emptied", [](Json::Value& d) { d[kAlertArray] = Json::Value(Json::objectValue); }, {}, {}},
      {"AlertArray removed", [](Json::Value& d) { d.removeMember(kAlertArray); }, {}, {}},
      {"document emptied", [](Json::Value& d) { d = Json::Value(Json::objectValue); }, {}, {}},
      {"document nulled", [](Json::Value& d) { d = Json::Value(); }, {}, {}},
      {"values retyped",
       [&](Json::Value& d) {
         // Each value gets a type the rendering does not use for that key, for example text for a
         // real and a real for the integer bus voltage.
         d[voltage3] = "3.3";
         d[kBusVoltage] = 1.5;
         d[offline9] = true;
         d[kAlertArray][offline9] = "正常";
         d[kUpdateTime] = 7;
       },
       {}, {}},
      {"values replaced with their own type",
       [&](Json::Value& d) {
         // Here the types stay right and it is the values that are off, so checking types alone
         // would not find the change. A voltage of -1.0 cannot come from an unsigned register.
         d[voltage3] = -1.0;
         d[kBusVoltage] = 123456;
         d[offline9] = std::string(d[offline9].asString());  // same text, own copy
         d[kAlertArray][offline9] = !d[kAlertArray][offline9].asBool();
         d[kUpdateTime] = "1-1-1 1:1:1";
       },
       {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Rendering d;
    FillRandom(d.record, 21);
    Render(d);
    // The second call puts the renderer past its first rendering, so the change hits a document
    // that has already been updated once and not just built.
    Render(d);
    c.change(d.document);
    // The second seed shows that the repair lasts: the rendering after the one that met the
    // changed document must be right as well.
    for (unsigned seed : {22u, 23u}) {  // the put-right rendering, then the one after it
      FillRandom(d.record, seed);
      Render(d);
      // The extra members are removed from a copy, because the next seed has to render into the
      // document that still holds them.
      Json::Value rendered = d.document;
      // removeMember returns true only if the key was there, so this also proves that the
      // rendering left the added member in place. What remains must then equal a fresh document.
      for (const auto& key : c.extra_root)
        EXPECT_TRUE(rendered.removeMember(key.c_str(), nullptr)) << c.what;
      for (const auto& key : c.extra_alert)
        EXPECT_TRUE(rendered[kAlertArray].removeMember(key.c_str(), nullptr)) << c.what;
      EXPECT_EQ(rendered, FreshDocument(d.record)) << c.what << ", seed " << seed;
    }
  }
}

// The document's cell keys are the process-wide key tables' own texts, not
// copies, also when a changed document is rendered by name again.
TEST_F(JsonDocument, CellKeysPointIntoTheKeyTables) {
  // Each member's key text as the object holds it.
  const auto key_texts = [](const Json::Value& object) {
    // Maps each key's text to the address at which the object holds it, so the test can look up by
    // text and compare by address.
    std::map<std::string, const char*> texts;
    for (auto it = object.begin(); it != object.end(); ++it) {
      const char* end = nullptr;
      // memberName returns the object's own key pointer, where name() would return a copy. The
      // key's end comes back separately, so its length does not depend on a terminating zero.
      const char* name = it.memberName(&end);
      texts.emplace(std::string(name, end), name);
    }
    return texts;
  };
  FillRandom(record(), 31);
  Render();
  // Pass 0 checks the keys of the first rendering, pass 1 those written again after the document
  // was emptied.
  for (int pass = 0; pass < 2; ++pass) {
    const auto root = key_texts(doc());
    const auto alert = key_texts(alerts());
    std::vector<std::string> copied;
    for (int n = 1; n <= 254; ++n) {
      // Both sides are const char*, so this compares addresses: a key with equal text in a copy of
      // its own counts as copied. at() throws if the key is missing altogether.
      for (int m = 0; m < 6; ++m)
        if (root.at(ValueKey(n, m)) != CellValueKeys::Get().key(n, m).c_str())
          copied.push_back(ValueKey(n, m));
      for (int k = 1; k <= 11; ++k) {
        // One table text serves both places: the alarm's key in the root and its key in
        // "AlertArray" must have this same address.
        const char* table_text = CellAlarmNames::Get().name(CellAlarmIndex(n, k)).c_str();
        if (root.at(AlarmKey(n, k)) != table_text || alert.at(AlarmKey(n, k)) != table_text)
          copied.push_back(AlarmKey(n, k));
      }
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(copied.empty()) << "pass " << pass << ": " << copied.size() << " copied, first "
                                << copied.front();
    rendering_.document = Json::Value(Json::objectValue);  // a holder empties it
    Render();
  }
}

TEST_F(JsonDocument, FailedWriteLeavesWhatWasWrittenAndTheNextRenderingGoesByName) {
  // The two registers are set to values other than zero so that the checks after the failure can
  // tell that the members came from this record: ambient temperature 5, and status bit 1, which
  // makes cell 1's first alarm active.
  record().group_regs[60] = 5;
  cell(1).cell_status = 0x0002;
  // The assignment turns the null document into an object with this one member. JsonCpp throws
  // LogicError when a member is looked up in a number for writing.
  rendering_.document[kAlertArray] = 5;  // not an object: the first alarm flag cannot be written
  EXPECT_THROW(Render(), Json::LogicError);

  // Written up to the failing write, in writing order: the group, cell 1's
  // values and its first alarm text; "AlertArray" is reached right after it.
  std::set<std::string> want(std::begin(kGroupRealKeys), std::end(kGroupRealKeys));
  want.insert(kBusVoltage);
  for (int m = 0; m < 6; ++m) want.insert(ValueKey(1, m));
  want.insert(AlarmKey(1, 1));
  // This member is in the set because the test itself put it there. Cell 2's keys and the update
  // time are absent, as they are written after the point of failure.
  want.insert(kAlertArray);
  const auto names = doc().getMemberNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
  EXPECT_EQ(doc()["环境温度"], Json::Value(5.0));
  EXPECT_EQ(doc()[AlarmKey(1, 1)], Json::Value("告警"));

  // A null value, unlike a number, becomes an object at the first member written to it, so the
  // next rendering can go through and has to complete the half-written document.
  rendering_.document[kAlertArray] = Json::Value();
  Render();
  EXPECT_EQ(doc(), FreshDocument(record()));
}

}  // namespace
