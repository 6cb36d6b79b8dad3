// Control codes and the value query.
//
// 206 and 210 issue register writes whose echo process_payload checks later;
// 310 and 320 check a JSON command and hand the call to the host unchanged;
// 801 and 803 fetch the data document; every other code reports the outcome
// of the last write and goes to the host. Get_Value never yields a value.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "core/document_lock.h"
#include "core/zarvox.h"

namespace {

// A 206 request is address and value; a 210 request is the address and at
// least one value. Shorter requests are refused before anything changes.
constexpr int kMinWriteRequestBytes = 4;

// A round older than this is no longer current (60 s still is).
constexpr std::int64_t kStaleAfterSeconds = 61;

// Bytes of the request the device may read: none for a null buffer or a
// negative count.
std::size_t RequestBytes(const void* in, int in_len) {
  return in != nullptr && in_len > 0 ? static_cast<std::size_t>(in_len) : 0;
}

// Word `index` of the request. The caller's bytes need not be aligned.
std::uint16_t RequestWord(const void* in, std::size_t index) {
  std::uint16_t word;
  std::memcpy(&word, static_cast<const unsigned char*>(in) + 2 * index, sizeof word);
  return word;
}

std::size_t Capacity(int out_size) { return static_cast<std::size_t>(std::max(out_size, 0)); }

// Whether a parsed command can be looked at: an object whose "signal_id" the
// command reads (for 320 as text) without the JSON library throwing.
bool CommandIsUsable(int code, const Json::Value& command) {
  if (!command.isObject()) return false;
  if (code == CTRL_SIGNAL_CMD_320) return command["signal_id"].isConvertibleTo(Json::stringValue);
  return true;
}

}  // namespace

int zarvox::DeviceIoControl(int code, const void* in, int in_len, void* out, int out_size,
                            int& out_len) {
  std::cout << "zarvox::DeviceIoControl " << code << std::endl;
  switch (code) {
    case CTRL_WRITE_REGISTER: return WriteRegister(in, in_len);
    case CTRL_WRITE_REGISTERS: return WriteRegisters(in, in_len);
    case CTRL_SIGNAL_CMD_310:
    case CTRL_SIGNAL_CMD_320: return SignalCommand(code, in, in_len, out, out_size, out_len);
    case CTRL_GET_JSON_TEXT: return GetJsonText(out, out_size, out_len);
    case CTRL_GET_JSON_PTR: return GetJsonPointer(out, out_size, out_len);
    default: return ReportWriteOutcome(code, in, in_len, out, out_size, out_len);
  }
}

// The code becomes the polling state (ending a round in progress) and the
// last outcome is forgotten before the port is opened.
void zarvox::BeginControl(int code) {
  poll_state_ = code;
  ctrl_result_ = CTRL_RESULT_PENDING;
  KvaroSPDevice::OpenPort();
}

int zarvox::WriteRegister(const void* in, int in_len) {
  if (RequestBytes(in, in_len) < kMinWriteRequestBytes) return -1;
  BeginControl(CTRL_WRITE_REGISTER);
  ctrl_expect_ = RequestWord(in, 1);
  modbus_write_register(RequestWord(in, 0), ctrl_expect_);
  return 0;
}

int zarvox::WriteRegisters(const void* in, int in_len) {
  const std::size_t bytes = RequestBytes(in, in_len);
  if (bytes < kMinWriteRequestBytes) return -1;
  BeginControl(CTRL_WRITE_REGISTERS);
  // An odd last byte is no whole register and is ignored.
  const int count = static_cast<int>(bytes / 2) - 1;
  ctrl_expect_ = count;
  // The values go to the host as aligned words, copied from the caller's bytes.
  std::vector<unsigned short> values(static_cast<std::size_t>(count));
  std::memcpy(values.data(), static_cast<const unsigned char*>(in) + 2,
              values.size() * sizeof(unsigned short));
  modbus_write_registers(RequestWord(in, 0), count, values.data());
  return 0;
}

int zarvox::SignalCommand(int code, const void* in, int in_len, void* out, int out_size,
                          int& out_len) {
  BeginControl(code);
  if (code == CTRL_SIGNAL_CMD_310 || b_mode_ != B_MODE_NORVAL) {
    const std::string text(static_cast<const char*>(in), RequestBytes(in, in_len));
    Json::Value command;
    Json::Reader reader;
    if (!reader.parse(text, command, true) || !CommandIsUsable(code, command)) return -1;
  }
  return KvaroVDevice::DeviceIoControl(code, in, in_len, out, out_size, out_len);
}

int zarvox::GetJsonText(void* out, int out_size, int& out_len) {
  zarvox_plugin::DocumentLock::RefuseIfHeldHere(json_mutex_holder_, "DeviceIoControl(801)");
  GenJsonData();  // takes json_mutex_ itself, so the lock follows it
  std::string text;
  {
    const zarvox_plugin::DocumentLock lock(json_mutex_, json_mutex_holder_, "DeviceIoControl(801)");
    text = Json::FastWriter().write(json_data_);
  }
  out_len = static_cast<int>(text.size());
  if (text.size() > Capacity(out_size)) return -1;
  std::memcpy(out, text.data(), text.size());
  return 0;
}

// The address takes a pointer's width: 4 bytes on the 32-bit target, and the
// whole pointer wherever it is wider.
int zarvox::GetJsonPointer(void* out, int out_size, int& out_len) {
  zarvox_plugin::DocumentLock::RefuseIfHeldHere(json_mutex_holder_, "DeviceIoControl(803)");
  GenJsonData();
  const Json::Value* document = &json_data_;
  out_len = static_cast<int>(sizeof document);
  if (Capacity(out_size) < sizeof document) return -1;
  std::memcpy(out, &document, sizeof document);
  return 0;
}

int zarvox::ReportWriteOutcome(int code, const void* in, int in_len, void* out, int out_size,
                               int& out_len) {
  if (Capacity(out_size) >= sizeof ctrl_result_) {
    std::memcpy(out, &ctrl_result_, sizeof ctrl_result_);
    out_len = static_cast<int>(sizeof ctrl_result_);
  } else {
    out_len = 0;
  }
  return KvaroVDevice::DeviceIoControl(code, in, in_len, out, out_size, out_len);
}

double zarvox::Get_Value(unsigned int, const std::string&) const {
  if (!data_ready_) throw std::out_of_range("数据未就绪");
  const std::int64_t age = (clock_.local_time() - update_time_).total_seconds();
  if (age >= kStaleAfterSeconds) throw std::out_of_range("数据已超时");
  throw std::out_of_range("不支持变量");
}
