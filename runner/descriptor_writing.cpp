/*
 * Writes a buffer in as many write calls as it takes, advancing past what each one accepted.
 */
#include "runner/descriptor_writing.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* data, std::size_t length) {
  const auto* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Zero progress would loop forever and sets no errno, so it is reported as EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}
