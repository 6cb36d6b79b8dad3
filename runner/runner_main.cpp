// zarvox-runner: stands in for the host. Loads a device plug-in, sets up one
// device from a settings file and polls it over the configured Modbus link.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <json/reader.h>

#include "core/host_contract.h"
#include "runner/cache_file.h"
#include "runner/plugin_loader.h"
#include "runner/round_summary.h"
#include "runner/runner_host.h"
#include "runner/runner_options.h"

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

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// The plug-in writes its diagnostic lines to standard output; they go to
// `path` (or standard error) and the runner keeps the real standard output
// for its own. Returns the runner's output descriptor, -1 on failure.
int SeparateDiagnostics(const std::string& path, std::string& error) {
  std::cout.flush();
  const int out = dup(STDOUT_FILENO);
  const int target = path.empty() ? dup(STDERR_FILENO)
                                  : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
  if (!ReadWholeFile(path, text, missing, error)) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string why;
  if (!reader->parse(text.data(), text.data() + text.size(), &settings, &why)) {
    error = "settings " + path + " do not parse: " + why.substr(0, why.find('\n'));
    return false;
  }
  if (!settings.isObject()) {
    error = "settings " + path + ": not a JSON object";
    return false;
  }
  return true;
}

// The document's compact text (code 801), grown to fit.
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

const char* OutcomeText(int result) {
  switch (result) {
    case CTRL_RESULT_CONFIRMED: return "confirmed";
    case CTRL_RESULT_MISMATCH: return "not confirmed (echo differs)";
    case CTRL_RESULT_PENDING: return "pending (no echo arrived)";
    default: return "unknown";
  }
}

void IssueWrite(SPModbus& device, RunnerHost& host, const RegisterWrite& write,
                std::ostream& log) {
  std::vector<std::uint16_t> request;
  request.push_back(static_cast<std::uint16_t>(write.start));
  request.insert(request.end(), write.values.begin(), write.values.end());
  const int in_len = static_cast<int>(request.size() * sizeof(std::uint16_t));
  int out_len = 0;
  host.BeginRound();
  device.DeviceIoControl(write.multiple ? CTRL_WRITE_REGISTERS : CTRL_WRITE_REGISTER, request.data(),
                         in_len, nullptr, 0, out_len);
  device.ExecutePendingRequests();
  int result = 0;
  device.DeviceIoControl(kReportWriteOutcome, nullptr, 0, &result, sizeof result, out_len);
  log << "write " << (write.multiple ? "registers " : "register ") << write.start << " ("
      << write.values.size() << (write.values.size() == 1 ? " value" : " values")
      << "): result " << result << ", " << OutcomeText(result);
  if (!host.first_error().empty()) log << ": " << host.first_error();
  log << std::endl;
}

void Pause(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// `library` outlives the call: an exception from the device may carry code of it.
int Run(const RunnerOptions& options, PluginLibrary& library) {
  std::string error;
  Json::Value settings;
  if (!ReadSettings(options.settings, settings, error)) return Fail(kExitUsage, error);

  std::ofstream log_file;
  if (!options.log.empty()) {
    log_file.open(options.log, std::ios::out | std::ios::trunc);
    if (!log_file) return Fail(kExitUsage, "log " + options.log + ": cannot be written");
  }
  std::ostream& log = options.log.empty() ? std::cerr : log_file;

  const int out = SeparateDiagnostics(options.diagnostics, error);
  if (out == -1) return Fail(kExitUsage, error);

  if (!library.Load(options.plugin, error)) return Fail(kExitFailed, error);
  std::unique_ptr<SPModbus> device = library.CreateDevice(error);
  if (!device) return Fail(kExitFailed, error);

  RunnerHost host(log, options.cache);
  device->SetHostObserver(&host);
  device->Init(std::weak_ptr<KvaroController>(), options.data_id, settings);
  device->InitV(nullptr, options.data_id, settings);
  const int init = device->InitSetting(settings);
  if (init != 0) {
    return Fail(kExitUsage, "InitSetting returned " + std::to_string(init) + ": " +
                                (device->port_error().empty() ? "see the diagnostics"
                                                              : device->port_error()));
  }
  if (device->link() == nullptr) {
    return Fail(kExitUsage, "settings " + options.settings + " have no \"link\" to poll over");
  }
  if (device->OpenPort() != 0) return Fail(kExitFailed, device->port_error());

  if (!options.cache.empty()) {
    std::string cached;
    bool missing = false;
    if (ReadWholeFile(options.cache, cached, missing, error)) {
      const int taken = device->LoadFromCache(cached);
      log << "cache " << options.cache << ": " << cached.size() << " bytes "
          << (taken ? "loaded" : "not taken") << std::endl;
    } else if (!missing) {
      log << "cache not read: " << error << std::endl;
    }
  }

  for (const RegisterWrite& write : options.writes) IssueWrite(*device, host, write, log);

  int completed = 0;
  int round = 0;
  for (; !g_stop && (options.rounds == 0 || round < options.rounds); ++round) {
    if (round > 0) {
      Pause(options.interval_ms);
      if (g_stop) break;
    }
    const auto begin = std::chrono::steady_clock::now();
    host.BeginRound();
    device->RefreshStatus();
    device->ExecutePendingRequests();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - begin)
                        .count();
    if (!host.round_completed()) {
      std::cerr << "zarvox-runner: round " << round + 1 << " failed after " << ms
                << " ms: " << (host.first_error().empty() ? "no reply" : host.first_error())
                << std::endl;
      continue;
    }
    ++completed;
    std::cerr << "zarvox-runner: round " << round + 1 << " completed in " << ms << " ms"
              << std::endl;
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
