/*
 * Builds a raw pseudo-terminal pair and takes it down again. Both failure paths of the opening go
 * through the same closing routine, so a half-built pair leaves no descriptor open.
 */
#include "sim/pty_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool OpenPty(PtyPort& pty, std::string& error) {
  pty.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master == -1 || grantpt(pty.master) == -1 || unlockpt(pty.master) == -1) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    ClosePty(pty);
    return false;
  }
  const char* name = ptsname(pty.master);
  pty.path = name ? name : "";
  pty.held_slave = name ? open(name, O_RDWR | O_NOCTTY) : -1;
  termios tio{};
  if (pty.held_slave == -1 || tcgetattr(pty.held_slave, &tio) == -1) {
    error = "cannot open " + pty.path + ": " + std::strerror(errno);
    ClosePty(pty);
    return false;
  }
  // Raw bytes both ways until a client sets its own line settings.
  cfmakeraw(&tio);
  tcsetattr(pty.held_slave, TCSANOW, &tio);
  return true;
}

void ClosePty(PtyPort& pty) {
  if (pty.held_slave != -1) close(pty.held_slave);
  if (pty.master != -1) close(pty.master);
  // Back to -1, so that a second call does nothing, as when a failed opening is followed by the
  // owner's own cleanup.
  pty.held_slave = pty.master = -1;
}
