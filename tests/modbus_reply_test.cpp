// Reply frames: only a reply that answers its request in every field gives
// its words; anything else is refused with the field it got wrong, and an
// exception reply is told apart because the link that carried it is sound.

#include <gtest/gtest.h>

#include <vector>

#include "host/modbus_reply.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = ModbusRequest::Kind;

// Frames with different contents are accepted below with these same two bytes, so DecodeReply is
// expected to leave room for a checksum at the end of an RTU frame but not to verify it.
constexpr std::uint8_t kCrc = 0xCC;  // RTU checksum: libmodbus checks it before we see the frame

// Builds the request a reply is judged against. The refusal texts in the table quote these
// numbers, as in "register 11, not 10", so changing one here means changing the expected texts
// too.
ModbusRequest Request(Kind kind) {
  ModbusRequest r;
  r.kind = kind;
  if (kind == Kind::kReadHoldingRegisters) {
    r.start = 0;
    // One register is two data bytes, so a read reply must announce byte count 2; the cases that
    // announce 4 are refused for that.
    r.count = 1;
  } else if (kind == Kind::kWriteSingleRegister) {
    r.start = 10;
    r.count = 1;
    // The good write replies carry 77, not 99, and still pass: a differing value is no ground for
    // refusal here, it is handed back in the words for the caller to compare.
    r.values = {99};
  } else {
    // A good reply to this write repeats only the start and the count, 0, 10, 0, 2. Its words come
    // out as {16, 2}, the function code followed by the register count.
    r.start = 10;
    r.count = 2;
    r.values = {1, 2};
  }
  return r;
}

// One reply frame with the verdict it must get. The request and the expectation are the same for
// every case of a kind, so the frame alone decides the result.
struct ReplyCase {
  const char* name;
  ModbusFraming framing;
  Kind kind;           ///< read 1 register from 0; write 99 to 10; write 2 registers from 10
  // Fields of two bytes go high byte first. In tcp_read, 1, 2 is the transaction, 0, 0 the
  // protocol, 0, 5 the length of what follows, then unit 1, function 3, byte count 2 and the word
  // 0, 5.
  Bytes frame;         ///< TCP: transaction id 0x0102, unit 1 expected; RTU: slave 1
  const char* reason;  ///< "" for a good reply
  // True only for a complete exception reply from the right unit: 0x83 is function 3 with the top
  // bit set. The same code from unit 7, or with a byte too many, is an ordinary refusal.
  bool exception;
  // A single write lists {77, 0}: the second word must really be written as zero, since the buffer
  // does not start out as zero.
  std::vector<std::uint16_t> words;  ///< of a good reply
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of ReplyCase; a
// failure then shows the case name instead of raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyFrames : public testing::TestWithParam<ReplyCase> {};

// Decodes one frame into a marked buffer, then checks the verdict and the buffer together, so a
// frame that is refused but has already written words fails as well.
TEST_P(ReplyFrames, GiveTheirWordsOnlyWhenEveryFieldAnswersTheRequest) {
  const ReplyCase& c = GetParam();
  ReplyExpectation expect;
  expect.framing = c.framing;
  expect.unit = 1;
  // The two bytes differ, so reading them in the wrong order would give 0x0201 and refuse the good
  // frames. In decimal it is the 258 that the transaction case quotes.
  expect.transaction = 0x0102;
  // The marker value appears in no frame, so an untouched word can be told from a decoded one,
  // zero included.
  std::uint16_t words[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  const ReplyVerdict v =
      DecodeReply(Request(c.kind), expect, c.frame.data(), static_cast<int>(c.frame.size()), words);
  EXPECT_EQ(v.reason, c.reason);
  // An empty reason and ok must agree; an exception reply has a reason and therefore counts as not
  // ok.
  EXPECT_EQ(v.ok, *c.reason == '\0');
  EXPECT_EQ(v.exception, c.exception);
  if (v.ok) {
    // Only the listed words are compared; what the buffer holds after them is left open.
    for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(words[i], c.words[i]) << i;
  } else {
    // The whole buffer is checked, for exception replies too.
    for (std::uint16_t w : words) EXPECT_EQ(w, 0xEEEE) << "a refused reply wrote a word";
  }
}

// Short names that keep each table row readable.
const ModbusFraming kTcp = ModbusFraming::kTcp;
const ModbusFraming kRtu = ModbusFraming::kRtu;
const Kind kRead = Kind::kReadHoldingRegisters;
const Kind kWrite = Kind::kWriteSingleRegister;
const Kind kWriteMany = Kind::kWriteMultipleRegisters;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyFrames,
    testing::Values(
        ReplyCase{"tcp_read", kTcp, kRead, {1, 2, 0, 0, 0, 5, 1, 3, 2, 0, 5}, "", false, {5}},
        ReplyCase{"tcp_read_other_unit", kTcp, kRead, {1, 2, 0, 0, 0, 5, 7, 3, 2, 0, 5},
                  "Response not from requested slave (unit 7, not 1)", false, {}},
        ReplyCase{"tcp_read_protocol_1", kTcp, kRead, {1, 2, 0, 1, 0, 5, 1, 3, 2, 0, 5},
                  "Invalid data (protocol id 1, not 0)", false, {}},
        ReplyCase{"tcp_read_protocol_256", kTcp, kRead, {1, 2, 1, 0, 0, 5, 1, 3, 2, 0, 5},
                  "Invalid data (protocol id 256, not 0)", false, {}},
        ReplyCase{"tcp_read_length_past_the_reply", kTcp, kRead, {1, 2, 0, 0, 0, 9, 1, 3, 2, 0, 5},
                  "Invalid data (MBAP length 9, but 5 bytes follow)", false, {}},
        ReplyCase{"tcp_read_length_short_of_the_reply", kTcp, kRead,
                  {1, 2, 0, 0, 0, 4, 1, 3, 2, 0, 5},
                  "Invalid data (MBAP length 4, but 5 bytes follow)", false, {}},
        ReplyCase{"tcp_read_length_past_256", kTcp, kRead, {1, 2, 0, 0, 1, 5, 1, 3, 2, 0, 5},
                  "Invalid data (MBAP length 261, but 5 bytes follow)", false, {}},
        ReplyCase{"tcp_read_other_transaction", kTcp, kRead, {1, 1, 0, 0, 0, 5, 1, 3, 2, 0, 5},
                  "Invalid data (transaction id 257, not 258)", false, {}},
        ReplyCase{"tcp_read_other_function", kTcp, kRead, {1, 2, 0, 0, 0, 5, 1, 4, 2, 0, 5},
                  "Invalid data (function 4, not 3)", false, {}},
        ReplyCase{"tcp_read_more_registers", kTcp, kRead,
                  {1, 2, 0, 0, 0, 7, 1, 3, 4, 0, 5, 0, 6},
                  "Invalid data (byte count 4, not 2)", false, {}},
        ReplyCase{"tcp_read_cut_short", kTcp, kRead, {1, 2, 0, 0, 0, 4, 1, 3, 2, 0},
                  "Invalid data (byte count 2, but 1 bytes follow)", false, {}},
        ReplyCase{"tcp_read_no_byte_count", kTcp, kRead, {1, 2, 0, 0, 0, 2, 1, 3},
                  "Invalid data (no byte count)", false, {}},
        ReplyCase{"tcp_header_only", kTcp, kRead, {1, 2, 0, 0, 0, 1, 1},
                  "Invalid data (reply of 7 bytes)", false, {}},
        ReplyCase{"tcp_read_exception", kTcp, kRead, {1, 2, 0, 0, 0, 3, 1, 0x83, 2},
                  "Illegal data address", true, {}},
        ReplyCase{"tcp_exception_from_other_unit", kTcp, kRead, {1, 2, 0, 0, 0, 3, 7, 0x83, 2},
                  "Response not from requested slave (unit 7, not 1)", false, {}},
        ReplyCase{"tcp_exception_with_more", kTcp, kRead, {1, 2, 0, 0, 0, 4, 1, 0x83, 2, 0},
                  "Invalid data (exception reply of 3 bytes)", false, {}},
        ReplyCase{"tcp_write", kTcp, kWrite, {1, 2, 0, 0, 0, 6, 1, 6, 0, 10, 0, 77}, "", false,
                  {77, 0}},
        ReplyCase{"tcp_write_other_unit", kTcp, kWrite, {1, 2, 0, 0, 0, 6, 9, 6, 0, 10, 0, 99},
                  "Response not from requested slave (unit 9, not 1)", false, {}},
        ReplyCase{"tcp_write_protocol_1", kTcp, kWrite, {1, 2, 0, 1, 0, 6, 1, 6, 0, 10, 0, 99},
                  "Invalid data (protocol id 1, not 0)", false, {}},
        ReplyCase{"tcp_write_other_register", kTcp, kWrite,
                  {1, 2, 0, 0, 0, 6, 1, 6, 0, 11, 0, 99}, "Invalid data (register 11, not 10)",
                  false, {}},
        ReplyCase{"tcp_write_read_reply", kTcp, kWrite, {1, 2, 0, 0, 0, 5, 1, 3, 2, 0, 5},
                  "Invalid data (function 3, not 6)", false, {}},
        ReplyCase{"tcp_write_cut_short", kTcp, kWrite, {1, 2, 0, 0, 0, 5, 1, 6, 0, 10, 0},
                  "Invalid data (write reply of 4 bytes)", false, {}},
        ReplyCase{"tcp_write_many", kTcp, kWriteMany, {1, 2, 0, 0, 0, 6, 1, 16, 0, 10, 0, 2}, "",
                  false, {16, 2}},
        ReplyCase{"tcp_write_many_exception", kTcp, kWriteMany, {1, 2, 0, 0, 0, 3, 1, 0x90, 4},
                  "Slave device or server failure", true, {}},
        ReplyCase{"rtu_read", kRtu, kRead, {1, 3, 2, 0, 5, kCrc, kCrc}, "", false, {5}},
        // libmodbus hands over another slave's frame as an empty one.
        ReplyCase{"rtu_other_slave", kRtu, kRead, {}, "Response not from requested slave", false,
                  {}},
        ReplyCase{"rtu_read_other_slave", kRtu, kRead, {7, 3, 2, 0, 5, kCrc, kCrc},
                  "Response not from requested slave (slave 7, not 1)", false, {}},
        ReplyCase{"rtu_read_more_registers", kRtu, kRead, {1, 3, 4, 0, 5, 0, 6, kCrc, kCrc},
                  "Invalid data (byte count 4, not 2)", false, {}},
        ReplyCase{"rtu_read_exception", kRtu, kRead, {1, 0x83, 2, kCrc, kCrc},
                  "Illegal data address", true, {}},
        ReplyCase{"rtu_write", kRtu, kWrite, {1, 6, 0, 10, 0, 77, kCrc, kCrc}, "", false,
                  {77, 0}},
        ReplyCase{"rtu_write_other_register", kRtu, kWrite, {1, 6, 0, 11, 0, 77, kCrc, kCrc},
                  "Invalid data (register 11, not 10)", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
