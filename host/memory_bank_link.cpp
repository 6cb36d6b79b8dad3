/*
 * Answers Modbus requests from a vector in memory. Execute logs the request, lets fail_when veto
 * it, then reads or writes the vector and fills the reply words in the layout ModbusLink sets out.
 * A test steers it by setting the public members between calls.
 */
#include "host/memory_bank_link.h"

#include <algorithm>

MemoryBankLink::MemoryBankLink() : registers(65536, 0) {}

bool MemoryBankLink::Open(std::string&) {
  open_ = true;
  return true;
}

void MemoryBankLink::Close() { open_ = false; }

bool MemoryBankLink::Execute(const ModbusRequest& request, std::uint16_t* words, int capacity,
                             std::string& error) {
  // Logged before the failure hook runs, so a request made to fail is listed too.
  executed.push_back(request);
  if (fail_when && fail_when(request)) {
    error = "injected failure: " + request.Describe();
    return false;
  }
  const auto begin = static_cast<std::size_t>(request.start);
  switch (request.kind) {
    case ModbusRequest::Kind::kReadHoldingRegisters:
      if (request.count > capacity) {
        error = "reply does not fit the register table";
        return false;
      }
      std::copy_n(registers.begin() + static_cast<long>(begin), request.count, words);
      return true;
    case ModbusRequest::Kind::kWriteSingleRegister:
      registers[begin] = request.values.at(0);
      // Only the echo can be falsified; the bank already holds the value that was sent.
      words[0] = echo_override ? echo_override(request) : request.values[0];
      words[1] = 0;
      return true;
    case ModbusRequest::Kind::kWriteMultipleRegisters:
      std::copy(request.values.begin(), request.values.end(),
                registers.begin() + static_cast<long>(begin));
      words[0] = kModbusWriteMultipleFunction;
      words[1] = echo_override ? echo_override(request) : static_cast<std::uint16_t>(request.count);
      return true;
  }
  error = "unknown request";
  return false;
}
