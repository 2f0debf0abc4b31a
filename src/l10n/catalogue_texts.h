/*
 * Adapts a catalogue to the two text interfaces of the formatting helpers: an override forwards to
 * the catalogue method of the same name, so a helper written against those interfaces gets its
 * words in whatever language the catalogue holds.
 */
#pragma once

// The catalogue as the text interfaces of the formatting helpers (relative times, retry delays).

#include "core/localization/relative_time.h"
#include "l10n/app_localizations.h"

namespace corvanta::l10n {

class CatalogueTexts final : public localization::RelativeTimeTexts, public localization::RetryDelayTexts {
 public:
  explicit CatalogueTexts(const AppLocalizations& catalogue) : c_(catalogue) {}

  std::string momentsAgo() const override { return c_.momentsAgo(); }
  std::string minutesAgo(std::int64_t n, std::string_view text) const override { return c_.minutesAgo(n, text); }
  std::string hoursAgo(std::int64_t n, std::string_view text) const override { return c_.hoursAgo(n, text); }
  std::string yesterdayAgo() const override { return c_.yesterdayAgo(); }
  std::string daysAgo(std::int64_t n, std::string_view text) const override { return c_.daysAgo(n, text); }
  std::string tooManyRequests() const override { return c_.tooManyRequests(); }
  std::string tooManyRequestsInMinutes(std::int64_t n, std::string_view text) const override {
    return c_.tooManyRequestsInMinutes(n, text);
  }
  std::string tooManyRequestsInHours(std::int64_t n, std::string_view text) const override {
    return c_.tooManyRequestsInHours(n, text);
  }

 private:
  // Held by reference and not owned, so the catalogue must outlive this adapter. Build it from a
  // catalogue someone else keeps, not from a temporary.
  const AppLocalizations& c_;
};

}  // namespace corvanta::l10n
