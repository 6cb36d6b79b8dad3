#pragma once

#include <cstdint>

#include <boost/date_time/posix_time/ptime.hpp>

#include "host/host_api.h"

/// The host's calendar time record. Devices copy its first seven bytes
/// (year, month, day, hour, minute, second) into their stored records.
struct ttime {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};

/// Calendar fields of `time`; all zero for a time that is not a date.
KVARO_HOST_API ttime get_ttime(boost::posix_time::ptime time);
