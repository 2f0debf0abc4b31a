/*
 * Checks which text a user reads for each error the library can meet. Errors are wrapped as
 * exception pointers, the form libraryErrorMessage takes, and the result is compared with the text
 * looked up for the same locale, so wording can change without touching the tests. The further
 * tests vary the connection argument and the language around the same failures. What is not
 * recognised, down to an empty pointer, must end in the general import error.
 */
#include "features/library/application/library_error_message.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/network/domain/offline_action_exception.h"
#include "features/home/domain/home_layout_errors.h"
#include "features/library/domain/library_state.h"
#include "features/playback/domain/playback_state.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

using telegram_sources::TelegramSourcesException;
using telegram_sources::TelegramSourcesFailure;

// Keeps the concrete type E in the pointer, which lets the message code tell one exception class
// from another when it rethrows. It also takes values that are not exceptions, such as the int in
// the table.
template <typename E>
std::exception_ptr errorOf(E error) {
  return std::make_exception_ptr(std::move(error));
}

// The status is 400 for each failure built here, so the text cannot come from the status: it has
// to follow the failure, the code or the delay.
TelegramSourcesException sourcesError(TelegramSourcesFailure failure, std::optional<int> retryAfter = std::nullopt,
                                      std::optional<std::string> code = std::nullopt) {
  return TelegramSourcesException("refused", failure, 400, retryAfter, std::move(code));
}

// Builds a runtime_error that carries an offline error inside it. The inner throw must happen
// within a handler, because throw_with_nested captures the exception being handled at that moment.
std::exception_ptr nestedError() {
  try {
    try {
      throw network::OfflineActionException();
    } catch (...) {
      std::throw_with_nested(std::runtime_error("while saving"));
    }
  } catch (...) {
    return std::current_exception();
  }
}

TEST(LibraryErrorMessageTest, EveryKindOfErrorReadsItsOwnText) {
  auto texts = l10n::lookupAppLocalizations("en");
  const auto& t = *texts;
  // A specific code wins over its failure: validation with "sync_limit_reached" gives the chat
  // limit, plain validation the invalid request text. Delays round up: 59 seconds names no time,
  // 61 become 2 minutes, and 3600 are 1 hour. The nested row gets the general text, as the outer
  // runtime_error decides and the offline error inside is not looked for.
  const std::vector<std::pair<std::exception_ptr, std::string>> table = {
      {errorOf(network::OfflineActionException()), t.offlineChangeNotSaved()},
      {errorOf(FolderChatLimitException()), t.folderChatLimit(20)},
      {errorOf(ChatStillIndexingException()), t.chatStillScanningBody()},
      {errorOf(ShelfLimitException()), t.shelfLimitReached(20)},
      {errorOf(home::UnknownShelfException()), t.shelfNoLongerThere()},
      {errorOf(home::EnabledShelfLimitException(8)), t.mediaImportError()},
      {errorOf(sourcesError(TelegramSourcesFailure::validation, std::nullopt, "sync_limit_reached")),
       t.syncChatLimit(30)},
      {errorOf(sourcesError(TelegramSourcesFailure::connection)), t.serverUnreachable()},
      {errorOf(sourcesError(TelegramSourcesFailure::unauthorized)), t.chatsSessionExpired()},
      {errorOf(sourcesError(TelegramSourcesFailure::forbidden)), t.chatsAccessDenied()},
      {errorOf(sourcesError(TelegramSourcesFailure::notFound)), t.chatsNotFound()},
      {errorOf(sourcesError(TelegramSourcesFailure::validation)), t.chatsRequestInvalid()},
      {errorOf(sourcesError(TelegramSourcesFailure::consentRequired)), t.forwardConsentRequired()},
      {errorOf(sourcesError(TelegramSourcesFailure::rateLimited)), t.tooManyRequests()},
      {errorOf(sourcesError(TelegramSourcesFailure::rateLimited, 59)), t.tooManyRequests()},
      {errorOf(sourcesError(TelegramSourcesFailure::rateLimited, 61)), t.tooManyRequestsInMinutes(2, "2")},
      {errorOf(sourcesError(TelegramSourcesFailure::rateLimited, 3600)), t.tooManyRequestsInHours(1, "1")},
      {errorOf(sourcesError(TelegramSourcesFailure::unavailable)), t.telegramUnavailableError()},
      {errorOf(sourcesError(TelegramSourcesFailure::malformedResponse)), t.mediaImportError()},
      {errorOf(sourcesError(TelegramSourcesFailure::unexpected)), t.mediaImportError()},
      {errorOf(playback::MixedPlaybackQueueException()), t.queueMediaTypeMismatch()},
      {errorOf(std::runtime_error("another client")), t.mediaImportError()},
      {errorOf(42), t.mediaImportError()},
      {std::exception_ptr(), t.mediaImportError()},
      {nestedError(), t.mediaImportError()},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The connection is passed as present, so the connection failure row reads as an unreachable
    // server.
    EXPECT_EQ(libraryErrorMessage(t, "en", table[i].first, true), table[i].second) << "row " << i;
  }
}

TEST(LibraryErrorMessageTest, ConnectionFailureBlamesTheLinkOnlyWhenThereIsNone) {
  auto texts = l10n::lookupAppLocalizations("fa");
  const auto error = errorOf(sourcesError(TelegramSourcesFailure::connection));
  EXPECT_EQ(libraryErrorMessage(*texts, "fa", error, false), texts->connectionError());
  // An unknown connection state counts as connected: the blame goes to the server unless the link
  // is known to be down.
  EXPECT_EQ(libraryErrorMessage(*texts, "fa", error, std::nullopt), texts->serverUnreachable());
}

TEST(LibraryErrorMessageTest, RetryDelayIsWrittenInTheLanguagesDigits) {
  auto texts = l10n::lookupAppLocalizations("fa");
  const auto error = errorOf(sourcesError(TelegramSourcesFailure::rateLimited, 120));
  // 120 seconds are exactly 2 minutes. The count is passed twice, as a number and as text in
  // Persian digits.
  EXPECT_EQ(libraryErrorMessage(*texts, "fa", error, true), texts->tooManyRequestsInMinutes(2, "۲"));
}

}  // namespace
}  // namespace corvanta::library
