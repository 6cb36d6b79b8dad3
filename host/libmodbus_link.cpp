#include "host/libmodbus_link.h"

#include <modbus.h>

#include <cerrno>
#include <cstring>

namespace {

std::uint16_t Word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void PutWord(std::uint8_t* p, int value) {
  p[0] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
  p[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// An exception reply is a well-formed answer: the link is fine.
bool IsExceptionReply(int err) { return err > MODBUS_ENOBASE && err <= EMBXGTAR; }

}  // namespace

LibmodbusLink::LibmodbusLink(int timeout_ms) : timeout_ms_(timeout_ms) {}

LibmodbusLink::~LibmodbusLink() { Close(); }

bool LibmodbusLink::Open(std::string& error) {
  if (ctx_) return true;
  modbus_t* ctx = NewContext(error);
  if (ctx == nullptr) return false;
  modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
  modbus_set_response_timeout(ctx, static_cast<std::uint32_t>(timeout_ms_ / 1000),
                              static_cast<std::uint32_t>(timeout_ms_ % 1000) * 1000u);
  if (modbus_connect(ctx) == -1) {
    error = "cannot open " + Describe() + ": " + modbus_strerror(errno);
    modbus_free(ctx);
    return false;
  }
  // Whatever a slave sent before we listened belongs to no request of ours.
  modbus_flush(ctx);
  ctx_ = ctx;
  return true;
}

void LibmodbusLink::Close() {
  if (!ctx_) return;
  modbus_close(ctx_);
  modbus_free(ctx_);
  ctx_ = nullptr;
}

std::string LibmodbusLink::Fail(const ModbusRequest& request, int err) {
  std::string message = request.Describe() + ": " + modbus_strerror(err);
  if (!IsExceptionReply(err)) {
    // Timeouts, bad frames and lost connections: start the next round on a
    // fresh connection so no late reply is taken for a later request.
    Close();
  }
  return message;
}

bool LibmodbusLink::Execute(const ModbusRequest& request, std::uint16_t* words, int capacity,
                            std::string& error) {
  if (!ctx_) {
    error = Describe() + " is not open";
    return false;
  }
  // Master and slave take turns, so whatever waits unread now is a late
  // reply to an earlier request; it must not pass for this one's.
  modbus_flush(ctx_);
  if (request.kind == ModbusRequest::Kind::kReadHoldingRegisters) {
    return Read(request, words, capacity, error);
  }
  return Write(request, words, capacity, error);
}

bool LibmodbusLink::Read(const ModbusRequest& request, std::uint16_t* words, int capacity,
                         std::string& error) {
  if (request.count < 1 || request.count > kModbusMaxReadRegisters || request.count > capacity) {
    error = request.Describe() + ": count out of range";
    return false;
  }
  const int rc = modbus_read_registers(ctx_, request.start, request.count, words);
  if (rc != request.count) {
    error = Fail(request, rc == -1 ? errno : EMBBADDATA);
    return false;
  }
  return true;
}

// libmodbus does not compare a write's reply with its request, so the write
// goes out raw and the reply is taken apart here: the echo handed to the
// device is what the slave sent back.
bool LibmodbusLink::Write(const ModbusRequest& request, std::uint16_t* words, int capacity,
                          std::string& error) {
  const bool single = request.kind == ModbusRequest::Kind::kWriteSingleRegister;
  const int max_count = single ? 1 : kModbusMaxWriteRegisters;
  if (capacity < 2 || request.count < 1 || request.count > max_count ||
      static_cast<int>(request.values.size()) != request.count) {
    error = request.Describe() + ": count out of range";
    return false;
  }
  const int slave = modbus_get_slave(ctx_);
  const std::uint8_t function = single ? MODBUS_FC_WRITE_SINGLE_REGISTER
                                       : MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
  std::uint8_t raw[MODBUS_MAX_PDU_LENGTH + 1];
  int length = 0;
  raw[length++] = static_cast<std::uint8_t>(slave);
  raw[length++] = function;
  PutWord(raw + length, request.start);
  length += 2;
  if (single) {
    PutWord(raw + length, request.values[0]);
    length += 2;
  } else {
    PutWord(raw + length, request.count);
    length += 2;
    raw[length++] = static_cast<std::uint8_t>(request.count * 2);
    for (std::uint16_t value : request.values) {
      PutWord(raw + length, value);
      length += 2;
    }
  }
  if (modbus_send_raw_request(ctx_, raw, length) == -1) {
    error = Fail(request, errno);
    return false;
  }
  std::uint8_t reply[MODBUS_TCP_MAX_ADU_LENGTH];
  const int received = modbus_receive_confirmation(ctx_, reply);
  if (received == -1) {
    error = Fail(request, errno);
    return false;
  }
  const int header = modbus_get_header_length(ctx_);
  // A frame for another slave (RTU) arrives as an empty confirmation.
  if (received < header + 2 || reply[header - 1] != slave ||
      (header == 7 && (reply[0] != 0 || reply[1] != 0))) {
    error = Fail(request, EMBBADSLAVE);
    return false;
  }
  const std::uint8_t* pdu = reply + header;
  if (pdu[0] == (function | 0x80)) {
    error = Fail(request, MODBUS_ENOBASE + pdu[1]);
    return false;
  }
  if (pdu[0] != function || received < header + 5 || Word(pdu + 1) != request.start) {
    error = Fail(request, EMBBADDATA);
    return false;
  }
  if (single) {
    words[0] = Word(pdu + 3);
    words[1] = 0;
  } else {
    words[0] = kModbusWriteMultipleFunction;
    words[1] = Word(pdu + 3);
  }
  return true;
}
