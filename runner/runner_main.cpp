// zarvox-runner: stands in for the host. Loads a device plug-in, sets up one
// device from a settings file and polls it over the configured Modbus link.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <json/reader.h>

#include "core/host_contract.h"
#include "host/rtu_link.h"
#include "host/tcp_link.h"
#include "runner/cache_file.h"
#include "runner/descriptor_writing.h"
#include "runner/diagnostics_spool.h"
#include "runner/plugin_loader.h"
#include "runner/round_summary.h"
#include "runner/runner_host.h"
#include "runner/runner_options.h"
#include "runner/signal_map_search.h"
#include "runner/write_outcome.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

constexpr int kReportWriteOutcome = 0;  // any code the device passes on reports the outcome

// Exit statuses (see --help).
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoRound = 3;

int Fail(int status, const std::string& message) {
  std::cerr << "zarvox-runner: " << message << std::endl;
  return status;
}

// The plug-in writes its diagnostic lines to standard output; they go to
// `path`, to standard error when verbose, or nowhere, and the runner keeps
// the real standard output for its own. Returns the runner's output
// descriptor, -1 on failure.
int SeparateDiagnostics(const std::string& path, bool verbose, std::string& error) {
  std::cout.flush();
  const int out = dup(STDOUT_FILENO);
  int target = -1;
  if (!path.empty()) {
    target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } else if (verbose) {
    target = dup(STDERR_FILENO);
  } else {
    target = open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  if (out == -1 || target == -1 || dup2(target, STDOUT_FILENO) == -1) {
    error = "diagnostics " + path + ": " + std::strerror(errno);
    return -1;
  }
  close(target);
  fcntl(out, F_SETFD, FD_CLOEXEC);
  return out;
}

bool ReadSettings(const std::string& path, Json::Value& settings, std::string& error) {
  std::string text;
  bool missing = false;
  if (!ReadWholeFile(path, text, missing, error)) {
    error = "settings " + error;
    return false;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string why;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &settings, &why);
  } catch (const std::exception& e) {
    why = e.what();  // the reader throws on nesting deeper than it allows
  }
  if (!parsed) {
    error = "settings " + path + " do not parse: " + why.substr(0, why.find('\n'));
    return false;
  }
  if (!settings.isObject()) {
    error = "settings " + path + ": not a JSON object";
    return false;
  }
  return true;
}

// The document's compact text (CTRL_GET_JSON_TEXT), grown to fit.
bool FetchDocument(SPModbus& device, std::string& text) {
  std::vector<char> buffer(1 << 20);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int length = 0;
    const int rc = device.DeviceIoControl(CTRL_GET_JSON_TEXT, nullptr, 0, buffer.data(),
                                          static_cast<int>(buffer.size()), length);
    if (rc == 0) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    if (length <= static_cast<int>(buffer.size())) return false;
    buffer.resize(static_cast<std::size_t>(length));
  }
  return false;
}

void IssueWrite(SPModbus& device, RunnerHost& host, const RegisterWrite& write, std::ostream& log) {
  std::vector<std::uint16_t> request;
  request.push_back(static_cast<std::uint16_t>(write.start));
  request.insert(request.end(), write.values.begin(), write.values.end());
  const int in_len = static_cast<int>(request.size() * sizeof(std::uint16_t));
  int out_len = 0;
  host.BeginRound();
  device.DeviceIoControl(write.multiple ? CTRL_WRITE_REGISTERS : CTRL_WRITE_REGISTER,
                         request.data(), in_len, nullptr, 0, out_len);
  device.ExecutePendingRequests();
  int result = 0;
  device.DeviceIoControl(kReportWriteOutcome, nullptr, 0, &result, sizeof result, out_len);
  // An exception reply leaves the link open; a timeout or a lost link closes it.
  WriteDelivery delivery = WriteDelivery::kAnswered;
  if (host.first_error_not_sent()) {
    delivery = WriteDelivery::kNotSent;
  } else if (!host.first_error().empty()) {
    delivery = device.link() != nullptr && device.link()->IsOpen() ? WriteDelivery::kRefused
                                                                   : WriteDelivery::kNoReply;
  }
  const std::string line =
      std::string("write ") + (write.multiple ? "registers " : "register ") +
      std::to_string(write.start) + " (" + std::to_string(write.values.size()) +
      (write.values.size() == 1 ? " value" : " values") + "): result " + std::to_string(result) +
      ", " + DescribeWriteOutcome(result, delivery, host.first_error());
  log << line << std::endl;
  std::cerr << "zarvox-runner: " << line << std::endl;
}

void Pause(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int LinkTimeoutMs(const Json::Value& link) {
  const Json::Value& timeout = link["timeout_ms"];
  if (timeout.isInt()) return timeout.asInt();
  return link["type"].asString() == "rtu" ? RtuSettings().timeout_ms : TcpSettings().timeout_ms;
}

bool SerialDeviceMissing(const Json::Value& link) {
  struct stat info {};
  return link["type"].asString() == "rtu" && stat(link["device"].asString().c_str(), &info) != 0 &&
         (errno == ENOENT || errno == ENOTDIR);
}

// `library` outlives the call: an exception from the device may carry code of it.
int Run(const RunnerOptions& options, PluginLibrary& library) {
  std::string error;
  Json::Value settings;
  if (!ReadSettings(options.settings, settings, error)) return Fail(kExitUsage, error);
  // A cache that is there but cannot be read will not be written either.
  std::string cached;
  bool have_cache = false;
  if (!options.cache.empty()) {
    bool missing = false;
    have_cache = ReadWholeFile(options.cache, cached, missing, error);
    if (!have_cache && !missing) return Fail(kExitUsage, "cache " + error);
  }

  std::ofstream log_file;
  if (!options.log.empty()) {
    log_file.open(options.log, std::ios::out | std::ios::trunc);
    if (!log_file) return Fail(kExitUsage, "log " + options.log + ": cannot be written");
  }
  std::ostream no_log(nullptr);  // takes every line and keeps none
  std::ostream& log = !options.log.empty() ? log_file : options.verbose ? std::cerr : no_log;

  const int out = SeparateDiagnostics(options.diagnostics, options.verbose, error);
  if (out == -1) return Fail(kExitUsage, error);

  if (!library.Load(options.plugin, error)) return Fail(kExitFailed, error);
  std::unique_ptr<SPModbus> device = library.CreateDevice(error);
  if (!device) return Fail(kExitFailed, error);

  // A runner killed mid-write leaves its temporary files; this start is the
  // first chance to take them away.
  for (const std::string& file : {options.cache, options.document}) {
    if (file.empty() || file == "-") continue;
    for (const std::string& left : RemoveLeftoverTemporaries(file)) {
      log << "removed " << left << ", left by an earlier run" << std::endl;
    }
  }

  RunnerHost host(log, options.log_every_report ? LogDetail::kEveryReport : LogDetail::kChanges,
                  options.cache);
  device->SetHostObserver(&host);
  device->Init(std::weak_ptr<KvaroController>(), options.data_id, settings);
  device->InitV(nullptr, options.data_id, settings);
  DiagnosticsSpool spool;  // the plug-in's lines say whether it found a signal map
  const int init = device->InitSetting(settings);
  std::string looked_for;
  if (NoSignalMapFound(spool.Release(), looked_for)) {
    char cwd[4096];
    std::cerr << "zarvox-runner: no signal map found in "
              << (getcwd(cwd, sizeof cwd) ? cwd : "the working directory") << " (looked for "
              << looked_for << ")" << std::endl;
  }
  if (init != 0) {
    return Fail(kExitUsage,
                "InitSetting returned " + std::to_string(init) + ": " +
                    (device->port_error().empty() ? "see the diagnostics" : device->port_error()));
  }
  if (device->link() == nullptr) {
    return Fail(kExitUsage, "settings " + options.settings + " have no \"link\" to poll over");
  }
  // A monitor that does not answer yet is a condition of the run, not of the
  // start: the rounds keep trying. Only a serial device that is not there
  // cannot come right by waiting.
  const Json::Value& link = settings["link"];
  const int retry_ms = std::max(options.interval_ms, LinkTimeoutMs(link));
  bool last_failed = device->OpenPort() != 0;
  if (last_failed) {
    if (SerialDeviceMissing(link)) return Fail(kExitFailed, device->port_error());
    std::cerr << "zarvox-runner: " << device->port_error() << "; trying again every " << retry_ms
              << " ms" << std::endl;
  }

  // The cached record completes a round and is rendered under the time of
  // the load; a document is kept for a round that ends in the same second as
  // the last rendering, so a first poll in that second would leave the
  // cached values under the new round's time. The first poll waits for the
  // next second.
  std::time_t cache_loaded_at = 0;
  if (have_cache) {
    const int taken = device->LoadFromCache(cached);
    if (taken) cache_loaded_at = std::time(nullptr);
    log << "cache " << options.cache << ": " << cached.size() << " bytes "
        << (taken ? "loaded" : "not taken") << std::endl;
  }

  bool writes_pending = !options.writes.empty();
  int completed = 0;
  int round = 0;
  for (; !g_stop && (options.rounds == 0 || round < options.rounds); ++round) {
    // After a failure wait at least the link's timeout, so that an outage
    // costs a round per timeout and not a round per refused connection.
    if (last_failed) {
      Pause(retry_ms);
    } else if (round > 0) {
      Pause(options.interval_ms);
    }
    // The first round waits for it after a failed open as well: the pause
    // after a failure can be shorter than what is left of the load's second.
    if (cache_loaded_at != 0) {
      while (!g_stop && std::time(nullptr) <= cache_loaded_at) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      cache_loaded_at = 0;
    }
    if (g_stop) break;
    const auto begin = std::chrono::steady_clock::now();
    host.BeginRound();
    last_failed = true;
    // The writes go out once, before the first round that reaches the monitor.
    if (writes_pending && device->OpenPort() == 0) {
      for (const RegisterWrite& write : options.writes) IssueWrite(*device, host, write, log);
      writes_pending = false;
      host.BeginRound();
    }
    if (!writes_pending) {
      device->RefreshStatus();
      device->ExecutePendingRequests();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - begin)
                        .count();
    if (!host.round_completed()) {
      const std::string& why = writes_pending ? device->port_error() : host.first_error();
      std::cerr << "zarvox-runner: round " << round + 1 << " failed after " << ms
                << " ms: " << (why.empty() ? "no reply" : why) << std::endl;
      continue;
    }
    last_failed = false;
    ++completed;
    const int active = host.active_alarms();
    std::cerr << "zarvox-runner: round " << round + 1 << " completed in " << ms << " ms, " << active
              << (active == 1 ? " active alarm" : " active alarms") << std::endl;
    if (!host.cache_error().empty()) {
      std::cerr << "zarvox-runner: cache not written: " << host.cache_error() << std::endl;
    }
    if (options.document.empty() && !options.summary) continue;
    std::string text;
    if (!FetchDocument(*device, text)) {
      std::cerr << "zarvox-runner: round " << round + 1 << ": the document could not be fetched"
                << std::endl;
      continue;
    }
    if (options.document == "-") {
      WriteAll(out, text.empty() || text.back() != '\n' ? text + "\n" : text);
    } else if (!options.document.empty() &&
               !ReplaceFileAtomically(options.document, text.data(), text.size(), error)) {
      std::cerr << "zarvox-runner: document not written: " << error << std::endl;
    }
    if (options.summary) {
      Json::Value document;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      reader->parse(text.data(), text.data() + text.size(), &document, nullptr);
      WriteAll(out, "round " + std::to_string(round + 1) + ": " + SummarizeDocument(document));
    }
  }
  std::cerr << "zarvox-runner: " << round << " rounds, " << completed << " completed" << std::endl;
  device.reset();  // before the library that holds its code goes
  close(out);
  return round > 0 && completed == 0 ? kExitNoRound : 0;
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  bool help = false;
  std::string error;
  if (!ParseRunnerOptions(argc, argv, options, help, error)) {
    return Fail(kExitUsage, error + " (see --help)");
  }
  if (help) {
    std::cout << kRunnerUsage;
    return 0;
  }
  struct sigaction stop_action {};
  stop_action.sa_handler = OnStopSignal;
  sigaction(SIGINT, &stop_action, nullptr);
  sigaction(SIGTERM, &stop_action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  PluginLibrary library;
  try {
    return Run(options, library);
  } catch (const std::exception& e) {
    return Fail(kExitFailed, std::string("the device failed: ") + e.what());
  } catch (...) {
    return Fail(kExitFailed, "the device failed with an unknown exception");
  }
}
