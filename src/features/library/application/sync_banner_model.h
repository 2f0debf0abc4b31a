#pragma once

// What the scan banner of the chats list says, decided from the scan summary alone, and the one
// sentence each scan error reads as (also used by the chat rows and Home's status cards).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/localization/localized_format.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

// The sentence for a scan error; no error reads as the unknown one.
std::string syncErrorMessage(const l10n::AppLocalizations& texts, std::optional<telegram_sources::SyncError> error);

// "syncNeverCompleted" without a time, else "syncLastSuccess" with the time relative to `now`.
std::string syncFreshnessText(const l10n::AppLocalizations& texts, std::string_view locale,
                              const std::optional<time::DateTime>& lastSuccessAt, localization::TimePoint now);

enum class SyncBannerKind { none, running, failed, throttled };
enum class SyncBannerAction { none, signInAgain, retry };

struct SyncBannerInputs {
  telegram_sources::LibrarySyncSummary summary;
  bool throttled = false;
  std::optional<std::int64_t> throttledSeconds{};
  // A retry through this banner has finished.
  bool retried = false;
};

struct SyncBannerContent {
  SyncBannerKind kind = SyncBannerKind::none;
  // Running: the count of chats being scanned; failed: the error; throttled: the wait.
  std::string mainLine{};
  std::optional<std::string> progressLine{};   // running only
  std::optional<std::string> freshnessLine{};  // failed only
  std::optional<std::string> continuesAtLine{};
  bool showsSupport = false;
  SyncBannerAction action = SyncBannerAction::none;
};

SyncBannerContent decideSyncBanner(const l10n::AppLocalizations& texts, std::string_view locale,
                                   const SyncBannerInputs& inputs, localization::TimePoint now);

// A model time as the formatting helpers take it.
localization::TimePoint toTimePoint(const time::DateTime& time);

}  // namespace corvanta::library
