#include <gtest/gtest.h>

#include "app/appearance/appearance_controller.h"
#include "app/startup/current_screen.h"
#include "app/startup/forget_account_state.h"
#include "core/network/network_providers.h"
#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"
#include "tests/support/temp_dir.h"

namespace corvanta::app {
namespace {

async::Task<std::optional<std::string>> currentUser(std::string* user) {
  if (user->empty()) co_return std::nullopt;
  co_return *user;
}

TEST(ForgetAccountState, TheAppearanceIsReadAgainForWhoeverIsSignedInNow) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  prefs->setString("appearance.theme", "light");
  prefs->setString("appearance.theme.42", "dark");
  std::string user = "42";
  std::string* userRef = &user;
  state::ProviderContainer registry({authentication::signedInUserIdResolverProvider.overrideWithValue(
                                         [userRef] { return currentUser(userRef); }),
                                     appearance::appearancePreferencesProvider.overrideWith(
                                         [prefs](state::Ref& ref) -> std::shared_ptr<appearance::AppearancePreferences> {
                                           return std::make_shared<appearance::SharedAppearancePreferences>(
                                               ref.watch(authentication::signedInUserIdResolverProvider), prefs);
                                         })});
  forgetAccountState(registry);  // nothing built yet: nothing happens
  EXPECT_EQ(registry.size(), 0u);

  auto themeNow = [&registry]() -> std::optional<appearance::ThemeMode> {
    corvanta::test::runUntil([&registry] { return !registry.read(appearance::appearanceControllerProvider).isLoading(); });
    const auto* value = registry.read(appearance::appearanceControllerProvider).valueOrNull();
    if (!value) return std::nullopt;
    return value->themeMode;
  };
  EXPECT_EQ(themeNow(), appearance::ThemeMode::dark);
  user.clear();  // signed out
  EXPECT_EQ(themeNow(), appearance::ThemeMode::dark);  // still the old account's until forgotten
  forgetAccountState(registry);
  EXPECT_EQ(themeNow(), appearance::ThemeMode::light);
}

async::Task<void> fetchAndDrop(std::shared_ptr<network::HttpClient> client, std::string url) {
  auto response = co_await client->get(std::move(url));
  co_await network::readAll(response.body);
}

TEST(ForgetAccountState, EmptiesTheRememberedServiceAnswers) {
  corvanta::test::TestHttpServer server;
  auto answer = corvanta::test::ScriptedResponse::json(200, "{}");
  answer.headers["ETag"] = "\"t\"";
  server.on("GET", "/me", answer);
  state::ProviderContainer registry;
  auto memo = registry.read(network::conditionalGetClientProvider);
  async::TaskScope scope;
  bool done = false;
  async::spawn(scope, fetchAndDrop(memo, server.url("/me")), [&done](async::Outcome<void>) { done = true; });
  ASSERT_TRUE(corvanta::test::runUntil([&done] { return done; }));
  ASSERT_EQ(memo->memo().size(), 1u);
  forgetAccountState(registry);
  EXPECT_EQ(memo->memo().size(), 0u);
}

TEST(CurrentScreen, StartsAtHomeAndTellsOnlyOfRealChanges) {
  state::ProviderContainer registry;
  std::vector<std::string> heard;
  auto subscription = registry.listen(currentScreenProvider, [&heard](const std::string& s) { heard.push_back(s); });
  EXPECT_EQ(registry.read(currentScreenProvider), "home");
  auto& screen = registry.controller(currentScreenProvider);
  screen.show("home");
  screen.show("library");
  screen.show("library");
  screen.show("player");
  EXPECT_EQ(heard, (std::vector<std::string>{"library", "player"}));
}

}  // namespace
}  // namespace corvanta::app
