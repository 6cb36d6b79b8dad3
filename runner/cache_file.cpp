/*
 * Reads a whole file, replaces one through a temporary beside it, and clears temporaries left by
 * dead processes. Replacement and clean-up share one naming scheme, the path plus ".tmp." plus the
 * writer's pid, so the name alone tells whose file it is. RemoveLeftoverTemporaries has to run
 * before this process first replaces the same path, because it treats its own pid as stale.
 */
#include "runner/cache_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include "cli/number_parsing.h"
#include "runner/descriptor_writing.h"

namespace {

const char kTemporaryInfix[] = ".tmp.";

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
std::string Directory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, bool& missing,
                   std::string& error) {
  missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == -1) {
    missing = errno == ENOENT;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Every read is checked: a directory opens, and only its read says what it is.
  std::string bytes;
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  // Assigned only after end of file, so a failed read leaves the caller's content untouched.
  content = std::move(bytes);
  return true;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t length,
                           std::string& error) {
  const std::string temp = path + kTemporaryInfix + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd == -1) {
    error = temp + ": " + std::strerror(errno);
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = WriteAll(fd, data, length) && fsync(fd) == 0;
  // close may overwrite errno, so the cause of a failed write or fsync is kept for the message.
  const int saved = errno;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(ok ? errno : saved);
    unlink(temp.c_str());
    return false;
  }
  const int dir = open(Directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir != -1) {
    fsync(dir);  // the rename itself survives a crash
    close(dir);
  }
  return true;
}

std::vector<std::string> RemoveLeftoverTemporaries(const std::string& path) {
  std::vector<std::string> removed;
  const std::string dir = Directory(path);
  const auto slash = path.rfind('/');
  const std::string prefix =
      (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporaryInfix;
  std::error_code ec;
  // An error while opening or stepping through the directory ends the loop; paths removed so far
  // are still returned.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string pid_text = name.substr(prefix.size());
    int pid = 0;
    // A suffix such as "12a" is no pid, so that file is left alone.
    if (pid_text.find_first_not_of("0123456789") != std::string::npos ||
        !ParseNumber(pid_text, 1, INT_MAX, pid)) {
      continue;
    }
    // Our own pid here is from an earlier process: this one has not written yet.
    const bool writer_gone = pid == getpid() || (kill(pid, 0) == -1 && errno == ESRCH);
    // Only ESRCH proves a writer gone; EPERM, for one, means the process exists, so its file
    // stays.
    if (writer_gone && unlink(it->path().c_str()) == 0) removed.push_back(it->path().string());
  }
  return removed;
}
