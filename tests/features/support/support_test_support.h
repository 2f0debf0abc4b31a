#pragma once

// The registry the support tests run on: the real sign-in controller over the fixture's services, a
// fixed token, the loopback service, the plain client with a network status that moves only when
// the test says so, the support cache over the given preferences and the core wiring.

#include <memory>
#include <string>
#include <vector>

#include "app/startup/core_wiring.h"
#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "features/authentication/application/auth_controller.h"
#include "features/support/data/support_cache_store.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"

namespace corvanta::support::testing_support {

inline std::vector<state::Override> supportTestOverrides(
    authentication::AuthServices services, std::shared_ptr<network::ManualConnectivitySource> connectivity,
    std::string baseUrl, std::shared_ptr<storage::Preferences> prefs, std::vector<state::Override> extra = {}) {
  std::vector<state::Override> overrides = std::move(extra);
  std::vector<state::Override> defaults{
      authentication::authControllerProvider.overrideWith(
          [services](state::Ref&) { return std::make_unique<authentication::AuthController>(services); }),
      telegram_sources::accessTokenResolverProvider.overrideWithValue(
          std::shared_ptr<telegram_sources::AccessTokenResolver>(
              std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"tok"}))),
      network::serviceBaseUrlProvider.overrideWithValue(baseUrl),
      // The plain client: the network status moves only when the test says so.
      network::httpClientProvider.overrideWithValue(
          std::shared_ptr<network::HttpClient>(std::make_shared<network::SoupHttpClient>())),
      network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(connectivity)),
      network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
        return std::make_unique<network::NetworkStatusController>(
            connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
      }),
      supportCacheStoreProvider.overrideWithValue(std::make_shared<SupportCacheStore>(prefs)),
  };
  for (auto& o : defaults) overrides.push_back(std::move(o));
  for (auto& wired : app::coreWiring()) overrides.push_back(std::move(wired));
  return overrides;
}

}  // namespace corvanta::support::testing_support
