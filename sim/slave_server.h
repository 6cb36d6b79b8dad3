#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/pty_port.h"
#include "sim/register_image.h"
#include "sim/sim_options.h"

struct _modbus;
struct _modbus_mapping_t;

/// The simulated battery monitor: a libmodbus slave over RTU or TCP that
/// serves, stores and (on request) falsifies, delays or drops.
class SlaveServer {
 public:
  SlaveServer(SimOptions options, const std::vector<std::uint16_t>& image);
  ~SlaveServer();
  SlaveServer(const SlaveServer&) = delete;
  SlaveServer& operator=(const SlaveServer&) = delete;

  /// Sets up the link; `where` is the line to print ("pty /dev/pts/3", ...).
  bool Start(std::string& where, std::string& error);
  /// Serves until `stop` is set or `max_seconds` have passed.
  void Serve(const volatile std::sig_atomic_t& stop);

  long requests() const { return requests_; }

 private:
  bool Listen(std::string& error);
  bool AcceptClient();
  void CloseClient();
  void Handle(const std::uint8_t* req, int length);
  void Vanish();
  /// Listens again on the same port, until it works or a stop is asked for.
  void Relisten();
  void Pace(int request_length, int reply_length) const;
  void SendReadReply(const std::uint8_t* req, int address, int count);
  void SendWriteEcho(const std::uint8_t* req, int function, int address, int count, int off_by);
  /// Frames `pdu` as the reply to `req`, falsifying its header as the faults
  /// ask (only replies in the fault window come here), and sends it.
  void SendReply(const std::uint8_t* req, const std::uint8_t* pdu, int length);
  bool IsTcp() const { return options_.transport == SimOptions::Transport::kTcp; }

  SimOptions options_;
  _modbus_mapping_t* mapping_ = nullptr;
  _modbus* ctx_ = nullptr;
  PtyPort pty_;
  int listener_ = -1;
  bool client_ = false;  ///< TCP: a connection is being served
  long requests_ = 0;
  bool vanished_ = false;
  long long silent_until_ms_ = 0;                     ///< RTU: drop requests until then
  const volatile std::sig_atomic_t* stop_ = nullptr;  ///< set while serving
};
