/*
 * Looks up a Telegram user name through the support repository, using the access token of the
 * stored session.
 */
#include "features/support/presentation/stored_session_support_user_name.h"

#include "features/authentication/data/session_store.h"
#include "features/support/application/support_controller.h"

namespace corvanta::support {
namespace {

async::Task<std::optional<std::string>> askWithStoredSession(std::shared_ptr<authentication::SessionStore> sessions,
                                                             std::shared_ptr<SupportRepository> repository) {
  auto session = co_await sessions->read();
  // An empty token counts as no session.
  if (!session || session->accessToken.empty()) co_return std::nullopt;
  co_return co_await repository->telegramUsername(session->accessToken);
}

}  // namespace

// Both providers are read before the coroutine starts, and its frame shares ownership of what they
// gave, so it never touches container_ after a suspension.
async::Task<std::optional<std::string>> StoredSessionSupportUserName::telegramUserName() {
  return askWithStoredSession(container_.read(authentication::sessionStoreProvider),
                              container_.read(supportRepositoryProvider));
}

}  // namespace corvanta::support
