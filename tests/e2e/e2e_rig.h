#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <json/value.h>

#include "tests/e2e/process_harness.h"

/// The two links the end-to-end tests run over.
enum class Transport { kPty, kTcp };
const char* TransportName(Transport t);
inline void PrintTo(Transport t, std::ostream* os) { *os << TransportName(t); }

/// A temporary working directory with the default signal map in ini/, a
/// simulator process and runs of the runner inside it.
class E2eRig {
 public:
  E2eRig();
  ~E2eRig();

  /// Starts the simulator with `args` and fills `link` with the settings that reach it.
  bool StartSim(Transport transport, const std::vector<std::string>& args, int timeout_ms = 300);

  struct Run {
    int status = -1;
    std::string err;  ///< the runner's standard error (its own messages)
    std::string log;  ///< alarm and report lines
    std::string out;  ///< standard output
  };
  /// Runs the runner with the settings {"link": link} and `args`, bounded in time.
  Run RunRunner(const std::vector<std::string>& args, int timeout_ms = 30000);
  /// As RunRunner, with the settings given whole (or as raw text).
  Run RunRunnerWith(const std::string& settings_text, const std::vector<std::string>& args,
                    int timeout_ms = 30000);
  /// As RunRunner without the log and diagnostics files: what a user who
  /// gives only the plug-in and the settings sees.
  Run RunRunnerPlain(const std::vector<std::string>& args, int timeout_ms = 30000);

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  /// Names of the files in the working directory.
  std::vector<std::string> Files() const;

  std::string dir;
  Json::Value link;
  ChildProcess sim;

 private:
  std::string LinkSettings() const;
  Run Execute(const std::string& settings_text, const std::vector<std::string>& argv,
              int timeout_ms);
};

/// The data document in `text`; a text that does not parse fails the test.
Json::Value ParseDocument(const std::string& text);

/// Lines of `text` that contain `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part);
