// Every reply is checked whole before a word of it is used. libmodbus 3.1
// compares a TCP read reply's transaction id, function and byte count with
// its request, but not the unit id, the protocol id (only when both of its
// bytes are non-zero) or the MBAP length, and nothing of a raw write's
// reply; so the links take replies raw and decide here, alike for RTU and TCP.

#include "host/modbus_reply.h"

#include <modbus.h>

namespace {

int Word(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

ReplyVerdict Refuse(int error, const std::string& detail) {
  ReplyVerdict v;
  v.reason = modbus_strerror(error);
  if (!detail.empty()) v.reason += " (" + detail + ")";
  return v;
}

std::string Not(const char* what, int got, int wanted) {
  return std::string(what) + " " + std::to_string(got) + ", not " + std::to_string(wanted);
}

int FunctionOf(ModbusRequest::Kind kind) {
  switch (kind) {
    case ModbusRequest::Kind::kReadHoldingRegisters: return MODBUS_FC_READ_HOLDING_REGISTERS;
    case ModbusRequest::Kind::kWriteSingleRegister: return MODBUS_FC_WRITE_SINGLE_REGISTER;
    case ModbusRequest::Kind::kWriteMultipleRegisters: return MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
  }
  return -1;
}

}  // namespace

ReplyVerdict DecodeReply(const ModbusRequest& request, const ReplyExpectation& expect,
                         const std::uint8_t* frame, int length, std::uint16_t* words) {
  const bool tcp = expect.framing == ModbusFraming::kTcp;
  const int header = tcp ? 7 : 1;
  const int crc = tcp ? 0 : 2;
  // libmodbus hands over an RTU frame for another slave as an empty one.
  if (!tcp && length == 0) return Refuse(EMBBADSLAVE, "");
  if (length < header + 1 + crc)
    return Refuse(EMBBADDATA, "reply of " + std::to_string(length) + " bytes");
  if (tcp) {
    if (Word(frame) != expect.transaction) {
      return Refuse(EMBBADDATA, Not("transaction id", Word(frame), expect.transaction));
    }
    if (Word(frame + 2) != 0) return Refuse(EMBBADDATA, Not("protocol id", Word(frame + 2), 0));
    if (Word(frame + 4) != length - 6) {
      return Refuse(EMBBADDATA, "MBAP length " + std::to_string(Word(frame + 4)) + ", but " +
                                    std::to_string(length - 6) + " bytes follow");
    }
  }
  if (frame[header - 1] != expect.unit) {
    return Refuse(EMBBADSLAVE, Not(tcp ? "unit" : "slave", frame[header - 1], expect.unit));
  }
  const std::uint8_t* pdu = frame + header;
  const int pdu_length = length - header - crc;
  const int function = FunctionOf(request.kind);
  if (pdu[0] == (function | 0x80)) {
    if (pdu_length != 2)
      return Refuse(EMBBADDATA, "exception reply of " + std::to_string(pdu_length) + " bytes");
    ReplyVerdict v = Refuse(MODBUS_ENOBASE + pdu[1], "");
    v.exception = true;
    return v;
  }
  if (pdu[0] != function) return Refuse(EMBBADDATA, Not("function", pdu[0], function));
  if (request.kind == ModbusRequest::Kind::kReadHoldingRegisters) {
    if (pdu_length < 2) return Refuse(EMBBADDATA, "no byte count");
    if (pdu[1] != 2 * request.count)
      return Refuse(EMBBADDATA, Not("byte count", pdu[1], 2 * request.count));
    if (pdu_length != 2 + pdu[1]) {
      return Refuse(EMBBADDATA, "byte count " + std::to_string(pdu[1]) + ", but " +
                                    std::to_string(pdu_length - 2) + " bytes follow");
    }
    for (int i = 0; i < request.count; ++i) {
      words[i] = static_cast<std::uint16_t>(Word(pdu + 2 + 2 * i));
    }
  } else {
    if (pdu_length != 5)
      return Refuse(EMBBADDATA, "write reply of " + std::to_string(pdu_length) + " bytes");
    if (Word(pdu + 1) != request.start)
      return Refuse(EMBBADDATA, Not("register", Word(pdu + 1), request.start));
    const bool single = request.kind == ModbusRequest::Kind::kWriteSingleRegister;
    words[0] = single ? static_cast<std::uint16_t>(Word(pdu + 3)) : kModbusWriteMultipleFunction;
    words[1] = single ? 0 : static_cast<std::uint16_t>(Word(pdu + 3));
  }
  ReplyVerdict v;
  v.ok = true;
  return v;
}
