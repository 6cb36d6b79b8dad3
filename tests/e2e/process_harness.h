#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

/// A child process for end-to-end tests. It is always reaped: a child still
/// running when the object goes is terminated, and killed if it does not end.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Starts argv[0] in `cwd`. Standard output goes to a pipe when `out_file`
  /// is empty (read it with ReadLine), else to that file; standard error to `err_file`.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& out_file, const std::string& err_file);
  /// One line of the piped standard output, waiting at most `timeout_ms`.
  bool ReadLine(std::string& line, int timeout_ms);
  /// Waits at most `timeout_ms` for the exit; kills the child on timeout.
  /// The exit status, or -1 when it was killed or ended by a signal.
  int Wait(int timeout_ms);
  /// Asks the child to stop (SIGTERM) and reaps it; its exit status as for Wait.
  int Stop();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_pipe_ = -1;
  std::string buffer_;
};

/// Content of a file, empty when it cannot be read.
std::string ReadFileText(const std::string& path);
