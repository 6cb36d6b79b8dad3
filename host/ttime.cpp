/*
 * Splits a Boost time into the calendar fields of ttime, dropping fractions of a second.
 */
#include "host/ttime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

ttime get_ttime(boost::posix_time::ptime time) {
  ttime t;
  // Infinities and not_a_date_time have no calendar date to split, so the zeroed record goes back.
  if (time.is_special()) return t;
  const auto date = time.date();
  const auto clock = time.time_of_day();
  t.year = static_cast<std::uint16_t>(date.year());
  t.month = static_cast<std::uint8_t>(date.month());
  t.day = static_cast<std::uint8_t>(date.day());
  t.hour = static_cast<std::uint8_t>(clock.hours());
  t.minute = static_cast<std::uint8_t>(clock.minutes());
  t.second = static_cast<std::uint8_t>(clock.seconds());
  return t;
}
