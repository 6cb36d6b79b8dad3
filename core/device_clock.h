#pragma once

#include <ctime>
#include <functional>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace zarvox_plugin {

/// The clocks a device reads. Each device has its own, so a test pins the
/// time of one device (with whatever state its clock needs) and no other.
struct DeviceClock {
  /// Local time in whole seconds.
  std::function<boost::posix_time::ptime()> local_time = [] {
    return boost::posix_time::second_clock::local_time();
  };
  /// Calendar time, seconds since the epoch.
  std::function<std::time_t()> calendar_time = [] { return std::time(nullptr); };
};

}  // namespace zarvox_plugin
