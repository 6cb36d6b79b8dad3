// Time of a polling round and of its pieces on this machine. Instruction
// counts, which do not depend on how busy the machine is, come from
// instruction_probe under callgrind (measure.sh).

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "bench/bench_rig.h"

namespace {

using bench::BenchDevice;
using bench::QuietStdout;
using bench::Rig;

void ReportConfiguration(benchmark::State& state, const Rig& rig) {
  state.counters["alarms"] = static_cast<double>(rig.device.alarm_id_map_.size());
  state.counters["ai"] = static_cast<double>(rig.device.ai_map_.size());
}

bool HasDefaultFile(benchmark::State& state) {
  if (access((bench::YamlRoot() + "/ini/zarvox.yaml").c_str(), F_OK) == 0) return true;
  state.SkipWithError("ini/zarvox.yaml is missing");
  return false;
}

// Twelve responses from the bank and the RoundDone they lead to, in the
// scheme of the argument, after a first round has built the document.
void BM_SteadyRound(benchmark::State& state) {
  QuietStdout quiet;
  Rig rig(static_cast<int>(state.range(0)));
  rig.Round();
  rig.host = bench::CountingHost();
  for (auto _ : state) rig.Round();
  ReportConfiguration(state, rig);
  const double rounds = static_cast<double>(state.iterations());
  state.counters["reports"] = static_cast<double>(rig.host.reports) / rounds;
  state.counters["rules"] = static_cast<double>(rig.host.analog) / rounds;
}
BENCHMARK(BM_SteadyRound)
    ->ArgName("scheme")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(5)
    ->Unit(benchmark::kMicrosecond);

// The first rendering builds every member of a null document.
void BM_GenJsonDataFirst(benchmark::State& state) {
  QuietStdout quiet;
  const zarvox_Data_t record = bench::RecordOf(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<BenchDevice>();
    device->data_record_ = record;
    device->update_time_ = boost::posix_time::second_clock::local_time();
    state.ResumeTiming();
    device->GenJsonData();
    state.PauseTiming();
    device.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GenJsonDataFirst)->Unit(benchmark::kMicrosecond);

// A later rendering replaces the 7,128 values; the record alternates
// between two images so every value changes.
void BM_GenJsonDataLater(benchmark::State& state) {
  QuietStdout quiet;
  const zarvox_Data_t records[2] = {bench::RecordOf(0), bench::RecordOf(1)};
  BenchDevice device;
  bench::RenderFrom(device, records[0]);
  int turn = 0;
  for (auto _ : state) {
    turn ^= 1;
    device.data_record_ = records[turn];
    bench::NextSecond(device);
    device.GenJsonData();
  }
  state.counters["values"] = 7128;
}
BENCHMARK(BM_GenJsonDataLater)->Unit(benchmark::kMicrosecond);

// A later rendering of the same record under a new time.
void BM_GenJsonDataUnchanged(benchmark::State& state) {
  QuietStdout quiet;
  BenchDevice device;
  bench::RenderFrom(device, bench::RecordOf(0));
  for (auto _ : state) {
    bench::NextSecond(device);
    device.GenJsonData();
  }
}
BENCHMARK(BM_GenJsonDataUnchanged)->Unit(benchmark::kMicrosecond);

// Nothing new since the last rendering: a lock and a time comparison.
void BM_GenJsonDataNothingNew(benchmark::State& state) {
  QuietStdout quiet;
  BenchDevice device;
  bench::RenderFrom(device, bench::RecordOf(0));
  for (auto _ : state) device.GenJsonData();
}
BENCHMARK(BM_GenJsonDataNothingNew);

// The cell alarm evaluation with every signal of the default file configured.
void BM_RunCheckThreshold(benchmark::State& state) {
  QuietStdout quiet;
  Rig rig(B_MODE_NORVAL);
  rig.Round();
  rig.host = bench::CountingHost();
  for (auto _ : state) {
    rig.device.check_seq_ = 1;
    rig.device.RunCheckThreshold();
  }
  ReportConfiguration(state, rig);
  state.counters["reports"] =
      static_cast<double>(rig.host.reports) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RunCheckThreshold)->Unit(benchmark::kMicrosecond);

// Code 801 with a full document: the compact text, copied out.
void BM_Code801(benchmark::State& state) {
  QuietStdout quiet;
  Rig rig(B_MODE_NORVAL);
  rig.Round();
  std::vector<unsigned char> out(4 << 20);
  int out_len = 0;
  for (auto _ : state) {
    rig.device.DeviceIoControl(CTRL_GET_JSON_TEXT, nullptr, 0, out.data(),
                               static_cast<int>(out.size()), out_len);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = out_len;
}
BENCHMARK(BM_Code801)->Unit(benchmark::kMicrosecond);

// InitSetting of a new device from the default signal map file, in its
// YAML form (argument 0) and in the same entries' INI form (argument 1).
void BM_InitSetting(benchmark::State& state) {
  if (!HasDefaultFile(state)) return;
  QuietStdout quiet;
  const std::string root = state.range(0) == 0 ? bench::YamlRoot() : bench::IniRoot();
  std::size_t alarms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<BenchDevice>();
    state.ResumeTiming();
    bench::Configure(*device, B_MODE_NORVAL, root);
    state.PauseTiming();
    alarms = device->alarm_id_map_.size();
    device.reset();
    state.ResumeTiming();
  }
  state.counters["alarms"] = static_cast<double>(alarms);
}
BENCHMARK(BM_InitSetting)->ArgName("ini")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
