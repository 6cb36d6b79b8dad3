#pragma once

#include <string>
#include <vector>

/// Whole content of `path`; false with a message (`missing` set when it
/// does not exist).
bool ReadWholeFile(const std::string& path, std::string& content, bool& missing,
                   std::string& error);

/// Replaces `path` so that a reader (or a crash) sees the old content or the
/// new, never a mix: a temporary file beside it, fsync, rename, fsync of the
/// directory.
bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t length,
                           std::string& error);

/// Removes the temporary files that a replacement of `path` by a process now
/// gone (killed mid-write) left beside it; those of a live process stay.
/// Returns the paths removed.
std::vector<std::string> RemoveLeftoverTemporaries(const std::string& path);
