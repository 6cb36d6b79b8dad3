/*
 * Builds the device that the fuzz targets drive and carries their control calls to it. The rig's
 * constructor installs clock and link before it fills the chosen scheme's maps; a control call
 * then copies the request, runs the device and cuts the answer to the buffer. Scheme choice and
 * record pattern depend only on their byte argument, so an input replays alike.
 */
#include "fuzz/fuzz_device.h"

#include <algorithm>
#include <memory>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/cell_signal_names.h"

using zarvox_plugin::kRecordSize;
using zarvox_plugin::kRegisterImageOffset;
using zarvox_plugin::kTimeStampOffset;

namespace {

// Both clocks of one device move on one second at every reading of either;
// the count is the device's own, from its making.
void SetTickingClock(zarvox_plugin::DeviceClock& clock) {
  // Shared and captured by value, since both lambdas outlive this function and advance one count:
  // a local reading followed by a calendar reading gives seconds 1 and 2.
  const auto seconds = std::make_shared<long>(0);
  clock.local_time = [seconds] {
    static const boost::posix_time::ptime start(boost::gregorian::date(2024, 5, 7));
    return start + boost::posix_time::seconds(++*seconds);
  };
  // The base is midnight UTC of the start date above, so equal counts mean equal times on both
  // clocks.
  clock.calendar_time = [seconds] { return static_cast<std::time_t>(1715040000 + ++*seconds); };
}

void ConfigureScheme(ProbeDevice& d, int scheme) {
  d.b_mode_ = scheme;
  if (scheme == B_MODE_NORVAL) {
    // Analog rules over reals and the one int member; cell alarms by name.
    d.ai_map_["V-BUS-1 1#电池电压"] = {"012345678901", "cell 1 voltage"};
    d.ai_map_["1组设备-SOC"] = {"012345678902", "state of charge"};
    d.ai_map_["1组设备-母线电压"] = {"012345678903", "bus voltage"};
    d.ai_map_["not a member"] = {"012345678904", "absent"};
    KvaroVDevice::BAOSetting report;
    report.abs_enable = report.pct_enable = report.period_enable = true;
    report.abs_delta = 0.5f;
    report.pct_delta = 10.0f;
    report.period_minutes = 1.0f;
    report.last_report_time = 0;
    report.last_report_value = 0.0f;
    d.bao_settings_["012645671901"] = report;  // the derived id of the first signal
    d.bao_settings_["012645671902"] = report;
    d.alarm_id_map_[CellAlarmName(1, 1)] = "A0001";
    d.alarm_id_map_[CellAlarmName(128, 6)] = "A0002";
    d.alarm_id_map_[CellAlarmName(254, 11)] = "A0003";
    d.alarm_id_map_[CellAlarmName(2, 2)] = "";  // configured but unreported
  } else if (scheme == B_MODE_TARVIK) {
    // clang-format off
    const char* const entries[][3] = {
        {"1组设备-SOC_low", "T1,lower", "2"},      {"V-BUS-1 3#电池温度_hi", "T2,upper", "1"},
        {"环境温度", "T3,equal", "3"},             {"1组设备-母线电压_x", "T4,notequal", "2"},
        {"missing member_y", "T5,upper", "2"},     {"更新时间_t", "T6,sideways", "2"},
        {"V-BUS-1 9#电池-掉线故障", "T7,equal", "0"},
    };
    // clang-format on
    for (const auto& e : entries) {
      d.alarm_id_map_[e[0]] = e[1];
      // The id is the first two characters, "T1" from "T1,lower", and keys the four maps below; a
      // longer id would be cut short.
      const std::string id = std::string(e[1]).substr(0, 2);
      d.threshold_level_map_[id] = std::atoi(e[2]);
      d.threshold_value_map_[id] = 25.5f;
      d.signal_name_map_[id] = std::string("signal ") + id;
      d.alarm_text_map_[id] = "NM;" + id + ";1;";
    }
  } else if (scheme == B_MODE_SIGNAL_THRESHOLD) {
    d.up_threshold_map_["V-BUS-1 1#电池电压"] = SignalThreshold{"S1001", 3.5f, 3.4f, false, 2};
    d.up2_threshold_map_["1组设备-母线电压"] = SignalThreshold{"S2002", 500.0f, 480.0f, false, 1};
    d.low_threshold_map_["1组设备-SOC"] = SignalThreshold{"S3003", 20.0f, 25.0f, false, 1};
    // The document holds this member as text, so the rule meets a value that is no number.
    d.low2_threshold_map_["更新时间"] = SignalThreshold{"S4004", 0.0f, 1.0f, false, 3};
    d.low2_threshold_map_["V-BUS-1 254#电池温度"] = SignalThreshold{"S5004", -1.0f, 0.0f, false, 2};
  }
}

}  // namespace

// The bank's address is taken before the link moves into the device, because the unique pointer is
// empty afterwards; `bank` is usable only while the device keeps that link.
FuzzRig::FuzzRig(int scheme) {
  SetTickingClock(device.clock_);
  auto link = std::make_unique<MemoryBankLink>();
  bank = link.get();
  device.SetLink(std::move(link));
  ConfigureScheme(device, scheme);
}

void FuzzRig::Control(int code, const std::vector<std::uint8_t>& request, int out_size, int& result,
                      int& out_len, std::vector<std::uint8_t>& answer) {
  // Exactly sized heap copies, so a read or write past either end is seen.
  const auto in_len = request.size();
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[in_len]);
  std::copy(request.begin(), request.end(), in.get());
  // A negative size gets an empty array yet reaches the device unchanged.
  const auto out_bytes = static_cast<std::size_t>(out_size > 0 ? out_size : 0);
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[out_bytes]);
  result = device.DeviceIoControl(code, in.get(), static_cast<int>(in_len), out.get(), out_size,
                                  out_len);
  // What the device says it wrote (for the address code, the address).
  std::size_t written = out_len > 0 ? static_cast<std::size_t>(out_len) : 0;
  if (code == CTRL_GET_JSON_PTR) written = sizeof(void*);
  // The smaller count wins: a reported length of 100 with a 16-byte buffer copies 16 bytes.
  answer.assign(out.get(), out.get() + std::min(written, out_bytes));
}

int SchemeFromByte(std::uint8_t byte) {
  static const int kSchemes[] = {
      B_MODE_NORVAL, B_MODE_QUESSAR, B_MODE_TARVIK, B_MODE_SIGNAL_THRESHOLD, 0, 4, -1, 7};
  // Reduced modulo the 8 entries, so every byte gives a valid index: 9 picks entry 1.
  return kSchemes[byte % (sizeof kSchemes / sizeof kSchemes[0])];
}

std::vector<std::uint8_t> PatternRecord(std::uint8_t seed) {
  std::vector<std::uint8_t> record(kRecordSize, 0);
  std::uint32_t state = 2166136261u ^ seed;
  for (std::size_t i = kRegisterImageOffset; i < kTimeStampOffset; ++i) {
    state = state * 16777619u + 0x9E37u;
    // The top byte is used because the low bits of a multiply-and-add sequence modulo 2^32 repeat
    // after short periods.
    record[i] = static_cast<std::uint8_t>(state >> 24);
  }
  return record;
}
