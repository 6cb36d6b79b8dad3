#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_contract.h"

/// A register write to issue before the first round.
struct RegisterWrite {
  bool multiple = false;  ///< CTRL_WRITE_REGISTERS (else CTRL_WRITE_REGISTER)
  int start = 0;
  std::vector<std::uint16_t> values;
};

struct RunnerOptions {
  std::string plugin;    ///< path of the plug-in library
  std::string settings;  ///< device settings file (JSON)
  unsigned int data_id = zarvox_plugin::kZarvoxDataId;
  int rounds = 0;  ///< 0: until SIGINT/SIGTERM
  int interval_ms = 1000;
  std::string document;  ///< file, "-" for standard output, "" for none
  bool summary = false;
  std::string log;                ///< alarm lines; "" for none (standard error if verbose)
  bool log_every_report = false;  ///< every report in the log, not only changes of state
  std::string diagnostics;        ///< the plug-in's own lines; "" for none (or as log)
  bool verbose = false;           ///< the log and the diagnostics without a file to stderr
  std::string cache;              ///< record cache file; "" for none
  std::vector<RegisterWrite> writes;
};

/// The --help text.
extern const char kRunnerUsage[];

/// False with a message for a bad command line; `help` set for --help.
bool ParseRunnerOptions(int argc, char** argv, RunnerOptions& options, bool& help,
                        std::string& error);
