#include "bench/bench_rig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <yaml-cpp/yaml.h>

#include "core/cell_signal_names.h"
#include "host/ttime.h"

using zarvox_plugin::kCellCount;
using zarvox_plugin::kFirstCellRegister;
using zarvox_plugin::kRegistersPerCell;

namespace bench {

namespace {

// Starts at a plain date and moves on one second per reading.
boost::posix_time::ptime SteppingClock() {
  static boost::posix_time::ptime now(boost::gregorian::date(2024, 5, 7),
                                      boost::posix_time::hours(9));
  now += boost::posix_time::seconds(1);
  return now;
}

std::uint16_t Word(int value) { return static_cast<std::uint16_t>(value); }

const char* const kGroupMembers[] = {
    "环境温度",           "1组设备-母线电压",     "1组设备-母线电流",     "1组设备-SOC",
    "1组设备-剩余时间",   "1组设备-故障数",       "1组设备-告警数",       "1组设备-标称容量",
    "1组设备-核容容量",   "1组设备-剩余容量",     "1组设备-霍尔传感器",   "1组设备-电流模式",
    "1组设备-总电池节数", "1组设备-在线电池节数", "1组设备-离线电池节数",
};

// Runs `body` with the working directory at `dir`, as the host would start
// the plug-in there; the previous directory comes back afterwards.
template <class Body>
auto InDirectory(const std::string& dir, Body body) {
  std::unique_ptr<char, decltype(&std::free)> back(getcwd(nullptr, 0), &std::free);
  if (!back || chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
  struct Return {
    const char* to;
    ~Return() {
      if (chdir(to) != 0) std::perror("bench: chdir back");
    }
  } restore{back.get()};
  return body();
}

// The INI form of the default signal map file, in a directory of its own
// that goes away with the process.
class IniCopy {
 public:
  IniCopy() {
    char pattern[] = "/tmp/zarvox-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    if (mkdir((root_ + "/ini").c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
    const YAML::Node yaml = YAML::LoadFile(YamlRoot() + "/ini/zarvox.yaml");
    std::ofstream ini(file());
    for (const char* section : {"AI", "ALARM"}) {
      ini << '[' << section << "]\n";
      const YAML::Node entries = yaml[section];
      if (!entries.IsMap()) continue;
      for (const auto& entry : entries)
        ini << entry.first.as<std::string>() << '=' << entry.second.as<std::string>() << '\n';
    }
    if (!ini) throw std::runtime_error("cannot write " + file());
  }
  ~IniCopy() {
    std::remove(file().c_str());
    rmdir((root_ + "/ini").c_str());
    rmdir(root_.c_str());
  }
  const std::string& root() const { return root_; }

 private:
  std::string file() const { return root_ + "/ini/zarvox.ini"; }
  std::string root_;
};

}  // namespace

BenchDevice::BenchDevice() { clock_.local_time = &SteppingClock; }

void FillRegisters(std::vector<std::uint16_t>& registers, int variant) {
  registers.assign(65536, 0);
  const int v = variant & 1;
  registers[60] = Word(25 + v);        // ambient temperature
  registers[69] = 0;                   // bus voltage, high word
  registers[70] = Word(5350 + 3 * v);  // bus voltage, low word
  registers[71] = Word(1234 + v);      // current
  registers[72] = Word(98 - v);        // state of charge
  registers[73] = Word(1234 - v);      // remaining time
  registers[74] = Word(v);             // faults
  registers[75] = Word(2 + v);         // alarms
  registers[84] = Word(100 + v);       // nominal capacity
  registers[85] = Word(95 + v);        // tested capacity
  registers[86] = Word(90 - v);        // remaining capacity
  registers[87] = Word(1 - v);         // Hall sensor
  registers[88] = Word(v);             // current mode
  registers[89] = Word(254 - v);       // cells in all
  registers[90] = Word(254 - v);       // cells online
  registers[91] = Word(v);             // cells offline
  for (int n = 1; n <= kCellCount; ++n) {
    const std::size_t base =
        static_cast<std::size_t>(kFirstCellRegister + kRegistersPerCell * (n - 1));
    registers[base + 0] = Word(400 + n % 50 + v);       // resistance
    registers[base + 1] = Word(2512 + n % 30 + 7 * v);  // temperature
    registers[base + 2] = Word(3300 + n % 40 + 5 * v);  // voltage
    registers[base + 3] = Word(100 - v);                // state of health
    // The charge state in bit 0 and every other alarm flag; the other image
    // flips every one of them, so no value of the document stays the same.
    registers[base + 4] = Word(v == 0 ? 0x0AAA : 0x0555);
  }
}

zarvox_Data_t RecordOf(int variant) {
  std::vector<std::uint16_t> registers;
  FillRegisters(registers, variant);
  zarvox_Data_t record;
  std::memset(&record, 0, sizeof record);
  record.data_id = kBenchDataId;
  std::memcpy(record.group_regs, registers.data(), sizeof record.group_regs);
  std::memcpy(record.cell_regs, registers.data() + kFirstCellRegister, sizeof record.cell_regs);
  const ttime stamp = get_ttime(SteppingClock());
  std::memcpy(record.time_stamp, &stamp, sizeof record.time_stamp);
  return record;
}

void RenderFrom(BenchDevice& device, const zarvox_Data_t& record) {
  device.data_record_ = record;
  device.update_time_ = SteppingClock();
  device.GenJsonData();
}

void NextSecond(BenchDevice& device) { device.update_time_ += boost::posix_time::seconds(1); }

std::string YamlRoot() { return ZARVOX_SOURCE_DIR; }

std::string IniRoot() {
  static const IniCopy copy;
  return copy.root();
}

int SchemeFiveItems() {
  return static_cast<int>(sizeof kGroupMembers / sizeof kGroupMembers[0]) + kCellCount;
}

Json::Value SettingsFor(int scheme) {
  Json::Value settings(Json::objectValue);
  settings["appSetting"]["b_mode"] = scheme;
  if (scheme != B_MODE_SIGNAL_THRESHOLD) return settings;
  // A high and a low limit on every group value and every cell voltage.
  Json::Value& items = settings["thresholdSetting"];
  int id = 0;
  auto add = [&](const std::string& member, const char* up, const char* low) {
    Json::Value item;
    item["ID"] = "0126" + std::to_string(100000 + id);
    item["SignalName"] = member;
    item["UpValue"] = up;
    item["UpReconverValue"] = up;
    item["UpAlarmLevel"] = "2";
    item["LowValue"] = low;
    item["LowReconverValue"] = low;
    item["LowAlarmLevel"] = "3";
    items["item" + std::to_string(id++)] = item;
  };
  for (const char* member : kGroupMembers) add(member, "60000", "0.5");
  for (int n = 1; n <= kCellCount; ++n) add(CellSignalPrefix(n) + "电压", "3.6", "3.0");
  return settings;
}

int Configure(BenchDevice& device, int scheme, const std::string& root) {
  const Json::Value settings = SettingsFor(scheme);
  device.Init(std::weak_ptr<KvaroController>(), kBenchDataId, settings);
  return InDirectory(root, [&] { return device.InitSetting(settings); });
}

Rig::Rig(int scheme, const std::string& root) {
  auto link = std::make_unique<MemoryBankLink>();
  bank = link.get();
  FillRegisters(bank->registers, 0);
  FillRegisters(other_, 1);
  device.SetLink(std::move(link));
  device.SetHostObserver(&host);
  QuietStdout quiet;
  Configure(device, scheme, root);
}

void Rig::Round() {
  device.RefreshStatus();
  device.ExecutePendingRequests();
  bank->executed.clear();  // the bank's log of requests would grow without end
  bank->registers.swap(other_);
}

}  // namespace bench
