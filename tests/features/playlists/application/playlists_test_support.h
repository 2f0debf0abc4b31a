/*
 * Puts a provider container in front of a loopback server, with the user already signed in.
 * `start` overrides the network, sign-in, telemetry and token providers, then runs the main loop
 * until the auth controller holds a session; the watching methods and `controller` read the
 * container it makes, so they come after it. Replies are scripted on `server_`, and what was asked
 * is read back through `sent`. Subscriptions gather in `subscriptions_` and are dropped before the
 * container when the test ends.
 */
#pragma once

// The playlists controller and providers over real HTTP to a loopback server, with a real
// container, a real cache in a temporary folder and a real telemetry queue; only the network status
// and the device link are driven by the test.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/network/connectivity.h"
#include "core/network/device_link.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/telemetry/telemetry_service.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/data/playlist_cache_store.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playlists::test {

// Finishes at once and ignores the signal, so this probe adds no request to those the server
// records.
inline async::Task<void> playlistsNoProbe(network::AbortSignalPtr) { co_return; }

// Hands out `token` ("tk"); while `hold` is set, each call waits until `release`.
class HeldTokenResolver final : public telegram_sources::AccessTokenResolver {
 public:
  // Counts the call before it waits, so a test can see from `calls` that a request has got as far
  // as asking for its token. The token is read after the wait: a change made to `token` while the
  // call is held is what the caller receives.
  async::Task<std::string> current() override {
    ++calls;
    if (hold) {
      // Parks the completion in `held`; the coroutine stays suspended until `release` resolves it.
      auto start = [this](async::Completion<void> done) { held.push_back(std::move(done)); };
      co_await async::fromCallback<void>(start);
    }
    co_return token;
  }
  // Neither counted nor held, so a refresh gets through even while `hold` is set.
  async::Task<std::string> refresh() override { co_return token; }
  void release() {
    // The waiting calls are moved out before they are resolved: a resumed caller may ask for a
    // token again, and adding to `held` during a loop over it would invalidate the loop. `hold`
    // stays as it is, so such a new call waits for the next `release`.
    auto waiting = std::move(held);
    held.clear();
    for (auto& done : waiting) done.resolve();
  }

  std::string token = "tk";
  // Looked at when a call arrives; clearing it does not free the calls already waiting.
  bool hold = false;
  int calls = 0;
  std::vector<async::Completion<void>> held;
};

// Sign-in services whose stored session is `userId`'s.
inline authentication::AuthServices signedInAuthServices(const std::string& userId,
                                                         std::shared_ptr<storage::Preferences> prefs) {
  authentication::AuthServices services;
  // Kept under its concrete type until the session is set, then stored in the services.
  auto sessions = std::make_shared<authentication::authtest::MemoryStore>();
  sessions->session = authentication::authtest::sessionFor(userId);
  services.store = sessions;
  // One scripted repository serves both the sign-in and the QR role, so a test scripts and
  // inspects a single object.
  auto repository = std::make_shared<authentication::authtest::ScriptedRepository>();
  services.repository = repository;
  services.qr = repository;
  services.coordinator = std::make_shared<authentication::SessionRefreshCoordinator>();
  services.deviceIds = std::make_shared<authentication::DeviceIdentityStore>(std::move(prefs));
  // Built with no entries, so this wipe has no local data listed to clear.
  services.wipe =
      std::make_shared<authentication::LocalDataWipe>(std::vector<authentication::LocalDataWipe::Entry>{});
  return services;
}

// A JSON playlist of the service.
inline std::string playlistWire(const std::string& id, const std::string& extra = "") {
  // `extra` goes in unescaped before the closing brace, so it has to start with a comma:
  // `playlistWire("a", R"(,"x":1)")` gives `{"id":"a","name":"Name a","x":1}`.
  return R"({"id":")" + id + R"(","name":"Name )" + id + R"(")" + extra + "}";
}

// The items must already be JSON, such as the results of `playlistWire`. No items give
// `{"items":[]}`, and the page carries no total.
inline std::string pageOf(const std::vector<std::string>& items) {
  std::string body = R"({"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) body += (i ? "," : "") + items[i];
  return body + "]}";
}

class PlaylistsFixture : public testing::Test {
 protected:
  PlaylistsFixture() {
    // The current directories are set for the whole process, which is why the destructor has to
    // reset them; a later test would otherwise inherit this test's folder.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
    prefs_ = storage::Preferences::openSync(dir_.file("prefs.json"));
    telemetry_ = std::make_shared<telemetry::TelemetryService>(telemetry::TelemetryEnvironment{});
    telemetry_->setAllowed(true);
  }
  ~PlaylistsFixture() override {
    // The order matters: subscriptions go before the container they came from, and the loop is
    // drained while the server and the directories are still in place for work that was already
    // queued.
    subscriptions_.clear();
    container_.reset();
    corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
  }

  static std::string api(const std::string& path) { return "/api/v1" + path; }

  // A container whose signed-in user is "u1", talking to the loopback server (or to `baseUrl`).
  void start(std::optional<std::string> baseUrl = std::nullopt) {
    // Copied to a local so that the factories below share ownership of the source instead of
    // capturing the fixture.
    auto connectivity = connectivity_;
    authentication::AuthServices services = signedInAuthServices("u1", prefs_);
    authRepository_ = std::dynamic_pointer_cast<authentication::authtest::ScriptedRepository>(services.repository);
    std::vector<state::Override> overrides{
        network::serviceBaseUrlProvider.overrideWithValue(baseUrl.value_or(server_.url("/api/v1"))),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(connectivity, playlistsNoProbe);
        }),
        network::deviceHasLinkProvider.overrideWith(
            [connectivity](state::Ref&) { return std::make_unique<network::DeviceLinkController>(connectivity); }),
        authentication::authControllerProvider.overrideWith(
            [services](state::Ref&) { return std::make_unique<authentication::AuthController>(services); }),
        telemetry::telemetryProvider.overrideWithValue(telemetry_),
    };
    // The sign-in's own tokens and refresh, wired as the program wires them; else the test's tokens.
    if (signInTokens_) {
      overrides.push_back(telegram_sources::renewRefusedTokensThroughResolver());
    } else {
      overrides.push_back(telegram_sources::accessTokenResolverProvider.overrideWithValue(
          std::shared_ptr<telegram_sources::AccessTokenResolver>(resolver_)));
    }
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // The listener does nothing; the subscription is what counts, and it is held until teardown.
    subscriptions_.push_back(container_->listen(authentication::authControllerProvider, [](const auto&) {}));
    // A failed ASSERT leaves `start` but not the test that called it, so the test body still runs
    // on.
    ASSERT_TRUE(corvanta::test::runUntil([this] {
      const auto* auth = container_->read(authentication::authControllerProvider).valueOrNull();
      return auth && auth->session;
    }));
  }

  void goOffline() {
    // The network status and the device link were both built on this source, so one report takes
    // both offline; draining delivers it before the test goes on.
    connectivity_->report({network::LinkTransport::none});
    corvanta::test::drainMainLoop();
  }

  // Watches the list and waits for its first value (or error).
  PlaylistsController& watchPlaylists() {
    // `publications_` counts these notifications from the first one on, including those made while
    // the list loads; compare differences when only later ones matter.
    subscriptions_.push_back(container_->listen(playlistsControllerProvider, [this](const auto&) { ++publications_; }));
    EXPECT_TRUE(corvanta::test::runUntil([this] { return !playlists().isLoading(); }));
    return controller();
  }
  PlaylistsController& controller() { return container_->controller(playlistsControllerProvider); }
  const state::AsyncValue<std::vector<Playlist>>& playlists() { return container_->read(playlistsControllerProvider); }
  std::vector<std::string> shownIds() {
    std::vector<std::string> ids;
    // Without a value the result is empty too, as for an empty list; look at `playlists()` to tell
    // the two apart.
    if (const auto* list = playlists().valueOrNull()) {
      for (const auto& p : *list) ids.push_back(p.id());
    }
    return ids;
  }

  // Watches one playlist's entries and waits for them to settle.
  const state::AsyncValue<std::vector<PlaylistItem>>& watchItems(const std::string& playlistId) {
    subscriptions_.push_back(container_->listen(playlistItemsProvider(playlistId), [](const auto&) {}));
    EXPECT_TRUE(corvanta::test::runUntil([&] { return !container_->read(playlistItemsProvider(playlistId)).isLoading(); }));
    // Read anew after the wait, so the reference is to the settled state.
    return container_->read(playlistItemsProvider(playlistId));
  }

  // "METHOD path" of every request so far, the "/api/v1" left out.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    // 7 is the length of "/api/v1": "GET" on "/api/v1/playlists" becomes "GET /playlists". The
    // query is not included.
    for (const auto& r : server_.requests()) lines.push_back(r.method + " " + r.path.substr(7));
    return lines;
  }

  // "u1" is the user whom `start` signs in; the result is a relative path.
  std::string cacheFile(const std::string& name) const { return "data/playlists/u1/" + name; }

  // Declared first and so destroyed last, after the members that may have files open in it.
  corvanta::test::TempDir dir_;
  corvanta::test::TestHttpServer server_;
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ =
      std::make_shared<network::ManualConnectivitySource>(std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  // Ignored when `signInTokens_` is set.
  std::shared_ptr<HeldTokenResolver> resolver_ = std::make_shared<HeldTokenResolver>();
  bool signInTokens_ = false;  // set before start()
  std::shared_ptr<authentication::authtest::ScriptedRepository> authRepository_;
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<telemetry::TelemetryService> telemetry_;
  std::unique_ptr<state::ProviderContainer> container_;
  std::vector<state::Subscription> subscriptions_;
  int publications_ = 0;
};

}  // namespace corvanta::playlists::test
