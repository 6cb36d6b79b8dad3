#pragma once

#include <string>

/// Faults the simulator injects, each on the requests of one window.
struct FaultSettings {
  int from = 1;            ///< first request (counting every request received, from 1)
  int count = 0;           ///< requests in the window; 0: every request from `from` on
  int delay_ms = 0;        ///< wait this long before replying
  bool drop = false;       ///< do not reply at all
  int exception_at = -1;   ///< register whose requests get an exception reply
  int exception_code = 4;  ///< slave device failure
  bool bad_echo = false;   ///< a write echo one off the request
  int vanish_ms = 0;       ///< at the window's first request: close the link for this long
  int reply_unit = -1;     ///< replies carry this unit (slave) id instead of the request's
  int reply_protocol = 0;  ///< TCP: replies carry this MBAP protocol id
  int mbap_excess = 0;     ///< TCP: replies' MBAP length this many bytes past what follows

  /// The replies' own header is falsified.
  bool FalseHeader() const { return reply_unit >= 0 || reply_protocol != 0 || mbap_excess != 0; }

  bool InWindow(long request) const {
    return request >= from && (count == 0 || request < static_cast<long>(from) + count);
  }
};

struct SimOptions {
  enum class Transport { kNone, kPty, kRtu, kTcp } transport = Transport::kNone;
  std::string device;              ///< --rtu
  std::string bind = "127.0.0.1";  ///< --bind
  int port = 0;                    ///< --tcp (0: any free port)
  int baud = 9600;
  char parity = 'N';
  int data_bits = 8;
  int stop_bits = 1;
  int slave = 1;
  bool pace = false;      ///< reply no faster than the baud rate allows
  std::string registers;  ///< --registers FILE
  int max_seconds = 0;    ///< stop after this long (0: run until signalled)
  FaultSettings faults;
};

extern const char kSimUsage[];

/// False with a message for a bad command line; `help` set for --help.
bool ParseSimOptions(int argc, char** argv, SimOptions& options, bool& help, std::string& error);
