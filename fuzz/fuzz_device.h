#pragma once

// What the fuzz targets share: a device wired to the silent default host and
// an in-memory register bank, a clock that moves on by one second at every
// reading (so every completed round renders the document afresh), a fixed
// configuration for each alarm scheme, and which exceptions count as an
// allowed outcome.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ios>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <json/value.h>
#include <yaml-cpp/exceptions.h>

#include "tests/support/probe_device.h"

/// A fuzz target found behaviour that no input may cause.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

struct FuzzRig {
  /// A fresh device in alarm scheme `scheme`, with that scheme's maps filled
  /// as a host and a signal map file would leave them.
  explicit FuzzRig(int scheme);

  /// The control call with an answer buffer of exactly `out_size` bytes (no
  /// buffer for a size of 0 or less); `result` and `out_len` are its
  /// outcome, `answer` the bytes that `out_len` (for code 803, an address)
  /// covers within the buffer.
  void Control(int code, const std::vector<std::uint8_t>& request, int out_size, int& result,
               int& out_len, std::vector<std::uint8_t>& answer);

  ProbeDevice device;
  MemoryBankLink* bank;  ///< owned by the device's port
};

/// Alarm scheme chosen by a byte: the four schemes with rules and
/// neighbours that have none.
int SchemeFromByte(std::uint8_t byte);

/// A record whose words follow a pattern seeded by `seed`, time stamp zero.
std::vector<std::uint8_t> PatternRecord(std::uint8_t seed);

/// Runs `step`. The library errors that the plug-in passes on to the host
/// uncaught (jsoncpp, yaml-cpp, Boost.PropertyTree, and the file stream
/// under YAML::LoadFile, which fails that way on a path that is a
/// directory) end it as an allowed outcome: false. Anything else leaves.
template <class Step>
bool AllowingLibraryErrors(Step&& step) {
  try {
    step();
    return true;
  } catch (const Json::Exception&) {
  } catch (const YAML::Exception&) {
  } catch (const boost::property_tree::ptree_error&) {
  } catch (const std::ios_base::failure&) {
  }
  return false;
}
