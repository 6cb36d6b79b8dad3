#pragma once

#include <cstdint>
#include <string>

#include "host/host_api.h"
#include "host/modbus_request.h"

/// How a link frames its messages: RTU (slave id first, CRC last) or TCP
/// (the seven-byte MBAP header first).
enum class ModbusFraming { kRtu, kTcp };

/// What a reply must carry besides its body to answer one request.
struct ReplyExpectation {
  ModbusFraming framing = ModbusFraming::kRtu;
  int unit = 1;                   ///< slave id (RTU) or unit id (TCP)
  std::uint16_t transaction = 0;  ///< TCP: the request's transaction id
};

/// The verdict on one reply frame.
struct ReplyVerdict {
  bool ok = false;
  /// The slave answered, with an exception: the link itself is sound.
  bool exception = false;
  /// Why the frame is no answer to the request (empty when ok).
  std::string reason;
};

/// Checks a whole reply frame, as received (RTU: with its CRC, already
/// checked; TCP: from the MBAP header on), against the request it must
/// answer: transaction id, protocol id and length (TCP), unit, function
/// code or exception, byte count and size, and the register a write names.
/// Only a frame that passes fills `words`, as ModbusLink::Execute describes
/// them; room for the read's count, or for two words.
KVARO_HOST_API ReplyVerdict DecodeReply(const ModbusRequest& request,
                                        const ReplyExpectation& expect, const std::uint8_t* frame,
                                        int length, std::uint16_t* words);
