#pragma once

// The service-call guard of the library controller; included by its sources only.

#include <exception>
#include <variant>

#include "features/authentication/domain/auth_api.h"
#include "features/library/application/library_controller.h"
#include "features/library/domain/media_mapping.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::library {

template <typename T>
async::Task<T> LibraryController::guard(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                                        std::shared_ptr<SessionEnder> sessionEnder, Action<T> action) {
  std::exception_ptr failure;
  std::optional<int> status;
  std::optional<std::string> code;
  try {
    // A refusal while getting the token counts like a refusal of the call.
    std::string token = co_await resolver->current();
    co_return co_await action(token);
  } catch (const authentication::AuthApiException& error) {
    failure = std::current_exception();
    status = error.statusCode();
    code = error.code();
  }
  if (code == "telegram_session_expired") {
    co_await sessionEnder->endSession(authentication::AuthFailure::telegramSessionEnded);
  } else if (status == 403 && code == "account_suspended") {
    co_await sessionEnder->endSession(authentication::AuthFailure::suspended);
  }
  // A 401 has had its one renewal in the shared client, which every call goes through.
  std::rethrow_exception(failure);
}

template <typename T>
async::Task<T> LibraryController::authorized(Action<T> action) {
  auto resolver = ref_.read(telegram_sources::accessTokenResolverProvider);
  auto sessionEnder = ref_.read(sessionEnderProvider);
  return guard<T>(std::move(resolver), std::move(sessionEnder), std::move(action));
}

// Runs a task that gives nothing as one that gives an empty value, so the guard has one form.
inline async::Task<std::monostate> asUnit(async::Task<void> task) {
  co_await std::move(task);
  co_return std::monostate{};
}

inline std::vector<MediaItem> mappedMedia(const std::vector<telegram_sources::TelegramIndexedMedia>& media) {
  std::vector<MediaItem> items;
  items.reserve(media.size());
  for (const auto& record : media) items.push_back(mediaItemFromTelegram(record));
  return items;
}

}  // namespace corvanta::library
