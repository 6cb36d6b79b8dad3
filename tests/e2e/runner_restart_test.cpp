// The runner as a service: killed and started again, started before the
// monitor answers, started with a cache of another record.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <json/reader.h>

#include "core/zarvox_data.h"
#include "sim/register_image.h"
#include "tests/e2e/e2e_rig.h"

namespace {

using zarvox_plugin::kRecordSize;
using zarvox_plugin::kRegisterImageOffset;

std::vector<std::string> Temporaries(const E2eRig& rig) {
  std::vector<std::string> names = rig.Files();
  names.erase(
      std::remove_if(names.begin(), names.end(),
                     [](const std::string& n) { return n.find(".tmp.") == std::string::npos; }),
      names.end());
  return names;
}

std::vector<std::string> RunnerArgs(const std::vector<std::string>& more) {
  std::vector<std::string> argv = {ZARVOX_RUNNER_PATH, "--plugin",      ZARVOX_PLUGIN_PATH,
                                   "--settings",       "settings.json", "--log",
                                   "log.txt",          "--diagnostics", "/dev/null"};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

TEST(RunnerRestart, AfterSigkillTheNextStartTakesAwayTheLeftovers) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  rig.RunRunner({"--help"});  // writes settings.json for the runs below
  {
    ChildProcess runner;
    ASSERT_TRUE(runner.Start(RunnerArgs({"--interval-ms", "0", "--cache", "cache.bin", "--document",
                                         "doc.json", "--summary"}),
                             rig.dir, "", rig.Path("runner.err")));
    std::string line;
    ASSERT_TRUE(runner.ReadLine(line, 10000));  // a round has completed
    EXPECT_EQ(runner.Wait(1), -1);              // killed with SIGKILL, mid-round or between
  }
  // What a kill in the middle of a replacement leaves, by a process now gone.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  for (const char* file : {"cache.bin", "doc.json"}) {
    std::ofstream(rig.Path(file + std::string(".tmp.") + std::to_string(ended))) << "half";
  }

  const auto run =
      rig.RunRunner({"--rounds", "1", "--cache", "cache.bin", "--document", "doc.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Temporaries(rig), std::vector<std::string>{});
  EXPECT_EQ(ReadFileText(rig.Path("cache.bin")).size(), kRecordSize);
  EXPECT_EQ(ParseDocument(ReadFileText(rig.Path("doc.json"))).size(), 4335u);
}

}  // namespace

namespace {

// The cache holds the record of other registers than the monitor now serves:
// the first round's document and record are the monitor's, not the cache's.
TEST(RunnerRestart, WithACacheOfOtherRegistersTheFirstDocumentIsTheMonitors) {
  E2eRig rig;
  std::ofstream(rig.Path("other.txt")) << "60 31\n" << CellRegister(1, 2) << " 3123\n";
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {"--registers", "other.txt"}));
  ASSERT_EQ(rig.RunRunner({"--rounds", "1", "--cache", "cache.bin"}).status, 0);
  rig.sim.Stop();

  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  const auto run =
      rig.RunRunner({"--rounds", "1", "--cache", "cache.bin", "--document", "doc.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::uint16_t> regs = DefaultRegisterImage();
  ASSERT_NE(regs[60], 31);
  const Json::Value doc = ParseDocument(ReadFileText(rig.Path("doc.json")));
  EXPECT_EQ(doc["环境温度"].asDouble(), regs[60]);
  EXPECT_EQ(doc["V-BUS-1 1#电池电压"].asDouble(),
            static_cast<double>(static_cast<float>(regs[CellRegister(1, 2)]) / 1000));
  const std::string cache = ReadFileText(rig.Path("cache.bin"));
  ASSERT_EQ(cache.size(), kRecordSize);
  std::uint16_t word = 0;
  std::memcpy(&word, cache.data() + kRegisterImageOffset + 2 * 60, 2);
  EXPECT_EQ(word, regs[60]);
}

}  // namespace

namespace {

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Whether a line with `part` reaches the runner's standard error within 10 s.
bool WaitForErrorLine(const E2eRig& rig, const std::string& part) {
  const auto start = std::chrono::steady_clock::now();
  while (LinesWith(ReadFileText(rig.Path("runner.err")), part).empty()) {
    if (MsSince(start) > 10000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Nothing listens: each round is one attempt with one line, and after each
// failure the runner waits the link's timeout even with no interval.
TEST(RunnerLinkDown, AtStartTheRoundsKeepTryingOneLineEach) {
  E2eRig rig;
  const auto start = std::chrono::steady_clock::now();
  const auto run = rig.RunRunnerWith(
      R"({"link": {"type": "tcp", "host": "127.0.0.1", "port": 1, "timeout_ms": 300}})",
      {"--rounds", "3", "--interval-ms", "0"});
  const long long elapsed = MsSince(start);
  EXPECT_EQ(run.status, 3) << run.err;
  const char kRefused[] = "cannot open tcp 127.0.0.1:1 unit 1: Connection refused";
  const auto lines = LinesWith(run.err, kRefused);
  ASSERT_EQ(lines.size(), 4u) << run.err;
  EXPECT_EQ(lines[0], std::string("zarvox-runner: ") + kRefused + "; trying again every 300 ms");
  for (int round = 1; round <= 3; ++round) {
    const std::string& line = lines[static_cast<std::size_t>(round)];
    EXPECT_EQ(line.rfind("zarvox-runner: round " + std::to_string(round) + " failed after ", 0), 0u)
        << line;
    EXPECT_EQ(line.substr(line.find(" ms: ")), std::string(" ms: ") + kRefused) << line;
  }
  EXPECT_GE(elapsed, 3 * 300);  // a wait before each of the three rounds
}

// The monitor answers only once the runner has tried and failed: the
// runner's writes wait for it, then it polls as from a normal start.
TEST(RunnerLinkDown, AMonitorThatAppearsLaterIsPolled) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}, /*timeout_ms=*/300));
  const std::string port = rig.link["port"].asString();
  rig.sim.Stop();
  rig.RunRunner({"--help"});  // writes settings.json for that port
  ChildProcess runner;
  ASSERT_TRUE(runner.Start(
      RunnerArgs({"--interval-ms", "0", "--write-register", "10=501", "--cache", "cache.bin"}),
      rig.dir, rig.Path("runner.out"), rig.Path("runner.err")));
  ASSERT_TRUE(WaitForErrorLine(rig, "round 1 failed")) << ReadFileText(rig.Path("runner.err"));
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {"--tcp", port}, 300));
  ASSERT_TRUE(WaitForErrorLine(rig, " completed in ")) << ReadFileText(rig.Path("runner.err"));
  EXPECT_EQ(runner.Stop(), 0);

  const std::string err = ReadFileText(rig.Path("runner.err"));
  EXPECT_EQ(LinesWith(err, "zarvox-runner: cannot open tcp").size(), 1u) << err;
  for (const std::string& line : LinesWith(err, " failed after ")) {
    EXPECT_NE(line.find("Connection refused"), std::string::npos) << line;
  }
  EXPECT_EQ(LinesWith(ReadFileText(rig.Path("log.txt")),
                      "write register 10 (1 value): result 1, confirmed")
                .size(),
            1u);
  const std::string cache = ReadFileText(rig.Path("cache.bin"));
  ASSERT_EQ(cache.size(), kRecordSize);
  std::uint16_t word = 0;
  std::memcpy(&word, cache.data() + kRegisterImageOffset + 2 * 10, 2);
  EXPECT_EQ(word, 501);
}

// A cache of other registers, loaded while the monitor is not there yet; the
// monitor then answers within the second of the load: the first round that
// reaches it still shows the monitor's values, not the cached ones.
TEST(RunnerLinkDown, AMonitorThatAppearsSoonAfterACacheLoadShowsItsOwnValues) {
  E2eRig rig;
  std::ofstream(rig.Path("other.txt")) << "60 31\n";
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {"--registers", "other.txt"}, /*timeout_ms=*/100));
  const std::string port = rig.link["port"].asString();
  ASSERT_EQ(rig.RunRunner({"--rounds", "1", "--cache", "cache.bin"}).status, 0);
  rig.sim.Stop();

  // Started early in a second, the failed round and the monitor's first
  // answer fall in the second the cache was loaded in.
  while (std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) >
         std::chrono::milliseconds(50)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ChildProcess runner;
  ASSERT_TRUE(runner.Start(RunnerArgs({"--interval-ms", "0", "--cache", "cache.bin", "--summary"}),
                           rig.dir, rig.Path("runner.out"), rig.Path("runner.err")));
  ASSERT_TRUE(WaitForErrorLine(rig, "round 1 failed")) << ReadFileText(rig.Path("runner.err"));
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {"--tcp", port}, 100));
  ASSERT_TRUE(WaitForErrorLine(rig, " completed in ")) << ReadFileText(rig.Path("runner.err"));
  EXPECT_EQ(runner.Stop(), 0);

  const auto ambient = LinesWith(ReadFileText(rig.Path("runner.out")), "环境温度 = ");
  ASSERT_FALSE(ambient.empty()) << ReadFileText(rig.Path("runner.out"));
  EXPECT_EQ(ambient[0], "  环境温度 = " + std::to_string(DefaultRegisterImage()[60]) + ".0");
}

}  // namespace
