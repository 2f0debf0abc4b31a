#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Numbers, dates and times in the interface language. A locale is a language tag or ICU locale id
// ("fa", "fa-IR", "fa_AF", "en-US"); it is always passed in, never taken from the process, so the
// results do not depend on LC_ALL. Dates are shown in the local time zone (ICU's default zone).
namespace corvanta::localization {

using TimePoint = std::chrono::system_clock::time_point;

// The calendar that dates use in a locale: Persian in Iran and Afghanistan (with each country's
// month names), Gregorian elsewhere.
struct PersianCalendar {
  enum Kind { gregorian, iran, afghanistan };

  // gregorian unless the language is "fa"; for "fa" no region or "IR" gives iran, "AF" gives
  // afghanistan and any other region gregorian.
  static Kind of(std::string_view locale);
};

// The integer with the locale's grouping; Persian digits in Persian, Western digits in every
// other language (Arabic too).
std::string formatLocalizedNumber(std::int64_t value, std::string_view locale);

// The number with exactly one fraction digit (halves rounded up) and the locale's grouping and
// decimal separator: 2 gives "2.0" in English; Western digits in Arabic, Persian digits in Persian.
std::string formatLocalizedOneDecimal(double value, std::string_view locale);

// Whether numbers, dates and times in the locale are written with Latin digits: every language
// but Persian (Arabic too, see formatLocalizedNumber).
bool writesLatinDigits(std::string_view locale);

// In Persian, every ASCII digit becomes the Persian digit; other languages keep the text.
std::string localizeDigits(std::string_view text, std::string_view locale);

// The numeric date: the locale's "yMd" form, or the Jalali year/month/day ("1403/01/05") in
// Persian digits.
std::string formatLocalizedCalendarDate(TimePoint time, std::string_view locale);

// Weekday, day and month name: the locale's "MMMMEEEEd" form, or the Persian weekday, the day and
// the Jalali month name.
std::string formatLocalizedEditorialDate(TimePoint time, std::string_view locale);

// The clock time: in Persian always HH:mm (24-hour, Persian digits), else the locale's "jm" form.
std::string formatLocalizedClockTime(TimePoint time, std::string_view locale);

// The calendar date, a space and the clock time.
std::string formatLocalizedDateTime(TimePoint time, std::string_view locale);

// The time stamp of a list row: the clock time today, the given text for yesterday, else the day
// and the short month ("MMMd", or day and Jalali month name).
std::string formatChatListTimestamp(TimePoint time, std::string_view locale, std::string_view yesterday,
                                    TimePoint now);

}  // namespace corvanta::localization
