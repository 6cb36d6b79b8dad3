#pragma once

#include <string>

/// A pseudo-terminal pair: the simulator talks on the master side, a
/// client opens `path`, the slave side.
struct PtyPort {
  int master = -1;
  /// The simulator's own hold on the slave side, so the master never sees a
  /// hang-up while no client has the device open.
  int held_slave = -1;
  std::string path;
};

/// Opens a new pair in raw mode; false with a message.
bool OpenPty(PtyPort& pty, std::string& error);
void ClosePty(PtyPort& pty);
