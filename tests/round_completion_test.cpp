// Round completion: the order of its steps, what it sends and stores, how an
// exception ends it, and the cached record.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <streambuf>

#include <gtest/gtest.h>

#include "tests/support/round_probe.h"

namespace {

using boost::posix_time::ptime;

// A fixed local time, so the stamp a round writes can be compared byte for byte.
ptime PinnedLocal() {
  return ptime(
      boost::gregorian::date(2024, 5, 7),
      boost::posix_time::hours(9) + boost::posix_time::minutes(3) + boost::posix_time::seconds(5));
}
// Year in two bytes, then month, day, hour, minute and second in one each; 2024 is 0x07E8, so 0xE8
// comes first.
const unsigned char kPinnedStamp[7] = {0xE8, 0x07, 5, 7, 9, 3, 5};  // 2024 little-endian

// Puts every line written to std::cout on the device's trail, so the
// diagnostic lines show where they fall among the host calls.
class CoutToTrail : public std::streambuf {
 public:
  // Installing this buffer returns the previous one, which is kept for the destructor.
  explicit CoutToTrail(std::vector<std::string>& trail)
      : trail_(trail), saved_(std::cout.rdbuf(this)) {}
  // Must run before the buffer goes away, or std::cout would keep writing through a dangling
  // pointer.
  ~CoutToTrail() override { std::cout.rdbuf(saved_); }

 private:
  // No put area is ever set up, so every character arrives here. They gather in line_ until a
  // newline, which pushes the finished line to the trail without the newline itself.
  int overflow(int c) override {
    if (c == '\n') {
      trail_.push_back(line_);
      line_.clear();
    } else if (c != traits_type::eof()) {
      line_ += static_cast<char>(c);
    }
    // Returning eof would mark std::cout as failed and silence the lines that follow.
    return traits_type::not_eof(c);
  }
  std::vector<std::string>& trail_;
  std::string line_;
  std::streambuf* saved_;
};

// Sets starting values that a round has to change, so that a skipped step cannot pass unnoticed.
class RoundCompletion : public testing::Test {
 protected:
  RoundCompletion() {
    device.clock_.local_time = &PinnedLocal;
    device.clock_.calendar_time = [] { return std::time_t{1766300000}; };
    // Two values left from before give the "rvSize is 2" line and let the tests see whether the
    // round clears them.
    device.rule_values_.resize(2);
    // Starts as true, so finding it false when the rules run proves that the round cleared it
    // first.
    device.alarm_changed_ = true;
    // Far from 1, so a sequence of 1 at evaluation shows that the count was started afresh and not
    // continued.
    device.check_seq_ = 77;
  }

  RoundProbe device;
  // Declared after device because it refers to device.trail: members are destroyed in reverse
  // order, so std::cout is restored while the trail still exists.
  CoutToTrail cout_to_trail{device.trail};
};

// One configuration per scheme, each making the scheme's rule call the host once.
void ConfigureScheme1(RoundProbe& d) {
  d.alarm_id_map_["V-BUS-1 1#电池-掉线故障"] = "C1";
  // The first string is the point's code. The setting below is stored under the same code with the
  // fourth character changed to 6 and the ninth to 1.
  d.ai_map_["环境温度"] = {"ABCDEFGHIJ", "温度"};
  d.json_data_["环境温度"] = 25.5;
  KvaroVDevice::BAOSetting due = ZeroSetting();
  due.period_enable = true;  // never reported: due at once
  d.bao_settings_["ABC6EFGH1J"] = due;
}
void ConfigureScheme3(RoundProbe& d) {
  // The value holds an alarm id and a comparison, split at the comma; the trail shows them as
  // alarmId:A1 and alarmComp:upper. The key is the document member's name with _1 added.
  d.alarm_id_map_["1组设备-母线电压_1"] = "A1,upper";
  d.threshold_level_map_["A1"] = 2;
  // The reading of 210 lies above this upper limit, and the diagnostic line prints both as
  // "realvalue:210 vs 100".
  d.threshold_value_map_["A1"] = 100.0f;
  d.json_data_["1组设备-母线电压"] = 210;
}
void ConfigureScheme5(RoundProbe& d) {
  // The reading of 25.5 is below both 30 and 28, and scheme 5 still makes its one
  // CheckThresholdBool call.
  d.up_threshold_map_["环境温度"] = SignalThreshold{"T001", 30.0f, 28.0f, false, 3};
  d.json_data_["环境温度"] = 25.5;
}

// A scheme number, the setup that gives its rules something to do, and the full trail expected
// from one round.
struct SchemeRound {
  int b_mode;
  std::function<void(RoundProbe&)> configure;
  std::vector<std::string> trail;
};

void PrintTo(const SchemeRound& r, std::ostream* os) { *os << "scheme " << r.b_mode; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base.
class RoundOrder : public RoundCompletion, public testing::WithParamInterface<SchemeRound> {};

// Compares the entire trail, so an extra, missing or moved step fails, and so does a call that
// gains or loses its "[locked]" mark.
TEST_P(RoundOrder, StepsRunInOrderAndOnlyTheRulesHoldTheDocumentLock) {
  device.b_mode_ = GetParam().b_mode;
  GetParam().configure(device);
  device.RoundDone();
  EXPECT_EQ(device.trail, GetParam().trail);
  // Both values were captured while the rules ran: the sequence had restarted and the changed flag
  // was already down by then.
  EXPECT_EQ(device.seq_at_evaluation, 1);
  EXPECT_FALSE(device.changed_at_evaluation);
  EXPECT_TRUE(device.rule_values_.empty());
  EXPECT_TRUE(device.data_ready_);
}

// "[locked]" marks a call made while the document mutex is held. In scheme 1 CheckThresholdBool
// comes before GenJsonData and without the lock, while the calls after it hold the lock; the batch
// check and the history save run after it is released.
INSTANTIATE_TEST_SUITE_P(
    Schemes, RoundOrder,
    testing::Values(
        SchemeRound{1,
                    ConfigureScheme1,
                    {"SendSP", "Reset", "RunCheckThreshold", "CheckThresholdBool", "GenJsonData",
                     "CheckThreshold [locked]", "CheckAOReport [locked]", "rvSize is 2",
                     "DoBatchCheckThreshold", "SaveDeviceHistory"}},
        SchemeRound{
            3,
            ConfigureScheme3,
            {"SendSP", "Reset", "RunCheckThreshold", "GenJsonData",
             "dataName:1组设备-母线电压 alarmId:A1 alarmComp:upper level:2 realvalue:210 vs 100",
             "CheckThresholdBool [locked]", "rvSize is 2", "DoBatchCheckThreshold",
             "SaveDeviceHistory"}},
        SchemeRound{
            5,
            ConfigureScheme5,
            {"SendSP", "Reset", "RunCheckThreshold", "GenJsonData", "CheckThresholdBool [locked]",
             "rvSize is 2", "DoBatchCheckThreshold", "SaveDeviceHistory"}},
        // Scheme 2 has no rules: no document, no lock, not even with the others' maps set.
        SchemeRound{2,
                    [](RoundProbe& d) {
                      ConfigureScheme1(d);
                      ConfigureScheme5(d);
                    },
                    {"SendSP", "Reset", "RunCheckThreshold", "rvSize is 2", "DoBatchCheckThreshold",
                     "SaveDeviceHistory"}}),
    [](const testing::TestParamInfo<SchemeRound>& info) {
      return "Scheme" + std::to_string(info.param.b_mode);
    });

// Uses scheme 2, which has no rules, to look at the record alone: it is stamped first, then the
// same bytes go to SendSP and to the history.
TEST_F(RoundCompletion, SendsAndStoresTheStampedRecordAndCountsNoRulesAsZero) {
  device.b_mode_ = 2;
  device.rule_values_.clear();
  // Differs from 5156, so the id passed to SendSP cannot have been taken from the record.
  device.data_record_.data_id = 0x01020304;
  device.RoundDone();
  EXPECT_EQ(device.update_time_, PinnedLocal());
  EXPECT_EQ(0, std::memcmp(device.data_record_.time_stamp, kPinnedStamp, 7));
  const auto sent = device.host.Of("SendSP");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data_id, 5156);
  EXPECT_FALSE(sent[0].flag);
  EXPECT_EQ(sent[0].bytes, RecordBytes(device.data_record_));
  const auto stored = device.host.Of("SaveDeviceHistory");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].bytes, sent[0].bytes);
  ASSERT_EQ(device.host.Of("DoBatchCheckThreshold").size(), 1u);
  // With nothing collected the batch check is still called, with a count of zero.
  EXPECT_EQ(device.host.Of("DoBatchCheckThreshold")[0].rule_count, 0u);
  EXPECT_NE(std::find(device.trail.begin(), device.trail.end(), "rvSize is 0"), device.trail.end());
}

TEST_F(RoundCompletion, AlarmChangedFollowsTheBatchResultOfTheRound) {
  device.b_mode_ = 2;
  for (const bool batch : {true, false}) {
    // Raised before each round, so the false in the second pass can only come from that round's
    // batch result.
    device.alarm_changed_ = true;
    device.host.batch_result = batch;
    device.RoundDone();
    EXPECT_EQ(device.alarm_changed_, batch);
  }
}

// A scheme and the host call that is made to throw while its rules run.
struct FailingRound {
  int b_mode;
  std::function<void(RoundProbe&)> configure;
  std::string failing_op;
};

void PrintTo(const FailingRound& r, std::ostream* os) {
  *os << "scheme " << r.b_mode << ", " << r.failing_op << " fails";
}

class RoundFailure : public RoundCompletion, public testing::WithParamInterface<FailingRound> {};

// An exception from a rule has to leave RoundDone with the mutex released and the later steps
// undone.
TEST_P(RoundFailure, ExceptionReleasesTheLockAndSkipsTheRestOfTheRound) {
  device.b_mode_ = GetParam().b_mode;
  GetParam().configure(device);
  const std::string failing_op = GetParam().failing_op;
  device.on_call = [&](const HostCall& call) {
    if (call.op == failing_op) throw std::runtime_error("host failed");
  };
  EXPECT_THROW(device.RoundDone(), std::runtime_error);
  EXPECT_FALSE(HeldElsewhere(device.json_mutex_));
  // The failing call enters the trail before it throws, so being last shows that nothing ran after
  // it, and its mark shows that the lock was held at that moment.
  EXPECT_EQ(device.trail.back(), failing_op + " [locked]");
  EXPECT_TRUE(device.host.Of("DoBatchCheckThreshold").empty());
  EXPECT_TRUE(device.host.Of("SaveDeviceHistory").empty());
  // The values are cleared only at the end of a round, so a failed one leaves them in place. The
  // changed flag was lowered before the rules and stays down.
  EXPECT_EQ(device.rule_values_.size(), 2u);
  EXPECT_FALSE(device.alarm_changed_);
  // The lock is usable again: the next round runs through.
  device.on_call = nullptr;
  // A mutex still held would block or fail here, so completing this round is the second proof of
  // its release.
  device.RoundDone();
  EXPECT_EQ(device.host.Of("SaveDeviceHistory").size(), 1u);
}

// In scheme 1 CheckThreshold comes before CheckAOReport, so failing each in turn covers a throw at
// the first locked call and at a later one.
INSTANTIATE_TEST_SUITE_P(Rules, RoundFailure,
                         testing::Values(FailingRound{1, ConfigureScheme1, "CheckThreshold"},
                                         FailingRound{1, ConfigureScheme1, "CheckAOReport"},
                                         FailingRound{3, ConfigureScheme3, "CheckThresholdBool"},
                                         FailingRound{5, ConfigureScheme5, "CheckThresholdBool"}),
                         [](const testing::TestParamInfo<FailingRound>& info) {
                           return "Scheme" + std::to_string(info.param.b_mode) +
                                  info.param.failing_op;
                         });

// A cached length, the overload it goes through, and the expected result: 1 when taken, 0 when
// refused.
struct CachedRecord {
  int length;
  bool as_text;  // through LoadFromCache(const std::string&)
  int result;
};

void PrintTo(const CachedRecord& r, std::ostream* os) {
  *os << r.length << (r.as_text ? " bytes as text" : " bytes");
}

class LoadFromCache : public RoundCompletion, public testing::WithParamInterface<CachedRecord> {};

// A refused length must leave the device untouched, while an accepted one must run the whole round
// completion on the cached bytes.
TEST_P(LoadFromCache, TakesExactlyOneRecordAndCompletesARoundWithIt) {
  device.b_mode_ = 2;
  // A mark in the record, so that a refused load which had already copied something would be
  // noticed.
  device.data_record_.cell_regs[0].cell_status = 0x5555;
  const std::vector<unsigned char> before = RecordBytes(device.data_record_);
  std::vector<unsigned char> cached(static_cast<std::size_t>(GetParam().length));
  for (std::size_t i = 0; i < cached.size(); ++i)
    cached[i] = static_cast<unsigned char>(i * 13 + 1);

  // The text is built from iterators, not from a C string, because the pattern contains zero bytes
  // that would otherwise cut it short.
  const int result = GetParam().as_text ? static_cast<VDeviceInterface&>(device).LoadFromCache(
                                              std::string(cached.begin(), cached.end()))
                                        : device.LoadFromCache(cached.data(), GetParam().length);
  EXPECT_EQ(result, GetParam().result);

  if (result == 0) {
    EXPECT_EQ(RecordBytes(device.data_record_), before);
    EXPECT_FALSE(device.data_ready_);
    // No completion ran, so the update time still has its initial not-a-date value.
    EXPECT_TRUE(device.update_time_.is_not_a_date_time());
    EXPECT_TRUE(device.host.calls.empty());
    return;
  }
  // The cached bytes are taken whole, the data id included; only the time
  // stamp is the new round's.
  std::vector<unsigned char> expected(cached.begin(), cached.begin() + 2794);
  // 2794 cached bytes and the seven of the stamp make up the 2801 of a record; the cached stamp
  // itself is replaced.
  expected.insert(expected.end(), kPinnedStamp, kPinnedStamp + 7);
  EXPECT_EQ(RecordBytes(device.data_record_), expected);
  EXPECT_TRUE(device.data_ready_);
  EXPECT_EQ(device.update_time_, PinnedLocal());
  ASSERT_EQ(device.host.Of("SendSP").size(), 1u);
  EXPECT_EQ(device.host.Of("SendSP")[0].bytes, expected);
  EXPECT_EQ(device.host.Of("SaveDeviceHistory").size(), 1u);
}

// One byte less and one byte more than a record are both refused, so a longer buffer is not simply
// cut to size.
INSTANTIATE_TEST_SUITE_P(Lengths, LoadFromCache,
                         testing::Values(CachedRecord{2800, false, 0}, CachedRecord{2801, false, 1},
                                         CachedRecord{2802, false, 0}, CachedRecord{2801, true, 1},
                                         CachedRecord{2802, true, 0}),
                         [](const testing::TestParamInfo<CachedRecord>& info) {
                           // 2801 and 2802 occur in both forms, so the suffix is needed to keep
                           // the test names unique.
                           return std::to_string(info.param.length) +
                                  (info.param.as_text ? "Text" : "Bytes");
                         });

}  // namespace
