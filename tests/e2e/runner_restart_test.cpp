// The runner as a service: killed and started again, started before the
// monitor answers, started with a cache of another record.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include <json/reader.h>

#include "core/zarvox_data.h"
#include "sim/register_image.h"
#include "tests/e2e/e2e_rig.h"

namespace {

Json::Value ParseDocument(const std::string& text) {
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::string why;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &doc, &why)) << why;
  return doc;
}

std::vector<std::string> Temporaries(const E2eRig& rig) {
  std::vector<std::string> names = rig.Files();
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& n) { return n.find(".tmp.") == std::string::npos; }),
              names.end());
  return names;
}

std::vector<std::string> RunnerArgs(const std::vector<std::string>& more) {
  std::vector<std::string> argv = {ZARVOX_RUNNER_PATH, "--plugin", ZARVOX_PLUGIN_PATH,
                                   "--settings", "settings.json", "--log", "log.txt",
                                   "--diagnostics", "/dev/null"};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

TEST(RunnerRestart, AfterSigkillTheNextStartTakesAwayTheLeftovers) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  rig.RunRunner({"--help"});  // writes settings.json for the runs below
  {
    ChildProcess runner;
    ASSERT_TRUE(runner.Start(RunnerArgs({"--interval-ms", "0", "--cache", "cache.bin",
                                         "--document", "doc.json", "--summary"}),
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

  const auto run = rig.RunRunner({"--rounds", "1", "--cache", "cache.bin", "--document", "doc.json"});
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
  const auto run = rig.RunRunner({"--rounds", "1", "--cache", "cache.bin", "--document", "doc.json"});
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
