#include "features/telegram_sources/application/telegram_sources_providers.h"

#include "core/network/network_providers.h"
#include "features/telegram_sources/data/http_telegram_sources_repository.h"

namespace corvanta::telegram_sources {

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
