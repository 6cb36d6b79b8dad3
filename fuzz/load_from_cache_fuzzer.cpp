// A cached record of arbitrary bytes, then the document as compact text
// (code 801). An accepted record completes a round, so the text must hold a
// rendering of exactly those bytes.
//
// Input: a setup byte (bits 0-2 the scheme, bit 3 the text overload of
// LoadFromCache, bit 4 the same record a second time), then the record.

#include <cstring>

#include <json/reader.h>

#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_input.h"

using zarvox_plugin::kRecordSize;
using zarvox_plugin::kTimeStampOffset;

namespace {

constexpr int kAnswerSize = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t setup = input.Byte();
  const auto bytes = input.Rest();
  FuzzRig rig(SchemeFromByte(setup & 7));

  const int rounds = setup & 16 ? 2 : 1;
  int accepted = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool completed = AllowingLibraryErrors([&] {
      if (setup & 8) {
        accepted = rig.device.LoadFromCache(std::string(bytes.begin(), bytes.end()));
      } else {
        accepted = rig.device.LoadFromCache(bytes.data(), static_cast<int>(bytes.size()));
      }
    });
    if (!completed) return 0;
  }
  FUZZ_CHECK(accepted == (bytes.size() == kRecordSize ? 1 : 0));
  if (accepted) {
    // Taken whole; only the time stamp is the round's own.
    FUZZ_CHECK(std::memcmp(&rig.device.data_record_, bytes.data(), kTimeStampOffset) == 0);
  }

  int result = 0;
  int out_len = -1;
  std::vector<std::uint8_t> answer;
  if (!AllowingLibraryErrors(
          [&] { rig.Control(CTRL_GET_JSON_TEXT, {}, kAnswerSize, result, out_len, answer); })) {
    return 0;
  }
  FUZZ_CHECK(result == 0);
  FUZZ_CHECK(out_len >= 0 && out_len <= kAnswerSize);
  if (accepted) {
    Json::Value parsed;
    Json::Reader reader;
    const auto* text = reinterpret_cast<const char*>(answer.data());
    FUZZ_CHECK(reader.parse(text, text + out_len, parsed, false));
    FUZZ_CHECK(parsed.isObject() && parsed.isMember("AlertArray"));
  }
  return 0;
}
