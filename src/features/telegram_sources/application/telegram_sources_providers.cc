#include "features/telegram_sources/application/telegram_sources_providers.h"

#include "core/network/network_providers.h"
#include "features/authentication/data/session_store.h"
#include "features/authentication/domain/auth_api.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/data/http_telegram_sources_repository.h"

namespace corvanta::telegram_sources {

namespace {

// The stored session's token as it stands; no refresh.
class StoredSessionTokenResolver final : public AccessTokenResolver {
 public:
  explicit StoredSessionTokenResolver(std::shared_ptr<authentication::SessionStore> store)
      : store_(std::move(store)) {}

  async::Task<std::string> current() override { return token(store_); }
  async::Task<std::string> refresh() override { return token(store_); }

 private:
  static async::Task<std::string> token(std::shared_ptr<authentication::SessionStore> store) {
    auto session = co_await store->read();
    if (!session || session->accessToken.empty()) {
      throw authentication::AuthApiException("Not signed in.", 401);
    }
    co_return session->accessToken;
  }

  std::shared_ptr<authentication::SessionStore> store_;
};

}  // namespace

const state::Provider<std::shared_ptr<AccessTokenResolver>> accessTokenResolverProvider(
    [](state::Ref& ref) {
      return std::shared_ptr<AccessTokenResolver>(
          std::make_shared<StoredSessionTokenResolver>(ref.watch(authentication::sessionStoreProvider)));
    },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<TelegramSourcesRepository>> telegramSourcesRepositoryProvider(
    [](state::Ref& ref) {
      auto client = ref.watch(network::httpClientProvider);
      const std::string& baseUrl = ref.watch(network::serviceBaseUrlProvider);
      return std::shared_ptr<TelegramSourcesRepository>(
          std::make_shared<HttpTelegramSourcesRepository>(baseUrl, client));
    },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<HomeTelegramSourcesRepository>> homeTelegramSourcesRepositoryProvider(
    [](state::Ref& ref) {
      return std::shared_ptr<HomeTelegramSourcesRepository>(ref.watch(telegramSourcesRepositoryProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::telegram_sources
