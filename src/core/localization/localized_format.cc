/*
 * Formats whole numbers, one-decimal numbers, clock times and dates for a named locale. Dates take
 * one of two ways: Persian locales of Iran and Afghanistan use the Persian calendar with the name
 * tables here, and other locales use ICU patterns on the Gregorian calendar. Whole numbers are
 * written by hand where that was found to match ICU, otherwise by ICU itself. ICU formatters and
 * calendars are kept in per-thread caches and reused, so time zone and time are set again on each
 * use. localizeDigits gives Persian locales their digits at the end.
 */
#include "core/localization/localized_format.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>

#include "core/async/thread_cache.h"

namespace corvanta::localization {
namespace {

// Weekday names from Saturday, the first day of the Persian week. Sunday, Tuesday and Thursday are
// written in two parts joined by a zero-width non-joiner.
constexpr std::array<std::string_view, 7> kPersianWeekdays = {
    "شنبه", "یک\u200Cشنبه", "دوشنبه", "سه\u200Cشنبه", "چهارشنبه", "پنج\u200Cشنبه", "جمعه",
};

// Month 1 is entry 0 in this table and the next, both in the order of the Persian year.
constexpr std::array<std::string_view, 12> kIranMonths = {
    "فروردین", "اردیبهشت", "خرداد", "تیر", "مرداد", "شهریور", "مهر", "آبان", "آذر", "دی", "بهمن", "اسفند",
};

constexpr std::array<std::string_view, 12> kAfghanistanMonths = {
    "حمل", "ثور", "جوزا", "سرطان", "اسد", "سنبله", "میزان", "عقرب", "قوس", "جدی", "دلو", "حوت",
};

// Copied into a std::string because ICU wants a terminated name, which a string_view does not
// promise.
icu::Locale icuLocale(std::string_view locale) { return icu::Locale(std::string(locale).c_str()); }

bool isPersian(std::string_view locale) {
  // Asked for every number and duration a row writes, always with the same few names: resolving the
  // name to an ICU locale costs more than the rest of the writing.
  struct Last {
    std::string locale;
    bool answer = false;
    // Keeps a fresh entry, whose name is still empty, from answering a request for an empty name.
    bool known = false;
  };
  Last& last = async::threadCache<Last, struct LastLocaleTag>();
  // Only the latest name is remembered, so calls that alternate between two locales resolve the
  // name each time.
  if (last.known && locale == last.locale) return last.answer;
  // Compares the language part alone, so "fa-IR" and "fa-AF" both count as Persian.
  last.answer = std::string_view(icuLocale(locale).getLanguage()) == "fa";
  last.locale.assign(locale);
  last.known = true;
  return last.answer;
}

// The locale that ICU formats with: Arabic numbers use Western digits.
icu::Locale formattingLocale(std::string_view locale, bool gregorianDates) {
  icu::Locale result = icuLocale(locale);
  UErrorCode status = U_ZERO_ERROR;
  if (std::string_view(result.getLanguage()) == "ar") result.setKeywordValue("numbers", "latn", status);
  // A Persian locale outside Iran and Afghanistan still defaults to the Persian calendar in ICU.
  if (gregorianDates) result.setKeywordValue("calendar", "gregorian", status);
  return result;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// How a locale writes whole numbers when its formatter puts one glyph per digit and groups every
// three digits with one separator: then a number is written by hand, at a fraction of the
// formatter's cost. Whether a locale does is found once, by comparing hand-written numbers with the
// formatter's own; any other locale (other grouping, a minimum of grouped digits, marks or signs)
// keeps the formatter.
class GroupedDigits {
 public:
  // Learns the ten digit glyphs and the separator from the formatter, then compares write() with
  // the formatter on sample numbers. Each early return gives back a default object, whose writes()
  // is false, so the caller stays with the formatter.
  static GroupedDigits of(const icu::number::LocalizedNumberFormatter& formatter) {
    const auto format = [&formatter](std::int64_t value) {
      UErrorCode status = U_ZERO_ERROR;
      icu::UnicodeString text = formatter.formatInt(value, status).toString(status);
      return U_FAILURE(status) ? std::string() : utf8(text);
    };
    GroupedDigits grouped;
    for (int digit = 0; digit < 10; ++digit) {
      grouped.digits_[static_cast<std::size_t>(digit)] = format(digit);
      // An empty text means that the formatter failed.
      if (grouped.digits_[static_cast<std::size_t>(digit)].empty()) return {};
    }
    const std::string thousand = format(1000);
    const std::string one = grouped.digits_[1], zeros = grouped.digits_[0] + grouped.digits_[0] + grouped.digits_[0];
    // 1000 has to start with the glyph for 1 and end with three zeros; whatever lies between is
    // the separator. "1,000" has 5 bytes, less 1 and 3, which leaves ",". A locale that writes
    // "1000" gets an empty separator, and the larger probes then decide.
    if (thousand.size() < one.size() + zeros.size() || thousand.compare(0, one.size(), one) != 0 ||
        thousand.compare(thousand.size() - zeros.size(), zeros.size(), zeros) != 0) {
      return {};
    }
    grouped.separator_ = thousand.substr(one.size(), thousand.size() - one.size() - zeros.size());
    // Larger numbers reveal other grouping: a locale that writes 100000 as 1,00,000 fails against
    // the hand-written 100,000.
    for (std::int64_t probe : {std::int64_t{1000}, std::int64_t{10000}, std::int64_t{100000}, std::int64_t{1000000},
                               std::int64_t{1234567}, std::int64_t{987654321}, std::int64_t{1000000000},
                               kLimit - 1}) {
      if (grouped.write(static_cast<std::uint64_t>(probe)) != format(probe)) return {};
    }
    // Set last, once every probe has matched.
    grouped.usable_ = true;
    return grouped;
  }

  // Must be checked before write(), which knows no minus sign and was not compared with the
  // formatter from kLimit up.
  bool writes(std::int64_t value) const { return usable_ && value >= 0 && value < kLimit; }

  std::string write(std::uint64_t value) const {
    char plain[24];
    const int length = std::snprintf(plain, sizeof plain, "%llu", static_cast<unsigned long long>(value));
    std::string out;
    out.reserve(static_cast<std::size_t>(length) * 3);
    for (int i = 0; i < length; ++i) {
      // A separator goes wherever the digits still to come are a multiple of three. 1234567 has 7
      // digits, so it gets one at i = 1 (6 left) and at i = 4 (3 left): 1,234,567.
      if (i > 0 && (length - i) % 3 == 0) out += separator_;
      out += digits_[static_cast<std::size_t>(plain[i] - '0')];
    }
    return out;
  }

 private:
  static constexpr std::int64_t kLimit = 1000000000000;  // twelve digits, all probed
  bool usable_ = false;
  std::array<std::string, 10> digits_;
  std::string separator_;
};

// UDate counts milliseconds since 1970 as a double. Flooring keeps times before 1970 in the
// millisecond they belong to: -0.4 ms becomes -1, where truncation would give 0.
UDate udateOf(TimePoint time) {
  return static_cast<UDate>(
      std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// ICU objects are not safe to share between threads, and building them is slow: one cache per
// thread, keyed by locale and pattern.
icu::SimpleDateFormat& skeletonFormat(std::string_view locale, const char* skeleton) {
  auto& formats = async::threadCache<std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>>, struct FormatsTag>();
  const icu::Locale icu = formattingLocale(locale, true);
  // Uses the name as ICU resolved it, so "en-US" and "en_US" share one entry per skeleton.
  std::string key = std::string(icu.getName()) + '|' + skeleton;
  // Inserts a null pointer on first use, which the block below fills.
  auto& format = formats[key];
  if (!format) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu, status));
    // A skeleton lists only the wanted fields; ICU picks their order and punctuation for the
    // locale. If no generator can be made, the skeleton itself serves as the pattern.
    icu::UnicodeString pattern = U_SUCCESS(status)
                                     ? generator->getBestPattern(icu::UnicodeString(skeleton), status)
                                     : icu::UnicodeString(skeleton);
    // ICU calls do nothing when handed a failed status, so an earlier failure must be cleared
    // before the format is built.
    status = U_ZERO_ERROR;
    format = std::make_unique<icu::SimpleDateFormat>(pattern, icu, status);
  }
  return *format;
}

std::string formatSkeleton(TimePoint time, std::string_view locale, const char* skeleton) {
  icu::SimpleDateFormat& format = skeletonFormat(locale, skeleton);
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  // Set on every call, because the cached format would otherwise keep the zone of its first use.
  // The format copies the zone, so the local one may be freed on return.
  format.setTimeZone(*zone);
  icu::UnicodeString text;
  format.format(udateOf(time), text);
  return localizeDigits(utf8(text), locale);
}

struct CalendarDay {
  int year;
  int month;    // 1 to 12
  int day;      // of month
  int weekday;  // 0 = Saturday … 6 = Friday
  int hour;
  int minute;
};

CalendarDay fieldsOf(icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU counts months from 0, hence the + 1. It numbers weekdays from Sunday = 1 to Saturday = 7,
  // so the remainder by 7 gives Saturday 0, Sunday 1 and Friday 6, which matches the order of
  // kPersianWeekdays.
  return {calendar.get(UCAL_YEAR, status), calendar.get(UCAL_MONTH, status) + 1,
          calendar.get(UCAL_DATE, status), calendar.get(UCAL_DAY_OF_WEEK, status) % 7,
          calendar.get(UCAL_HOUR_OF_DAY, status), calendar.get(UCAL_MINUTE, status)};
}

// Returns the thread's cached calendar, set to the default zone and the given time. The next call
// for the same calendar sets it anew, so the fields must be read before that.
icu::Calendar& localCalendar(bool persian, TimePoint time) {
  struct Calendars {
    std::unique_ptr<icu::Calendar> gregorian, persian;
  };
  Calendars& calendars = async::threadCache<Calendars, struct CalendarsTag>();
  auto& calendar = persian ? calendars.persian : calendars.gregorian;
  UErrorCode status = U_ZERO_ERROR;
  if (!calendar) {
    calendar.reset(icu::Calendar::createInstance(
        icu::Locale(persian ? "fa@calendar=persian" : "en@calendar=gregorian"), status));
  }
  // The calendar takes ownership of the zone, so nothing is freed here.
  calendar->adoptTimeZone(icu::TimeZone::createDefault());
  calendar->setTime(udateOf(time), status);
  return *calendar;
}

CalendarDay gregorianDay(TimePoint time) { return fieldsOf(localCalendar(false, time)); }
CalendarDay jalaliDay(TimePoint time) { return fieldsOf(localCalendar(true, time)); }

CalendarDay dayBefore(TimePoint time) {
  icu::Calendar& calendar = localCalendar(false, time);
  UErrorCode status = U_ZERO_ERROR;
  // Steps back one calendar day instead of 24 hours, so days of 23 or 25 hours and the starts of
  // months and years come out right: 1 January gives 31 December of the year before.
  calendar.add(UCAL_DATE, -1, status);
  return fieldsOf(calendar);
}

// Both days must come from the same calendar; the callers compare Gregorian ones.
bool isSameCalendarDay(const CalendarDay& a, const CalendarDay& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::string twoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string toPersianDigits(std::string_view text) { return localizeDigits(text, "fa"); }

std::string_view jalaliMonthName(PersianCalendar::Kind calendar, int month) {
  const auto& names = calendar == PersianCalendar::afghanistan ? kAfghanistanMonths : kIranMonths;
  // Throws std::out_of_range for a month outside 1 to 12.
  return names.at(static_cast<size_t>(month - 1));
}

std::string formatTime(TimePoint time, std::string_view locale) {
  // The j in the skeleton asks ICU for the locale's own 12-hour or 24-hour style. Persian locales
  // of any region take the lines below instead: 24-hour time with two-digit fields, 9:05 becoming
  // 09:05 in Persian digits.
  if (!isPersian(locale)) return formatSkeleton(time, locale, "jm");
  const CalendarDay day = gregorianDay(time);
  return toPersianDigits(twoDigits(day.hour) + ":" + twoDigits(day.minute));
}

}  // namespace

PersianCalendar::Kind PersianCalendar::of(std::string_view locale) {
  const icu::Locale icu = icuLocale(locale);
  if (std::string_view(icu.getLanguage()) != "fa") return gregorian;
  const std::string_view region = icu.getCountry();
  // A Persian name without a region counts as Iran. One with a region other than IR or AF gets
  // Gregorian dates, though its digits stay Persian, since isPersian ignores the region.
  if (region.empty() || region == "IR") return iran;
  if (region == "AF") return afghanistan;
  return gregorian;
}

std::string formatLocalizedNumber(std::int64_t value, std::string_view locale) {
  // By the name asked for: rows number themselves on every bind, and resolving the name to an ICU
  // locale costs more than the formatting.
  struct Formatter {
    icu::number::LocalizedNumberFormatter icu;
    GroupedDigits grouped;
  };
  // std::less<> lets find() take the string_view directly, so a std::string is built only when a
  // locale is first seen.
  auto& formatters = async::threadCache<std::map<std::string, Formatter, std::less<>>, struct WholeNumbersTag>();
  auto found = formatters.find(locale);
  if (found == formatters.end()) {
    auto icu = icu::number::NumberFormatter::withLocale(formattingLocale(locale, false));
    // Probed before the formatter is moved into the map entry on the next line.
    GroupedDigits grouped = GroupedDigits::of(icu);
    found = formatters.emplace(std::string(locale), Formatter{std::move(icu), std::move(grouped)}).first;
  }
  if (found->second.grouped.writes(value)) {
    return localizeDigits(found->second.grouped.write(static_cast<std::uint64_t>(value)), locale);
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = found->second.icu.formatInt(value, status).toString(status);
  // If ICU fails, the number is still shown, without grouping.
  if (U_FAILURE(status)) return localizeDigits(std::to_string(value), locale);
  return localizeDigits(utf8(text), locale);
}

std::string formatLocalizedOneDecimal(double value, std::string_view locale) {
  // Built once per locale and thread, like the whole-number formatters above.
  auto& formatters =
      async::threadCache<std::map<std::string, icu::number::LocalizedNumberFormatter, std::less<>>, struct OneDecimalTag>();
  auto found = formatters.find(locale);
  if (found == formatters.end()) {
    // One decimal is shown even for whole values, so 3 becomes 3.0. Halves round away from zero,
    // so 2.25 becomes 2.3 where ICU's default half-even rounding would give 2.2.
    found = formatters
                .emplace(std::string(locale), icu::number::NumberFormatter::withLocale(formattingLocale(locale, false))
                                            .precision(icu::number::Precision::fixedFraction(1))
                                            .roundingMode(UNUM_ROUND_HALFUP))
                .first;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = found->second.formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) {
    char fallback[64];
    std::snprintf(fallback, sizeof fallback, "%.1f", value);
    return localizeDigits(fallback, locale);
  }
  return localizeDigits(utf8(text), locale);
}

bool writesLatinDigits(std::string_view locale) { return !isPersian(locale); }

// Replaces ASCII digits only, so text whose digits are already Persian passes through unchanged
// and applying it twice does no harm.
std::string localizeDigits(std::string_view text, std::string_view locale) {
  if (!isPersian(locale)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  // Going byte by byte works because every byte of a multi-byte UTF-8 character is 0x80 or above
  // and cannot be taken for a digit.
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // U+06F0 + digit, written out in UTF-8: 0xDB 0xB0 … 0xDB 0xB9.
      out.push_back('\xDB');
      // '7' gives 0xB7, and DB B7 is U+06F7.
      out.push_back(static_cast<char>(0xB0 + (c - '0')));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string formatLocalizedCalendarDate(TimePoint time, std::string_view locale) {
  if (PersianCalendar::of(locale) == PersianCalendar::gregorian) return formatSkeleton(time, locale, "yMd");
  const CalendarDay day = jalaliDay(time);
  // Written year first with padded month and day: 5 Farvardin 1403 becomes 1403/01/05 in Persian
  // digits.
  return toPersianDigits(std::to_string(day.year) + "/" + twoDigits(day.month) + "/" + twoDigits(day.day));
}

std::string formatLocalizedEditorialDate(TimePoint time, std::string_view locale) {
  const auto calendar = PersianCalendar::of(locale);
  // Asks for month name, weekday name and day, without a year, as the Persian text below does.
  if (calendar == PersianCalendar::gregorian) return formatSkeleton(time, locale, "MMMMEEEEd");
  const CalendarDay day = jalaliDay(time);
  std::string text(kPersianWeekdays.at(static_cast<size_t>(day.weekday)));
  text += " " + toPersianDigits(std::to_string(day.day)) + " ";
  text += jalaliMonthName(calendar, day.month);
  return text;
}

std::string formatLocalizedClockTime(TimePoint time, std::string_view locale) { return formatTime(time, locale); }

std::string formatLocalizedDateTime(TimePoint time, std::string_view locale) {
  return formatLocalizedCalendarDate(time, locale) + " " + formatTime(time, locale);
}

std::string formatChatListTimestamp(TimePoint time, std::string_view locale, std::string_view yesterday,
                                    TimePoint now) {
  const CalendarDay day = gregorianDay(time);
  // Days are compared in the Gregorian calendar for every locale; only the later display depends
  // on the locale's calendar.
  if (isSameCalendarDay(day, gregorianDay(now))) return formatTime(time, locale);
  // Decided by date, not elapsed time: at 00:10, a message from 23:50 is already yesterday's. The
  // caller's word is returned as given.
  if (isSameCalendarDay(day, dayBefore(now))) return std::string(yesterday);
  const auto calendar = PersianCalendar::of(locale);
  // Anything else, including a time after today, gets day and month without the year.
  if (calendar == PersianCalendar::gregorian) return formatSkeleton(time, locale, "MMMd");
  const CalendarDay jalali = jalaliDay(time);
  return toPersianDigits(std::to_string(jalali.day)) + " " + std::string(jalaliMonthName(calendar, jalali.month));
}

}  // namespace corvanta::localization
