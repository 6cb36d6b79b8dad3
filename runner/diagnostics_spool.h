#pragma once

#include <cstdio>
#include <string>

/// Holds back what the plug-in writes to standard output while the spool is
/// open, so the runner can read it, then passes it on to where standard
/// output went before. Without a temporary file it passes the lines straight
/// through and reads nothing.
class DiagnosticsSpool {
 public:
  DiagnosticsSpool();
  ~DiagnosticsSpool();
  DiagnosticsSpool(const DiagnosticsSpool&) = delete;
  DiagnosticsSpool& operator=(const DiagnosticsSpool&) = delete;

  /// Stops holding back, passes the lines on and returns them.
  std::string Release();

 private:
  std::FILE* spool_ = nullptr;
  int saved_stdout_ = -1;
};
