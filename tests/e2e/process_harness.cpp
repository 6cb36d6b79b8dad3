/*
 * Runs a child program for the tests, with its output going to files or a pipe, and makes sure it
 * is reaped. Start forks and executes, ReadLine takes lines from the pipe, and Wait or Stop
 * collects the exit status. The process id is the shared state: it is positive from a successful
 * start until Wait has reaped the child, and afterwards Wait and Stop return -1 at once. Deadlines
 * use a monotonic clock, so changes of the system time do not affect them.
 */
#include "tests/e2e/process_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ChildProcess::~ChildProcess() {
  Stop();
  if (out_pipe_ != -1) close(out_pipe_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& out_file, const std::string& err_file) {
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps the pipe's own descriptors out of the new program; the copy that dup2
  // makes for standard output stays open.
  if (out_file.empty() && pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The directory changes first, so relative file names and a relative program path are resolved
    // inside it. _exit leaves without flushing buffers copied from the parent.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int out =
        out_file.empty() ? pipe_fds[1] : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out == -1 || err == -1 || dup2(out, 1) == -1 || dup2(err, 2) == -1) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held the write end, ReadLine would never see the end of the output.
  if (pipe_fds[1] != -1) close(pipe_fds[1]);
  out_pipe_ = pipe_fds[0];
  return pid_ > 0;
}

bool ChildProcess::ReadLine(std::string& line, int timeout_ms) {
  const long long deadline = NowMs() + timeout_ms;
  while (true) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return true;
    }
    const long long left = deadline - NowMs();
    if (out_pipe_ == -1 || left <= 0) return false;
    pollfd p{out_pipe_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[256];
    const ssize_t n = read(out_pipe_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  const long long deadline = NowMs() + timeout_ms;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done == -1 || NowMs() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  return Wait(3000);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
