// zarvox::RunCheckThreshold: the device's cell alarm reports reach the host
// as CheckThresholdBool calls, in alarm scheme 1 only.

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/cell_signal_names.h"
#include "tests/support/probe_device.h"

namespace {

class CellAlarmMember : public testing::Test {
 protected:
  // Clears the host's calls first, so the result holds the reports of this run alone; start is the
  // number the first report will carry.
  std::vector<HostCall> Run(unsigned short start = 1) {
    rig.host.Clear();
    rig.device.check_seq_ = start;
    rig.device.RunCheckThreshold();
    return rig.host.Of("CheckThresholdBool");
  }
  std::map<std::string, std::string>& map() { return rig.device.alarm_id_map_; }

  DeviceRig rig;
};

TEST_F(CellAlarmMember, ReportCarriesLevelTwoAndTheSameIdAndNameTwice) {
  map()["V-BUS-1 254#电池-内阻低告警"] = "ID254-11";
  // Registers count from 0 and cells from 1, so index 253 is cell 254; bit 11 raises the alarm
  // named above.
  rig.device.data_record_.cell_regs[253].cell_status = 1u << 11;
  const auto calls = Run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].level, 2);
  EXPECT_EQ(calls[0].id, "ID254-11");
  EXPECT_EQ(calls[0].alarm_id, "ID254-11");
  EXPECT_EQ(calls[0].name, "V-BUS-1 254#电池-内阻低告警");
  EXPECT_EQ(calls[0].text, "V-BUS-1 254#电池-内阻低告警");
  EXPECT_TRUE(calls[0].same_id_object);
  EXPECT_TRUE(calls[0].same_name_object);
  EXPECT_TRUE(calls[0].state);
  EXPECT_EQ(calls[0].seq, 1);
  EXPECT_EQ(rig.device.check_seq_, 2);
}

TEST_F(CellAlarmMember, OtherSchemesReportNothing) {
  map()["V-BUS-1 1#电池-掉线故障"] = "A";
  for (const int scheme : {2, 3, 5, 0, -1}) {
    rig.device.b_mode_ = scheme;
    // Starting from 7 shows that the counter is neither advanced nor set back to 1.
    EXPECT_TRUE(Run(7).empty()) << "scheme " << scheme;
    EXPECT_EQ(rig.device.check_seq_, 7);
  }
}

TEST_F(CellAlarmMember, FailedReportUsesItsNumberAndEndsTheRound) {
  for (int kind = 1; kind <= 5; ++kind) map()[CellAlarmName(1, kind)] = "A";
  // Five names are mapped, so reports 4 and 5 would follow; the throw at number 3 has to keep them
  // from being made.
  rig.host.on_call = [](const HostCall& call) {
    if (call.op == "CheckThresholdBool" && call.seq == 3) throw std::runtime_error("host failed");
  };
  testing::internal::CaptureStdout();
  EXPECT_THROW(rig.device.RoundDone(), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // not even "rvSize is "
  // The failing call is recorded as well and its number counts as used: 1, 2 and 3 went out, so
  // the counter stands at 4.
  EXPECT_EQ(rig.host.Of("CheckThresholdBool").size(), 3u);
  EXPECT_EQ(rig.device.check_seq_, 4);
  EXPECT_TRUE(rig.host.Of("DoBatchCheckThreshold").empty());
  EXPECT_TRUE(rig.host.Of("SaveDeviceHistory").empty());
  EXPECT_EQ(rig.host.Of("SendSP").size(), 1u);  // sent before the evaluation
}

}  // namespace
