/*
 * Converts between instants, calendar fields and ISO 8601 text, in UTC or in the process's time
 * zone. Writing goes from an instant through calendarFields to padded digits. Reading tries
 * different year lengths, lets parseAfterYear fill a Parsed, checks the ranges and then builds the
 * instant. UTC conversions use the chrono calendar, while local ones take the zone's offset from
 * localtime_r.
 */
#include "core/time/date_time.h"

#include <ctime>
#include <stdexcept>

namespace corvanta::time {
namespace {

using std::chrono::microseconds;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Knows month lengths and leap years: 29 February passes for 2024 and fails for 2023.
bool validDate(int year, unsigned month, unsigned day) {
  return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)).ok();
}

// Days since 1970-01-01, negative before it; 1970-01-02 gives 1. Callers check the date with
// validDate first.
std::int64_t daysFromCivil(int year, unsigned month, unsigned day) {
  auto days = std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
  return days.time_since_epoch().count();
}

// Floor division, so that times before the epoch split into seconds and microseconds correctly.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t utcOffsetSecondsAt(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Seconds east of UTC, so a zone one hour ahead gives 3600.
  return tm.tm_gmtoff;
}

// The instant of a wall-clock time in the process's time zone. Reads the zone's offset near the
// time and corrects once for a change of offset in between (mktime would do the same, but it
// re-reads the zone configuration on every call, which costs microseconds per time read). In a
// gap or an overlap of a daylight-saving change one of the possible readings is taken.
Instant instantFromLocalFields(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                               unsigned second, unsigned microsecond) {
  // The wall clock read as if it were UTC; the real instant differs from it by the zone's offset.
  std::int64_t wall = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
  std::int64_t offset = utcOffsetSecondsAt(static_cast<std::time_t>(wall));
  std::int64_t candidate = wall - offset;
  std::int64_t corrected = utcOffsetSecondsAt(static_cast<std::time_t>(candidate));
  // Example: a zone changes from +1 h to +2 h at 01:00 UTC. Wall time 01:30 first finds +2 h and
  // gives 23:30 of the day before; the offset there is +1 h, so the result becomes 00:30 UTC.
  if (corrected != offset) candidate = wall - corrected;
  return Instant(microseconds(candidate * kMicrosPerSecond + microsecond));
}

// Takes values of zero or more. The digits are collected last first and then written in reverse;
// width is a minimum, so 7 at width 2 gives "07" and longer numbers are not cut.
void appendDigits(std::string& out, std::int64_t value, int width) {
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buffer[--n]);
}

// A tiny cursor over the text being parsed.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return atEnd() ? '\0' : text[pos]; }
  bool isDigitAt(std::size_t i) const { return i < text.size() && text[i] >= '0' && text[i] <= '9'; }
  // Moves on only when the character matches, which lets callers use it for optional separators by
  // ignoring the result.
  bool accept(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
  // Exactly two digits.
  bool twoDigits(unsigned& out) {
    // Nothing is consumed on failure.
    if (!isDigitAt(pos) || !isDigitAt(pos + 1)) return false;
    out = static_cast<unsigned>((text[pos] - '0') * 10 + (text[pos + 1] - '0'));
    pos += 2;
    return true;
  }
};

// Time fields that the text leaves out stay 0. The offset is positive east of UTC.
struct Parsed {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
  bool hasZone = false;
  int offsetMinutes = 0;
};

// Everything after the year: month, day, the optional time and the optional zone.
bool parseAfterYear(Cursor c, Parsed& p) {
  // Each separator is optional on its own, so "2024-0102" is accepted too.
  c.accept('-');
  if (!c.twoDigits(p.month)) return false;
  c.accept('-');
  if (!c.twoDigits(p.day)) return false;
  if (c.atEnd()) return true;
  if (c.peek() != 'T' && c.peek() != ' ') return false;
  ++c.pos;
  if (!c.twoDigits(p.hour)) return false;
  // Remembers the place after the hour. If no minutes follow, the cursor returns here, and in
  // "T12+02" the sign is then read as the start of a zone.
  std::size_t save = c.pos;
  c.accept(':');
  if (c.twoDigits(p.minute)) {
    save = c.pos;
    c.accept(':');
    if (c.twoDigits(p.second)) {
      if (c.peek() == '.' || c.peek() == ',') {
        ++c.pos;
        if (!c.isDigitAt(c.pos)) return false;
        unsigned fraction = 0;
        int digits = 0;
        while (c.isDigitAt(c.pos)) {
          // Digits after the sixth are skipped but still consumed, so that a zone can follow them.
          if (digits < 6) {
            fraction = fraction * 10 + static_cast<unsigned>(c.text[c.pos] - '0');
            ++digits;
          }
          ++c.pos;
        }
        // Scales short fractions to microseconds: ".5" becomes 500000.
        for (; digits < 6; ++digits) fraction *= 10;
        p.microsecond = fraction;
      }
    } else {
      c.pos = save;
    }
  } else {
    c.pos = save;
  }
  if (c.atEnd()) return true;
  // Zone: " ?[zZ]" or " ?[+-]HH(:?MM)?".
  c.accept(' ');
  if (c.accept('Z') || c.accept('z')) {
    p.hasZone = true;
    return c.atEnd();
  }
  int sign = 0;
  if (c.accept('+')) sign = 1;
  else if (c.accept('-')) sign = -1;
  else return false;
  unsigned offsetHours = 0, offsetMinutes = 0;
  if (!c.twoDigits(offsetHours)) return false;
  // The minutes of the offset may be missing: "+0530" gives 330 and "-08" gives -480.
  if (!c.atEnd()) {
    c.accept(':');
    if (!c.twoDigits(offsetMinutes)) return false;
  }
  // Text left over after the zone makes the whole reading fail.
  if (!c.atEnd() || offsetHours > 23 || offsetMinutes > 59) return false;
  p.hasZone = true;
  p.offsetMinutes = sign * static_cast<int>(offsetHours * 60 + offsetMinutes);
  return true;
}

}  // namespace

DateTime DateTime::utcFromFields(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                 unsigned second, unsigned microsecond) {
  // The fields are unsigned, so upper bounds are enough. A leap second written as 60 is refused.
  if (!validDate(year, month, day) || hour > 23 || minute > 59 || second > 59 || microsecond > 999'999) {
    throw std::invalid_argument("invalid calendar fields");
  }
  std::int64_t seconds = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
  return utc(Instant(microseconds(seconds * kMicrosPerSecond + microsecond)));
}

CalendarFields calendarFields(const DateTime& time) {
  std::int64_t micros = time.microsecondsSinceEpoch();
  // One microsecond before the epoch becomes second -1 with 999999 microseconds; plain division
  // would give second 0 and a negative rest.
  std::int64_t seconds = floorDiv(micros, kMicrosPerSecond);
  CalendarFields f;
  f.microsecond = static_cast<unsigned>(micros - seconds * kMicrosPerSecond);
  if (time.isUtc()) {
    std::int64_t days = floorDiv(seconds, 86'400);
    std::int64_t secondOfDay = seconds - days * 86'400;
    std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
    f.year = static_cast<int>(ymd.year());
    f.month = static_cast<unsigned>(ymd.month());
    f.day = static_cast<unsigned>(ymd.day());
    f.hour = static_cast<unsigned>(secondOfDay / 3600);
    f.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
    f.second = static_cast<unsigned>(secondOfDay % 60);
  } else {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The C library counts years from 1900 and months from 0.
    f.year = tm.tm_year + 1900;
    f.month = static_cast<unsigned>(tm.tm_mon + 1);
    f.day = static_cast<unsigned>(tm.tm_mday);
    f.hour = static_cast<unsigned>(tm.tm_hour);
    f.minute = static_cast<unsigned>(tm.tm_min);
    f.second = static_cast<unsigned>(tm.tm_sec);
  }
  return f;
}

std::string toIso8601String(const DateTime& time) {
  CalendarFields f = calendarFields(time);
  std::string out;
  out.reserve(32);
  // Year -5 is written "-0005" and year 10000 "+010000".
  if (f.year >= -9999 && f.year <= 9999) {
    if (f.year < 0) out.push_back('-');
    appendDigits(out, f.year < 0 ? -static_cast<std::int64_t>(f.year) : f.year, 4);
  } else {
    out.push_back(f.year < 0 ? '-' : '+');
    appendDigits(out, f.year < 0 ? -static_cast<std::int64_t>(f.year) : f.year, 6);
  }
  out.push_back('-');
  appendDigits(out, f.month, 2);
  out.push_back('-');
  appendDigits(out, f.day, 2);
  out.push_back('T');
  appendDigits(out, f.hour, 2);
  out.push_back(':');
  appendDigits(out, f.minute, 2);
  out.push_back(':');
  appendDigits(out, f.second, 2);
  out.push_back('.');
  appendDigits(out, f.microsecond / 1000, 3);
  // 123000 microseconds give ".123", while 123456 give ".123456".
  if (f.microsecond % 1000 != 0) appendDigits(out, f.microsecond % 1000, 3);
  if (time.isUtc()) out.push_back('Z');
  return out;
}

std::optional<DateTime> parseIso8601(std::string_view text) {
  Cursor start{text};
  int sign = 1;
  if (start.accept('+')) sign = 1;
  else if (start.accept('-')) sign = -1;
  std::size_t digits = 0;
  while (digits < 6 && start.isDigitAt(start.pos + digits)) ++digits;
  if (digits < 4) return std::nullopt;
  // The year takes 4 to 6 digits; a compact date (20240102) needs the shorter reading.
  for (std::size_t yearDigits = digits; yearDigits >= 4; --yearDigits) {
    // For "20240102" the six-digit year leaves "02" and the five-digit one leaves "102", both too
    // short for month and day. Four digits leave "0102", which fits.
    int year = 0;
    for (std::size_t i = 0; i < yearDigits; ++i) year = year * 10 + (text[start.pos + i] - '0');
    Cursor rest{text, start.pos + yearDigits};
    Parsed p;
    if (!parseAfterYear(rest, p)) continue;
    p.year = sign * year;
    // Once the shape fits, an invalid field ends the parse; no shorter year is tried.
    if (!validDate(p.year, p.month, p.day) || p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
    if (!p.hasZone) {
      return DateTime::local(instantFromLocalFields(p.year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond));
    }
    // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00 UTC.
    std::int64_t seconds = ((daysFromCivil(p.year, p.month, p.day) * 24 + p.hour) * 60 + p.minute) * 60 + p.second -
                           static_cast<std::int64_t>(p.offsetMinutes) * 60;
    return DateTime::utc(Instant(microseconds(seconds * kMicrosPerSecond + p.microsecond)));
  }
  return std::nullopt;
}

}  // namespace corvanta::time
