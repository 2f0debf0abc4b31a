/*
 * Sends an item's message to chosen chats and turns the answer into texts, with the chat picking
 * and the consent check that go with it. mediaForwardSend packs the media id into a function that
 * the caller runs with a token, chats and a note; its result passes through forwardOutcome, or
 * through forwardFailureMessage when the request itself failed. The picking helpers work on plain
 * lists without any shared state. The consent functions all go to the one controller of the
 * mediaForward scope.
 */
#include "features/library/application/media_forward.h"

#include <algorithm>
#include <memory>

#include "core/async/awaiters.h"
#include "core/localization/text_direction.h"
#include "core/state/provider.h"
#include "features/consent/application/forward_consent_controller.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

using telegram_sources::MediaForwardRefusal;
using telegram_sources::TelegramSourcesFailure;

std::string forwardRefusalReason(const l10n::AppLocalizations& texts, MediaForwardRefusal refusal) {
  switch (refusal) {
    case MediaForwardRefusal::protected_: return texts.forwardRefusedProtected();
    case MediaForwardRefusal::notAllowed: return texts.forwardRefusedNotAllowed();
    case MediaForwardRefusal::messageGone: return texts.forwardRefusedGone();
    case MediaForwardRefusal::notAttempted: return texts.forwardInterrupted();
  }
  // Reached only by a value outside the listed refusals.
  return texts.unexpectedError();
}

// Four results are possible. Some chats delivered and some refused gives the refusals without a
// message; all delivered gives a message with the count; neither gives the unexpected error;
// refusals alone give one reason as the message.
ForwardSendResult forwardOutcome(const l10n::AppLocalizations& texts, const telegram_sources::MediaForwardResult& result,
                                 const std::vector<std::int64_t>& sentTo) {
  const bool delivered = !result.deliveredChatIds.empty();
  if (delivered && !result.refusals.empty()) return ForwardSendResult{std::nullopt, result.refusals};
  if (delivered) {
    return ForwardSendResult{texts.forwardSentToChats(static_cast<std::int64_t>(result.deliveredChatIds.size())), {}};
  }
  if (result.refusals.empty()) return ForwardSendResult{texts.unexpectedError(), {}};
  // The refusals come keyed by chat id: the first is the first refused chat in the order sent.
  for (std::int64_t chatId : sentTo)
    if (auto found = result.refusals.find(chatId); found != result.refusals.end())
      return ForwardSendResult{forwardRefusalReason(texts, found->second), {}};
  // Covers refusals that name no chat in sentTo. begin() is valid here because an empty set has
  // already returned.
  return ForwardSendResult{forwardRefusalReason(texts, result.refusals.begin()->second), {}};
}

std::string forwardFailureMessage(const l10n::AppLocalizations& texts, TelegramSourcesFailure failure) {
  switch (failure) {
    case TelegramSourcesFailure::consentRequired: return texts.forwardConsentRequired();
    case TelegramSourcesFailure::connection: return texts.forwardChatsUnavailable();
    case TelegramSourcesFailure::unauthorized: return texts.chatsSessionExpired();
    case TelegramSourcesFailure::rateLimited: return texts.tooManyRequests();
    case TelegramSourcesFailure::unavailable: return texts.telegramUnavailableError();
    default: return texts.unexpectedError();
  }
}

namespace {

// The texts and the container are held by reference across the await and must outlive the task. An
// exception of another type than TelegramSourcesException passes on to the caller.
async::Task<ForwardSendResult> sendMediaForward(std::string mediaId, state::ProviderContainer& container,
                                                const l10n::AppLocalizations& texts, std::string token,
                                                std::vector<std::int64_t> chatIds, std::string note) {
  auto repository = container.read(telegram_sources::telegramSourcesRepositoryProvider);
  std::optional<TelegramSourcesFailure> failed;
  telegram_sources::MediaForwardResult result;
  // Copied before chatIds is moved into the request, because forwardOutcome needs the sending
  // order afterwards.
  const std::vector<std::int64_t> sentTo = chatIds;
  try {
    result = co_await repository->forwardMedia(std::move(token), std::move(chatIds), std::move(mediaId), std::move(note));
  } catch (const telegram_sources::TelegramSourcesException& error) {
    failed = error.failure();
  }
  if (failed) co_return ForwardSendResult{forwardFailureMessage(texts, *failed), {}};
  co_return forwardOutcome(texts, result, sentTo);
}

}  // namespace

// Each call copies the id into the coroutine, so the function can be run again after a failure,
// and a running send does not depend on the function object staying alive.
ForwardSendFunction mediaForwardSend(std::string mediaId) {
  return [mediaId = std::move(mediaId)](state::ProviderContainer& container, const l10n::AppLocalizations& texts,
                                        std::string token, std::vector<std::int64_t> chatIds, std::string note) {
    return sendMediaForward(mediaId, container, texts, std::move(token), std::move(chatIds), std::move(note));
  };
}

std::string mediaForwardSubtitle(const MediaItem& item, const l10n::AppLocalizations& texts) {
  const std::string title = item.displayTitle(item.kind() == MediaKind::video ? texts.video() : texts.audio());
  if (item.artist().empty()) return localization::bidiIsolate(title);
  return localization::bidiIsolateJoin({title, item.artist()}, " — ");
}

// Drops channels and keeps the order of the other chats.
std::vector<telegram_sources::TelegramChat> forwardTargets(const std::vector<telegram_sources::TelegramChat>& chats) {
  std::vector<telegram_sources::TelegramChat> targets;
  for (const auto& chat : chats)
    if (chat.kind() != telegram_sources::TelegramChatKind::channel) targets.push_back(chat);
  return targets;
}

// Changes the selection in place and returns false only when the limit refuses a new chat, leaving
// the selection as it was. With limit 3 and {5, 6, 7} selected, ticking 8 gives false, while
// ticking 6 again gives true. Unticking a chat that is not selected also gives true.
bool pickForwardChat(std::vector<std::int64_t>& selected, std::int64_t chatId, bool ticked, int limit) {
  const auto at = std::find(selected.begin(), selected.end(), chatId);
  if (!ticked) {
    if (at != selected.end()) selected.erase(at);
    return true;
  }
  // With a limit of 1 a new tick replaces the old choice instead of being refused.
  if (limit == 1) {
    selected = {chatId};
    return true;
  }
  // Has to come before the limit check, or ticking a selected chat again would fail once the list
  // is full.
  if (at != selected.end()) return true;
  if (static_cast<int>(selected.size()) >= limit) return false;
  selected.push_back(chatId);
  return true;
}

// Returns positions in the lists, not chat ids, with selected chats first and the given order kept
// within both groups. Chats {10, 20, 30} with 30 selected and an empty query give {2, 0, 1}. The
// query is compared as it is, so it must be folded like the titles. A selected chat that does not
// match is left out too.
std::vector<std::size_t> visibleForwardChats(const std::vector<std::string>& foldedTitles,
                                             const std::vector<std::int64_t>& chatIds,
                                             const std::vector<std::int64_t>& selected, const std::string& query) {
  std::vector<std::size_t> first, rest;
  for (std::size_t i = 0; i < chatIds.size() && i < foldedTitles.size(); ++i) {
    if (!query.empty() && foldedTitles[i].find(query) == std::string::npos) continue;
    const bool isSelected = std::find(selected.begin(), selected.end(), chatIds[i]) != selected.end();
    (isSelected ? first : rest).push_back(i);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

namespace {

const auto& mediaForwardConsent() {
  return consent::forwardConsentControllerProvider(consent::ForwardConsentScope::mediaForward);
}

// The consent once it is no longer loading.
async::Task<state::AsyncValue<consent::ForwardConsent>> settledConsent(state::ProviderContainer& container) {
  // Each pass listens first and reads afterwards, then waits if the value is still loading. After
  // waking it reads again instead of relying on the notification, since loading may have started
  // anew.
  while (true) {
    // Declared before the subscription so that it is destroyed after it; the listener holds a
    // reference to it.
    std::optional<async::Completion<void>> pending;
    state::Subscription subscription =
        container.listen(mediaForwardConsent(), [&pending](const state::AsyncValue<consent::ForwardConsent>& value) {
          // Until the await below has stored its completion there is nothing to resolve, and the
          // read covers that time.
          if (!value.isLoading() && pending) pending->resolve();
        });
    const auto& now = container.read(mediaForwardConsent());
    if (!now.isLoading()) co_return now;
    auto start = [&pending](async::Completion<void> completion) { pending.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
}

}  // namespace

// Allows one refresh after a failed load. If the second wait also ends in an error, or without a
// value, the answer is the default one.
async::Task<ForwardConsentAnswer> readMediaForwardConsent(state::ProviderContainer& container) {
  auto value = co_await settledConsent(container);
  if (value.hasError()) {
    // A failed load is not retried by the controller itself.
    co_await container.controller(mediaForwardConsent()).refresh();
    value = co_await settledConsent(container);
  }
  if (value.hasError() || !value.hasValue()) co_return ForwardConsentAnswer{};
  // Refers into value, which must stay alive until the answer is built. The text version is
  // returned whether or not consent was granted.
  const consent::ForwardConsent& consent = *value.valueOrNull();
  co_return ForwardConsentAnswer{consent.granted ? ForwardConsentRead::granted : ForwardConsentRead::notGranted,
                                 consent.currentTextVersion};
}

// Any exception from the controller becomes false, so the caller learns that granting failed but
// not why.
async::Task<bool> grantMediaForwardConsent(state::ProviderContainer& container, int textVersion) {
  bool granted = true;
  try {
    co_await container.controller(mediaForwardConsent()).grant(textVersion);
  } catch (...) {
    granted = false;
  }
  co_return granted;
}

}  // namespace corvanta::library
