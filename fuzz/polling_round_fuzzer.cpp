// Polling rounds whose responses are arbitrary words, interleaved with the
// other things a host may do to a device between two responses: start a
// round again, report a failed request, deliver a reply nobody asked for,
// write registers, query a value.
//
// Input: a setup byte (bits 0-2 the scheme), then steps, each an opcode
// byte and its operands. The link answers every request the host carries
// out from the input: a byte (1 in 16 fails the request), then the reply
// words.

#include <stdexcept>

#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr int kMaxSteps = 64;

/// A link whose replies are read from the fuzz input.
class InputLink : public ModbusLink {
 public:
  explicit InputLink(FuzzInput& input) : input_(input) {}

  bool Open(std::string&) override { return open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  std::string Describe() const override { return "fuzz input"; }

  bool Execute(const ModbusRequest& request, std::uint16_t* words, int capacity,
               std::string& error) override {
    if (input_.Byte() % 16 == 15) {
      error = "failed as the input says";
      return false;
    }
    const int count =
        request.kind == ModbusRequest::Kind::kReadHoldingRegisters ? request.count : 2;
    for (int i = 0; i < count && i < capacity; ++i) words[i] = input_.Word();
    return true;
  }

 private:
  FuzzInput& input_;
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  FuzzRig rig(SchemeFromByte(input.Byte() & 7));
  rig.device.SetLink(std::make_unique<InputLink>(input));

  for (int step = 0; step < kMaxSteps && !input.empty(); ++step) {
    switch (input.Byte() % 6) {
      case 0: rig.device.RefreshStatus(); break;
      case 1:  // the host's response loop over everything queued
        AllowingLibraryErrors([&] { rig.device.ExecutePendingRequests(); });
        break;
      case 2: {  // a reply delivered whatever was asked
        std::uint16_t words[SPModbus::kRegTableWords];
        const int count = input.Byte() % (SPModbus::kRegTableWords + 1);
        for (int i = 0; i < count; ++i) words[i] = input.Word();
        AllowingLibraryErrors([&] { rig.device.DeliverResponse(words, count); });
        break;
      }
      case 3: rig.device.on_error(); break;
      case 4: {  // a register write, whose echo a later step delivers
        const bool multiple = input.Byte() & 1;
        const std::size_t registers = multiple ? input.Byte() % 8 + 1 : 1;
        const auto request = input.Bytes(2 + 2 * registers);
        int result = 0;
        int out_len = 0;
        std::vector<std::uint8_t> answer;
        AllowingLibraryErrors([&] {
          rig.Control(multiple ? CTRL_WRITE_REGISTERS : CTRL_WRITE_REGISTER, request, 0, result,
                      out_len, answer);
        });
        break;
      }
      case 5: {  // the value query never answers with a value
        bool threw = false;
        try {
          rig.device.Get_Value(input.Byte(), "V-BUS-1 1#电池电压");
        } catch (const std::out_of_range&) {
          threw = true;
        }
        FUZZ_CHECK(threw);
        break;
      }
    }
  }
  return 0;
}
