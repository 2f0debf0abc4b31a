/*
 * Checks ISO 8601 writing and parsing around DateTime, a value that holds an instant and whether
 * it reads as UTC or local time. Local results depend on the process time zone, so those tests pin
 * TZ and return early when runsWithEnvironment says no. Most cases compare instants, and the text
 * form is checked by writing parsed values back.
 */
#include "core/time/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/support/child_environment.h"

namespace corvanta::time {
namespace {


TEST(DateTimeTest, WritesUtcWithZAndLocalWithoutDesignator) {
  // POSIX TZ offsets count westward, so IRST-3:30 lies three and a half hours ahead of UTC:
  // 20:45:09 becomes 00:15:09 on the next day.
  if (!corvanta::test::runsWithEnvironment({{"TZ", "IRST-3:30"}})) return;
  auto t = DateTime::utcFromFields(2024, 3, 5, 20, 45, 9, 123000);
  EXPECT_EQ(toIso8601String(t), "2024-03-05T20:45:09.123Z");
  EXPECT_EQ(toIso8601String(t.toLocal()), "2024-03-06T00:15:09.123");
  // Six fraction digits appear only when the microseconds are not whole milliseconds.
  EXPECT_EQ(toIso8601String(DateTime::utcFromFields(2024, 3, 5, 0, 0, 0, 123456)), "2024-03-05T00:00:00.123456Z");
  // This is one microsecond before the epoch, so splitting the negative count must round down, not
  // towards zero.
  EXPECT_EQ(toIso8601String(DateTime::utcFromFields(1969, 12, 31, 23, 59, 59, 999999)), "1969-12-31T23:59:59.999999Z");
  EXPECT_EQ(toIso8601String(DateTime::utcFromFields(12345, 1, 1)), "+012345-01-01T00:00:00.000Z");
}

TEST(DateTimeTest, ZoneDesignatorGivesUtcAndItsAbsenceGivesLocal) {
  if (!corvanta::test::runsWithEnvironment({{"TZ", "IRST-3:30"}})) return;
  auto expected = DateTime::utcFromFields(2024, 3, 5, 20, 45, 9);
  struct Case {
    const char* text;
    bool utc;
  };
  // Every spelling names the same instant: 22:45:09 less two hours, 17:15:09 plus three and a
  // half, or local 00:15:09 less three and a half.
  for (auto c : {Case{"2024-03-05T20:45:09Z", true}, Case{"2024-03-05T20:45:09.000z", true},
                 Case{"2024-03-05T22:45:09+02:00", true}, Case{"2024-03-05T17:15:09-0330", true},
                 Case{"2024-03-05 20:45:09 +00", true}, Case{"20240305T204509Z", true},
                 Case{"2024-03-06T00:15:09", false}, Case{"2024-03-06 00:15:09", false}}) {
    auto t = parseIso8601(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->isUtc(), c.utc) << c.text;
    EXPECT_EQ(t->instant(), expected.instant()) << c.text;
  }
  auto dateOnly = parseIso8601("2024-03-06");
  ASSERT_TRUE(dateOnly);
  EXPECT_EQ(toIso8601String(*dateOnly), "2024-03-06T00:00:00.000");
}

TEST(DateTimeTest, FractionsAndRoundTrips) {
  if (!corvanta::test::runsWithEnvironment({{"TZ", "EST5EDT,M3.2.0,M11.1.0"}})) return;
  // The seventh digit is cut off, not rounded, which would give 123457.
  EXPECT_EQ(parseIso8601("2024-03-05T20:45:09.1234567Z")->microsecondsSinceEpoch() % 1000000, 123456);
  EXPECT_EQ(parseIso8601("2024-03-05T20:45:09,5Z")->microsecondsSinceEpoch() % 1000000, 500000);
  for (const char* text : {"2024-07-01T12:00:00.000", "2024-01-15T08:30:00.250001", "2024-07-01T12:00:00.000Z"}) {
    auto t = parseIso8601(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(toIso8601String(*t), text);
  }
  // Summer and winter wall clocks map to different offsets.
  EXPECT_EQ(parseIso8601("2024-07-01T12:00:00")->instant(), parseIso8601("2024-07-01T16:00:00Z")->instant());
  // Noon is 17:00 UTC in winter, five hours behind, but 16:00 in July under daylight time.
  EXPECT_EQ(parseIso8601("2024-01-01T12:00:00")->instant(), parseIso8601("2024-01-01T17:00:00Z")->instant());
}

TEST(DateTimeTest, RejectsWhatIsNotADate) {
  for (const char* text : {"", "not a date", "2024", "2024-13-01", "2024-02-30T00:00:00Z", "2023-02-29",
                           "2024-01-01T24:00:00Z", "2024-01-01T10:60Z", "2024-01-01T10:00:00.Z", "2024-01-01T10:00:00ZZ",
                           "2024-01-01T10:00:00+5", "2024-01-01X10:00", " 2024-01-01", "12"}) {
    EXPECT_FALSE(parseIso8601(text).has_value()) << text;
  }
  // 2024 is a leap year, so the day refused for 2023 above is valid here.
  EXPECT_TRUE(parseIso8601("2024-02-29T00:00:00Z").has_value());
}

TEST(DateTimeTest, UtcAndLocalOfTheSameInstantAreNotEqual) {
  auto t = DateTime::utcFromFields(2024, 1, 1);
  // Equality includes the UTC flag, so code that compares moments must use instant().
  EXPECT_NE(t, t.toLocal());
  EXPECT_EQ(t, t.toLocal().toUtc());
  // An impossible day throws; it does not roll over into March.
  EXPECT_THROW(DateTime::utcFromFields(2024, 2, 30), std::invalid_argument);
}

}  // namespace
}  // namespace corvanta::time
