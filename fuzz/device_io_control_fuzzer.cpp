// Control calls with arbitrary codes, request bytes, request lengths and
// answer buffer sizes, on a device in any alarm scheme, with or without a
// completed round behind it. The host carries out every register write the
// device issues and hands its echo back before the next call.
//
// Input: a setup byte (bits 0-2 the scheme, bit 3 a completed round first),
// then calls: code (int32), request length (uint16, cut to what is left),
// answer buffer size (int32; a positive size is taken modulo 1 MiB + 1),
// the request bytes.

#include <cstring>

#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr int kMaxCalls = 32;
constexpr int kMaxAnswer = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t setup = input.Byte();
  FuzzRig rig(SchemeFromByte(setup & 7));
  if (setup & 8) {
    const auto record = PatternRecord(setup);
    AllowingLibraryErrors(
        [&] { rig.device.LoadFromCache(record.data(), static_cast<int>(record.size())); });
  }
  for (int call = 0; call < kMaxCalls && !input.empty(); ++call) {
    const int code = input.Int32();
    const std::size_t in_len = input.Word();
    int out_size = input.Int32();
    if (out_size > 0) out_size %= kMaxAnswer + 1;
    const auto request = input.Bytes(in_len);

    int result = 0;
    int out_len = -12345;
    std::vector<std::uint8_t> answer;
    if (!AllowingLibraryErrors(
            [&] { rig.Control(code, request, out_size, result, out_len, answer); })) {
      continue;
    }
    if (code == CTRL_GET_JSON_TEXT && result == 0) {
      FUZZ_CHECK(out_len >= 0 && out_len <= out_size);
    }
    if (code == CTRL_GET_JSON_PTR && result == 0) {
      // The answer is the document's address, as wide as an address.
      FUZZ_CHECK(out_len == static_cast<int>(sizeof(void*)));
      const Json::Value* document = nullptr;
      std::memcpy(&document, answer.data(), sizeof document);
      FUZZ_CHECK(document == &rig.device.json_data_);
    }
    AllowingLibraryErrors([&] { rig.device.ExecutePendingRequests(); });
  }
  return 0;
}
