// zarvox-sim: the battery monitor on a serial line, a pseudo-terminal or TCP.

#include <csignal>
#include <cstring>
#include <iostream>

#include "sim/register_image.h"
#include "sim/sim_options.h"
#include "sim/slave_server.h"

namespace {

// All the handler does is set this flag, which is of a type a signal handler may write; Serve gets
// it by reference and polls it.
volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  bool help = false;
  std::string error;
  if (!ParseSimOptions(argc, argv, options, help, error)) {
    std::cerr << "zarvox-sim: " << error << " (see --help)" << std::endl;
    return 2;
  }
  if (help) {
    std::cout << kSimUsage;
    return 0;
  }
  std::vector<std::uint16_t> image = DefaultRegisterImage();
  if (!options.registers.empty() && !LoadRegisterFile(options.registers, image, error)) {
    std::cerr << "zarvox-sim: " << error << std::endl;
    return 2;
  }

  struct sigaction stop_action {};
  stop_action.sa_handler = OnStopSignal;  // no SA_RESTART: waits end early
  sigaction(SIGINT, &stop_action, nullptr);
  sigaction(SIGTERM, &stop_action, nullptr);
  // Without this, a reply to a client that has gone could end the process; now the write just
  // fails.
  std::signal(SIGPIPE, SIG_IGN);

  SlaveServer server(options, image);
  std::string where;
  if (!server.Start(where, error)) {
    std::cerr << "zarvox-sim: " << error << std::endl;
    // Status 1 means the link could not be set up; bad options or a bad register file give 2.
    return 1;
  }
  // Printed and flushed once the link is ready, so a program that started the simulator can wait
  // for it.
  std::cout << where << std::endl;
  server.Serve(g_stop);
  std::cerr << "zarvox-sim: served " << server.requests() << " requests" << std::endl;
  return 0;
}
