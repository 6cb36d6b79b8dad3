// The runner's round summary: group values, cell ranges and active alarms.

#include <gtest/gtest.h>

#include "runner/round_summary.h"

namespace {

// The lowest and highest values carry their cell number along: 3.25 and 3.5 V give cells 1 and 2,
// while 30.5 and 24.0 °C give them the other way round. A group value keeps its decimal (25.0), a
// cell value drops it (24). Group lines come out in key order, so the name starting with the digit
// 1 precedes 环境温度, which was added first.
TEST(RoundSummary, NamesGroupValuesCellRangesAndActiveAlarms) {
  Json::Value doc;
  doc["环境温度"] = 25.0;
  doc["1组设备-母线电压"] = 835;
  doc["V-BUS-1 1#电池电压"] = 3.25;
  doc["V-BUS-1 2#电池电压"] = 3.5;
  doc["V-BUS-1 1#电池温度"] = 30.5;
  doc["V-BUS-1 2#电池温度"] = 24.0;
  doc["V-BUS-1 1#电池-掉线故障"] = "正常";
  doc["V-BUS-1 2#电池-掉线故障"] = "告警";
  doc["AlertArray"]["V-BUS-1 1#电池-掉线故障"] = false;
  doc["AlertArray"]["V-BUS-1 2#电池-掉线故障"] = true;
  doc["更新时间"] = "2024-5-7 9:3:5";
  EXPECT_EQ(SummarizeDocument(doc),
            "update time 2024-5-7 9:3:5\n"
            "  1组设备-母线电压 = 835\n"
            "  环境温度 = 25.0\n"
            "  cell voltage: lowest 3.25 V (cell 1), highest 3.5 V (cell 2)\n"
            "  cell temperature: lowest 24 °C (cell 2), highest 30.5 °C (cell 1)\n"
            "  active cell alarms: 1\n"
            "    V-BUS-1 2#电池-掉线故障\n");
}

// Group values read as the document has them, whatever their size.
TEST(RoundSummary, GroupValuesKeepTheDocumentsText) {
  // 12.34f widened to double is no longer exactly 12.34, so its text runs to 17 digits; 4294967295
  // would not survive a signed 32-bit type.
  const struct {
    Json::Value value;
    const char* text;
  } cases[] = {
      {Json::Value(-214748183), "-214748183"},
      {Json::Value(2147483647), "2147483647"},
      {Json::Value(4294967295u), "4294967295"},
      {Json::Value(static_cast<double>(12.34f)), "12.340000152587891"},
      {Json::Value(123456.75), "123456.75"},
      {Json::Value(25.0), "25.0"},
      {Json::Value("正常"), "正常"},
  };
  for (const auto& c : cases) {
    Json::Value doc;
    doc["1组设备-母线电压"] = c.value;
    doc["更新时间"] = "t";
    // Without cell entries both cell lines are left out, but the alarm count stays.
    EXPECT_EQ(SummarizeDocument(doc), std::string("update time t\n  1组设备-母线电压 = ") + c.text +
                                          "\n  active cell alarms: 0\n");
  }
}

TEST(RoundSummary, SaysSoWhenThereIsNoDocument) {
  EXPECT_EQ(SummarizeDocument(Json::Value()), "(no data document)\n");
}

}  // namespace
