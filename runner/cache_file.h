#pragma once

#include <string>

/// Whole content of `path`; false with a message (`missing` set when it
/// does not exist).
bool ReadWholeFile(const std::string& path, std::string& content, bool& missing,
                   std::string& error);

/// Replaces `path` so that a reader (or a crash) sees the old content or the
/// new, never a mix: a temporary file beside it, fsync, rename, fsync of the
/// directory.
bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t length,
                           std::string& error);
