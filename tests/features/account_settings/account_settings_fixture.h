/*
 * Surrounds the account settings code with two real stores of data: the JSON object the loopback
 * server answers from, and the preferences file the application writes. SetUp registers the
 * server's handlers and calls start(), which builds a provider container with its network, sign-in
 * and storage providers replaced. Handlers and resolver read the fixture's fields at each call, so
 * a test steers them by changing account_, getStatus_, patchAnswer_ or user_. Calling start()
 * again acts as a restart that keeps both stores, and patches(), methods() and pending() tell what
 * was sent and what still waits.
 */
#pragma once

// A signed-in user ("42") whose owners keep their settings in a real preferences file, and a loopback
// service holding the account's settings.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/appearance/appearance_controller.h"
#include "app/startup/core_wiring.h"
#include "core/async/fake_clock.h"
#include "core/network/network_providers.h"
#include "core/network/transport_diagnostics.h"
#include "core/storage/preferences.h"
#include "features/account_settings/application/account_settings_controller.h"
#include "features/account_settings/application/account_settings_seams.h"
#include "features/account_settings/application/account_settings_sinks.h"
#include "features/account_settings/data/pending_settings_store.h"
#include "features/authentication/data/session_store.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/playback_preferences.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::account_settings::test {

// Home's mark as its store keeps it: the later time wins.
class FakeHomeMark final : public HomeNewSeenMark {
 public:
  async::Task<std::optional<time::DateTime>> read(std::string userId) override {
    auto it = marks.find(userId);
    co_return it == marks.end() ? std::nullopt : std::optional<time::DateTime>(it->second);
  }
  async::Task<void> adopt(std::string userId, time::DateTime seenAt) override {
    // Records the call itself, even when the time loses below, so a test can tell "not adopted"
    // from "adopted but older".
    adopted.push_back(seenAt);
    auto it = marks.find(userId);
    // The comparison is strict: a mark at 10:00 stays when 09:00 or another 10:00 arrives, and
    // gives way to 10:01. insert_or_assign does without the default-constructed DateTime that
    // operator[] would need.
    if (it == marks.end() || it->second.instant() < seenAt.instant()) marks.insert_or_assign(userId, seenAt);
    co_return;
  }
  std::map<std::string, time::DateTime> marks;
  std::vector<time::DateTime> adopted;
};

// Takes a pointer, not a copy, so the user is read when the coroutine body runs and a test can
// sign out or switch users later. The pointed-to optional must outlive the task.
inline async::Task<std::optional<std::string>> userOf(const std::optional<std::string>* user) { co_return *user; }

class AccountSettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Swallows the diagnostics lines for the length of a test; TearDown puts the default back.
    network::TransportDiagnostics::instance().setSinkForTesting([](const std::string&) {});
    server_.onHandler("GET", kPath, [this](const corvanta::test::RecordedRequest&) {
      return corvanta::test::ScriptedResponse::json(getStatus_, account_.dump());
    });
    server_.onHandler("PATCH", kPath, [this](const corvanta::test::RecordedRequest& request) {
      // A scripted answer leaves account_ as it was, so a refused PATCH changes nothing on the
      // service and keeps being refused until the test resets patchAnswer_.
      if (patchAnswer_) return *patchAnswer_;
      auto body = nlohmann::json::parse(request.body);
      // Merges key by key: with {"a":1,"b":2} stored, a PATCH of {"b":3} leaves "a" alone. A null
      // in the body is stored as null and does not remove the key.
      for (const auto& [key, value] : body.items()) account_[key] = value;
      return corvanta::test::ScriptedResponse::json(200, account_.dump());
    });
    start();
  }
  void TearDown() override {
    // The container goes first, while the silent sink is still set, so whatever its teardown
    // reports is swallowed too.
    container_.reset();
    network::TransportDiagnostics::instance().setSinkForTesting(nullptr);
  }

  // A new process: a fresh container over the same preferences file.
  void start() {
    // The order matters: the old container is gone before the flush, so its owners cannot write
    // after it, and the flush ends before the file is opened again, so the new store reads what
    // the old one wrote. On the first call both pointers are null and only the opening happens.
    container_.reset();
    if (store_) network::test::runTask(store_->flush());
    store_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    // Captures the fixture and not the user, so a change of user_ reaches the stores already built
    // with this resolver.
    storage::UserIdResolver resolver = [this] { return userOf(&user_); };
    std::vector<state::Override> overrides{
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1/")),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(
            std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi}))),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(
                std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"tok"}))),
        authentication::signedInUserIdResolverProvider.overrideWithValue(resolver),
        pendingSettingsStoreProvider.overrideWithValue(std::make_shared<PendingSettingsStore>(store_)),
        playback::playbackPreferencesProvider.overrideWithValue(
            std::shared_ptr<playback::PlaybackPreferences>(std::make_shared<playback::SharedPlaybackPreferences>(resolver, store_))),
        playback::downloadSettingsProvider.overrideWithValue(
            std::shared_ptr<playback::DownloadSettings>(std::make_shared<playback::SharedDownloadSettings>(resolver, store_))),
        appearance::appearancePreferencesProvider.overrideWithValue(std::shared_ptr<appearance::AppearancePreferences>(
            std::make_shared<appearance::SharedAppearancePreferences>(resolver, store_))),
        appearance::accountLocalePushProvider.overrideWith(
            [](state::Ref& ref) { return accountLocalePushFor(ref.container()); }),
        homeNewSeenMarkProvider.overrideWithValue(std::shared_ptr<HomeNewSeenMark>(home_)),
    };
    // The run's wiring behind the test's own (the first override of a provider wins): a refresh of
    // stale data reaches the account settings through it.
    for (auto& wired : app::coreWiring()) overrides.push_back(std::move(wired));
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
  }

  // Builds the controller (first use) and waits for its build to end.
  const state::AsyncValue<std::monostate>& built() {
    // The first read creates the controller and so starts its build; the later ones only poll it.
    // An error ends the wait as well, so the caller has to check which of the two it got.
    corvanta::test::runUntil([&] { return !container_->read(accountSettingsControllerProvider).isLoading(); });
    return container_->read(accountSettingsControllerProvider);
  }
  AccountSettingsController& controller() { return container_->controller(accountSettingsControllerProvider); }
  template <typename T>
  async::Outcome<T> run(async::Task<T> task) {
    return network::test::runTask(std::move(task));
  }

  // Reads the list of user 42 whatever user_ holds now, so it can also be checked after a
  // sign-out. An absent key reads as an empty list, which hides the difference between "never
  // written" and "emptied".
  std::vector<std::string> pending() { return store_->getStringList("account_settings_pending_v1_42").value_or(std::vector<std::string>{}); }
  // The bodies of the PATCH requests, as sent.
  std::vector<std::string> patches() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests())
      if (r.method == "PATCH") out.push_back(r.body);
    return out;
  }
  // "GET" and "PATCH" in the order the service saw them.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method);
    return out;
  }

  static constexpr const char* kPath = "/api/v1/account/settings";
  async::FakeClock clock_;
  // Built from clock_, so it has to be declared after it; members are destroyed in reverse, which
  // ends the override before the clock goes.
  async::ScopedClockOverride clockOverride_{clock_};
  corvanta::test::TempDir dir_;
  corvanta::test::TestHttpServer server_;
  nlohmann::json account_ = nlohmann::json::object();
  // Applies to GET only. The body is still account_, so a 500 carries a well-formed settings
  // object.
  int getStatus_ = 200;
  std::optional<corvanta::test::ScriptedResponse> patchAnswer_;
  std::optional<std::string> user_ = "42";
  std::shared_ptr<FakeHomeMark> home_ = std::make_shared<FakeHomeMark>();
  std::shared_ptr<storage::Preferences> store_;
  // Declared last and so destroyed first, as its overrides hold a resolver that points back into
  // this fixture.
  std::unique_ptr<state::ProviderContainer> container_;
};

}  // namespace corvanta::account_settings::test
