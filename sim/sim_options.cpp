/*
 * Turns the simulator's command line into the settings for its link, its registers and its faults.
 * The parser walks the arguments once: switches without a value are dealt with first and go on to
 * the next argument, and any other option takes the argument after it as its value. Checks that
 * involve several options wait until the loop is over, so the options may come in any order.
 */
#include "sim/sim_options.h"

#include <cstring>

#include "cli/number_parsing.h"

// The ranges and defaults quoted here are separate from the limits in the parser and the initial
// values in the structs, so a change to one needs the other.
const char kSimUsage[] =
    "usage: zarvox-sim (--pty | --rtu DEVICE | --tcp PORT) [options]\n"
    "A Modbus slave serving the battery monitor's holding registers 0 to 1513.\n"
    "On start it prints one line naming where it listens: \"pty PATH\", \"rtu DEVICE\"\n"
    "or \"tcp ADDRESS:PORT\".\n"
    "\n"
    "Link:\n"
    "  --pty               RTU on a new pseudo-terminal\n"
    "  --rtu DEVICE        RTU on a serial device\n"
    "  --tcp PORT          TCP on PORT (0: any free port)\n"
    "  --bind ADDRESS      TCP address to listen on (default 127.0.0.1)\n"
    "  --baud N            serial speed (default 9600)\n"
    "  --parity N|E|O      (default N)\n"
    "  --data-bits N       (default 8)\n"
    "  --stop-bits N       (default 1)\n"
    "  --slave N           RTU slave id, 1 to 247 (default 1)\n"
    "  --pace              reply no faster than the serial speed allows (a\n"
    "                      pseudo-terminal has no speed of its own)\n"
    "Registers:\n"
    "  --registers FILE    \"register value\" lines over the default image\n"
    "Faults, on the requests of a window:\n"
    "  --fault-from N      first request of the window, counting from 1 (default 1)\n"
    "  --fault-count N     requests in the window (default 0: all from there on)\n"
    "  --delay-ms MS       reply MS milliseconds late\n"
    "  --drop              do not reply\n"
    "  --exception-at REG[:CODE]  exception reply (default code 4) to a request\n"
    "                      that covers register REG\n"
    "  --bad-echo          echo a write with its value (or count) one off\n"
    "  --vanish-ms MS      at the window's first request close the link (TCP: the\n"
    "                      connection and the listener; RTU: fall silent) for MS\n"
    "  --reply-unit N      reply with unit (slave) id N, 0 to 255\n"
    "  --reply-protocol N  TCP: reply with MBAP protocol id N\n"
    "  --mbap-excess N     TCP: reply with an MBAP length N bytes past the reply\n"
    "Other:\n"
    "  --max-seconds S     stop after S seconds (default 0: run until SIGINT/SIGTERM)\n"
    "  --help              this text\n";

// Fills `o` as it goes, so after a failure it holds what came before the bad argument. A repeated
// option overwrites the earlier value, and of several link options the last one decides the
// transport.
bool ParseSimOptions(int argc, char** argv, SimOptions& o, bool& help, std::string& error) {
  help = false;
  FaultSettings& f = o.faults;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--help") {
      help = true;
      // Returns before the check for a link option, so --help works alone; a bad argument ahead of
      // it still fails first.
      return true;
    }
    if (opt == "--pty") {
      o.transport = SimOptions::Transport::kPty;
      continue;
    }
    if (opt == "--pace") {
      o.pace = true;
      continue;
    }
    if (opt == "--drop") {
      f.drop = true;
      continue;
    }
    if (opt == "--bad-echo") {
      f.bad_echo = true;
      continue;
    }
    // An unknown option in last place ends here too, since its name has not been looked up yet;
    // hence the message names both cases.
    if (i + 1 >= argc) {
      error = opt + ": unknown option or missing value";
      return false;
    }
    const std::string_view value = argv[++i];
    bool ok = true;
    if (opt == "--rtu") {
      o.transport = SimOptions::Transport::kRtu;
      o.device = value;
    } else if (opt == "--tcp") {
      o.transport = SimOptions::Transport::kTcp;
      ok = ParseNumber(value, 0, 65535, o.port);
    } else if (opt == "--bind") {
      o.bind = value;
    } else if (opt == "--baud") {
      ok = ParseNumber(value, 1, 4000000, o.baud);
    } else if (opt == "--parity") {
      // The length is tested first, so value[0] is read only if there is one, and "NE" is refused.
      ok = value.size() == 1 && std::strchr("NEO", value[0]) != nullptr;
      if (ok) o.parity = value[0];
    } else if (opt == "--data-bits") {
      ok = ParseNumber(value, 5, 8, o.data_bits);
    } else if (opt == "--stop-bits") {
      ok = ParseNumber(value, 1, 2, o.stop_bits);
    } else if (opt == "--slave") {
      ok = ParseNumber(value, 1, 247, o.slave);
    } else if (opt == "--registers") {
      o.registers = value;
    } else if (opt == "--max-seconds") {
      ok = ParseNumber(value, 0, 86400, o.max_seconds);
    } else if (opt == "--fault-from") {
      ok = ParseNumber(value, 1, 1 << 30, f.from);
    } else if (opt == "--fault-count") {
      ok = ParseNumber(value, 0, 1 << 30, f.count);
    } else if (opt == "--delay-ms") {
      ok = ParseNumber(value, 0, 600000, f.delay_ms);
    } else if (opt == "--vanish-ms") {
      ok = ParseNumber(value, 1, 600000, f.vanish_ms);
    } else if (opt == "--reply-unit") {
      // Here 0 is a real id and the "off" value is -1. The two options below refuse 0, because in
      // their settings it means that the fault is off.
      ok = ParseNumber(value, 0, 255, f.reply_unit);
    } else if (opt == "--reply-protocol") {
      ok = ParseNumber(value, 1, 65535, f.reply_protocol);
    } else if (opt == "--mbap-excess") {
      ok = ParseNumber(value, 1, 255, f.mbap_excess);
    } else if (opt == "--exception-at") {
      // A copy, so that the code can be cut off: "70:2" sets the code to 2 and leaves "70" for the
      // register. Without a colon the code stays as it was.
      std::string text(value);
      const auto colon = text.find(':');
      if (colon != std::string::npos) {
        ok = ParseNumber(std::string_view(text).substr(colon + 1), 1, 255, f.exception_code);
        text.erase(colon);
      }
      // A code already found bad must not be hidden by a good register, hence the `ok &&`.
      ok = ok && ParseNumber(std::string_view(text), 0, 65535, f.exception_at);
    } else {
      error = opt + ": unknown option";
      return false;
    }
    if (!ok) {
      error = opt + ": bad value '" + std::string(value) + "'";
      return false;
    }
  }
  if (o.transport == SimOptions::Transport::kNone) {
    error = "one of --pty, --rtu DEVICE or --tcp PORT is needed";
    return false;
  }
  // An RTU frame has no MBAP header to falsify. --reply-unit is not checked, as the frames of both
  // links carry a unit or slave id.
  if ((f.reply_protocol != 0 || f.mbap_excess != 0) && o.transport != SimOptions::Transport::kTcp) {
    error = "--reply-protocol and --mbap-excess need --tcp";
    return false;
  }
  return true;
}
