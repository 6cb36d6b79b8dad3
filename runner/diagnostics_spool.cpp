/*
 * Points descriptor 1 at an unnamed temporary file, and on release points it back, reads the file
 * from its start and writes the text on. A null spool_ marks both a failed setup and a finished
 * release, so the destructor after an explicit Release does nothing.
 */
#include "runner/diagnostics_spool.h"

#include <unistd.h>

#include <iostream>

#include "runner/descriptor_writing.h"

DiagnosticsSpool::DiagnosticsSpool() {
  std::cout.flush();
  std::fflush(stdout);
  spool_ = std::tmpfile();
  if (spool_ != nullptr) saved_stdout_ = dup(STDOUT_FILENO);
  if (spool_ == nullptr || saved_stdout_ == -1 || dup2(fileno(spool_), STDOUT_FILENO) == -1) {
    if (saved_stdout_ != -1) close(saved_stdout_);
    if (spool_ != nullptr) std::fclose(spool_);
    spool_ = nullptr;
    saved_stdout_ = -1;
  }
}

DiagnosticsSpool::~DiagnosticsSpool() { Release(); }

std::string DiagnosticsSpool::Release() {
  if (spool_ == nullptr) return std::string();
  // Text still buffered belongs in the spool, so it is flushed before dup2 restores the
  // descriptor.
  std::cout.flush();
  std::fflush(stdout);
  dup2(saved_stdout_, STDOUT_FILENO);
  close(saved_stdout_);
  std::string text;
  std::rewind(spool_);
  char chunk[1 << 14];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, spool_)) > 0) text.append(chunk, n);
  std::fclose(spool_);
  spool_ = nullptr;
  saved_stdout_ = -1;
  WriteAll(STDOUT_FILENO, text);
  return text;
}
