#pragma once

// A provider container for the engagement controllers: the engagement client over a loopback test
// server, a fixed token, an app language the test can change and a record of the product events.

#include <memory>
#include <string>
#include <vector>

#include "app/appearance/appearance_controller.h"
#include "core/network/soup_http_client.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "features/engagement/data/platform_interest_repository.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"

namespace corvanta::engagement::testing_support {

class EngagementTestLanguage : public state::Controller<std::string> {
 public:
  EngagementTestLanguage() : Controller("en") {}
  void set(std::string code) { setState(std::move(code)); }
};

inline const state::ControllerProvider<EngagementTestLanguage> engagementTestLanguageProvider(
    [](state::Ref&) { return std::make_unique<EngagementTestLanguage>(); }, state::Lifetime::keepAlive);

struct EngagementHarness {
  explicit EngagementHarness(std::vector<state::Override> extra = {}) {
    auto recorded = events;
    // The test's own overrides come first, so they win over the defaults below.
    std::vector<state::Override> overrides = std::move(extra);
    std::vector<state::Override> defaults = {
        engagementRepositoryProvider.overrideWithValue(std::shared_ptr<EngagementRepository>(
            std::make_shared<HttpEngagementRepository>(server.url("/api/v1"), std::make_shared<network::SoupHttpClient>()))),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(
                std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"tk"}))),
        appearance::appLanguageCodeProvider.overrideWith(
            [](state::Ref& ref) { return ref.watch(engagementTestLanguageProvider); }),
        engagementEventsProvider.overrideWithValue(
            [recorded](const std::string& name) { recorded->push_back(name); }),
        platformInterestRepositoryProvider.overrideWithValue(std::make_shared<PlatformInterestRepository>(
            server.url("/api/v1"), std::make_shared<network::SoupHttpClient>())),
    };
    for (auto& o : defaults) overrides.push_back(std::move(o));
    container = std::make_unique<state::ProviderContainer>(std::move(overrides));
  }

  // Sheets closed during a test are destroyed on an idle turn; let that happen while the
  // container they read is still here.
  ~EngagementHarness() { corvanta::test::drainMainLoop(); }

  static std::string at(const std::string& path) { return "/api/v1/engagement" + path; }
  void setLanguage(std::string code) { container->controller(engagementTestLanguageProvider).set(std::move(code)); }

  corvanta::test::TestHttpServer server;
  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<state::ProviderContainer> container;
};

// Keeps a provider watched and waits until its first load has ended.
template <typename P>
state::Subscription watchLoaded(state::ProviderContainer& container, const P& provider) {
  auto subscription = container.listen(provider, [](const auto&) {});
  corvanta::test::runUntil([&] { return !container.read(provider).isLoading(); });
  return subscription;
}

inline EngagementFailure failureOf(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EngagementException& e) {
    return e.failure();
  } catch (...) {
  }
  return EngagementFailure::unexpected;
}

}  // namespace corvanta::engagement::testing_support
