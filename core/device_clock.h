#pragma once

#include <ctime>

#include <boost/date_time/posix_time/posix_time_types.hpp>

/// The clocks a device reads. Tests replace them to pin the time.
struct DeviceClock {
  /// Local time in whole seconds.
  boost::posix_time::ptime (*local_time)() = &boost::posix_time::second_clock::local_time;
  /// Calendar time, seconds since the epoch.
  std::time_t (*calendar_time)() = [] { return std::time(nullptr); };
};
