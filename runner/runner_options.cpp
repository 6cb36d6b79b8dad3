/*
 * Builds the help text and turns the command line into a RunnerOptions. The parser makes one pass
 * from left to right, taking flags alone and other options together with the argument after them,
 * and checks the two required options at the end. The first bad argument stops it with a message,
 * and the options may then be partly filled, so a caller should use them only after a true result
 * with help unset.
 */
#include "runner/runner_options.h"

#include <climits>
#include <string_view>

#include "cli/number_parsing.h"

// The data id and the control codes are inserted from their constants, but the other defaults,
// such as 1000 for the interval, and the exit statuses are plain text and have to be changed by
// hand along with the code they describe.
std::string RunnerUsage() {
  // The codes and the data id as the host contract has them, so the text
  // names what the runner uses.
  using zarvox_plugin::kZarvoxDataId;
  const auto code = [](int value) { return "(code " + std::to_string(value) + ")"; };
  return std::string(
             "usage: zarvox-runner --plugin LIB --settings FILE [options]\n"
             "Loads a device plug-in, creates one device and polls it round after round.\n"
             "Standard error holds one line per round (its outcome, how long it took and\n"
             "the alarms active after it), the outcome of each write, and errors.\n"
             "\n"
             "  --plugin LIB           plug-in library to load (e.g. build/plugin/libzarvox.so)\n"
             "  --settings FILE        device settings, a JSON object with \"link\" (the Modbus\n"
             "                         link, see README), \"appSetting\" and \"thresholdSetting\"\n"
             "  --data-id N            the device's data id (default ") +
         std::to_string(kZarvoxDataId) +
         ")\n"
         "  --rounds N             poll N rounds, then stop (default 0: until SIGINT/SIGTERM);\n"
         "                         a round that cannot reach the monitor counts\n"
         "  --interval-ms MS       pause between two rounds (default 1000; after a failed\n"
         "                         round at least the link's timeout_ms)\n"
         "  --document FILE|-      after each round write the data document " +
         code(CTRL_GET_JSON_TEXT) +
         " to\n"
         "                         FILE (replaced whole) or to standard output\n"
         "  --summary              after each round print a short readable summary to\n"
         "                         standard output\n"
         "  --log FILE             alarm lines: each alarm that becomes active or returns\n"
         "                         to normal, the writes' outcomes and the failed requests\n"
         "                         (default: no log)\n"
         "  --log-every-report     the log holds every alarm report of every round, the\n"
         "                         value reports and the records sent as well\n"
         "  --diagnostics FILE     the plug-in's own diagnostic lines (default: none)\n"
         "  --verbose              the log and the diagnostic lines that have no file go\n"
         "                         to standard error\n"
         "  --cache FILE           hand an existing record in FILE to the device at start,\n"
         "                         and replace FILE with every record the device stores\n"
         "  --write-register REG=VALUE\n"
         "                         before the first round that reaches the monitor write\n"
         "                         one register " +
         code(CTRL_WRITE_REGISTER) +
         " and report the outcome\n"
         "  --write-registers REG=V1,V2,...\n"
         "                         the same for consecutive registers " +
         code(CTRL_WRITE_REGISTERS) +
         "\n"
         "  --help                 this text\n"
         "Numbers are decimal, or hexadecimal after 0x.\n"
         "\n"
         "Exit status: 0 done, 1 the plug-in failed or the serial device does not\n"
         "exist, 2 bad options or settings, 3 no round completed.\n";
}

namespace {

// "REG=V1,V2,...": every item a number, none empty.
bool ParseWrite(const std::string& text, bool multiple, RegisterWrite& write) {
  // For "100=5,6" eq is 3, so the register is parsed from "100" and the values start at index 4.
  const auto eq = text.find('=');
  if (eq == std::string::npos ||
      !ParseNumber(std::string_view(text).substr(0, eq), 0, 65535, write.start)) {
    return false;
  }
  write.multiple = multiple;
  std::size_t begin = eq + 1;
  while (true) {
    // Each turn takes the text up to the next comma, or to the end when there is none. With
    // "100=5,6" the first turn finds the comma at 5 and takes "5", the second starts at 6, finds
    // none and takes "6".
    const auto comma = text.find(',', begin);
    const std::string_view item =
        std::string_view(text).substr(begin, comma == std::string::npos ? comma : comma - begin);
    std::uint16_t value = 0;
    // A trailing comma, as in "100=5,", leaves an empty last item, which is refused here. Values
    // parsed before a bad item stay in `write`, so its content counts only when the result is
    // true.
    if (!ParseNumber<std::uint16_t>(item, 0, 65535, value)) return false;
    write.values.push_back(value);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  // A single-register write takes exactly one value: "100=5,6" passes for --write-registers and
  // fails for --write-register.
  return multiple || write.values.size() == 1;
}

}  // namespace

bool ParseRunnerOptions(int argc, char** argv, RunnerOptions& o, bool& help, std::string& error) {
  help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--help") {
      // Help ends the parse at once, before the check for required options, so --help works alone.
      // Arguments after it are not looked at, but an error before it has already been returned.
      help = true;
      return true;
    }
    // Flags are handled before the check for a following argument, so one of them may stand last
    // on the command line.
    if (opt == "--summary" || opt == "--verbose" || opt == "--log-every-report") {
      (opt == "--summary" ? o.summary : opt == "--verbose" ? o.verbose : o.log_every_report) = true;
      continue;
    }
    // The name has not been compared with the valued options yet, so a last argument that is
    // unknown and one that lacks its value share this message.
    if (i + 1 >= argc) {
      error = opt + ": unknown option or missing value";
      return false;
    }
    // The next argument is taken as the value whatever it looks like: "--log --verbose" names a
    // log file "--verbose" and does not set the flag. Advancing i keeps the loop from reading it
    // again as an option.
    const std::string value = argv[++i];
    bool ok = true;
    if (opt == "--plugin") {
      o.plugin = value;
    } else if (opt == "--settings") {
      o.settings = value;
    } else if (opt == "--data-id") {
      ok = ParseNumber(value, 0u, UINT_MAX, o.data_id);
    } else if (opt == "--rounds") {
      // The limit of 1073741824 stays well below the largest 32-bit int, which leaves room for the
      // runner's round + 1.
      ok = ParseNumber(value, 0, 1 << 30, o.rounds);
    } else if (opt == "--interval-ms") {
      // The upper limit of 86400000 ms is one day.
      ok = ParseNumber(value, 0, 86400000, o.interval_ms);
    } else if (opt == "--document") {
      o.document = value;
    } else if (opt == "--log") {
      o.log = value;
    } else if (opt == "--diagnostics") {
      o.diagnostics = value;
    } else if (opt == "--cache") {
      o.cache = value;
    } else if (opt == "--write-register" || opt == "--write-registers") {
      RegisterWrite write;
      ok = ParseWrite(value, opt == "--write-registers", write);
      // Writes add up in command-line order, and the runner issues them in that order; for the
      // other valued options a repeat replaces the earlier value. A write that failed to parse is
      // appended too, but the check of ok below then ends the parse with false.
      o.writes.push_back(write);
    } else {
      error = opt + ": unknown option";
      return false;
    }
    if (!ok) {
      error = opt + ": bad value '" + value + "'";
      return false;
    }
  }
  // This waits until the loop is done because options may come in any order. An empty value counts
  // as not given.
  if (o.plugin.empty() || o.settings.empty()) {
    error = "--plugin and --settings are needed";
    return false;
  }
  return true;
}
