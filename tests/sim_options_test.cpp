// The simulator's command line: each argv gives these options or this message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "tests/support/command_line_case.h"

namespace {

using SimOptionsCase = CommandLineCase<SimOptions>;

// Compares field by field with EXPECT, so one failing row reports every field that differs instead
// of stopping at the first. A field added to SimOptions needs a line here, or a wrong value in it
// would pass unnoticed.
void ExpectSame(const SimOptions& got, const SimOptions& want) {
  EXPECT_EQ(got.transport, want.transport);
  EXPECT_EQ(got.device, want.device);
  EXPECT_EQ(got.bind, want.bind);
  EXPECT_EQ(got.port, want.port);
  EXPECT_EQ(got.baud, want.baud);
  EXPECT_EQ(got.parity, want.parity);
  EXPECT_EQ(got.data_bits, want.data_bits);
  EXPECT_EQ(got.stop_bits, want.stop_bits);
  EXPECT_EQ(got.slave, want.slave);
  EXPECT_EQ(got.pace, want.pace);
  EXPECT_EQ(got.registers, want.registers);
  EXPECT_EQ(got.max_seconds, want.max_seconds);
  // The fault settings are compared even for rows that set none, which shows that ordinary options
  // leave them at their defaults.
  const FaultSettings &g = got.faults, &w = want.faults;
  EXPECT_EQ(g.from, w.from);
  EXPECT_EQ(g.count, w.count);
  EXPECT_EQ(g.delay_ms, w.delay_ms);
  EXPECT_EQ(g.drop, w.drop);
  EXPECT_EQ(g.exception_at, w.exception_at);
  EXPECT_EQ(g.exception_code, w.exception_code);
  EXPECT_EQ(g.bad_echo, w.bad_echo);
  EXPECT_EQ(g.vanish_ms, w.vanish_ms);
  EXPECT_EQ(g.reply_unit, w.reply_unit);
  EXPECT_EQ(g.reply_protocol, w.reply_protocol);
  EXPECT_EQ(g.mbap_excess, w.mbap_excess);
}

// Each row becomes a test of its own, named by the row's name field. The names must therefore be
// unique and use only letters, digits and underscores, as GoogleTest requires.
class SimCommandLine : public testing::TestWithParam<SimOptionsCase> {};

// A row with an empty message must parse and match the defaults as changed by its function. A row
// with a message must fail with exactly that text, and its options are not compared.
TEST_P(SimCommandLine, GivesTheOptionsOrTheMessage) {
  const SimOptionsCase& c = GetParam();
  std::vector<std::string> args = c.args;
  // Rows list only what follows the program name, but the parser takes a full argv, so a name goes
  // in front. The parameter is const, hence the copy.
  args.insert(args.begin(), "zarvox-sim");
  // The fresh SimOptions is the baseline that the row's function changes, so any field a row does
  // not mention is expected to keep its default.
  CheckCommandLine(ParseSimOptions, args, c, SimOptions(), ExpectSame);
}

// Serves alone as the expectation for "--tcp 0", where the port stays at its default, and as the
// first step of longer TCP rows. Failing rows also name it, merely to fill the field:
// CheckCommandLine returns before calling it when a message is expected, so it is harmless even in
// rows that use --pty.
void Tcp(SimOptions& o) { o.transport = SimOptions::Transport::kTcp; }

INSTANTIATE_TEST_SUITE_P(
    Argv, SimCommandLine,
    testing::Values(
        SimOptionsCase{
            "pty", {"--pty"}, [](SimOptions& o) { o.transport = SimOptions::Transport::kPty; }, ""},
        SimOptionsCase{"rtu_line",
                       {"--rtu", "/dev/ttyS1", "--baud", "19200", "--parity", "E", "--data-bits",
                        "7", "--stop-bits", "2", "--slave", "247", "--pace"},
                       [](SimOptions& o) {
                         o.transport = SimOptions::Transport::kRtu;
                         o.device = "/dev/ttyS1";
                         o.baud = 19200;
                         // Parity is held as one character, so "NO" and the empty string are
                         // refused in later rows.
                         o.parity = 'E';
                         o.data_bits = 7;
                         o.stop_bits = 2;
                         // 247 is the highest slave address accepted; the rows below refuse 248
                         // and 0.
                         o.slave = 247;
                         // A bare switch, which takes no value from the command line.
                         o.pace = true;
                       },
                       ""},
        SimOptionsCase{"tcp_any_port", {"--tcp", "0"}, Tcp, ""},
        SimOptionsCase{
            "tcp_port_bind",
            {"--tcp", "1502", "--bind", "0.0.0.0", "--registers", "r.txt", "--max-seconds", "60"},
            [](SimOptions& o) {
              Tcp(o);
              o.port = 1502;
              o.bind = "0.0.0.0";
              o.registers = "r.txt";
              o.max_seconds = 60;
            },
            ""},
        // Base 10 with a leading 0, as the runner reads it.
        SimOptionsCase{"leading_zero",
                       {"--tcp", "0", "--delay-ms", "010"},
                       [](SimOptions& o) {
                         Tcp(o);
                         // An octal reading would give 8 here.
                         o.faults.delay_ms = 10;
                       },
                       ""},
        SimOptionsCase{"hex",
                       {"--tcp", "0x5DE"},
                       [](SimOptions& o) {
                         Tcp(o);
                         // The 0x prefix selects base 16: 5 * 256 + 13 * 16 + 14 = 1502.
                         o.port = 1502;
                       },
                       ""},
        SimOptionsCase{"faults",
                       {"--tcp", "0", "--fault-from", "3", "--fault-count", "2", "--drop",
                        "--bad-echo", "--vanish-ms", "900", "--exception-at", "400:2"},
                       [](SimOptions& o) {
                         Tcp(o);
                         o.faults.from = 3;
                         o.faults.count = 2;
                         // The next argument is --bad-echo, so this row also shows that --drop
                         // does not swallow what follows it.
                         o.faults.drop = true;
                         o.faults.bad_echo = true;
                         o.faults.vanish_ms = 900;
                         // "400:2" splits at the colon into the register, 400, and the exception
                         // code, 2.
                         o.faults.exception_at = 400;
                         o.faults.exception_code = 2;
                       },
                       ""},
        SimOptionsCase{
            "false_headers",
            {"--tcp", "0", "--reply-unit", "0", "--reply-protocol", "256", "--mbap-excess", "255"},
            [](SimOptions& o) {
              Tcp(o);
              // Zero is a valid unit to reply with, unlike for --slave, and 256 is refused below.
              // The protocol and excess options are the reverse at the low end: both refuse 0.
              o.faults.reply_unit = 0;
              o.faults.reply_protocol = 256;
              o.faults.mbap_excess = 255;
            },
            ""},
        SimOptionsCase{"rtu_other_slave",
                       {"--pty", "--reply-unit", "255"},
                       [](SimOptions& o) {
                         o.transport = SimOptions::Transport::kPty;
                         // --reply-unit works without TCP and may exceed the 247 limit of --slave.
                         // The protocol and excess options, by contrast, are refused without
                         // --tcp.
                         o.faults.reply_unit = 255;
                       },
                       ""},
        SimOptionsCase{"reply_unit_256",
                       {"--tcp", "0", "--reply-unit", "256"},
                       Tcp,
                       "--reply-unit: bad value '256'"},
        SimOptionsCase{"protocol_zero",
                       {"--tcp", "0", "--reply-protocol", "0"},
                       Tcp,
                       "--reply-protocol: bad value '0'"},
        SimOptionsCase{"mbap_excess_zero",
                       {"--tcp", "0", "--mbap-excess", "0"},
                       Tcp,
                       "--mbap-excess: bad value '0'"},
        SimOptionsCase{"mbap_over_rtu",
                       {"--pty", "--mbap-excess", "1"},
                       Tcp,
                       "--reply-protocol and --mbap-excess need --tcp"},
        SimOptionsCase{"exception_default_code",
                       {"--tcp", "0", "--exception-at", "1500"},
                       [](SimOptions& o) {
                         Tcp(o);
                         // With no colon the whole value is the register, and the exception code
                         // keeps its default. A code of 256 or a register that is not a number
                         // fails, and the message quotes the whole value, not just the bad half.
                         o.faults.exception_at = 1500;
                       },
                       ""},
        SimOptionsCase{"exception_bad_code",
                       {"--tcp", "0", "--exception-at", "1500:256"},
                       Tcp,
                       "--exception-at: bad value '1500:256'"},
        SimOptionsCase{"exception_bad_register",
                       {"--tcp", "0", "--exception-at", "x:2"},
                       Tcp,
                       "--exception-at: bad value 'x:2'"},
        SimOptionsCase{"port_past_65535", {"--tcp", "65536"}, Tcp, "--tcp: bad value '65536'"},
        SimOptionsCase{"port_negative", {"--tcp", "-1"}, Tcp, "--tcp: bad value '-1'"},
        SimOptionsCase{"slave_zero", {"--pty", "--slave", "0"}, Tcp, "--slave: bad value '0'"},
        SimOptionsCase{"slave_248", {"--pty", "--slave", "248"}, Tcp, "--slave: bad value '248'"},
        SimOptionsCase{"parity_word", {"--pty", "--parity", "NO"}, Tcp, "--parity: bad value 'NO'"},
        SimOptionsCase{"parity_empty", {"--pty", "--parity", ""}, Tcp, "--parity: bad value ''"},
        SimOptionsCase{
            "baud_trailing", {"--pty", "--baud", "9600baud"}, Tcp, "--baud: bad value '9600baud'"},
        SimOptionsCase{
            "vanish_zero", {"--pty", "--vanish-ms", "0"}, Tcp, "--vanish-ms: bad value '0'"},
        SimOptionsCase{
            "missing_value", {"--pty", "--baud"}, Tcp, "--baud: unknown option or missing value"},
        SimOptionsCase{"unknown_option", {"--pty", "--speed", "1"}, Tcp, "--speed: unknown option"},
        SimOptionsCase{"no_link",
                       {"--baud", "9600"},
                       Tcp,
                       "one of --pty, --rtu DEVICE or --tcp PORT is needed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
