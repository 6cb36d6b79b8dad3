// The runner's command line: each argv gives these options or this message,
// the same on a 32-bit target as on the build machine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/runner_options.h"
#include "tests/support/command_line_case.h"

namespace {

// Its args follow --plugin lib.so --settings s.json.
using RunnerOptionsCase = CommandLineCase<RunnerOptions>;

// Takes args by value because the parser wants pointers to writable characters, and these point
// into the strings of this copy. They stay valid for the length of the call.
bool Parse(std::vector<std::string> args, RunnerOptions& options, bool& help, std::string& error) {
  std::vector<char*> argv;
  // The program name has to go in before the pointers are collected: inserting moves the strings
  // and would leave earlier pointers dangling.
  args.insert(args.begin(), "zarvox-runner");
  for (std::string& a : args) argv.push_back(a.data());
  return ParseRunnerOptions(static_cast<int>(argv.size()), argv.data(), options, help, error);
}

// Compares member by member, so that a failure names the option that differs. An option added to
// RunnerOptions needs a line here, or the cases will not notice a wrong value in it.
void ExpectSame(const RunnerOptions& got, const RunnerOptions& want) {
  EXPECT_EQ(got.plugin, want.plugin);
  EXPECT_EQ(got.settings, want.settings);
  EXPECT_EQ(got.data_id, want.data_id);
  EXPECT_EQ(got.rounds, want.rounds);
  EXPECT_EQ(got.interval_ms, want.interval_ms);
  EXPECT_EQ(got.document, want.document);
  EXPECT_EQ(got.summary, want.summary);
  EXPECT_EQ(got.log, want.log);
  EXPECT_EQ(got.log_every_report, want.log_every_report);
  EXPECT_EQ(got.verbose, want.verbose);
  EXPECT_EQ(got.diagnostics, want.diagnostics);
  EXPECT_EQ(got.cache, want.cache);
  // Fatal, unlike the checks above, because the loop indexes want.writes by the size of
  // got.writes.
  ASSERT_EQ(got.writes.size(), want.writes.size());
  for (std::size_t i = 0; i < got.writes.size(); ++i) {
    EXPECT_EQ(got.writes[i].multiple, want.writes[i].multiple) << i;
    EXPECT_EQ(got.writes[i].start, want.writes[i].start) << i;
    EXPECT_EQ(got.writes[i].values, want.writes[i].values) << i;
  }
}

// The cases run under the suite name Argv/RunnerCommandLine, so the plain tests at the end can use
// the name RunnerCommandLine with another fixture.
class RunnerCommandLine : public testing::TestWithParam<RunnerOptionsCase> {};

// The limits are tried on both sides: 86400000 ms (24 * 60 * 60 * 1000) is accepted and 86400001
// refused, 1 << 30 rounds are accepted and one more refused. Text that is only partly a number,
// such as "5x" or " 5", is refused as a whole, and the message quotes it unchanged.
TEST_P(RunnerCommandLine, GivesTheOptionsOrTheMessage) {
  const RunnerOptionsCase& c = GetParam();
  std::vector<std::string> args = {"zarvox-runner", "--plugin", "lib.so", "--settings", "s.json"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Starts from the default members, so a case states just what its own arguments change. An
  // option that also altered some other member would show up as a difference.
  RunnerOptions want;
  want.plugin = "lib.so";
  want.settings = "s.json";
  // Hands over both the parser and the comparison, so the shared check needs no knowledge of
  // RunnerOptions beyond its type.
  CheckCommandLine(ParseRunnerOptions, args, c, want, ExpectSame);
}

// Builds the expected form of one write option: multiple is true for --write-registers, even with
// a single value, and false for --write-register. "0x10=0xFFFF" becomes Write(false, 16, {65535}),
// the largest value a register can hold.
RegisterWrite Write(bool multiple, int start, std::vector<std::uint16_t> values) {
  RegisterWrite w;
  w.multiple = multiple;
  w.start = start;
  w.values = std::move(values);
  return w;
}

// For cases that expect no change to the options: the one without further arguments and those that
// end in a message.
void Defaults(RunnerOptions&) {}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Argv, RunnerCommandLine,
    testing::Values(
        RunnerOptionsCase{"defaults", {}, Defaults, ""},
        // A number is read into its own type: all of unsigned int on any target.
        RunnerOptionsCase{"data_id", {"--data-id", "5156"}, [](RunnerOptions& o) { o.data_id = 5156; }, ""},
        RunnerOptionsCase{"data_id_largest", {"--data-id", "4294967295"},
                          [](RunnerOptions& o) { o.data_id = 4294967295u; }, ""},
        RunnerOptionsCase{"data_id_hex", {"--data-id", "0x1424"},
                          [](RunnerOptions& o) { o.data_id = 5156; }, ""},
        RunnerOptionsCase{"data_id_too_large", {"--data-id", "4294967296"}, Defaults,
                          "--data-id: bad value '4294967296'"},
        RunnerOptionsCase{"data_id_negative", {"--data-id", "-1"}, Defaults,
                          "--data-id: bad value '-1'"},
        // A leading 0 is a decimal digit, not octal.
        RunnerOptionsCase{"interval_leading_zero", {"--interval-ms", "010"},
                          [](RunnerOptions& o) { o.interval_ms = 10; }, ""},
        RunnerOptionsCase{"interval_zero", {"--interval-ms", "0"},
                          [](RunnerOptions& o) { o.interval_ms = 0; }, ""},
        RunnerOptionsCase{"interval_a_day", {"--interval-ms", "86400000"},
                          [](RunnerOptions& o) { o.interval_ms = 86400000; }, ""},
        RunnerOptionsCase{"interval_past_a_day", {"--interval-ms", "86400001"}, Defaults,
                          "--interval-ms: bad value '86400001'"},
        RunnerOptionsCase{"rounds_largest", {"--rounds", "1073741824"},
                          [](RunnerOptions& o) { o.rounds = 1 << 30; }, ""},
        RunnerOptionsCase{"rounds_too_many", {"--rounds", "1073741825"}, Defaults,
                          "--rounds: bad value '1073741825'"},
        RunnerOptionsCase{"rounds_word", {"--rounds", "many"}, Defaults, "--rounds: bad value 'many'"},
        RunnerOptionsCase{"rounds_blank", {"--rounds", " 5"}, Defaults, "--rounds: bad value ' 5'"},
        RunnerOptionsCase{"rounds_trailing", {"--rounds", "5x"}, Defaults, "--rounds: bad value '5x'"},
        RunnerOptionsCase{"rounds_empty", {"--rounds", ""}, Defaults, "--rounds: bad value ''"},
        RunnerOptionsCase{"rounds_hex_sign", {"--rounds", "0x-1"}, Defaults,
                          "--rounds: bad value '0x-1'"},
        RunnerOptionsCase{"files",
                          {"--document", "-", "--log", "a.log", "--diagnostics", "d.txt", "--cache",
                           "r.bin", "--summary", "--log-every-report", "--verbose"},
                          [](RunnerOptions& o) {
                            // The three switches among these arguments take no value, so a parser
                            // that consumed the next argument after --summary would lose
                            // --log-every-report. A document of "-" is kept as given.
                            o.document = "-";
                            o.log = "a.log";
                            o.log_every_report = true;
                            o.verbose = true;
                            o.diagnostics = "d.txt";
                            o.cache = "r.bin";
                            o.summary = true;
                          },
                          ""},
        RunnerOptionsCase{"write_register_leading_zero", {"--write-register", "0100=1"},
                          [](RunnerOptions& o) { o.writes = {Write(false, 100, {1})}; }, ""},
        RunnerOptionsCase{"write_register_hex", {"--write-register", "0x10=0xFFFF"},
                          [](RunnerOptions& o) { o.writes = {Write(false, 16, {65535})}; }, ""},
        RunnerOptionsCase{"writes_in_order",
                          {"--write-registers", "10=1,2,3", "--write-register", "65535=0"},
                          [](RunnerOptions& o) {
                            // Both write options fill one list in command line order, so a block
                            // write and a single write keep their sequence. The first starts at
                            // register 10 and carries three values; 65535 is the last register
                            // that is accepted.
                            o.writes = {Write(true, 10, {1, 2, 3}), Write(false, 65535, {0})};
                          },
                          ""},
        RunnerOptionsCase{"write_register_two_values", {"--write-register", "10=1,2"}, Defaults,
                          "--write-register: bad value '10=1,2'"},
        RunnerOptionsCase{"write_register_past_65535", {"--write-register", "65536=1"}, Defaults,
                          "--write-register: bad value '65536=1'"},
        RunnerOptionsCase{"write_value_past_65535", {"--write-register", "10=65536"}, Defaults,
                          "--write-register: bad value '10=65536'"},
        RunnerOptionsCase{"write_without_register", {"--write-register", "=1"}, Defaults,
                          "--write-register: bad value '=1'"},
        RunnerOptionsCase{"write_without_value", {"--write-registers", "10="}, Defaults,
                          "--write-registers: bad value '10='"},
        RunnerOptionsCase{"write_trailing_comma", {"--write-registers", "10=1,"}, Defaults,
                          "--write-registers: bad value '10=1,'"},
        RunnerOptionsCase{"write_without_equals", {"--write-registers", "10"}, Defaults,
                          "--write-registers: bad value '10'"},
        RunnerOptionsCase{"missing_value", {"--rounds"}, Defaults,
                          "--rounds: unknown option or missing value"},
        RunnerOptionsCase{"unknown_option", {"--round", "1"}, Defaults, "--round: unknown option"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RunnerCommandLine, NeedsThePluginAndTheSettings) {
  // Tries neither option, then each one alone. The message is the same in all three cases and does
  // not say which of them is absent.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--plugin", "lib.so"}, {"--settings", "s.json"}}) {
    RunnerOptions options;
    bool help = true;
    std::string error;
    EXPECT_FALSE(Parse(args, options, help, error));
    EXPECT_EQ(error, "--plugin and --settings are needed");
  }
}

TEST(RunnerCommandLine, HelpNeedsNothingElse) {
  RunnerOptions options;
  // Starts as false, so the true checked below can only come from the parser. Parse also has to
  // succeed although --plugin and --settings are absent, which is an error without --help.
  bool help = false;
  std::string error;
  EXPECT_TRUE(Parse({"--help"}, options, help, error));
  EXPECT_TRUE(help);
}

}  // namespace
