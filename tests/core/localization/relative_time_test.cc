/*
 * Checks which message is chosen for an elapsed time or a retry delay, and which count goes into
 * it. A fake set of texts stands in for the translations and returns the message kind, the raw
 * count and the formatted count as one string. Each expected value therefore covers the choice,
 * the rounding and the number format together. The current time is passed in, so no clock is read.
 */
#include "core/localization/relative_time.h"

#include <gtest/gtest.h>

namespace corvanta::localization {
namespace {

using namespace std::chrono_literals;

// Writes which message was chosen, with its count and formatted count.
class FakeTexts : public RelativeTimeTexts, public RetryDelayTexts {
 public:
  std::string momentsAgo() const override { return "moments"; }
  std::string minutesAgo(std::int64_t n, std::string_view f) const override { return describe("minutes", n, f); }
  std::string hoursAgo(std::int64_t n, std::string_view f) const override { return describe("hours", n, f); }
  std::string yesterdayAgo() const override { return "yesterday"; }
  std::string daysAgo(std::int64_t n, std::string_view f) const override { return describe("days", n, f); }
  std::string tooManyRequests() const override { return "throttled"; }
  std::string tooManyRequestsInMinutes(std::int64_t n, std::string_view f) const override {
    return describe("retry minutes", n, f);
  }
  std::string tooManyRequestsInHours(std::int64_t n, std::string_view f) const override {
    return describe("retry hours", n, f);
  }

 private:
  // The string_view is copied into the result, so nothing refers to the caller's buffer
  // afterwards.
  static std::string describe(const char* what, std::int64_t n, std::string_view formatted) {
    return std::string(what) + " " + std::to_string(n) + " " + std::string(formatted);
  }
};

TEST(FormatRelativeTimestamp, ChoosesTheMessageByElapsedTime) {
  const FakeTexts texts;
  // Half past midnight puts a time 59 minutes earlier on the previous date, yet the cases below
  // still expect minutes for it.
  const TimePoint now = TimePoint(std::chrono::sys_days(std::chrono::year(2024) / 6 / 1)) + 30min;
  const struct {
    std::chrono::seconds ago;
    const char* expected;
  } cases[] = {
      {0s, "moments"},
      {59s, "moments"},
      {-5min, "moments"},  // in the future
      {60s, "minutes 1 1"},
      {119s, "minutes 1 1"},
      {59min + 59s, "minutes 59 59"},
      {1h, "hours 1 1"},
      {23h + 59min, "hours 23 23"},
      {24h, "yesterday"},  // elapsed time, although now is just after midnight
      {47h + 59min, "yesterday"},
      {48h, "days 2 2"},
      {24h * 1234, "days 1234 1,234"},
  };
  // Units are cut down, not rounded: 119 seconds is one minute and 47:59 hours is still yesterday.
  // A negative ago lies after now.
  for (const auto& c : cases)
    EXPECT_EQ(formatRelativeTimestamp(texts, "en", now - c.ago, now), c.expected) << c.ago.count();
  EXPECT_EQ(formatRelativeTimestamp(texts, "fa", now - 5min, now), "minutes 5 \u06F5");
  EXPECT_EQ(formatRelativeTimestamp(texts, "ar", now - 72h, now), "days 3 3");
}

// A delay is rounded up, so 61 seconds gives 2 minutes and 3601 gives 2 hours. 3599 stays at 60
// minutes, since hours begin at 3600. INT64_MAX / 3600 is about 2562047788015215.5 and must become
// ...216; adding 3599 before dividing would overflow.
TEST(ThrottledMessage, RoundsTheDelayUpToMinutesOrHours) {
  const FakeTexts texts;
  const struct {
    std::optional<std::int64_t> seconds;
    const char* expected;
  } cases[] = {
      {std::nullopt, "throttled"}, {0, "throttled"},
      {59, "throttled"},           {60, "retry minutes 1 1"},
      {61, "retry minutes 2 2"},   {3599, "retry minutes 60 60"},
      {3600, "retry hours 1 1"},   {3601, "retry hours 2 2"},
      {-5, "throttled"},           {INT64_MAX, "retry hours 2562047788015216 2,562,047,788,015,216"},
  };
  for (const auto& c : cases) EXPECT_EQ(throttledMessage(texts, "en", c.seconds), c.expected);
  EXPECT_EQ(throttledMessage(texts, "fa", 120), "retry minutes 2 \u06F2");
}

}  // namespace
}  // namespace corvanta::localization
