// The runner polling the simulator over RTU on a pseudo-terminal and over
// TCP on loopback: what the simulator serves reaches the document, the cache
// file and the alarm reports, and register writes are confirmed or not.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>

#include <json/reader.h>
#include <yaml-cpp/yaml.h>

#include "core/cell_signal_names.h"
#include "core/zarvox_data.h"
#include "sim/register_image.h"
#include "tests/e2e/e2e_rig.h"

using zarvox_plugin::kCellAlarmKindCount;
using zarvox_plugin::kFirstCellRegister;
using zarvox_plugin::kGroupRegisterCount;
using zarvox_plugin::kRecordSize;
using zarvox_plugin::kRecordWordCount;
using zarvox_plugin::kRegisterImageOffset;

namespace {

// The division is done in float and widened afterwards so that the tests can compare for exact
// equality. For 3123 and 1000 the result is the float nearest to 3.123, which as a double differs
// from 3.123 computed in double.
double Scaled(std::uint16_t raw, float divisor) {
  return static_cast<double>(static_cast<float>(raw) / divisor);
}

// gtest makes a new fixture object for each test and parameter, so every test starts with its own
// rig.
class RoundOverLink : public testing::TestWithParam<Transport> {
 protected:
  E2eRig rig;
};

TEST_P(RoundOverLink, DocumentCacheAndAlarmsHoldTheSimulatorsRegisters) {
  ASSERT_TRUE(rig.StartSim(GetParam(), {}));
  // The log normally holds only alarm changes. --log-every-report adds the alarms that are normal,
  // which the check of all configured alarms below depends on.
  const auto run = rig.RunRunner(
      {"--rounds", "1", "--document", "doc.json", "--cache", "cache.bin", "--log-every-report"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("round 1 completed"), std::string::npos) << run.err;
  // The simulator got no arguments, so it serves this default image, and every expectation below
  // is computed from it.
  const std::vector<std::uint16_t> regs = DefaultRegisterImage();

  const Json::Value doc = ParseDocument(ReadFileText(rig.Path("doc.json")));
  // Each row gives a document key, the register behind it and the divisor that turns the raw word
  // into the shown value.
  const struct {
    const char* key;
    int reg;
    float divisor;
    // clang-format off
  } group[] = {{"环境温度", 60, 1},          {"1组设备-母线电流", 71, 100},
               {"1组设备-SOC", 72, 1},       {"1组设备-剩余时间", 73, 10},
               {"1组设备-故障数", 74, 1},     {"1组设备-告警数", 75, 1},
               {"1组设备-标称容量", 84, 1},   {"1组设备-核容容量", 85, 1},
               {"1组设备-剩余容量", 86, 1},   {"1组设备-霍尔传感器", 87, 1},
               {"1组设备-电流模式", 88, 1},   {"1组设备-总电池节数", 89, 1},
               {"1组设备-在线电池节数", 90, 1}, {"1组设备-离线电池节数", 91, 1}};
  // clang-format on
  for (const auto& g : group) {
    EXPECT_EQ(doc[g.key].asDouble(), Scaled(regs[g.reg], g.divisor)) << g.key;
  }
  // The bus voltage spans two registers with the high word first. Words 1 and 0 make 65536, and
  // the integer division by 10 drops the fraction and gives 6553.
  const std::int32_t bus = static_cast<std::int32_t>(regs[69] << 16 | regs[70]);
  EXPECT_EQ(doc["1组设备-母线电压"].asInt(), bus / 10);
  // Cells count from 1 and have five registers each: resistance, temperature, voltage, SOH and
  // status, in the order of the second argument of CellRegister.
  for (int n = 1; n <= kSimCellCount; ++n) {
    const std::string p = CellSignalPrefix(n);
    EXPECT_EQ(doc[p + "内阻"].asDouble(), Scaled(regs[CellRegister(n, 0)], 1000)) << n;
    EXPECT_EQ(doc[p + "温度"].asDouble(), Scaled(regs[CellRegister(n, 1)], 100)) << n;
    EXPECT_EQ(doc[p + "电压"].asDouble(), Scaled(regs[CellRegister(n, 2)], 1000)) << n;
    EXPECT_EQ(doc[p + "SOH"].asDouble(), regs[CellRegister(n, 3)]) << n;
    // One status word feeds several entries: the whole word as a number, bit 0 as the charging
    // state, and the bits from 1 upward as one alarm each.
    const std::uint16_t status = regs[CellRegister(n, 4)];
    EXPECT_EQ(doc[p + "故障告警"].asDouble(), status) << n;
    EXPECT_EQ(doc[p + "充放电状态"].asInt(), status & 1) << n;
    for (int k = 1; k <= kCellAlarmKindCount; ++k) {
      // The shift binds tighter than the mask, so this takes bit k. A status of 0x0003 turns alarm
      // 1 on and leaves alarm 2 off, since bit 0 is no alarm.
      const bool on = (status >> k & 1) != 0;
      // Each alarm appears twice in the document, as a boolean in AlertArray and as text at the
      // top level, and both must agree with the bit.
      EXPECT_EQ(doc["AlertArray"][CellAlarmName(n, k)].asBool(), on) << n << "/" << k;
      EXPECT_EQ(doc[CellAlarmName(n, k)].asString(), on ? "告警" : "正常");
    }
  }

  // The stored record: data id, then registers 0..124 and 244..1513 in place.
  const std::string cache = ReadFileText(rig.Path("cache.bin"));
  // The size is asserted first because the copies below read at fixed offsets into the string.
  ASSERT_EQ(cache.size(), kRecordSize);
  std::uint32_t data_id = 0;
  std::memcpy(&data_id, cache.data(), 4);
  EXPECT_EQ(data_id, 5156u);
  for (int i = 0; i < kRecordWordCount; ++i) {
    // The record leaves out the registers between the two blocks. Word 124 is register 124, while
    // word 125 is register 244, a shift of 119 that holds to the end.
    const int reg = i < kGroupRegisterCount ? i : i + (kFirstCellRegister - kGroupRegisterCount);
    std::uint16_t word = 0;
    // memcpy reads the word in host byte order and needs no alignment, which a string's buffer
    // does not promise for a 16-bit value.
    std::memcpy(&word, cache.data() + kRegisterImageOffset + 2 * i, 2);
    ASSERT_EQ(word, regs[reg]) << "register " << reg;
  }

  // One report per configured cell alarm, with the state of its status bit.
  const YAML::Node alarms = YAML::LoadFile(rig.Path("ini/zarvox.yaml"))["ALARM"];
  std::map<std::string, std::string> reported;  // name -> "[id] level 2 STATE"
  // The greedy first group takes the whole alarm name, spaces included, up to the bracketed id.
  // The second keeps id, level and state together so that one comparison covers all three.
  const std::regex line("^alarm [0-9]+: (.*) (\\[[0-9]+\\] level 2 (ACTIVE|normal))$");
  for (const std::string& l : LinesWith(run.log, "alarm ")) {
    std::smatch m;
    if (std::regex_match(l, m, line)) reported[m[1]] = m[2];
  }
  int configured = 0;
  for (int n = 1; n <= kSimCellCount; ++n) {
    for (int k = 1; k <= kCellAlarmKindCount; ++k) {
      const YAML::Node id = alarms[CellAlarmName(n, k)];
      // Looking up a missing key in a const node gives an undefined node, which tests false.
      // Alarms without a setting are therefore skipped and not counted.
      if (!id) continue;
      ++configured;
      const bool on = (regs[CellRegister(n, 4)] >> k & 1) != 0;
      const std::string id_text = id.as<std::string>();
      // The id is the part of the setting before the first comma, or the whole text if there is
      // none. A configured alarm that was never reported yields an empty string here and fails the
      // comparison.
      EXPECT_EQ(reported[CellAlarmName(n, k)], "[" + id_text.substr(0, id_text.find(',')) +
                                                   "] level 2 " + (on ? "ACTIVE" : "normal"))
          << CellAlarmName(n, k);
    }
  }
  // The lookups above add any missing name to the map, so a difference in size can only come from
  // a report for an alarm that is not configured.
  EXPECT_EQ(static_cast<int>(reported.size()), configured);
  // Without this, settings that name no cell alarm would let the loop pass having checked nothing.
  EXPECT_GT(configured, 0);
}

// Given only the plug-in and the settings, the runner prints one line a round
// and its last line, and keeps the plug-in's lines and the alarm reports to
// itself; --verbose sends those to standard error; a log holds the changes.
TEST_P(RoundOverLink, DefaultOutputIsOneLineARound) {
  ASSERT_TRUE(rig.StartSim(GetParam(), {}));
  const auto plain = rig.RunRunnerPlain({"--rounds", "2", "--interval-ms", "0"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "");
  // The whole of standard error has to match, so any extra line fails the test. Only the durations
  // may vary.
  const std::regex expected(
      "zarvox-runner: round 1 completed in [0-9]+ ms, 3 active alarms\n"
      "zarvox-runner: round 2 completed in [0-9]+ ms, 3 active alarms\n"
      "zarvox-runner: 2 rounds, 2 completed\n");
  EXPECT_TRUE(std::regex_match(plain.err, expected)) << plain.err;

  const auto verbose = rig.RunRunnerPlain({"--rounds", "1", "--verbose"});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_EQ(verbose.out, "");
  EXPECT_FALSE(LinesWith(verbose.err, "rvSize is").empty()) << verbose.err;
  EXPECT_EQ(LinesWith(verbose.err, " level 2 ACTIVE").size(), 3u) << verbose.err;

  // Two rounds of the same registers: the log has the three alarms that
  // became active in the first, and nothing of the second.
  const auto logged = rig.RunRunner({"--rounds", "2", "--interval-ms", "0"});
  ASSERT_EQ(logged.status, 0) << logged.err;
  const auto alarms = LinesWith(logged.log, "alarm ");
  EXPECT_EQ(alarms.size(), std::size(kDefaultCellAlarms)) << logged.log;
  for (const DefaultCellAlarm& a : kDefaultCellAlarms) {
    // The added bracket ties the match to the end of the alarm name, and a count of one shows that
    // the second round did not report the alarm again.
    EXPECT_EQ(LinesWith(logged.log, CellAlarmName(a.cell, a.bit) + " [").size(), 1u) << logged.log;
  }
  // Alarms that were normal from the start are no change, so the log must not mention them.
  EXPECT_TRUE(LinesWith(logged.log, "normal").empty()) << logged.log;
}

TEST_P(RoundOverLink, SummaryNamesTheActiveCellAlarms) {
  ASSERT_TRUE(rig.StartSim(GetParam(), {}));
  const auto run = rig.RunRunner({"--rounds", "1", "--summary"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Standard output holds the summary only; the plug-in's lines went elsewhere.
  EXPECT_EQ(run.out.find("test ini/yaml:"), std::string::npos);
  // The plug-in's output is looked for in the diagnostics file, which shows that it was redirected
  // and not merely lost.
  EXPECT_NE(ReadFileText(rig.Path("diagnostics.txt")).find("rvSize is"), std::string::npos);
  EXPECT_NE(run.out.find("active cell alarms: 3"), std::string::npos) << run.out;
  for (const DefaultCellAlarm& a : kDefaultCellAlarms) {
    EXPECT_NE(run.out.find(CellAlarmName(a.cell, a.bit)), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("highest 3.65 V (cell 42)"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Links, RoundOverLink, testing::Values(Transport::kPty, Transport::kTcp),
                         [](const auto& info) { return TransportName(info.param); });

// A write, then a round whose stored record shows the written registers.
struct WriteCase {
  Transport transport;
  bool bad_echo;
  bool multiple;
  // The expected result is 1 when the echo matches the write and 3 when the slave answers with a
  // differing echo.
  int expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << TransportName(c.transport) << (c.multiple ? " multiple" : " single")
      << (c.bad_echo ? " differing echo" : " echo");
}

class WriteOverLink : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteOverLink, OutcomeFollowsTheSlavesEcho) {
  const WriteCase c = GetParam();
  E2eRig rig;
  std::vector<std::string> sim_args;
  if (c.bad_echo) sim_args.push_back("--bad-echo");
  ASSERT_TRUE(rig.StartSim(c.transport, sim_args));
  const auto run = rig.RunRunner({c.multiple ? "--write-registers" : "--write-register",
                                  c.multiple ? "10=501,502,503" : "10=501", "--rounds", "1",
                                  "--cache", "cache.bin"});
  ASSERT_EQ(run.status, 0) << run.err;
  // This text is also the start of "write registers", so one search serves both kinds of write. A
  // write of three values still gives a single outcome line.
  const auto outcome = LinesWith(run.log, "write register");
  ASSERT_EQ(outcome.size(), 1u) << run.log;
  // The comma closes the number, so a longer one starting with the same digit does not match.
  EXPECT_NE(outcome[0].find("result " + std::to_string(c.expected) + ","), std::string::npos)
      << outcome[0];
  const std::string cache = ReadFileText(rig.Path("cache.bin"));
  ASSERT_EQ(cache.size(), kRecordSize);
  const int written = c.multiple ? 3 : 1;
  for (int i = 0; i < written; ++i) {
    std::uint16_t word = 0;
    // Registers below 125 sit in the record at their own number, so register 12, the last of
    // three, is 24 bytes into the image.
    std::memcpy(&word, cache.data() + kRegisterImageOffset + 2 * (10 + i), 2);
    EXPECT_EQ(word, 501 + i);  // stored whatever the echo said
  }
}

// A differing echo is tried for single and multiple writes on both links. A matching one is tried
// once on each link, single on the pseudo-terminal and multiple on TCP.
INSTANTIATE_TEST_SUITE_P(Echoes, WriteOverLink,
                         testing::Values(WriteCase{Transport::kPty, false, false, 1},
                                         WriteCase{Transport::kPty, true, false, 3},
                                         WriteCase{Transport::kTcp, false, true, 1},
                                         WriteCase{Transport::kTcp, true, true, 3},
                                         WriteCase{Transport::kTcp, true, false, 3},
                                         WriteCase{Transport::kPty, true, true, 3}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the name
                           // is built here and not taken from PrintTo, whose text has spaces.
                           const WriteCase& c = info.param;
                           return std::string(TransportName(c.transport)) +
                                  (c.multiple ? "_multiple" : "_single") +
                                  (c.bad_echo ? "_differing_echo" : "_echo");
                         });

}  // namespace

namespace {

TEST(SimulatorRegisters, ValuesFromAFileReachTheDocument) {
  E2eRig rig;
  // The file mixes decimal and hexadecimal numbers, a comment line and a trailing comment to
  // exercise the parser. 0x0F6 is 246, the voltage of cell 1, whose registers start at 244.
  std::ofstream(rig.Path("regs.txt")) << "# ambient and cell 1\n60 31\n0x0F6 3123  # voltage\n"
                                      << CellRegister(254, 4) << " 0x0003\n";
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {"--registers", "regs.txt"}));
  const auto run = rig.RunRunner({"--rounds", "1", "--document", "doc.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json::Value doc = ParseDocument(ReadFileText(rig.Path("doc.json")));
  EXPECT_EQ(doc["环境温度"].asDouble(), 31.0);
  EXPECT_EQ(doc["V-BUS-1 1#电池电压"].asDouble(), Scaled(3123, 1000));
  // Status 0x0003 sets bits 0 and 1, so alarm 1 is on and alarm 2 is off.
  EXPECT_TRUE(doc["AlertArray"][CellAlarmName(254, 1)].asBool());
  EXPECT_FALSE(doc["AlertArray"][CellAlarmName(254, 2)].asBool());
}

TEST(SimulatorRegisters, ABadFileStopsTheSimulatorNamingTheLine) {
  E2eRig rig;
  std::ofstream(rig.Path("regs.txt")) << "60 31\n1514 1\n";
  ChildProcess sim;
  ASSERT_TRUE(sim.Start({ZARVOX_SIM_PATH, "--tcp", "0", "--registers", "regs.txt"}, rig.dir,
                        rig.Path("sim.out"), rig.Path("sim.err")));
  // Wait gives -1 for a child it had to kill, so a 2 means that the simulator ended by itself.
  EXPECT_EQ(sim.Wait(5000), 2);
  EXPECT_NE(ReadFileText(rig.Path("sim.err")).find("regs.txt:2: register must be 0 to 1513"),
            std::string::npos);
}

}  // namespace

namespace {

TEST(RunnerPolling, StopsCleanlyOnSigterm) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  rig.RunRunner({"--help"});  // writes settings.json for the run below
  ChildProcess runner;
  // No round count is given, so the runner is still polling when the signal comes. The empty
  // output file name sends standard output to the pipe that ReadLine needs.
  ASSERT_TRUE(runner.Start({ZARVOX_RUNNER_PATH, "--plugin", ZARVOX_PLUGIN_PATH, "--settings",
                            "settings.json", "--interval-ms", "50", "--cache", "cache.bin",
                            "--summary", "--log", "log.txt", "--diagnostics", "/dev/null"},
                           rig.dir, "", rig.Path("runner.err")));
  // The summary's first line comes once the first round has completed.
  std::string line;
  ASSERT_TRUE(runner.ReadLine(line, 10000));
  EXPECT_EQ(line.rfind("round 1: ", 0), 0u) << line;
  // A process ended by the signal itself would give -1. Status 0 shows that the runner handled
  // SIGTERM and left on its own within the 3 s that Stop allows.
  EXPECT_EQ(runner.Stop(), 0);
  EXPECT_FALSE(LinesWith(ReadFileText(rig.Path("runner.err")), "completed").empty());
  EXPECT_EQ(ReadFileText(rig.Path("cache.bin")).size(), kRecordSize);
}

}  // namespace

namespace {

TEST(RunnerWrites, CountsModbusDoesNotAllowAreRefusedNotSent) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  std::string values = "10=1";
  // The first value and 123 more make 124, one above the 123 registers that Modbus allows in one
  // write.
  for (int i = 1; i < 124; ++i) values += ",1";
  const auto run =
      rig.RunRunner({"--write-registers", values, "--rounds", "1", "--cache", "cache.bin"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(LinesWith(run.log, "modbus request refused: write 124 registers from 10").empty())
      << run.log;
  EXPECT_FALSE(
      LinesWith(run.log, "result -1, not sent: write 124 registers from 10 refused").empty())
      << run.log;
  const std::string cache = ReadFileText(rig.Path("cache.bin"));
  ASSERT_EQ(cache.size(), kRecordSize);
  std::uint16_t word = 0;
  std::memcpy(&word, cache.data() + kRegisterImageOffset + 2 * 10, 2);
  // The round after the refusal still reads the default value from register 10, so no part of the
  // write reached the simulator.
  EXPECT_EQ(word, DefaultRegisterImage()[10]);
}

// A write without an echo says why none came: the monitor refused it, or
// nothing answered.
TEST(RunnerWrites, AWriteWithoutAnEchoSaysWhy) {
  const struct {
    std::vector<std::string> sim_args;
    const char* write;
    const char* outcome;
  } cases[] = {
      {{},
       "5000=1",
       "write register 5000 (1 value): result -1, refused by the monitor: write register 5000 = "
       "1: Illegal data address"},
      {{"--fault-count", "1", "--drop"},
       "10=1",
       "write register 10 (1 value): result -1, no echo arrived: write register 10 = 1: "
       "Connection timed out"},
  };
  // Each case has its own simulator, so the single dropped request of the second case is the write
  // and the round after it succeeds.
  for (const auto& c : cases) {
    E2eRig rig;
    ASSERT_TRUE(rig.StartSim(Transport::kTcp, c.sim_args));
    const auto run = rig.RunRunner({"--write-register", c.write, "--rounds", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Comparing with a one-element vector checks both that there is just one such line and that
    // its full text is right.
    EXPECT_EQ(LinesWith(run.log, " (1 value): result"), std::vector<std::string>{c.outcome})
        << run.log;
  }
}

TEST(RunnerDocument, GoesToStandardOutputAsOneLine) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  const auto run = rig.RunRunner({"--rounds", "1", "--document", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The first newline is also the last character, so the document takes exactly one line.
  ASSERT_EQ(run.out.find('\n'), run.out.size() - 1);
  const Json::Value doc = ParseDocument(run.out);
  EXPECT_EQ(doc.size(), 4335u);
  // 2794 is 11 alarm entries for each of 254 cells.
  EXPECT_EQ(doc["AlertArray"].size(), 2794u);
}

}  // namespace
