/*
 * Connects the sign-in controller to the code that needs bearer tokens or the Telegram sources
 * service. Tokens are read from the session the controller returns; one the service refused goes
 * through `renew`, which the override hands to the shared HTTP client. The last two providers give
 * out one HTTP repository under two interfaces.
 */
#include "features/telegram_sources/application/telegram_sources_providers.h"

#include "core/network/access_token_source.h"
#include "core/network/network_providers.h"
#include "features/authentication/application/auth_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/data/http_telegram_sources_repository.h"

namespace corvanta::telegram_sources {

namespace {

// Holds no token: every call asks the sign-in controller, looked up again each time, for a session
// that is fresh enough, so a resolver obtained before a change of user serves the new user.
class AuthAccessTokenResolver final : public AccessTokenResolver {
 public:
  explicit AuthAccessTokenResolver(state::ProviderContainer* container) : container_(container) {}

  async::Task<std::string> current() override { return token(container_, false); }
  async::Task<std::string> refresh() override { return token(container_, true); }
  // Leaves the choice to the controller instead of the base class's comparison, which sees only
  // that two tokens differ and can't tell a refreshed one from that of another sign-in.
  async::Task<std::string> renew(std::string refusedToken) override {
    return renewed(container_, std::move(refusedToken));
  }

 private:
  // Static, with the container passed in, so the coroutine's frame keeps no pointer to the
  // resolver and may outlive it; the container itself is not owned and has to stay alive.
  static async::Task<std::string> token(state::ProviderContainer* container, bool forceRefresh) {
    auto& controller = container->controller(authentication::authControllerProvider);
    const authentication::AuthSession session = co_await controller.ensureFreshSession(forceRefresh);
    co_return session.accessToken;
  }

  static async::Task<std::string> renewed(state::ProviderContainer* container, std::string refusedToken) {
    auto& controller = container->controller(authentication::authControllerProvider);
    const authentication::AuthSession session = co_await controller.renewSession(std::move(refusedToken));
    co_return session.accessToken;
  }

  state::ProviderContainer* container_;
};

}  // namespace

async::Task<std::string> AccessTokenResolver::renew(std::string refusedToken) {
  std::string now = co_await current();
  // If A was refused and `current` gives B, B is returned without forcing a refresh. If it gives A
  // again, A may still look unexpired, so only a forced refresh brings a new token.
  if (now != refusedToken) co_return now;
  co_return co_await refresh();
}

state::Override renewRefusedTokensThroughResolver() {
  return network::accessTokenRenewalProvider.overrideWith([](state::Ref& ref) -> network::AccessTokenRenewal {
    std::shared_ptr<AccessTokenResolver> resolver = ref.watch(accessTokenResolverProvider);
    // The callback holds its own share of the resolver, so the resolver lives as long as the
    // callback does.
    return [resolver](std::string refused) { return resolver->renew(std::move(refused)); };
  });
}

const state::Provider<std::shared_ptr<AccessTokenResolver>> accessTokenResolverProvider(
    [](state::Ref& ref) {
      return std::shared_ptr<AccessTokenResolver>(std::make_shared<AuthAccessTokenResolver>(&ref.container()));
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
      // Converts the pointer to the base interface: both providers share one object and its
      // ownership, with no second repository made.
      return std::shared_ptr<HomeTelegramSourcesRepository>(ref.watch(telegramSourcesRepositoryProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::telegram_sources
