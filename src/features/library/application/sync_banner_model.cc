/*
 * Maps a scan summary to the banner's lines and its one action. The status picks one of three
 * branches: finished or idle, running, and everything else, which is treated as failed. Nothing is
 * stored and the current time is passed in, so equal inputs give equal content.
 */
#include "features/library/application/sync_banner_model.h"

#include "core/localization/relative_time.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::library {

using telegram_sources::SyncError;
using telegram_sources::SyncStatus;

std::string syncErrorMessage(const l10n::AppLocalizations& texts, std::optional<SyncError> error) {
  if (!error) return texts.syncErrorUnknown();
  switch (*error) {
    case SyncError::authExpired:
      return texts.syncErrorAuthExpired();
    // These four causes share one sentence; the reader is not told which of them applied.
    case SyncError::chatUnavailable:
    case SyncError::chatPrivate:
    case SyncError::chatAdminRequired:
    case SyncError::chatUnresolvable:
      return texts.syncErrorChatUnavailable();
    case SyncError::rateLimited:
      return texts.syncErrorRateLimited();
    case SyncError::interrupted:
      return texts.syncErrorInterrupted();
    case SyncError::telegramError:
      return texts.syncErrorTelegram();
    // Breaks out to the shared return below, which also catches a value outside the enumerators.
    case SyncError::unknown:
      break;
  }
  return texts.syncErrorUnknown();
}

localization::TimePoint toTimePoint(const time::DateTime& time) {
  // The explicit cast accepts an instant of any precision; whatever is finer than the system
  // clock's tick is dropped.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(time.instant());
}

std::string syncFreshnessText(const l10n::AppLocalizations& texts, std::string_view locale,
                              const std::optional<time::DateTime>& lastSuccessAt, localization::TimePoint now) {
  if (!lastSuccessAt) return texts.syncNeverCompleted();
  l10n::CatalogueTexts relative(texts);
  return texts.syncLastSuccess(localization::formatRelativeTimestamp(relative, locale, toTimePoint(*lastSuccessAt), now));
}

SyncBannerContent decideSyncBanner(const l10n::AppLocalizations& texts, std::string_view locale,
                                   const SyncBannerInputs& inputs, localization::TimePoint now) {
  const auto& s = inputs.summary;
  SyncBannerContent out;
  // Throttling is looked at only here, so a running or failed scan takes precedence over it.
  // Without throttling the kind stays none and the lines stay empty.
  if (s.status() == SyncStatus::ok || s.status() == SyncStatus::idle) {
    if (inputs.throttled) {
      l10n::CatalogueTexts delays(texts);
      out.kind = SyncBannerKind::throttled;
      out.mainLine = localization::throttledMessage(delays, locale, inputs.throttledSeconds);
    }
    return out;
  }
  if (s.status() == SyncStatus::running) {
    out.kind = SyncBannerKind::running;
    out.mainLine = texts.syncRunning(s.runningCount(), localization::formatLocalizedNumber(s.runningCount(), locale));
    // Progress waits for a first result: 0 of 12 chats with 0 items shows no line, while 0 of 12
    // with 40 items does.
    if (s.chatsTotal() > 0 && (s.chatsDone() > 0 || s.itemsIndexed() > 0))
      out.progressLine = texts.syncProgress(s.chatsDone(), s.chatsTotal(), s.itemsIndexed());
  } else {
    out.kind = SyncBannerKind::failed;
    out.mainLine = syncErrorMessage(texts, s.dominantError());
    out.freshnessLine = syncFreshnessText(texts, locale, s.lastSuccessAt(), now);
    // Support is offered only for these two errors, and only after a retry has finished; the other
    // errors have sentences of their own.
    const bool supportWorthy =
        s.dominantError() == SyncError::telegramError || s.dominantError() == SyncError::unknown;
    out.showsSupport = inputs.retried && supportWorthy;
    // Tested before isRetryable, so an expired sign-in asks for a new one even if the summary also
    // counts as retryable. When neither holds, the action stays none.
    if (s.dominantError() == SyncError::authExpired)
      out.action = SyncBannerAction::signInAgain;
    else if (s.isRetryable())
      out.action = SyncBannerAction::retry;
  }
  // Only a failed scan says when Telegram lets it continue.
  if (out.kind == SyncBannerKind::failed && s.rateLimitedUntil())
    out.continuesAtLine = texts.syncContinuesAt(localization::formatLocalizedClockTime(toTimePoint(*s.rateLimitedUntil()), locale));
  return out;
}

}  // namespace corvanta::library
