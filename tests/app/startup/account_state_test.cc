/*
 * Tests what is dropped when an account's session ends: values held in a provider container,
 * remembered HTTP answers and the tag of the last Home layout. The tests that switch users load a
 * value, change who is signed in, call forgetAccountState and read again. The user's id is looked
 * up at call time, so changing it alone leaves loaded values as they were. The last test covers
 * the current screen's change notices.
 */
#include <gtest/gtest.h>

#include "app/appearance/appearance_controller.h"
#include "core/navigation/current_screen.h"
#include "features/authentication/application/forget_account_state.h"
#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "core/storage/preferences.h"
#include "features/account_settings/application/discoverable_by_contacts_controller.h"
#include "features/authentication/data/session_store.h"
#include "features/consent/application/forward_consent_controller.h"
#include "features/home/application/home_layout_requests.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "tests/features/account_settings/account_settings_fixture.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"
#include "tests/support/temp_dir.h"

namespace corvanta::app {
namespace {

// Reads the string when the task runs, not when the resolver is built, so a test signs the user
// out by clearing it. The string must outlive each task; empty gives nullopt.
async::Task<std::optional<std::string>> currentUser(std::string* user) {
  if (user->empty()) co_return std::nullopt;
  co_return *user;
}

TEST(ForgetAccountState, TheAppearanceIsReadAgainForWhoeverIsSignedInNow) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  prefs->setString("appearance.theme", "light");
  // The suffix is the user's id: 42 gets dark, while a read with nobody signed in gets light from
  // the key without a suffix. The two must differ, or a fresh read would look like the old value.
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
  authentication::forgetAccountState(registry);  // nothing built yet: nothing happens
  EXPECT_EQ(registry.size(), 0u);

  // Pumps the main loop until loading ends, since a read after forgetting starts a new load. A
  // load without a value gives nullopt, which matches neither theme and fails the comparison.
  auto themeNow = [&registry]() -> std::optional<appearance::ThemeMode> {
    corvanta::test::runUntil([&registry] { return !registry.read(appearance::appearanceControllerProvider).isLoading(); });
    const auto* value = registry.read(appearance::appearanceControllerProvider).valueOrNull();
    if (!value) return std::nullopt;
    return value->themeMode;
  };
  EXPECT_EQ(themeNow(), appearance::ThemeMode::dark);
  user.clear();  // signed out
  EXPECT_EQ(themeNow(), appearance::ThemeMode::dark);  // still the old account's until forgotten
  authentication::forgetAccountState(registry);
  EXPECT_EQ(themeNow(), appearance::ThemeMode::light);
}

// Takes the client and the address by value so that the coroutine owns them across its
// suspensions. The body is read to its end before the caller looks at the memo.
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
  // An entry must exist first, or the zero below would prove nothing. The done flag is set for a
  // failed fetch too.
  ASSERT_EQ(memo->memo().size(), 1u);
  authentication::forgetAccountState(registry);
  EXPECT_EQ(memo->memo().size(), 0u);
}

// The Home layout body the service last tagged is the account's layout: a session's end forgets it,
// so that a refresh of an equal body asks without the tag.
TEST(ForgetAccountState, ForgetsTheLastTaggedHomeLayout) {
  corvanta::test::TestHttpServer server;
  auto answer = corvanta::test::ScriptedResponse::json(200, R"({"shelves":[]})");
  answer.headers["ETag"] = "\"v1\"";
  server.on("GET", "/account/home-layout", answer);
  // The tag is kept outside any container and can outlast a test, so it is cleared here and again
  // at the end.
  home::forgetHomeLayoutValidators();
  const home::HomeLayoutCall call{std::make_shared<network::SoupHttpClient>(), server.url("/account/home-layout"), "t"};
  const std::string body = corvanta::test::runTask(home::fetchHomeLayoutBody(call, std::nullopt)).get().value();
  state::ProviderContainer registry;
  // The order matters: the first pass still has the tag and expects "v1" in If-None-Match, the
  // second forgets first and expects none for the same body. Nothing is built in this registry, so
  // the tag must go even without a provider to reset.
  for (const bool forgotten : {false, true}) {
    if (forgotten) authentication::forgetAccountState(registry);
    (void)corvanta::test::runTask(home::fetchHomeLayoutBody(call, body)).get();
    EXPECT_EQ(server.requests().back().header("if-none-match"), forgotten ? "" : "\"v1\"") << forgotten;
  }
  home::forgetHomeLayoutValidators();
}

// Two accounts on one registry, as the sign-in controller drives it: the loopback service answers for
// whoever is signed in at the moment of the request.
class ForgetAccountStateAcrossUsers : public account_settings::test::AccountSettingsFixture {
 protected:
  // The handlers look at user_ when a request arrives, so switching users needs no new handlers. A
  // is answered false for discoverability and anyone else true, which exposes a value left over
  // from A.
  void SetUp() override {
    AccountSettingsFixture::SetUp();
    user_ = "A";
    server_.onHandler("GET", kPath, [this](const corvanta::test::RecordedRequest&) {
      return corvanta::test::ScriptedResponse::json(200, nlohmann::json{{"discoverable_by_contacts", user_ != "A"}}.dump());
    });
    for (const char* method : {"GET", "POST"}) {
      server_.onHandler(method, "/api/v1/account/forward-consent", [this](const corvanta::test::RecordedRequest& r) {
        // Indexing adds a false entry for a user seen for the first time, so a plain GET creates
        // one; only a POST turns it true.
        bool& granted = mediaForwardGranted_[user_.value_or("")];
        if (r.method == "POST") granted = true;
        return corvanta::test::ScriptedResponse::json(200, nlohmann::json{{"granted", granted}}.dump());
      });
    }
  }

  template <typename P>
  const auto& loaded(const P& provider) {
    corvanta::test::runUntil([&] { return !container_->read(provider).isLoading(); });
    return container_->read(provider);
  }
  bool discoverable() { return loaded(account_settings::discoverableByContactsControllerProvider).requireValue(); }
  bool mediaForwardGranted() {
    return loaded(consent::forwardConsentControllerProvider(consent::ForwardConsentScope::mediaForward))
        .requireValue()
        .granted;
  }
  playback::EqualiserPreset equaliser() { return loaded(playback::equaliserControllerProvider).requireValue(); }

  // The service's own record, keyed by user. It lies outside the container, so forgetting account
  // state must leave it as it is.
  std::map<std::string, bool> mediaForwardGranted_;
};

TEST_F(ForgetAccountStateAcrossUsers, TheNextUserSeesOnlyTheirOwnValues) {
  EXPECT_FALSE(discoverable());
  EXPECT_FALSE(mediaForwardGranted());
  EXPECT_EQ(equaliser(), playback::EqualiserPreset::off);
  auto& consent = container_->controller(consent::forwardConsentControllerProvider(consent::ForwardConsentScope::mediaForward));
  ASSERT_TRUE(run(consent.grant(1)).ok());
  ASSERT_TRUE(run(container_->controller(playback::equaliserControllerProvider).choose(playback::EqualiserPreset::bass)).ok());
  ASSERT_TRUE(mediaForwardGranted());
  ASSERT_EQ(equaliser(), playback::EqualiserPreset::bass);

  // user_ changes before each forget, so that whatever is built again asks for the new user and
  // not the old one.
  user_.reset();  // signed out
  authentication::forgetAccountState(*container_);
  user_ = "B";  // another user signed in
  authentication::forgetAccountState(*container_);

  EXPECT_TRUE(discoverable());
  EXPECT_FALSE(mediaForwardGranted());
  EXPECT_EQ(equaliser(), playback::EqualiserPreset::off);
  // A's grant still stands at the service. at() throws for a missing key, so the next check also
  // needs B to have asked the service.
  EXPECT_TRUE(mediaForwardGranted_.at("A"));
  EXPECT_FALSE(mediaForwardGranted_.at("B"));
}

// Four calls give two notices: showing home while on home, or library while on library, is silent.
// The listener is not told of the starting value either.
TEST(CurrentScreen, StartsAtHomeAndTellsOnlyOfRealChanges) {
  state::ProviderContainer registry;
  std::vector<std::string> heard;
  auto subscription =
      registry.listen(navigation::currentScreenProvider, [&heard](const std::string& s) { heard.push_back(s); });
  EXPECT_EQ(registry.read(navigation::currentScreenProvider), "home");
  auto& screen = registry.controller(navigation::currentScreenProvider);
  screen.show("home");
  screen.show("library");
  screen.show("library");
  screen.show("player");
  EXPECT_EQ(heard, (std::vector<std::string>{"library", "player"}));
}

}  // namespace
}  // namespace corvanta::app
