#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/localization/localized_format.h"

namespace corvanta::localization {

// The catalogue messages that say how long ago something was. The message catalogue implements
// them; a formatted count is the count already written with formatLocalizedNumber, and the
// catalogue picks the plural form from the count.
class RelativeTimeTexts {
 public:
  virtual ~RelativeTimeTexts() = default;
  virtual std::string momentsAgo() const = 0;
  virtual std::string minutesAgo(std::int64_t count, std::string_view formattedCount) const = 0;
  virtual std::string hoursAgo(std::int64_t count, std::string_view formattedCount) const = 0;
  virtual std::string yesterdayAgo() const = 0;
  virtual std::string daysAgo(std::int64_t count, std::string_view formattedCount) const = 0;
};

// The catalogue messages for a request the service rate-limited.
class RetryDelayTexts {
 public:
  virtual ~RetryDelayTexts() = default;
  virtual std::string tooManyRequests() const = 0;
  virtual std::string tooManyRequestsInMinutes(std::int64_t count, std::string_view formattedCount) const = 0;
  virtual std::string tooManyRequestsInHours(std::int64_t count, std::string_view formattedCount) const = 0;
};

// How long before `now` the time was, by elapsed time (not calendar days): just now under a
// minute (and for times in the future), then whole minutes, whole hours, yesterday for 24 h up to
// just under 48 h, then whole days. Counts are written in the locale's digits.
std::string formatRelativeTimestamp(const RelativeTimeTexts& texts, std::string_view locale, TimePoint time,
                                    TimePoint now);

// The text for a rate-limited request: no delay or under a minute gives the general text, then the
// delay rounded up to whole minutes, from an hour on rounded up to whole hours.
std::string throttledMessage(const RetryDelayTexts& texts, std::string_view locale,
                             std::optional<std::int64_t> retryAfterSeconds);

}  // namespace corvanta::localization
