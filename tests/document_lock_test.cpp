// A host callback made under the document mutex that asks for the document:
// the device refuses it loudly instead of locking the mutex a second time.

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/probe_device.h"

namespace {

struct ReentryCase {
  const char* name;
  int scheme;
  const char* callback;  ///< the rule's host call that fetches the document
  int code;              ///< the control code the callback sends; kGenJsonData: none
};

// The callback calls GenJsonData itself rather than a control code.
constexpr int kGenJsonData = 0;

std::string OperationName(int code) {
  return code == kGenJsonData ? "GenJsonData" : "DeviceIoControl(" + std::to_string(code) + ")";
}

void PrintTo(const ReentryCase& c, std::ostream* os) { *os << c.name; }

class DocumentReentry : public testing::TestWithParam<ReentryCase> {
 protected:
  DocumentReentry() : saved_cout_(std::cout.rdbuf(lines_.rdbuf())) {
    // One rule call per scheme on the ambient temperature.
    device.ai_map_["环境温度"] = {"AI0000000001", "环境温度"};
    device.alarm_id_map_["环境温度"] = "A1,upper";
    device.threshold_level_map_["A1"] = 1;
    device.up_threshold_map_["环境温度"] = SignalThreshold{"T001", 10.0f, 8.0f, false, 3};
    record_.data_id = 5156;
  }
  ~DocumentReentry() override { std::cout.rdbuf(saved_cout_); }

  int FetchDocument(int code) {
    char out[1 << 20];
    int out_len = 0;
    return device.DeviceIoControl(code, nullptr, 0, out, sizeof out, out_len);
  }
  bool LoadRecord() {
    return device.LoadFromCache(reinterpret_cast<const unsigned char*>(&record_), sizeof record_) ==
           1;
  }
  bool Called(const std::string& op) const {
    const auto ops = rig.host.Ops();
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }

  DeviceRig rig;
  ProbeDevice& device = rig.device;
  zarvox_Data_t record_{};

 private:
  std::ostringstream lines_;
  std::streambuf* saved_cout_;
};

TEST_P(DocumentReentry, CallbackGetsAnErrorTheRoundEndsAndTheNextRoundWorks) {
  const ReentryCase& c = GetParam();
  device.b_mode_ = c.scheme;
  std::string refusal;
  rig.host.on_call = [&](const HostCall& call) {
    if (call.op != c.callback) return;
    try {
      if (c.code == kGenJsonData) {
        device.GenJsonData();
      } else {
        FetchDocument(c.code);
      }
    } catch (const std::logic_error& e) {
      refusal = e.what();
      throw;  // a host that lets it pass, as any exception from a host call
    }
  };
  device.rule_values_.resize(1);  // the host's rules of this round
  EXPECT_THROW(LoadRecord(), std::logic_error);
  EXPECT_EQ(refusal.rfind(OperationName(c.code) + " called on the thread that holds", 0), 0u)
      << refusal;
  // The steps after the failing host call do not run.
  EXPECT_FALSE(Called("DoBatchCheckThreshold"));
  EXPECT_FALSE(Called("SaveDeviceHistory"));
  EXPECT_EQ(device.rule_values_.size(), 1u);

  // The mutex is free again: the next round and a fetch from outside work.
  rig.host.on_call = nullptr;
  rig.host.Clear();
  ASSERT_TRUE(LoadRecord());
  EXPECT_TRUE(Called("SaveDeviceHistory"));
  EXPECT_TRUE(device.rule_values_.empty());
  EXPECT_EQ(FetchDocument(c.code == kGenJsonData ? 801 : c.code), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, DocumentReentry,
    testing::Values(ReentryCase{"Scheme1AnalogReport801", 1, "CheckThreshold", 801},
                    ReentryCase{"Scheme3Alarm801", 3, "CheckThresholdBool", 801},
                    ReentryCase{"Scheme5Alarm801", 5, "CheckThresholdBool", 801},
                    ReentryCase{"Scheme5AlarmAddress803", 5, "CheckThresholdBool", 803},
                    ReentryCase{"Scheme3AlarmGenJsonData", 3, "CheckThresholdBool", kGenJsonData}),
    [](const testing::TestParamInfo<ReentryCase>& info) { return info.param.name; });

// Outside the rules the cell alarm reports hold no lock: fetching the
// document from them is allowed and renders the round.
TEST_F(DocumentReentry, CellAlarmReportsMayFetchTheDocument) {
  device.b_mode_ = 1;
  device.ai_map_.clear();
  device.alarm_id_map_ = {{"V-BUS-1 1#电池-掉线故障", "C1"}};
  int fetched = -1;
  rig.host.on_call = [&](const HostCall& call) {
    if (call.op == "CheckThresholdBool") fetched = FetchDocument(801);
  };
  ASSERT_TRUE(LoadRecord());
  EXPECT_EQ(fetched, 0);
  EXPECT_TRUE(Called("SaveDeviceHistory"));
}

}  // namespace
