#include "host/libmodbus_link.h"

#include <modbus.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

void PutWord(std::uint8_t* p, int value) {
  p[0] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
  p[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Sends all of `data` on a connected socket; false with errno set.
bool SendAll(int socket, const std::uint8_t* data, int length) {
  while (length > 0) {
    const ssize_t sent = send(socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent == -1 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<int>(sent);
  }
  return true;
}

}  // namespace

LibmodbusLink::LibmodbusLink(int timeout_ms, ModbusFraming framing)
    : timeout_ms_(timeout_ms), framing_(framing) {}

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

std::string LibmodbusLink::Fail(const ModbusRequest& request, const std::string& reason,
                                bool answered) {
  if (!answered) {
    // Timeouts, bad frames and lost connections: start the next round on a
    // fresh connection so no late reply is taken for a later request.
    Close();
  }
  return request.Describe() + ": " + reason;
}

bool LibmodbusLink::Execute(const ModbusRequest& request, std::uint16_t* words, int capacity,
                            std::string& error) {
  if (!ctx_) {
    error = Describe() + " is not open";
    return false;
  }
  std::uint8_t pdu[MODBUS_MAX_PDU_LENGTH];
  const int pdu_length = BuildPdu(request, capacity, pdu, error);
  if (pdu_length == 0) return false;
  // Master and slave take turns, so whatever waits unread now is a late
  // reply to an earlier request; it must not pass for this one's.
  modbus_flush(ctx_);
  if (!Send(pdu, pdu_length)) {
    error = Fail(request, modbus_strerror(errno), false);
    return false;
  }
  std::uint8_t reply[MODBUS_MAX_ADU_LENGTH];
  const int received = modbus_receive_confirmation(ctx_, reply);
  if (received == -1) {
    error = Fail(request, modbus_strerror(errno), false);
    return false;
  }
  ReplyExpectation expect;
  expect.framing = framing_;
  expect.unit = modbus_get_slave(ctx_);
  expect.transaction = transaction_;
  const ReplyVerdict verdict = DecodeReply(request, expect, reply, received, words);
  if (!verdict.ok) {
    error = Fail(request, verdict.reason, verdict.exception);
    return false;
  }
  return true;
}

int LibmodbusLink::BuildPdu(const ModbusRequest& request, int capacity, std::uint8_t* pdu,
                            std::string& error) const {
  int length = 0;
  if (request.kind == ModbusRequest::Kind::kReadHoldingRegisters) {
    if (request.count < 1 || request.count > kModbusMaxReadRegisters || request.count > capacity) {
      error = request.Describe() + ": count out of range";
      return 0;
    }
    pdu[length++] = MODBUS_FC_READ_HOLDING_REGISTERS;
    PutWord(pdu + length, request.start);
    PutWord(pdu + length + 2, request.count);
    return length + 4;
  }
  const bool single = request.kind == ModbusRequest::Kind::kWriteSingleRegister;
  const int max_count = single ? 1 : kModbusMaxWriteRegisters;
  if (capacity < 2 || request.count < 1 || request.count > max_count ||
      static_cast<int>(request.values.size()) != request.count) {
    error = request.Describe() + ": count out of range";
    return 0;
  }
  pdu[length++] = single ? MODBUS_FC_WRITE_SINGLE_REGISTER : MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
  PutWord(pdu + length, request.start);
  length += 2;
  if (single) {
    PutWord(pdu + length, request.values[0]);
    return length + 2;
  }
  PutWord(pdu + length, request.count);
  length += 2;
  pdu[length++] = static_cast<std::uint8_t>(request.count * 2);
  for (std::uint16_t value : request.values) {
    PutWord(pdu + length, value);
    length += 2;
  }
  return length;
}

// libmodbus numbers its own TCP requests but keeps the number to itself, so
// the MBAP header is written here: the reply must carry our transaction id.
bool LibmodbusLink::Send(const std::uint8_t* pdu, int length) {
  const int unit = modbus_get_slave(ctx_);
  std::uint8_t frame[7 + MODBUS_MAX_PDU_LENGTH];
  if (framing_ == ModbusFraming::kTcp) {
    ++transaction_;
    PutWord(frame, transaction_);
    PutWord(frame + 2, 0);  // protocol id: Modbus
    PutWord(frame + 4, length + 1);
    frame[6] = static_cast<std::uint8_t>(unit);
    std::memcpy(frame + 7, pdu, static_cast<std::size_t>(length));
    return SendAll(modbus_get_socket(ctx_), frame, 7 + length);
  }
  frame[0] = static_cast<std::uint8_t>(unit);
  std::memcpy(frame + 1, pdu, static_cast<std::size_t>(length));
  return modbus_send_raw_request(ctx_, frame, 1 + length) != -1;
}
