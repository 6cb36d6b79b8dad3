// Control codes of DeviceIoControl and the value query.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "tests/support/probe_device.h"

namespace {

using boost::posix_time::ptime;
using boost::posix_time::seconds;

// Differs from the 0 and -1 that the device returns itself, so a result of 42 shows that the
// host's handler answered.
constexpr int kHandlerResult = 42;  // what the host's default handler answers
// No length is ever negative, so finding this value again proves that the call did not write
// `outLen`.
constexpr int kOutLenBefore = -77;  // outLen as the caller left it
// Fill byte of the answer buffers; a byte that still holds it after a call was not written.
constexpr unsigned char kUntouched = 0xEE;

// State the device is in before each call, so every change shows.
constexpr int kStateBefore = 15;
// Must differ from CTRL_RESULT_PENDING, or the tests could not see a command set the result to
// pending.
constexpr int kResultBefore = CTRL_RESULT_MISMATCH;
constexpr int kExpectBefore = 99;

// Runs `f` with standard output captured, so the device's diagnostic lines
// stay out of the test log (assertion messages do not); returns the lines.
template <class F>
std::string Quietly(F&& f) {
  // The test framework allows one capture of standard output at a time, so calls of this function
  // must not be nested.
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    // The capture has to end before the exception leaves; otherwise output would stay redirected
    // and the next capture would abort the test program.
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

// A fixed round time keeps the age tests independent of the real clock.
const ptime kRoundTime(boost::gregorian::date(2026, 3, 1), boost::posix_time::hours(8));

// A device whose document generation is visible: each run stamps the
// document, so a fetched text shows that it was produced afterwards.
class CountingDevice : public ProbeDevice {
 public:
  void GenJsonData() override {
    // Takes the device's document lock itself, so a caller that already held this non-recursive
    // mutex would deadlock here.
    std::lock_guard<std::mutex> lock(json_mutex_);
    json_data_["a"] = 1.5;
    json_data_["b"] = "x";
    // The counter is raised before it is stored, so the first document carries 1 and the number in
    // a fetched text equals the runs made so far.
    json_data_["gen"] = ++generations;
  }
  int generations = 0;
};

// Drives a device wired to a recording host. Each test starts from the known state set below,
// makes calls through `Call`, and then compares the device's fields and the host's recorded calls
// with what it expects.
class ControlCodes : public testing::Test {
 protected:
  void SetUp() override {
    rig.host.ioctl_result = kHandlerResult;
    rig.device.poll_state_ = kStateBefore;
    rig.device.ctrl_result_ = kResultBefore;
    rig.device.ctrl_expect_ = kExpectBefore;
    // What the device had set when it opened the port.
    rig.host.on_call = [this](const HostCall& c) {
      if (c.op != "OpenPort") return;
      state_at_open = rig.device.poll_state_;
      result_at_open = rig.device.ctrl_result_;
    };
  }

  // `out_len` is handed over by reference and not reset between calls, so a test that makes
  // several calls must save it if it needs the earlier length.
  int Call(int code, const void* in, int in_len, void* out, int out_size) {
    int result = 0;
    printed = Quietly(
        [&] { result = rig.device.DeviceIoControl(code, in, in_len, out, out_size, out_len); });
    return result;
  }
  // Holds only while no command has been accepted, since accepted commands overwrite the state and
  // set the result to pending.
  void ExpectStateUnchanged() const {
    EXPECT_EQ(rig.device.poll_state_, kStateBefore);
    EXPECT_EQ(rig.device.ctrl_result_, kResultBefore);
    EXPECT_EQ(rig.device.ctrl_expect_, kExpectBefore);
  }

  DeviceRig rig;
  int out_len = kOutLenBefore;
  int state_at_open = 0, result_at_open = 0;
  std::string printed;  ///< standard output of the last call
};

// Names each instance of a table after its case.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// A request buffer whose bytes start `offset` bytes into aligned storage.
struct Request {
  Request(const std::vector<std::uint16_t>& words, std::size_t offset) : at(storage + offset) {
    // The filler makes bytes beyond the request recognisable: a read past its end yields 0xCDCD
    // instead of a plausible zero.
    std::memset(storage, 0xCD, sizeof storage);
    std::memcpy(at, words.data(), words.size() * 2);
  }
  // Aligned to 8, so offset 0 is surely aligned and offset 1 surely is not. Offset and words
  // together must fit in 32 bytes; the largest request here takes 9.
  alignas(8) unsigned char storage[32];
  unsigned char* at;
};

// ---------------------------------------------------------------- log line

TEST_F(ControlCodes, EveryCallFirstLogsItsCode) {
  unsigned char out[8];
  // The codes cover the different paths, and the missing input makes 206 and 210 fail; the line
  // must appear even for a refused call.
  for (const int code : {-5, 0, 802, 206, 210, 310, 801, 803}) {
    Call(code, nullptr, 0, out, sizeof out);
    const std::string line = "zarvox::DeviceIoControl " + std::to_string(code) + "\n";
    // Compares only the start of the output, so further diagnostic lines may follow, but none may
    // come before.
    EXPECT_EQ(printed.substr(0, line.size()), line);
  }
}

// ---------------------------------------------------------- register writes

struct WriteCase {
  const char* name;
  int code;
  std::vector<std::uint16_t> words;  // request words
  int in_len;
  std::size_t offset;  // misalignment of the request bytes
  int start;
  std::vector<std::uint16_t> values;  // what the host is asked to write
  int expect;                         // ctrl_expect_ afterwards
};

// Found by the test framework through the argument's namespace; it makes failure messages show the
// case name instead of the raw bytes of the structure.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class RegisterWrite : public ControlCodes, public testing::WithParamInterface<WriteCase> {};

TEST_P(RegisterWrite, OpensThePortThenQueuesTheWrite) {
  const WriteCase& c = GetParam();
  Request request(c.words, c.offset);
  unsigned char out[4];
  std::memset(out, kUntouched, sizeof out);

  EXPECT_EQ(Call(c.code, request.at, c.in_len, out, sizeof out), 0);

  // The snapshots come from inside OpenPort, so these two lines check the order of the steps,
  // while the later checks on the device cover the state after the call.
  EXPECT_EQ(state_at_open, c.code);
  EXPECT_EQ(result_at_open, CTRL_RESULT_PENDING);
  // The write is only queued: the host sees the port opened and then one request, and the result
  // stays pending until the request is executed.
  ASSERT_EQ(rig.host.Ops(), (std::vector<std::string>{"OpenPort", "ModbusRequest"}));
  const ModbusRequest& sent = rig.host.calls[1].request;
  EXPECT_EQ(sent.kind, c.code == CTRL_WRITE_REGISTER
                           ? ModbusRequest::Kind::kWriteSingleRegister
                           : ModbusRequest::Kind::kWriteMultipleRegisters);
  EXPECT_EQ(sent.start, c.start);
  EXPECT_EQ(sent.count, static_cast<int>(c.values.size()));
  EXPECT_EQ(sent.values, c.values);
  EXPECT_EQ(rig.device.poll_state_, c.code);
  EXPECT_EQ(rig.device.ctrl_result_, CTRL_RESULT_PENDING);
  EXPECT_EQ(rig.device.ctrl_expect_, c.expect);
  // A register write gives no answer, so neither the length nor the buffer may be touched.
  EXPECT_EQ(out_len, kOutLenBefore);
  for (const unsigned char b : out) EXPECT_EQ(b, kUntouched);
}

// The value count is (bytes - 2) / 2, rounded down. Seven bytes give an address and two values, 11
// and 22, and the odd last byte is dropped; eight bytes give three values. The value 65535 must
// reach `ctrl_expect_` as a positive number, not as -1.
INSTANTIATE_TEST_SUITE_P(
    Requests, RegisterWrite,
    testing::Values(WriteCase{"single", 206, {40, 1234}, 4, 0, 40, {1234}, 1234},
                    WriteCase{"single_max_value", 206, {7, 65535}, 4, 0, 7, {65535}, 65535},
                    WriteCase{"single_misaligned", 206, {40, 1234}, 4, 1, 40, {1234}, 1234},
                    WriteCase{"multi_8_bytes", 210, {100, 11, 22, 33}, 8, 0, 100, {11, 22, 33}, 3},
                    WriteCase{"multi_7_bytes", 210, {100, 11, 22, 33}, 7, 0, 100, {11, 22}, 2},
                    WriteCase{"multi_4_bytes", 210, {100, 11, 22, 33}, 4, 0, 100, {11}, 1},
                    WriteCase{
                        "multi_misaligned", 210, {100, 11, 22, 33}, 8, 1, 100, {11, 22, 33}, 3}),
    CaseName());

// `null_in` replaces the buffer by a null pointer while `in_len` keeps claiming data, which
// separates the null check from the length check.
struct ShortCase {
  const char* name;
  int code;
  bool null_in;
  int in_len;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortWriteRequest : public ControlCodes, public testing::WithParamInterface<ShortCase> {};

TEST_P(ShortWriteRequest, IsRefusedBeforeAnythingChanges) {
  const ShortCase& c = GetParam();
  // The buffer always holds a complete request, so the refusal can rest only on the null pointer
  // or the stated length.
  Request request({100, 11, 22, 33}, 0);
  EXPECT_EQ(Call(c.code, c.null_in ? nullptr : request.at, c.in_len, nullptr, 0), -1);
  ExpectStateUnchanged();
  // Not even OpenPort may be called: the length check comes before any state change, unlike the
  // JSON commands, which open the port before they check.
  EXPECT_TRUE(rig.host.calls.empty());
  EXPECT_EQ(out_len, kOutLenBefore);
}

// Both kinds of write need at least four bytes, an address and one value. The lengths -4 and -8
// would be long enough if the sign were lost, so they catch a comparison made in unsigned
// arithmetic.
INSTANTIATE_TEST_SUITE_P(Requests, ShortWriteRequest,
                         testing::Values(ShortCase{"single_empty", 206, false, 0},
                                         ShortCase{"single_3_bytes", 206, false, 3},
                                         ShortCase{"single_negative", 206, false, -4},
                                         ShortCase{"single_null", 206, true, 4},
                                         ShortCase{"multi_3_bytes", 210, false, 3},
                                         ShortCase{"multi_2_bytes", 210, false, 2},
                                         ShortCase{"multi_negative", 210, false, -8},
                                         ShortCase{"multi_null", 210, true, 8}),
                         CaseName());

struct EchoCase {
  const char* name;
  int code;
  bool falsified;  // the device's echo does not match
  int outcome;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class WriteOutcome : public ControlCodes, public testing::WithParamInterface<EchoCase> {
 protected:
  // Asks for the outcome through code 802, which falls through to the host's handler after the
  // device has put its result into the first four bytes. The bytes are copied into an int because
  // the buffer has no alignment guarantee.
  int Reported() {
    unsigned char out[4];
    EXPECT_EQ(Call(802, nullptr, 0, out, sizeof out), kHandlerResult);
    int reported;
    std::memcpy(&reported, out, sizeof reported);
    return reported;
  }
};

TEST_P(WriteOutcome, FallbackReportsPendingThenTheCheckedEcho) {
  const EchoCase& c = GetParam();
  // The matching echo would be 11 for the single write and 2, the register count, for the multiple
  // one, so 9 is wrong for both.
  if (c.falsified) rig.bank->echo_override = [](const ModbusRequest&) { return 9; };
  Request request({100, 11, 22}, 0);
  // Six bytes hold register 100 and the values 11 and 22. Code 206 uses only the first value; code
  // 210 writes both.
  ASSERT_EQ(Call(c.code, request.at, 6, nullptr, 0), 0);
  EXPECT_EQ(Reported(), CTRL_RESULT_PENDING);

  // The echo is checked here, when the queued request is executed, and not in DeviceIoControl;
  // that is why the same query gives pending before this line and the final outcome after it.
  EXPECT_EQ(rig.device.ExecutePendingRequests(), 0);
  EXPECT_EQ(rig.host.Of("Reset").size(), 1u);
  EXPECT_EQ(Reported(), c.outcome);
  // The two queries in between must leave the state of the write command in place.
  EXPECT_EQ(rig.device.poll_state_, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Echoes, WriteOutcome,
    testing::Values(EchoCase{"single_confirmed", 206, false, CTRL_RESULT_CONFIRMED},
                    EchoCase{"single_mismatch", 206, true, CTRL_RESULT_MISMATCH},
                    EchoCase{"multi_confirmed", 210, false, CTRL_RESULT_CONFIRMED},
                    EchoCase{"multi_mismatch", 210, true, CTRL_RESULT_MISMATCH}),
    CaseName());

// ------------------------------------------------------------ JSON commands

struct CommandCase {
  const char* name;
  int code;
  int b_mode;
  std::string bytes;  // what lies in the caller's buffer
  int in_len;         // how many of them are the command
  bool passed_on;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class SignalCommand : public ControlCodes, public testing::WithParamInterface<CommandCase> {};

TEST_P(SignalCommand, IsCheckedThenPassedOnUnchanged) {
  const CommandCase& c = GetParam();
  rig.device.b_mode_ = c.b_mode;
  unsigned char out[8];
  std::memset(out, kUntouched, sizeof out);

  const int result = Call(c.code, c.bytes.data(), c.in_len, out, sizeof out);

  // These checks stand before the split on `passed_on` because they hold for refused commands too:
  // the state changes and the port is opened before the text is examined.
  EXPECT_EQ(state_at_open, c.code);
  EXPECT_EQ(result_at_open, CTRL_RESULT_PENDING);
  EXPECT_EQ(rig.device.poll_state_, c.code);
  EXPECT_EQ(rig.device.ctrl_result_, CTRL_RESULT_PENDING);
  // The expected echo belongs to register writes; a JSON command leaves the earlier one standing.
  EXPECT_EQ(rig.device.ctrl_expect_, kExpectBefore);
  EXPECT_EQ(out_len, kOutLenBefore);
  for (const unsigned char b : out) EXPECT_EQ(b, kUntouched);
  if (!c.passed_on) {
    EXPECT_EQ(result, -1);
    // A refused command ends after the port is opened, and the host's handler never sees it.
    EXPECT_EQ(rig.host.Ops(), std::vector<std::string>{"OpenPort"});
    return;
  }
  EXPECT_EQ(result, kHandlerResult);
  ASSERT_EQ(rig.host.Ops(), (std::vector<std::string>{"OpenPort", "DeviceIoControl"}));
  const HostCall& h = rig.host.calls[1];
  EXPECT_EQ(h.code, c.code);
  // Compares addresses, not only content: the handler must get the caller's own buffer, not a copy
  // or a re-serialised document.
  EXPECT_EQ(h.in, static_cast<const void*>(c.bytes.data()));
  EXPECT_EQ(h.in_len, c.in_len);
  EXPECT_EQ(std::string(h.bytes.begin(), h.bytes.end()),
            c.bytes.substr(0, static_cast<std::size_t>(c.in_len)));
  EXPECT_EQ(h.out, static_cast<void*>(out));
  EXPECT_EQ(h.out_size, static_cast<int>(sizeof out));
  // The handler receives the caller's length value as it was, whereas the fallback codes set it
  // before passing the call on.
  EXPECT_EQ(h.out_len, kOutLenBefore);
}

const std::string kCommand = R"({"signal_id":"0418001"})";
const int kCommandLen = static_cast<int>(kCommand.size());

// Code 310 takes any JSON object and refuses other values, whatever `signal_id` holds. Code 320
// does not look at the text in mode 1; in modes 2, 3 and 5 the text must be an object whose
// `signal_id`, if present, can be read as text. In the cut case six of the seven bytes count,
// leaving an unclosed object.
INSTANTIATE_TEST_SUITE_P(
    Commands, SignalCommand,
    testing::Values(CommandCase{"cmd310_parses", 310, 1, kCommand, kCommandLen, true},
                    CommandCase{"cmd310_empty_object", 310, 2, "{}", 2, true},
                    CommandCase{"cmd310_signal_id_not_text", 310, 1, R"({"signal_id":[1]})", 17,
                                true},
                    CommandCase{"cmd310_does_not_parse", 310, 1, R"({"signal_id":)", 13, false},
                    CommandCase{"cmd310_empty", 310, 1, "", 0, false},
                    // Only inLen bytes are the command: the closing brace after them is not.
                    CommandCase{"cmd310_cut_at_in_len", 310, 1, R"({"a":1})", 6, false},
                    CommandCase{"cmd310_array", 310, 1, "[1,2]", 5, false},
                    CommandCase{"cmd310_text", 310, 1, R"("x")", 3, false},
                    CommandCase{"cmd310_number", 310, 3, "5", 1, false},
                    CommandCase{"cmd310_null", 310, 1, "null", 4, false},
                    CommandCase{"cmd320_mode1_unparsed", 320, 1, "not json", 8, true},
                    CommandCase{"cmd320_mode1_array", 320, 1, "[1]", 3, true},
                    CommandCase{"cmd320_mode2_does_not_parse", 320, 2, "not json", 8, false},
                    CommandCase{"cmd320_mode3_does_not_parse", 320, 3, "not json", 8, false},
                    CommandCase{"cmd320_mode5_does_not_parse", 320, 5, "not json", 8, false},
                    CommandCase{"cmd320_mode2_parses", 320, 2, kCommand, kCommandLen, true},
                    CommandCase{"cmd320_mode5_no_signal_id", 320, 5, "{}", 2, true},
                    CommandCase{"cmd320_mode2_array", 320, 2, "[1]", 3, false},
                    CommandCase{"cmd320_mode3_signal_id_object", 320, 3, R"({"signal_id":{"x":1}})",
                                21, false}),
    CaseName());

// A 320 command is refused exactly when reading its "signal_id" as text
// would throw.
TEST_F(ControlCodes, Command320RefusesWhatSignalIdCannotBeReadAsText) {
  // Needs a mode in which code 320 examines the text; in mode 1 every command would be passed on
  // and the unreadable members would fail the test.
  rig.device.b_mode_ = B_MODE_TARVIK;
  for (const char* member :
       {R"("a")", "12", "-3", "1.5", "true", "null", "[1]", "[]", R"({"x":1})", "{}"}) {
    const std::string text = std::string(R"({"signal_id":)") + member + "}";
    Json::Value parsed;
    // Makes sure that the whole text parses, so a refusal can come only from the member's type and
    // not from broken syntax.
    ASSERT_TRUE(Json::Reader().parse(text, parsed, true)) << text;
    bool readable = true;
    // The expectation comes from the JSON library itself: strings, numbers, booleans and null
    // convert to text, while arrays and objects throw, even when empty.
    try {
      (void)parsed["signal_id"].asString();
    } catch (const Json::Exception&) {
      readable = false;
    }
    const int result = Call(320, text.data(), static_cast<int>(text.size()), nullptr, 0);
    EXPECT_EQ(result, readable ? kHandlerResult : -1) << text;
  }
}

// ------------------------------------------------------- fetching the document

class DocumentFetch : public testing::Test {
 protected:
  void SetUp() override {
    device.SetHostObserver(&host);
    // Equal times mean that no round has passed since the last rendering. The counting device
    // ignores them, so its counter shows each time generation is asked for.
    device.update_time_ = device.json_time_ = kRoundTime;
    device.poll_state_ = kStateBefore;
    device.ctrl_result_ = kResultBefore;
    std::memset(out, kUntouched, sizeof out);
  }

  int Fetch(int code, int out_size) {
    int result = 0;
    Quietly([&] { result = device.DeviceIoControl(code, nullptr, 0, out, out_size, out_len); });
    return result;
  }

  // A fetch is a pure query towards the host and the command state: the port stays closed, nothing
  // is passed on, and a pending or finished outcome is kept.
  void ExpectNothingElseChanged() {
    EXPECT_EQ(device.poll_state_, kStateBefore);
    EXPECT_EQ(device.ctrl_result_, kResultBefore);
    EXPECT_TRUE(host.calls.empty());
    // A fetch that returned with the lock held, for instance on the path where the buffer is too
    // small, would block the next generation. The lock taken by this probe is given back at once.
    EXPECT_TRUE(device.json_mutex_.try_lock());  // released again
    device.json_mutex_.unlock();
  }

  RecordingObserver host;
  CountingDevice device;
  // Larger than both the 26-byte text and a pointer, so the byte just behind either can be
  // checked.
  alignas(8) unsigned char out[64];
  int out_len = kOutLenBefore;
};

// The text of the first generation, as FastWriter writes it (line end included).
const std::string kFirstText = "{\"a\":1.5,\"b\":\"x\",\"gen\":1}\n";
const int kTextLen = static_cast<int>(kFirstText.size());

// `out_size` is only what the device is told; the real buffer always has 64 bytes, so a write
// beyond the stated size lands in memory that the test can inspect.
struct FetchCase {
  const char* name;
  int out_size;
  bool fits;
};

void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }

class JsonText : public DocumentFetch, public testing::WithParamInterface<FetchCase> {};

TEST_P(JsonText, WritesTheFreshTextOnlyWhenItFits) {
  const FetchCase& c = GetParam();
  EXPECT_EQ(Fetch(801, c.out_size), c.fits ? 0 : -1);
  // Generation happens even when the answer does not fit, because the length is known only from
  // the finished text.
  EXPECT_EQ(device.generations, 1);
  // The length is reported on failure as well, so a caller refused with 25 bytes learns that 26
  // are needed.
  EXPECT_EQ(out_len, kTextLen);
  const std::string written(reinterpret_cast<const char*>(out), kFirstText.size());
  EXPECT_EQ(written, c.fits ? kFirstText : std::string(kFirstText.size(), '\xEE'));
  EXPECT_EQ(out[kTextLen], kUntouched);  // no NUL after the text
  ExpectNothingElseChanged();
}

// The exact size of 26 must succeed, which leaves no room for a terminator, and 25 must fail
// without a partial copy. The size -1 must not turn into a huge unsigned number that seems to fit.
INSTANTIATE_TEST_SUITE_P(Sizes, JsonText,
                         testing::Values(FetchCase{"exact", kTextLen, true},
                                         FetchCase{"roomy", 64, true},
                                         FetchCase{"one_short", kTextLen - 1, false},
                                         FetchCase{"zero", 0, false},
                                         FetchCase{"negative", -1, false}),
                         CaseName());

constexpr int kPointerSize = static_cast<int>(sizeof(void*));

class JsonPointer : public DocumentFetch, public testing::WithParamInterface<FetchCase> {};

TEST_P(JsonPointer, StoresTheWholeAddressOnlyWhenItFits) {
  const FetchCase& c = GetParam();
  EXPECT_EQ(Fetch(803, c.out_size), c.fits ? 0 : -1);
  EXPECT_EQ(device.generations, 1);
  EXPECT_EQ(out_len, kPointerSize);
  if (c.fits) {
    const Json::Value* address = nullptr;
    std::memcpy(&address, out, sizeof address);
    // The caller gets the address of the device's own document, not of a copy, so what it reads
    // there changes with later generations.
    EXPECT_EQ(address, &device.json_data_);
    EXPECT_EQ((*address)["gen"].asInt(), 1);
  } else {
    // Part of an address would be useless, so a short buffer stays wholly untouched.
    for (int b = 0; b < kPointerSize; ++b) EXPECT_EQ(out[b], kUntouched);
  }
  EXPECT_EQ(out[kPointerSize], kUntouched);
  ExpectNothingElseChanged();
}

INSTANTIATE_TEST_SUITE_P(Sizes, JsonPointer,
                         testing::Values(FetchCase{"exact", kPointerSize, true},
                                         FetchCase{"roomy", 64, true},
                                         FetchCase{"one_short", kPointerSize - 1, false},
                                         FetchCase{"negative", -1, false}),
                         CaseName());

TEST_F(DocumentFetch, EachFetchRegeneratesAndThePointerStaysTheSame) {
  const Json::Value* first = nullptr;
  const Json::Value* second = nullptr;
  ASSERT_EQ(Fetch(803, kPointerSize), 0);
  std::memcpy(&first, out, sizeof first);
  // The text fetch overwrites the same buffer, which is why the first address was copied out
  // before. Its "gen":2 shows that both fetch codes share one generation count.
  ASSERT_EQ(Fetch(801, sizeof out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(out_len)),
            "{\"a\":1.5,\"b\":\"x\",\"gen\":2}\n");
  ASSERT_EQ(Fetch(803, kPointerSize), 0);
  std::memcpy(&second, out, sizeof second);
  // The document object is refilled in place, so an address fetched earlier remains valid through
  // later generations.
  EXPECT_EQ(first, second);
  EXPECT_EQ(device.generations, 3);
}

// With the device's own generation and no round since the last rendering,
// the document is not rendered again and the text stays the same.
TEST_F(ControlCodes, TextOfAnUnchangedDocumentIsRepeated) {
  rig.device.update_time_ = rig.device.json_time_ = kRoundTime;
  // Put in directly, without a round, so this member can appear in the text only if the stored
  // document is used as it stands.
  rig.device.json_data_["t"] = 21.5;
  char first[256], second[256];
  ASSERT_EQ(Call(801, nullptr, 0, first, sizeof first), 0);
  // The second call overwrites `out_len`, and the text has no terminator, so its length must be
  // saved now.
  const int first_len = out_len;
  ASSERT_EQ(Call(801, nullptr, 0, second, sizeof second), 0);
  EXPECT_EQ(std::string(first, static_cast<std::size_t>(first_len)),
            std::string(second, static_cast<std::size_t>(out_len)));
  EXPECT_EQ(std::string(first, static_cast<std::size_t>(first_len)), "{\"t\":21.5}\n");
}

// ---------------------------------------------------------------- fallback

struct FallbackCase {
  const char* name;
  int code;
  int out_size;
  std::size_t offset;  // misalignment of the answer buffer
  bool reported;       // ctrl_result_ goes into bytes 0-3
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class Fallback : public ControlCodes, public testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, ReportsTheLastOutcomeAndPassesTheCallOn) {
  const FallbackCase& c = GetParam();
  alignas(8) unsigned char buffer[16];
  std::memset(buffer, kUntouched, sizeof buffer);
  unsigned char* out = buffer + c.offset;
  const unsigned char in[3] = {1, 2, 3};
  // What the handler finds in the answer buffer when it runs.
  std::vector<unsigned char> seen;
  // Replaces the fixture's hook and copies the buffer while the handler runs. Looking only after
  // the call could not show whether the result was written before or after the handler.
  rig.host.on_call = [&](const HostCall&) { seen.assign(out, out + 4); };

  EXPECT_EQ(Call(c.code, in, sizeof in, out, c.out_size), kHandlerResult);

  // No OpenPort may appear: asking for the outcome must not open the port or begin a command.
  ASSERT_EQ(rig.host.Ops(), std::vector<std::string>{"DeviceIoControl"});
  const HostCall& h = rig.host.calls[0];
  EXPECT_EQ(h.code, c.code);
  EXPECT_EQ(h.in, static_cast<const void*>(in));
  EXPECT_EQ(h.in_len, 3);
  EXPECT_EQ(h.out, static_cast<void*>(out));
  EXPECT_EQ(h.out_size, c.out_size);
  // Here the length is always set, to 4 with a result and to 0 without, so the caller's -77 must
  // not reach the handler.
  EXPECT_EQ(h.out_len, c.reported ? 4 : 0);
  EXPECT_EQ(out_len, c.reported ? 4 : 0);
  std::vector<unsigned char> expected(4, kUntouched);
  if (c.reported) std::memcpy(expected.data(), &kResultBefore, 4);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), expected);
  // With offset 1 this is byte 5 of the buffer; the result may fill four bytes and no more, even
  // when the stated size is 8.
  EXPECT_EQ(out[4], kUntouched);
  ExpectStateUnchanged();
}

// The two-byte case gets no half result, and -4 must count as no room instead of a large unsigned
// size. The offset of 1 requires the device to store the int without assuming alignment.
INSTANTIATE_TEST_SUITE_P(Codes, Fallback,
                         testing::Values(FallbackCase{"code802", 802, 4, 0, true},
                                         FallbackCase{"negative_code", -5, 8, 0, true},
                                         FallbackCase{"misaligned_answer", 0, 8, 1, true},
                                         FallbackCase{"two_byte_answer", 802, 2, 0, false},
                                         FallbackCase{"no_answer_room", 1, 0, 0, false},
                                         FallbackCase{"negative_size", 805, -4, 0, false}),
                         CaseName());

// ---------------------------------------------------------------- Get_Value

// The text of the error that Get_Value throws; empty when it returns.
std::string ValueError(const zarvox& device, unsigned int index, const std::string& name) {
  try {
    device.Get_Value(index, name);
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "";
}

// `age_seconds` is the distance from the last round to the device's present time; a negative value
// puts the present before the round.
struct AgeCase {
  const char* name;
  bool ready;
  int age_seconds;
  const char* what;
};

void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

class GetValue : public testing::TestWithParam<AgeCase> {};

TEST_P(GetValue, AlwaysThrowsOutOfRangeByTheAgeOfTheData) {
  const AgeCase& c = GetParam();
  ProbeDevice device;
  const ptime now = kRoundTime + seconds(c.age_seconds);
  // The device asks this function for the time, so the age is exact to the second and no test has
  // to wait.
  device.clock_.local_time = [now] { return now; };
  device.data_ready_ = c.ready;
  device.update_time_ = kRoundTime;
  EXPECT_EQ(ValueError(device, 0, ""), c.what);
  // Another index and a real-looking name give the same error: the outcome depends on readiness
  // and age, not on what is asked for.
  EXPECT_EQ(ValueError(device, 7, "1组设备-SOC"), c.what);
  EXPECT_EQ(device.update_time_, kRoundTime);
  EXPECT_EQ(device.data_ready_, c.ready);
}

// Readiness is tested first, so data an hour old that was never ready is reported as not ready,
// not as timed out. The limit is strict: 60 seconds still counts as current and 61 does not. A
// clock set back gives an age of -30, which counts as current.
INSTANTIATE_TEST_SUITE_P(Ages, GetValue,
                         testing::Values(AgeCase{"before_first_round", false, 0, "数据未就绪"},
                                         AgeCase{"not_ready_however_old", false, 3600,
                                                 "数据未就绪"},
                                         AgeCase{"fresh", true, 0, "不支持变量"},
                                         AgeCase{"sixty_seconds", true, 60, "不支持变量"},
                                         AgeCase{"sixty_one_seconds", true, 61, "数据已超时"},
                                         AgeCase{"a_day", true, 86400, "数据已超时"},
                                         AgeCase{"clock_set_back", true, -30, "不支持变量"}),
                         CaseName());

// A real round makes the data current; a minute and a second later it is stale.
TEST(GetValueAfterARound, AgesFromTheRoundsCompletion) {
  DeviceRig rig;
  ptime now = kRoundTime;
  // Captured by reference, unlike in the table test, so assigning `now` below moves the device's
  // clock after the round.
  rig.device.clock_.local_time = [&now] { return now; };
  // The round itself must set the readiness flag and the update time from the device's clock; the
  // test sets neither by hand.
  Quietly([&] { rig.RunRound(); });
  EXPECT_EQ(ValueError(rig.device, 0, ""), "不支持变量");
  // Exactly at the limit, so together with the next step it pins the change to the 61st second
  // after the round.
  now = kRoundTime + seconds(60);
  EXPECT_EQ(ValueError(rig.device, 0, ""), "不支持变量");
  now = kRoundTime + seconds(61);
  EXPECT_EQ(ValueError(rig.device, 0, ""), "数据已超时");
}

}  // namespace
