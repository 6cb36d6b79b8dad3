/*
 * Checks and queues a device's Modbus requests, then carries them out one by one over the link.
 * The modbus_* calls build a request, refuse it with -1 when it is out of range, and otherwise
 * give it to Submit, which offers it to the observer before queueing it. ExecutePendingRequests
 * drains the queue: a success goes through DeliverResponse to reg_table_ and process_payload, a
 * failure to the observer and on_error.
 */
#include "host/sp_modbus.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "host/link_factory.h"

SPModbus::SPModbus() = default;
SPModbus::~SPModbus() = default;

int SPModbus::InitSetting(const Json::Value& settings) {
  std::unique_ptr<ModbusLink> link;
  std::string error;
  if (!MakeLinkFromSettings(settings, link, error)) {
    SetPortError("link settings: " + error);
    std::cerr << port_error() << std::endl;
    return 1;
  }
  if (link) SetLink(std::move(link));
  return 0;
}

int SPModbus::process(unsigned char*, unsigned int) { return 0; }

int SPModbus::on_error() {
  std::cout << "SPModbus get error" << std::endl;
  return 0;
}

int SPModbus::modbus_read_registers(int start, int count) {
  ModbusRequest request;
  request.kind = ModbusRequest::Kind::kReadHoldingRegisters;
  request.start = start;
  request.count = count;
  // The end is exclusive: start 65535 with count 1 gives 65536 and passes, while count 2 gives
  // 65537 and is refused.
  if (count < 1 || count > kModbusMaxReadRegisters || start < 0 || start + count > 65536) {
    host_observer().OnModbusRefused(request, "read count must be 1 to 125 within 0..65535");
    return -1;
  }
  return Submit(std::move(request));
}

int SPModbus::modbus_write_register(int address, int value) {
  ModbusRequest request;
  request.kind = ModbusRequest::Kind::kWriteSingleRegister;
  request.start = address;
  request.count = 1;
  // Converted before the range check, so a refused write of 65536 reaches the observer with the
  // value 0.
  request.values.push_back(static_cast<std::uint16_t>(value));
  if (address < 0 || address > 65535 || value < 0 || value > 65535) {
    host_observer().OnModbusRefused(request, "register address and value must be 0 to 65535");
    return -1;
  }
  return Submit(std::move(request));
}

int SPModbus::modbus_write_registers(int start, int count, const unsigned short* values) {
  ModbusRequest request;
  request.kind = ModbusRequest::Kind::kWriteMultipleRegisters;
  request.start = start;
  request.count = count;
  if (count < 1 || count > kModbusMaxWriteRegisters || start < 0 || start + count > 65536 ||
      values == nullptr) {
    host_observer().OnModbusRefused(request, "write count must be 1 to 123 within 0..65535");
    return -1;
  }
  request.values.assign(values, values + count);
  return Submit(std::move(request));
}

int SPModbus::Submit(ModbusRequest request) {
  // A true return means the observer took the request over: it is not queued, yet the caller still
  // gets 0.
  if (host_observer().OnModbusRequest(request)) return 0;
  QueueRequest(std::move(request));
  return 0;
}

int SPModbus::DeliverResponse(const std::uint16_t* words, int count) {
  // Keeps the copy inside reg_table_: a count of 200 becomes 125, a negative one 0, and
  // process_payload is told the clamped number.
  const int n = std::clamp(count, 0, kRegTableWords);
  std::memcpy(reg_table_, words, static_cast<std::size_t>(n) * sizeof(std::uint16_t));
  return process_payload(TAB_HOLDING_REGISTERS, static_cast<unsigned int>(n));
}

int SPModbus::ExecutePendingRequests() {
  int failures = 0;
  ModbusRequest request;
  std::uint16_t words[kRegTableWords];
  while (TakePendingRequest(request)) {
    std::string error;
    bool ok = false;
    if (link() == nullptr) {
      error = "no link configured";
    } else if (!EnsureLinkOpen()) {
      error = port_error();
    } else {
      ok = link()->Execute(request, words, kRegTableWords, error);
    }
    if (!ok) {
      ++failures;
      host_observer().OnModbusError(request, error);
      on_error();
      continue;
    }
    // A write's reply is two words whatever its size: writing 10 registers still delivers 2.
    const int count =
        request.kind == ModbusRequest::Kind::kReadHoldingRegisters ? request.count : 2;
    DeliverResponse(words, count);
  }
  return failures;
}
