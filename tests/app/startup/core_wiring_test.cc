/*
 * Compares two provider containers built from the same feature overrides, one with coreWiring
 * added and one without. The wired one must pass the token, screen, language and user of the
 * features on to core's providers. The bare one shows what core falls back to alone, which proves
 * that the values come through the wiring and not from the overrides themselves.
 */
#include "app/startup/core_wiring.h"

#include <gtest/gtest.h>

#include "app/appearance/appearance_controller.h"
#include "core/navigation/current_screen.h"
#include "core/config/remote_config_controller.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/navigation/pending_link_store.h"
#include "core/network/access_token_source.h"
#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"
#include "tests/core/async/run_task.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::app {
namespace {

async::Task<std::optional<std::string>> wiredUser42() { co_return std::string("42"); }

// Core's services reach the sign-in, the shell and the appearance only through the run's wiring.
TEST(CoreWiring, CoreSeesTheTokenTheScreenTheLanguageAndTheUserOfTheFeatures) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  std::vector<state::Override> overrides{
      telegram_sources::accessTokenResolverProvider.overrideWithValue(
          std::shared_ptr<telegram_sources::AccessTokenResolver>(
              std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"t1"}))),
      authentication::signedInUserIdResolverProvider.overrideWithValue(storage::UserIdResolver(wiredUser42)),
      appearance::appLanguageCodeProvider.overrideWith([](state::Ref&) { return std::string("fa"); }),
      navigation::pendingLinkStoreProvider.overrideWithValue(std::make_shared<navigation::PendingLinkStore>(prefs)),
  };
  // Takes its copy of the overrides before the wiring is appended; built any later, it would be
  // wired too, and the list is moved away below.
  state::ProviderContainer bare(overrides);
  for (auto& wired : coreWiring()) overrides.push_back(std::move(wired));
  state::ProviderContainer registry(std::move(overrides));

  EXPECT_EQ(corvanta::test::runTask(registry.read(network::accessTokenSourceProvider)()).get(), "t1");
  // The fake resolver with its token is present here as well, yet core gets none: without the
  // wiring nothing connects the two.
  EXPECT_FALSE(corvanta::test::runTask(bare.read(network::accessTokenSourceProvider)()).ok()) << "nobody signed in";

  EXPECT_EQ(registry.read(diagnostics::currentScreenNameProvider), std::optional<std::string>("home"));
  registry.controller(navigation::currentScreenProvider).show("library");
  // Read a second time after show(), so a name captured once when the container was built would
  // fail.
  EXPECT_EQ(registry.read(diagnostics::currentScreenNameProvider), std::optional<std::string>("library"));
  EXPECT_EQ(bare.read(diagnostics::currentScreenNameProvider), std::nullopt);

  EXPECT_EQ(registry.read(config::remoteConfigLanguageProvider), "fa");
  EXPECT_EQ(bare.read(config::remoteConfigLanguageProvider), "en");

  auto& links = registry.controller(navigation::incomingLinkControllerProvider);
  ASSERT_TRUE(links.receive("corvanta://open/library"));
  // Accepting the link does not yet bind it to a user; the id comes from an asynchronous resolver,
  // so the main loop has to run first.
  ASSERT_TRUE(corvanta::test::runUntil([&links] { return links.boundUser().has_value(); }));
  EXPECT_EQ(links.boundUser(), std::optional<std::string>("42"));
}

}  // namespace
}  // namespace corvanta::app
