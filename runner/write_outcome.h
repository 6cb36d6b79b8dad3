#pragma once

#include <string>

/// How the request of a register write ended, as the host saw it.
enum class WriteDelivery {
  kAnswered,  ///< the monitor echoed it
  kNotSent,   ///< the host refused it before sending (count or range)
  kRefused,   ///< the monitor answered with an exception
  kNoReply,   ///< no answer: timeout, lost or unopened link
};

/// The text after "result N, " for a write's outcome and how its request
/// ended; `error` is the host's message for a request that failed.
std::string DescribeWriteOutcome(int result, WriteDelivery delivery, const std::string& error);
