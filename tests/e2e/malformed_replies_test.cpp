// Replies whose header does not answer the request (another unit, another
// protocol id, an MBAP length past the reply): a round fails naming the
// fault, and the record and document of the last good round stay as stored;
// a write so answered is not confirmed.

#include <gtest/gtest.h>

#include <fstream>

#include "core/zarvox_data.h"
#include "tests/e2e/e2e_rig.h"

namespace {

using zarvox_plugin::kRecordSize;
using zarvox_plugin::kRecordWordCount;
using zarvox_plugin::kRegisterImageOffset;

// Each row pairs simulator arguments that spoil the reply header with the message both rounds must
// carry.
struct MalformedCase {
  const char* name;
  Transport transport;
  // No row limits the fault to some requests, so the first read of each round, 125 registers from
  // 0, already fails. Protocol id 256 has a zero low byte and is there to catch a check that looks
  // at that byte alone.
  std::vector<std::string> sim_args;
  const char* failure;  ///< in the message of each round
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds nothing; each test builds its own rig, so the files and the simulator of one
// case cannot reach another.
class MalformedReply : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedReply, FailsTheRoundAndKeepsTheLastGoodRecordAndDocument) {
  const MalformedCase& c = GetParam();
  E2eRig rig;
  // The last good round's record (its registers unlike the simulator's) and document.
  const std::string record(kRecordSize, '\x5A');
  const std::string document = "{\"last\": \"good\"}\n";
  // Both files are in place before the runner starts, so they stand for the result of an earlier
  // run. The temporary streams close at the end of their statements, which flushes the content to
  // disk.
  std::ofstream(rig.Path("cache.bin"), std::ios::binary) << record;
  std::ofstream(rig.Path("doc.json")) << document;
  ASSERT_TRUE(rig.StartSim(c.transport, c.sim_args));

  const auto run = rig.RunRunner(
      {"--rounds", "2", "--interval-ms", "100", "--cache", "cache.bin", "--document", "doc.json"});
  EXPECT_EQ(run.status, 3) << run.err;  // no round completed
  // Both rounds are checked because the second must fail for the same reason, not for one left
  // behind by the first.
  for (const char* round : {"round 1 ", "round 2 "}) {
    const auto lines = LinesWith(run.err, round);
    // This has to be an ASSERT, since the lines below index the first element.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("failed"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.failure), std::string::npos) << lines[0];
  }
  EXPECT_NE(ReadFileText(rig.Path("diagnostics.txt")).find("SPModbus get error"),
            std::string::npos);

  const std::string cache = ReadFileText(rig.Path("cache.bin"));
  ASSERT_EQ(cache.size(), kRecordSize);
  // Only the register image is compared, two bytes for each word; the rest of the record is left
  // out of the check. The fill makes each stored register 0x5A5A, or 23130, so a register taken
  // from a spoiled reply would show.
  EXPECT_EQ(cache.substr(kRegisterImageOffset, 2 * kRecordWordCount),
            record.substr(kRegisterImageOffset, 2 * kRecordWordCount));
  EXPECT_EQ(ReadFileText(rig.Path("doc.json")), document);
  EXPECT_TRUE(rig.sim.running()) << ReadFileText(rig.Path("sim.err"));
}

// 125 registers: 253 bytes follow the MBAP length field.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, MalformedReply,
    testing::Values(
        MalformedCase{"tcp_other_unit", Transport::kTcp, {"--reply-unit", "7"},
                      "read 125 registers from 0: Response not from requested slave (unit 7, not 1)"},
        MalformedCase{"tcp_unit_0", Transport::kTcp, {"--reply-unit", "0"},
                      "read 125 registers from 0: Response not from requested slave (unit 0, not 1)"},
        MalformedCase{"tcp_protocol_id", Transport::kTcp, {"--reply-protocol", "1"},
                      "read 125 registers from 0: Invalid data (protocol id 1, not 0)"},
        MalformedCase{"tcp_protocol_id_high_byte", Transport::kTcp, {"--reply-protocol", "256"},
                      "read 125 registers from 0: Invalid data (protocol id 256, not 0)"},
        MalformedCase{"tcp_mbap_length_past_the_reply", Transport::kTcp, {"--mbap-excess", "5"},
                      "read 125 registers from 0: Invalid data (MBAP length 258, but 253 bytes "
                      "follow)"},
        MalformedCase{"pty_other_slave", Transport::kPty, {"--reply-unit", "7"},
                      "read 125 registers from 0: Response not from requested slave"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct WriteReplyCase {
  const char* name;
  std::vector<std::string> sim_args;
  // For a single write, six bytes follow the length field: unit, function, two of address and two
  // of value. An excess of 1 therefore announces 7.
  const char* failure;
};

// Without this, gtest would print the parameter as raw bytes.
void PrintTo(const WriteReplyCase& c, std::ostream* os) { *os << c.name; }

class MalformedWriteReply : public testing::TestWithParam<WriteReplyCase> {};

TEST_P(MalformedWriteReply, IsNoEchoOfTheWrite) {
  const WriteReplyCase& c = GetParam();
  E2eRig rig;
  std::vector<std::string> sim_args = {"--fault-count", "1"};  // the write only
  // The limit of one fault comes first and the case's own arguments follow, so each case spoils
  // exactly one reply.
  sim_args.insert(sim_args.end(), c.sim_args.begin(), c.sim_args.end());
  ASSERT_TRUE(rig.StartSim(Transport::kTcp, sim_args));
  const auto run = rig.RunRunner({"--write-register", "10=501", "--rounds", "1"});
  // The write goes out before the round and uses up the single fault, so the reads that follow get
  // good replies and the run ends with 0.
  ASSERT_EQ(run.status, 0) << run.err;
  const auto outcome = LinesWith(run.log, "write register 10 (1 value)");
  ASSERT_EQ(outcome.size(), 1u) << run.log;
  // The result is -1 as for a write nobody answered, because a reply with a false header confirms
  // nothing.
  EXPECT_NE(outcome[0].find("result -1, no echo arrived"), std::string::npos) << outcome[0];
  // The reason names the request and its value before the cause, so the expected text is put
  // together from both parts.
  EXPECT_NE(outcome[0].find(std::string("write register 10 = 501: ") + c.failure),
            std::string::npos)
      << outcome[0];
}

// The cases run on TCP alone, as the protocol id and the length field belong to the MBAP header,
// which RTU frames do not have.
INSTANTIATE_TEST_SUITE_P(
    Replies, MalformedWriteReply,
    testing::Values(WriteReplyCase{"other_unit",
                                   {"--reply-unit", "7"},
                                   "Response not from requested slave (unit 7, not 1)"},
                    WriteReplyCase{"protocol_id",
                                   {"--reply-protocol", "1"},
                                   "Invalid data (protocol id 1, not 0)"},
                    WriteReplyCase{"mbap_length_past_the_reply",
                                   {"--mbap-excess", "1"},
                                   "Invalid data (MBAP length 7, but 6 bytes follow)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
