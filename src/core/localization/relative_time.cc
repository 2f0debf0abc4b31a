/*
 * Chooses the message for an age or a retry delay and passes it the count twice, as a number and
 * in the locale's digits. Ages are cut down to whole units, while delays are rounded up so that
 * the wait shown is not too short.
 */
#include "core/localization/relative_time.h"

namespace corvanta::localization {
namespace {

// Rounds up without the overflow of (value + divisor - 1) near the top of the range.
std::int64_t ceilDiv(std::int64_t value, std::int64_t divisor) {
  // With a divisor of 60, 61 gives 1 plus 1 for the remainder, so 2, while 120 stays 2.
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

}  // namespace

std::string formatRelativeTimestamp(const RelativeTimeTexts& texts, std::string_view locale, TimePoint time,
                                    TimePoint now) {
  using namespace std::chrono;
  const auto elapsed = now - time;
  const std::int64_t minutes = duration_cast<std::chrono::minutes>(elapsed).count();
  const std::int64_t hours = duration_cast<std::chrono::hours>(elapsed).count();
  const std::int64_t days = hours / 24;
  // The casts truncate toward zero, so a future time has zero or negative minutes and ends here.
  if (minutes < 1) return texts.momentsAgo();
  if (hours < 1) return texts.minutesAgo(minutes, formatLocalizedNumber(minutes, locale));
  if (days < 1) return texts.hoursAgo(hours, formatLocalizedNumber(hours, locale));
  if (days == 1) return texts.yesterdayAgo();
  return texts.daysAgo(days, formatLocalizedNumber(days, locale));
}

std::string throttledMessage(const RetryDelayTexts& texts, std::string_view locale,
                             std::optional<std::int64_t> retryAfterSeconds) {
  if (!retryAfterSeconds || *retryAfterSeconds < 60) return texts.tooManyRequests();
  const std::int64_t seconds = *retryAfterSeconds;
  // The unit is chosen before rounding: 3599 s gives 60 minutes and 3601 s gives 2 hours.
  if (seconds < 3600) {
    const std::int64_t minutes = ceilDiv(seconds, 60);
    return texts.tooManyRequestsInMinutes(minutes, formatLocalizedNumber(minutes, locale));
  }
  const std::int64_t hours = ceilDiv(seconds, 3600);
  return texts.tooManyRequestsInHours(hours, formatLocalizedNumber(hours, locale));
}

}  // namespace corvanta::localization
