#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::time {

// An instant with microsecond precision.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// A point in time that remembers whether it is meant as UTC or as local time. The instant is the
// same either way; the flag decides how the time is written and shown. The session keeps its
// expiries in UTC, the library turns the service's media times into local time when it reads them,
// and local stores write UTC, so both kinds travel through the program side by side.
class DateTime {
 public:
  static DateTime utc(Instant instant) { return DateTime(instant, true); }
  static DateTime local(Instant instant) { return DateTime(instant, false); }

  // Builds a UTC time from calendar fields; throws std::invalid_argument for an invalid date.
  static DateTime utcFromFields(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                                unsigned second = 0, unsigned microsecond = 0);

  Instant instant() const { return instant_; }
  bool isUtc() const { return utc_; }
  std::int64_t microsecondsSinceEpoch() const { return instant_.time_since_epoch().count(); }

  DateTime toUtc() const { return DateTime(instant_, true); }
  DateTime toLocal() const { return DateTime(instant_, false); }

  // Equal when both the instant and the UTC/local flag are equal.
  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  DateTime(Instant instant, bool utc) : instant_(instant), utc_(utc) {}

  Instant instant_;
  bool utc_;
};

// Calendar fields of a time: the UTC fields for a UTC time, the wall clock of the process's time
// zone (TZ) for a local one.
struct CalendarFields {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned microsecond = 0;
};
CalendarFields calendarFields(const DateTime& time);

// ISO 8601 extended form: "2024-03-05T07:08:09.123" with "Z" appended for a UTC time and no zone
// designator for a local one (written as the local wall clock). Three fractional digits, six when
// the microseconds are not zero. Years outside 0..9999 are written with a sign and six digits.
std::string toIso8601String(const DateTime& time);

// Reads an ISO 8601 date or date-time leniently:
//   [+-]YYYY[YY]-?MM-?DD, then optionally [T ]HH[:?MM[:?SS[(.|,)fraction]]] and a zone
//   " ?Z" / " ?z" / " ?±HH[:?MM]".
// A text with a zone designator or offset gives a UTC time; one without gives a local time (the
// wall clock of the process's time zone). Fractions beyond microseconds are cut. Out-of-range
// fields (month 13, 30 February, minute 60) and any other text give none.
std::optional<DateTime> parseIso8601(std::string_view text);

}  // namespace corvanta::time
