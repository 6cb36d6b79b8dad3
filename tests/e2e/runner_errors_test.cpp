// The runner's start-up errors end with one line and a nonzero exit status,
// never with a signal.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_rig.h"

namespace {

// Starts the runner with settings, arguments or signal maps that stop it early, and checks its
// exit status and the single prefixed line on standard error. Each table row becomes one test of
// the parameterised fixture, which puts the optional map into a fresh rig before the run. The
// tests after the table cover runs that end with status 0: a missing signal map gives only a
// notice, and the help text names the listed options. The polling runs need the simulator started
// first, while the table rows do without it.
struct ErrorCase {
  const char* name;
  // Borrowed text, not a copy: the deep-nesting row points into kDeepSettings, which has to
  // outlive the tests.
  const char* settings;
  std::vector<std::string> args;
  const char* signal_map;  ///< replaces ini/zarvox.yaml when not null
  // In the rows below, 2 goes with refused settings, options or file paths, and 1 with a plug-in,
  // device or port that fails.
  int status;
  const char* message;
};

// GoogleTest picks this up by overload, so a failing case shows its name rather than the raw bytes
// of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RunnerError : public testing::TestWithParam<ErrorCase> {};

TEST_P(RunnerError, EndsWithOneLineAndAStatus) {
  const ErrorCase& c = GetParam();
  E2eRig rig;
  // The temporary stream closes at the end of this statement, so the map is complete on disk
  // before the runner starts.
  if (c.signal_map) std::ofstream(rig.Path("ini/zarvox.yaml")) << c.signal_map;
  const auto run = rig.RunRunnerWith(c.settings, c.args, 10000);
  EXPECT_EQ(run.status, c.status) << run.err;
  const auto lines = LinesWith(run.err, "zarvox-runner: ");
  ASSERT_EQ(lines.size(), 1u) << run.err;
  // A substring is enough, so a row can leave out text that varies, such as what follows "the
  // device failed: ".
  EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
}

// Well-formed link settings for rows whose fault lies elsewhere, so the link check is not what
// ends the run.
const char kTcpLink[] = R"({"link": {"type": "tcp", "host": "127.0.0.1", "port": 1}})";

// Settings nested deeper than the reader allows.
const std::string kDeepSettings = std::string(1001, '[') + std::string(1001, ']');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StartUp, RunnerError,
    testing::Values(
        ErrorCase{"plugin_not_found", kTcpLink, {"--plugin", "/nonexistent/libzarvox.so"},
                  nullptr, 1, "cannot load plug-in"},
        ErrorCase{"missing_symbol", kTcpLink, {"--plugin", ZARVOX_HOST_LIBRARY_PATH}, nullptr,
                  1, "has no get_providers"},
        ErrorCase{"settings_do_not_parse", "{\"link\": ", {}, nullptr, 2, "do not parse"},
        ErrorCase{"settings_not_an_object", "[1, 2]", {}, nullptr, 2, "not a JSON object"},
        ErrorCase{"settings_nested_too_deep", kDeepSettings.c_str(), {}, nullptr, 2,
                  "settings settings.json do not parse: Exceeded stackLimit"},
        ErrorCase{"settings_a_directory", kTcpLink, {"--settings", "ini"}, nullptr, 2,
                  "settings ini: Is a directory"},
        ErrorCase{"cache_a_directory", kTcpLink, {"--cache", "ini"}, nullptr, 2,
                  "cache ini: Is a directory"},
        ErrorCase{"init_setting_throws", kTcpLink, {}, "AI: [unclosed", 1,
                  "the device failed: "},
        ErrorCase{"bad_link_setting",
                  R"({"link": {"type": "rtu", "device": "/dev/null", "baud": 12345}})", {},
                  nullptr, 2, "link.baud: not a serial speed"},
        ErrorCase{"no_link", "{}", {}, nullptr, 2, "no \"link\""},
        ErrorCase{"serial_device_missing",
                  R"({"link": {"type": "rtu", "device": "/nonexistent/ttyS9"}})", {}, nullptr, 1,
                  "cannot open rtu /nonexistent/ttyS9"},
        ErrorCase{"bad_option", kTcpLink, {"--rounds", "many"}, nullptr, 2,
                  "--rounds: bad value"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Without a signal map the device polls without its alarms: the runner says
// so at start, with where it looked.
TEST(RunnerStart, SaysWhenNoSignalMapWasFound) {
  E2eRig rig;
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, {}));
  // The whole folder goes, so none of the candidate names under ./ini can match.
  std::filesystem::remove_all(rig.Path("ini"));
  const auto run = rig.RunRunner({"--rounds", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = LinesWith(run.err, "zarvox-runner: no signal map found in " + rig.dir +
                                            " (looked for ./ini/5156.yaml, ./ini/5156.ini, ");
  ASSERT_EQ(lines.size(), 1u) << run.err;
  // The expected ending is 24 characters long. The match above already proves the line is longer,
  // so the subtraction cannot wrap.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 24), "./ini/norval/zarvox.ini)") << lines[0];
  // The plug-in's own lines still reach the diagnostics.
  EXPECT_NE(ReadFileText(rig.Path("diagnostics.txt")).find("ini not found"), std::string::npos);

  // With the map in place there is no such line.
  E2eRig with_map;
  ASSERT_TRUE(with_map.StartSim(Transport::kTcp, {}));
  EXPECT_TRUE(LinesWith(with_map.RunRunner({"--rounds", "1"}).err, "no signal map").empty());
}

TEST(RunnerHelp, DocumentsEveryOption) {
  E2eRig rig;
  // Empty settings end with status 2 in the table above, so status 0 here shows that help does not
  // depend on a link.
  const auto run = rig.RunRunnerWith("{}", {"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* option :
       {"--plugin", "--settings", "--data-id", "--rounds", "--interval-ms", "--document",
        "--summary", "--log", "--log-every-report", "--diagnostics", "--verbose", "--cache",
        "--write-register ", "--write-registers", "--help"}) {
    // This is a substring search, hence the trailing space in "--write-register ": without it
    // "--write-registers" would satisfy the check.
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
