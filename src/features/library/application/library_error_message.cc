/*
 * Turns a stored exception into one localized sentence. The public function wraps messageFor,
 * which rethrows the pointer and lets the first matching catch clause choose the text; failures of
 * the Telegram sources client go on to telegramSourcesText, which looks at the code and then the
 * failure kind. What matches nothing gets the media import text, and a failure while building a
 * text gives an empty string.
 */
#include "features/library/application/library_error_message.h"

#include "core/localization/relative_time.h"
#include "core/network/domain/offline_action_exception.h"
#include "core/network/unreachable_message.h"
#include "features/home/domain/home_layout_errors.h"
#include "features/library/domain/library_state.h"
#include "features/playback/domain/playback_state.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::library {
namespace {

// These numbers only fill in the texts below; nothing is counted against them here, so they have
// to agree with the limits that raise the errors.
constexpr int kFolderChatLimit = 20;
constexpr int kShelfLimit = 20;
constexpr int kSyncChatLimit = 30;

std::string telegramSourcesText(const l10n::AppLocalizations& texts, std::string_view locale,
                                const telegram_sources::TelegramSourcesException& error,
                                std::optional<bool> deviceHasLink) {
  using telegram_sources::TelegramSourcesFailure;
  // The code first: a sync-limit refusal reads the same whatever its status.
  if (error.code() == "sync_limit_reached") return texts.syncChatLimit(kSyncChatLimit);
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new failure kind here.
  switch (error.failure()) {
    case TelegramSourcesFailure::connection:
      return network::unreachableMessage(texts, deviceHasLink);
    case TelegramSourcesFailure::unauthorized:
      return texts.chatsSessionExpired();
    case TelegramSourcesFailure::forbidden:
      return texts.chatsAccessDenied();
    case TelegramSourcesFailure::notFound:
      return texts.chatsNotFound();
    case TelegramSourcesFailure::validation:
      return texts.chatsRequestInvalid();
    case TelegramSourcesFailure::consentRequired:
      return texts.forwardConsentRequired();
    case TelegramSourcesFailure::rateLimited:
      return localization::throttledMessage(l10n::CatalogueTexts(texts), locale, error.retryAfterSeconds());
    case TelegramSourcesFailure::unavailable:
      return texts.telegramUnavailableError();
    case TelegramSourcesFailure::malformedResponse:
    case TelegramSourcesFailure::unexpected:
      break;
  }
  return texts.mediaImportError();
}

std::string messageFor(const l10n::AppLocalizations& texts, std::string_view locale, const std::exception_ptr& error,
                       std::optional<bool> deviceHasLink) {
  // std::rethrow_exception must not be given a null pointer, so no error is answered before the
  // try.
  if (!error) return texts.mediaImportError();
  try {
    // Rethrowing gives access to the type behind the pointer. Clauses are tried from top to
    // bottom, so a type derived from another one listed here has to stand above its base.
    std::rethrow_exception(error);
  } catch (const network::OfflineActionException&) {
    return texts.offlineChangeNotSaved();
  } catch (const FolderChatLimitException&) {
    return texts.folderChatLimit(kFolderChatLimit);
  } catch (const ChatStillIndexingException&) {
    return texts.chatStillScanningBody();
  } catch (const ShelfLimitException&) {
    return texts.shelfLimitReached(kShelfLimit);
  } catch (const home::UnknownShelfException&) {
    return texts.shelfNoLongerThere();
  } catch (const telegram_sources::TelegramSourcesException& sources) {
    return telegramSourcesText(texts, locale, sources, deviceHasLink);
  } catch (const playback::MixedPlaybackQueueException&) {
    return texts.queueMediaTypeMismatch();
  } catch (...) {
    return texts.mediaImportError();
  }
}

}  // namespace

std::string libraryErrorMessage(const l10n::AppLocalizations& texts, std::string_view locale,
                                const std::exception_ptr& error, std::optional<bool> deviceHasLink) noexcept {
  // A text call inside one of messageFor's catch clauses can throw in turn; without this outer try
  // that exception would reach noexcept and end the program.
  try {
    return messageFor(texts, locale, error, deviceHasLink);
  } catch (...) {
    // Only a failure to build the text itself (memory) gets here.
    return {};
  }
}

}  // namespace corvanta::library
