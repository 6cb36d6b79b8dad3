// Runs one piece of the device's work a number of times with callgrind's
// collection switched on around each run only, so the totals of
//   valgrind --tool=callgrind --collect-atstart=no instruction_probe PIECE N
// divided by N are the instructions of one run. Set-up and warm-up (the
// first round, which builds the document) are outside the counts.
//
// On stderr it prints one line of facts about the runs (reports, bytes);
// the plug-in's own lines on stdout are dropped.

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "bench/bench_rig.h"

namespace {

using bench::BenchDevice;
using bench::Rig;

// Runs `body` `count` times, counted, each after an uncounted `before`.
void Counted(int count, const std::function<void()>& before, const std::function<void()>& body) {
  for (int i = 0; i < count; ++i) {
    before();
    CALLGRIND_TOGGLE_COLLECT;
    body();
    CALLGRIND_TOGGLE_COLLECT;
  }
}

void Nothing() {}

int Round(int scheme, int count, bool same_registers = false) {
  Rig rig(scheme);
  rig.Round();
  rig.Round();  // both bank images seen once
  if (same_registers) {
    rig.HoldRegisters();
    rig.Round();  // the document catches up with the held registers
  }
  rig.host = bench::CountingHost();
  Counted(count, Nothing, [&] { rig.Round(); });
  std::fprintf(
      stderr,
      "round scheme %d: alarms configured %zu, ai %zu, reports/round %.1f, rules/round %.1f\n",
      scheme, rig.device.alarm_id_map_.size(), rig.device.ai_map_.size(),
      static_cast<double>(rig.host.reports) / count, static_cast<double>(rig.host.analog) / count);
  return 0;
}

// A round that stops short of RoundDone: the host's loop, the bank and the
// twelve copies into the record, the floor under every round.
class PollOnlyDevice : public BenchDevice {
 public:
  void RoundDone() override {}
};

int Poll(int count) {
  PollOnlyDevice device;
  MemoryBankLink* bank = new MemoryBankLink;
  device.SetLink(std::unique_ptr<ModbusLink>(bank));
  bench::FillRegisters(bank->registers, 0);
  auto round = [&] {
    device.RefreshStatus();
    device.ExecutePendingRequests();
    bank->executed.clear();
  };
  round();
  Counted(count, Nothing, round);
  return 0;
}

int RenderFirst(int count) {
  const zarvox_Data_t record = bench::RecordOf(0);
  // The process's tables of key texts are built once, by the first device.
  {
    BenchDevice first;
    bench::RenderFrom(first, record);
  }
  std::unique_ptr<BenchDevice> device;
  Counted(
      count,
      [&] {
        device = std::make_unique<BenchDevice>();
        device->data_record_ = record;
        device->update_time_ = boost::posix_time::second_clock::local_time();
      },
      [&] { device->GenJsonData(); });
  std::fprintf(stderr, "first rendering: %u root members\n", device->json_data_.size());
  return 0;
}

int RenderLater(int count) {
  const zarvox_Data_t records[2] = {bench::RecordOf(0), bench::RecordOf(1)};
  BenchDevice device;
  bench::RenderFrom(device, records[0]);
  int turn = 0;
  Counted(
      count,
      [&] {
        turn ^= 1;
        device.data_record_ = records[turn];
        bench::NextSecond(device);
      },
      [&] { device.GenJsonData(); });
  std::fprintf(stderr, "later rendering: %u root members\n", device.json_data_.size());
  return 0;
}

// A later rendering of an unchanged record under a new time: only the
// update time changes.
int RenderUnchanged(int count) {
  BenchDevice device;
  bench::RenderFrom(device, bench::RecordOf(0));
  Counted(
      count, [&] { bench::NextSecond(device); }, [&] { device.GenJsonData(); });
  return 0;
}

int RenderNothingNew(int count) {
  BenchDevice device;
  bench::RenderFrom(device, bench::RecordOf(0));
  Counted(count, Nothing, [&] { device.GenJsonData(); });
  return 0;
}

int Alarms(int count) {
  Rig rig(B_MODE_NORVAL);
  rig.Round();
  rig.host = bench::CountingHost();
  Counted(
      count, [&] { rig.device.check_seq_ = 1; }, [&] { rig.device.RunCheckThreshold(); });
  std::fprintf(stderr, "cell alarms: configured %zu, reports/run %.1f\n",
               rig.device.alarm_id_map_.size(), static_cast<double>(rig.host.reports) / count);
  return 0;
}

int Code801(int count) {
  Rig rig(B_MODE_NORVAL);
  rig.Round();
  std::vector<unsigned char> out(4 << 20);
  int out_len = 0;
  int result = 0;
  Counted(count, Nothing, [&] {
    result = rig.device.DeviceIoControl(CTRL_GET_JSON_TEXT, nullptr, 0, out.data(),
                                        static_cast<int>(out.size()), out_len);
  });
  std::fprintf(stderr, "code 801: result %d, text bytes %d\n", result, out_len);
  return 0;
}

int Init(const std::string& root, int count) {
  std::unique_ptr<BenchDevice> device;
  Counted(
      count, [&] { device = std::make_unique<BenchDevice>(); },
      [&] { bench::Configure(*device, B_MODE_NORVAL, root); });
  std::fprintf(stderr, "InitSetting from %s: alarms %zu, ai %zu\n", root.c_str(),
               device->alarm_id_map_.size(), device->ai_map_.size());
  return 0;
}

const std::map<std::string, std::function<int(int)>>& Pieces() {
  static const std::map<std::string, std::function<int(int)>> pieces = {
      {"round1", [](int n) { return Round(B_MODE_NORVAL, n); }},
      {"round1-unchanged", [](int n) { return Round(B_MODE_NORVAL, n, true); }},
      {"round2", [](int n) { return Round(B_MODE_QUESSAR, n); }},
      {"round3", [](int n) { return Round(B_MODE_TARVIK, n); }},
      {"round5", [](int n) { return Round(B_MODE_SIGNAL_THRESHOLD, n); }},
      {"poll", Poll},
      {"render-first", RenderFirst},
      {"render-later", RenderLater},
      {"render-nothing-new", RenderNothingNew},
      {"render-unchanged", RenderUnchanged},
      {"alarms", Alarms},
      {"code801", Code801},
      {"init-yaml", [](int n) { return Init(bench::YamlRoot(), n); }},
      {"init-ini", [](int n) { return Init(bench::IniRoot(), n); }},
  };
  return pieces;
}

}  // namespace

int main(int argc, char** argv) {
  const auto& pieces = Pieces();
  const auto piece = argc > 1 ? pieces.find(argv[1]) : pieces.end();
  const int count = argc > 2 ? std::atoi(argv[2]) : 10;
  if (piece == pieces.end() || count < 1) {
    std::fprintf(stderr, "usage: %s PIECE [COUNT]\npieces:", argv[0]);
    for (const auto& p : pieces) std::fprintf(stderr, " %s", p.first.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  bench::QuietStdout quiet;
  try {
    return piece->second(count);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", piece->first.c_str(), e.what());
    return 1;
  }
}
