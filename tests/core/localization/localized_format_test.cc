/*
 * Checks the text that the localized formatters return for numbers, digits, dates, clock times and
 * chat-list timestamps, mostly as exact UTF-8 strings. The tests that need dates share a fixture
 * which changes ICU's default time zone for the whole process, so an instant must be built and
 * formatted while the intended zone is set. They build instants from wall-clock fields and pass
 * them to the formatters, which read the same default zone. The number, digit and calendar-choice
 * tests need no zone and run without the fixture. Persian serves as the special case throughout,
 * with its own digits, calendar and 24-hour clock.
 */
#include "core/localization/localized_format.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

namespace corvanta::localization {
namespace {

// Runs each test in a fixed local time zone and restores the process's zone afterwards.
class LocalizedFormatTest : public testing::Test {
 protected:
  void SetUp() override {
    // createDefault() returns a copy that the caller owns, so later changes of the default zone
    // leave it untouched.
    saved_.reset(icu::TimeZone::createDefault());
    useZone("Asia/Tehran");
  }
  // setDefault() copies its argument, so saved_ keeps ownership. adoptDefault() would take the
  // object over and it would be freed twice.
  void TearDown() override { icu::TimeZone::setDefault(*saved_); }

  // ICU takes ownership of the new zone, so there is nothing to free here. createTimeZone()
  // answers an unknown id with a GMT zone instead of failing, so a misspelt id would show up as
  // shifted times.
  static void useZone(const char* id) { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id)); }

  // A wall-clock time in the current local zone.
  static TimePoint at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    // ICU calls do nothing when handed a status that already holds a failure, so it must start as
    // success.
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone copy. It is made anew on each call, so at() follows a useZone()
    // made earlier in the same test.
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), status);
    // A new calendar holds the current time, and set() below leaves the milliseconds alone.
    // Without clear() the instant would carry those of the moment the test ran.
    calendar.clear();
    // ICU counts months from zero: March comes in as 3 and is passed as 2.
    calendar.set(year, month - 1, day, hour, minute, second);
    const auto millis = static_cast<std::int64_t>(calendar.getTime(status));
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // TimePoint.
    EXPECT_TRUE(U_SUCCESS(status));
    return TimePoint(std::chrono::milliseconds(millis));
  }

 private:
  std::unique_ptr<icu::TimeZone> saved_;
};

// Each entry is a whole UTF-8 sequence, which cannot match in the middle of another character, so
// a plain byte search is enough.
bool hasNonLatinDigit(const std::string& text) {
  for (const char* digit : {"\u0660", "\u0661", "\u0662", "\u0663", "\u0664", "\u0665", "\u0666", "\u0667",
                            "\u0668", "\u0669", "\u06F0", "\u06F1", "\u06F2", "\u06F5", "\u06F9"})
    if (text.find(digit) != std::string::npos) return true;
  return false;
}

// The same value is split as 1, 234 and 567 in each language, so the cases differ in separator and
// digits: U+066C in Persian, a no-break space in Russian, a full stop in Turkish. Zero must still
// give one digit, not an empty text.
TEST(FormatLocalizedNumber, GroupsAndWritesDigitsAsEachLanguageDoes) {
  const struct {
    const char* locale;
    std::int64_t value;
    const char* expected;
  } cases[] = {
      {"en", 1234567, "1,234,567"},
      {"ar", 1234567, "1,234,567"},  // Western digits, not Arabic-Indic
      {"ar-EG", 1234567, "1,234,567"},
      {"fa", 1234567, "\u06F1\u066C\u06F2\u06F3\u06F4\u066C\u06F5\u06F6\u06F7"},
      {"fa-AF", 1234567, "\u06F1\u066C\u06F2\u06F3\u06F4\u066C\u06F5\u06F6\u06F7"},
      {"ru", 1234567, "1\u00A0234\u00A0567"},
      {"tr", 1234567, "1.234.567"},
      {"en", 0, "0"},
      {"fa", 0, "\u06F0"},
      {"fa", 42, "\u06F4\u06F2"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLocalizedNumber(c.value, c.locale), c.expected) << c.locale;
}

// Numbers of up to twelve digits are written without the formatter where a locale groups by threes
// with one separator; the rest (a minimum of grouped digits, other grouping, signs, more digits) must
// still come out as the formatter writes them.
TEST(FormatLocalizedNumber, WritesByHandOnlyWhatTheFormatterWouldWriteTheSame) {
  // The values sit on the edges of the rule above. 999999999999 has twelve digits and
  // 1000000000000 has thirteen. Spanish and Polish leave 1000 ungrouped but group 10000. Hindi
  // groups three digits and then pairs, which 1,000 cannot show but 12,34,567 does. Negative
  // Persian and Arabic numbers begin with a left-to-right mark, and Persian also has its own minus
  // sign, U+2212.
  const struct {
    const char* locale;
    std::int64_t value;
    const char* expected;
  } cases[] = {
      {"en", 999, "999"},
      {"en", 4001, "4,001"},
      {"en", 999999999999, "999,999,999,999"},
      {"en", 1000000000000, "1,000,000,000,000"},
      {"en", -1234, "-1,234"},
      {"es", 1000, "1000"},
      {"es", 10000, "10.000"},
      {"es", -1234, "-1234"},
      {"pl", 1000, "1000"},
      {"pl", 10000, "10\u00A0000"},
      {"hi", 1234567, "12,34,567"},
      {"hi", 1000, "1,000"},
      {"de-CH", 1234567, "1\u2019234\u2019567"},
      {"fr", 10000, "10\u202F000"},
      {"fa", 4001, "\u06F4\u066C\u06F0\u06F0\u06F1"},
      {"fa", 999999999999, "\u06F9\u06F9\u06F9\u066C\u06F9\u06F9\u06F9\u066C\u06F9\u06F9\u06F9\u066C\u06F9\u06F9\u06F9"},
      {"fa", -1234, "\u200E\u2212\u06F1\u066C\u06F2\u06F3\u06F4"},
      {"ar", 4001, "4,001"},
      {"ar", -1234, "\u200E-1,234"},
  };
  // Twice: the first call of a locale finds out how it writes numbers, the second uses what it found.
  for (int round = 0; round < 2; ++round) {
    // The value is printed too, because a locale occurs in several cases and would not tell them
    // apart.
    for (const auto& c : cases) EXPECT_EQ(formatLocalizedNumber(c.value, c.locale), c.expected) << c.locale << " " << c.value;
  }
}

// Other languages get their text back unchanged, even an Arabic-Indic digit that was already in
// it, and so does an empty locale.
TEST(LocalizeDigits, OnlyPersianChangesDigits) {
  // Digits are replaced one for one, so leading zeros, the colon, the comma and the space stay
  // where they were.
  EXPECT_EQ(localizeDigits("09:05, 2024", "fa"), "\u06F0\u06F9:\u06F0\u06F5, \u06F2\u06F0\u06F2\u06F4");
  EXPECT_EQ(localizeDigits("x7", "fa-IR"), "x\u06F7");
  for (const char* locale : {"ar", "en", "ru", "tr", "ar-EG", ""})
    EXPECT_EQ(localizeDigits("09:05 \u0661", locale), "09:05 \u0661") << locale;
}

// Language and region decide together: Persian without a region counts as Iran, Persian in Germany
// is Gregorian, and so is English in Iran. Hyphen and underscore both separate the region.
TEST(PersianCalendarOf, PicksTheCalendarByLanguageAndRegion) {
  const struct {
    const char* locale;
    PersianCalendar::Kind expected;
  } cases[] = {
      {"fa", PersianCalendar::iran},         {"fa-IR", PersianCalendar::iran},
      {"fa_IR", PersianCalendar::iran},      {"fa-AF", PersianCalendar::afghanistan},
      {"fa-DE", PersianCalendar::gregorian}, {"en-IR", PersianCalendar::gregorian},
      {"ar", PersianCalendar::gregorian},    {"", PersianCalendar::gregorian},
  };
  for (const auto& c : cases) EXPECT_EQ(PersianCalendar::of(c.locale), c.expected) << c.locale;
}

TEST_F(LocalizedFormatTest, WritesJalaliDatesInIranAndAfghanistan) {
  // This Wednesday is 1 Farvardin 1403, the Persian new year. The single-digit month, day, hour
  // and minute also show the zero padding: 1403/01/01 09:05.
  const TimePoint nowruz = at(2024, 3, 20, 9, 5);
  EXPECT_EQ(formatLocalizedCalendarDate(nowruz, "fa"), "\u06F1\u06F4\u06F0\u06F3/\u06F0\u06F1/\u06F0\u06F1");
  EXPECT_EQ(formatLocalizedCalendarDate(nowruz, "fa-IR"), "\u06F1\u06F4\u06F0\u06F3/\u06F0\u06F1/\u06F0\u06F1");
  EXPECT_EQ(formatLocalizedEditorialDate(nowruz, "fa"), "\u0686\u0647\u0627\u0631\u0634\u0646\u0628\u0647 \u06F1 "
                                                        "\u0641\u0631\u0648\u0631\u062F\u06CC\u0646");
  // Iran and Afghanistan share the day count but not the month names, so the weekday and the 1
  // stay and only the month's name changes.
  EXPECT_EQ(formatLocalizedEditorialDate(nowruz, "fa-AF"), "\u0686\u0647\u0627\u0631\u0634\u0646\u0628\u0647 \u06F1 "
                                                           "\u062D\u0645\u0644");
  EXPECT_EQ(formatLocalizedDateTime(nowruz, "fa"),
            "\u06F1\u06F4\u06F0\u06F3/\u06F0\u06F1/\u06F0\u06F1 \u06F0\u06F9:\u06F0\u06F5");
  // Elsewhere the Gregorian form, still in Persian digits.
  EXPECT_EQ(formatLocalizedCalendarDate(nowruz, "fa-DE"), "\u06F2\u06F0\u06F2\u06F4/\u06F3/\u06F2\u06F0");
  // The last day of the leap year 1403 and the first of 1404.
  EXPECT_EQ(formatLocalizedCalendarDate(at(2025, 3, 20), "fa"), "\u06F1\u06F4\u06F0\u06F3/\u06F1\u06F2/\u06F3\u06F0");
  // The new year fell on 20 March in 2024 but falls on 21 March in 2025, so a conversion that ties
  // it to one Gregorian day would fail here.
  EXPECT_EQ(formatLocalizedCalendarDate(at(2025, 3, 21), "fa"), "\u06F1\u06F4\u06F0\u06F4/\u06F0\u06F1/\u06F0\u06F1");
}

TEST_F(LocalizedFormatTest, ConvertsToLocalTimeBeforeTakingTheDate) {
  // 21:00 UTC on 19 March is half past midnight on 20 March in Tehran.
  const TimePoint instant = TimePoint(std::chrono::sys_days(std::chrono::year(2024) / 3 / 19)) + std::chrono::hours(21);
  EXPECT_EQ(formatLocalizedCalendarDate(instant, "fa"), "\u06F1\u06F4\u06F0\u06F3/\u06F0\u06F1/\u06F0\u06F1");
  // The hour after midnight is written as 00, with both digits.
  EXPECT_EQ(formatLocalizedClockTime(instant, "fa"), "\u06F0\u06F0:\u06F3\u06F0");
  // The instant stays the same and only the zone changes. In UTC it is still 19 March, the last
  // day of 1402, so year, month and day all differ from the Tehran result.
  useZone("Etc/UTC");
  EXPECT_EQ(formatLocalizedCalendarDate(instant, "fa"), "\u06F1\u06F4\u06F0\u06F2/\u06F1\u06F2/\u06F2\u06F9");
  EXPECT_EQ(formatLocalizedClockTime(instant, "fa"), "\u06F2\u06F1:\u06F0\u06F0");
}

TEST_F(LocalizedFormatTest, NamesPersianWeekdaysWithTheirNonJoiners) {
  // Day d of this March is day d - 19 of Farvardin, so 23 gives 4. Wednesday is covered by the new
  // year's date above. The names for Sunday, Tuesday and Thursday contain U+200C, which is
  // invisible in most editors and is lost easily when such a string is retyped.
  const struct {
    int day;  // of March 2024, Farvardin 1403
    const char* expected;
  } cases[] = {
      {23, "\u0634\u0646\u0628\u0647 \u06F4 \u0641\u0631\u0648\u0631\u062F\u06CC\u0646"},                   // Saturday
      {24, "\u06CC\u06A9\u200C\u0634\u0646\u0628\u0647 \u06F5 \u0641\u0631\u0648\u0631\u062F\u06CC\u0646"},  // Sunday
      {25, "\u062F\u0648\u0634\u0646\u0628\u0647 \u06F6 \u0641\u0631\u0648\u0631\u062F\u06CC\u0646"},         // Monday
      {26, "\u0633\u0647\u200C\u0634\u0646\u0628\u0647 \u06F7 \u0641\u0631\u0648\u0631\u062F\u06CC\u0646"},  // Tuesday
      {21, "\u067E\u0646\u062C\u200C\u0634\u0646\u0628\u0647 \u06F2 \u0641\u0631\u0648\u0631\u062F\u06CC\u0646"},  // Thursday
      {22, "\u062C\u0645\u0639\u0647 \u06F3 \u0641\u0631\u0648\u0631\u062F\u06CC\u0646"},                   // Friday
  };
  // at() defaults to noon, which keeps these dates well away from a change of day.
  for (const auto& c : cases) EXPECT_EQ(formatLocalizedEditorialDate(at(2024, 3, c.day), "fa"), c.expected) << c.day;
  // The tenth month of the Afghan names, at the turn of the Gregorian year.
  EXPECT_EQ(formatLocalizedEditorialDate(at(2025, 1, 1), "fa-AF"),
            "\u0686\u0647\u0627\u0631\u0634\u0646\u0628\u0647 \u06F1\u06F2 \u062C\u062F\u06CC");
}

TEST_F(LocalizedFormatTest, ClockTimeIsTwentyFourHourInPersianAndTheLocalePatternElsewhere) {
  const TimePoint morning = at(2024, 5, 6, 9, 5);
  const TimePoint evening = at(2024, 5, 6, 21, 5);
  // fa-DE has Gregorian dates but keeps the Persian clock, so the clock goes by language and not
  // by the calendar chosen for the region.
  for (const char* locale : {"fa", "fa-IR", "fa-DE"}) {
    EXPECT_EQ(formatLocalizedClockTime(morning, locale), "\u06F0\u06F9:\u06F0\u06F5") << locale;
    EXPECT_EQ(formatLocalizedClockTime(evening, locale), "\u06F2\u06F1:\u06F0\u06F5") << locale;
  }
  // The English time is checked in pieces, so the test does not depend on which kind of space
  // stands before PM.
  const std::string english = formatLocalizedClockTime(evening, "en");
  EXPECT_NE(english.find("9:05"), std::string::npos) << english;
  EXPECT_NE(english.find("PM"), std::string::npos) << english;
  EXPECT_EQ(formatLocalizedClockTime(morning, "ru"), "09:05");
  EXPECT_EQ(formatLocalizedClockTime(evening, "tr"), "21:05");
  // The text around the Arabic time is left open as well. What is fixed is the time itself in
  // Western digits.
  const std::string arabic = formatLocalizedClockTime(morning, "ar");
  EXPECT_NE(arabic.find("9:05"), std::string::npos) << arabic;
  EXPECT_FALSE(hasNonLatinDigit(arabic)) << arabic;
}

TEST_F(LocalizedFormatTest, GregorianDatesFollowTheLocaleWithWesternDigitsInArabic) {
  const TimePoint day = at(2024, 3, 20);
  EXPECT_EQ(formatLocalizedCalendarDate(day, "en"), "3/20/2024");
  EXPECT_EQ(formatLocalizedCalendarDate(day, "ru"), "20.03.2024");
  EXPECT_EQ(formatLocalizedCalendarDate(day, "tr"), "20.03.2024");
  EXPECT_EQ(formatLocalizedEditorialDate(day, "en"), "Wednesday, March 20");
  for (const auto& text : {formatLocalizedCalendarDate(day, "ar"), formatLocalizedEditorialDate(day, "ar"),
                           formatLocalizedDateTime(day, "ar")}) {
    EXPECT_NE(text.find("20"), std::string::npos) << text;
    EXPECT_FALSE(hasNonLatinDigit(text)) << text;
  }
}

TEST_F(LocalizedFormatTest, ChatListTimestampsTodayYesterdayAndOlder) {
  // No formatter would produce this word, so finding it in a result proves that the caller's text
  // was passed through.
  const std::string yesterday = "YESTERDAY";
  // Each case brings its own now, so the results do not depend on the real clock. The table is
  // filled while Tehran is the default zone, before the switch to Berlin below.
  const struct {
    TimePoint time;
    TimePoint now;
    const char* locale;
    std::string expected;
  } cases[] = {
      // Today: the clock time.
      {at(2024, 4, 1, 0, 1), at(2024, 4, 1, 0, 5), "fa", "\u06F0\u06F0:\u06F0\u06F1"},
      {at(2024, 4, 1, 23, 0), at(2024, 4, 1, 0, 5), "ru", "23:00"},  // later today, still today
      // One minute before midnight, seen just after it, across a month and a year end.
      {at(2024, 3, 31, 23, 59), at(2024, 4, 1, 0, 5), "en", yesterday},
      {at(2024, 12, 31, 23, 59), at(2025, 1, 1, 0, 1), "fa", yesterday},
      {at(2024, 2, 29, 10, 0), at(2024, 3, 1, 9, 0), "tr", yesterday},
      // Older, and future dates: day and month.
      {at(2024, 3, 30, 23, 59), at(2024, 4, 1, 0, 5), "en", "Mar 30"},
      {at(2024, 4, 2, 8, 0), at(2024, 4, 1, 0, 5), "en", "Apr 2"},
      {at(2024, 3, 29), at(2024, 4, 1), "fa", "\u06F1\u06F0 \u0641\u0631\u0648\u0631\u062F\u06CC\u0646"},
      {at(2024, 3, 29), at(2024, 4, 1), "fa-AF", "\u06F1\u06F0 \u062D\u0645\u0644"},
  };
  // The two Persian cases of 29 March expect day 10, as 29 - 19 = 10.
  for (const auto& c : cases)
    EXPECT_EQ(formatChatListTimestamp(c.time, c.locale, yesterday, c.now), c.expected) << c.expected;

  // Calendar days, not 24-hour spans, also on the short day when summer time starts.
  useZone("Europe/Berlin");
  // Berlin skips an hour on 31 March 2024, so these times are 46 hours apart. They still lie on
  // neighbouring dates, which makes the older one yesterday.
  EXPECT_EQ(formatChatListTimestamp(at(2024, 3, 30, 0, 30), "en", yesterday, at(2024, 3, 31, 23, 30)), yesterday);
  // Half past midnight to 23:30 on the same short day is 22 hours, and the result is still the
  // clock time.
  EXPECT_EQ(formatChatListTimestamp(at(2024, 3, 31, 0, 30), "tr", yesterday, at(2024, 3, 31, 23, 30)), "00:30");
}

}  // namespace
}  // namespace corvanta::localization
