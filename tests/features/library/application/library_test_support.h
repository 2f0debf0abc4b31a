/*
 * Gives the library tests their common ground. The constructor scripts an answer for each endpoint
 * that startup calls, a test overrides those it cares about, and start() then builds the provider
 * container around the fakes and the loopback server. Anything that shapes startup, such as
 * client_, baseUrl_, the stored media or the connectivity, has to be set before start().
 * Afterwards a test drives the controller with runTask, runUntil and advance(), and reads the
 * results from published() and the server's request log.
 */
#pragma once

// A library controller wired to a loopback service, an in-memory offline store, a fake clock and a
// connectivity source the test drives; the neighbours it calls are fakes that record the calls.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/fake_clock.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/network/soup_http_client.h"
#include "core/network/token_renewing_client.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/library_ports.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/memory_offline_library_store.h"
#include "tests/support/test_http_server.h"

namespace corvanta::library::test {

using corvanta::test::RecordedRequest;
using corvanta::test::runUntil;
using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;
using network::test::failedWith;
using network::test::runTask;
using telegram_sources::test::queryOf;

// Keeps the failures in the order they were reported, so a test can check both the reason and how
// often a session was ended.
class FakeSessionEnder final : public SessionEnder {
 public:
  async::Task<void> endSession(authentication::AuthFailure failure) override {
    ended.push_back(failure);
    co_return;
  }
  std::vector<authentication::AuthFailure> ended;
};

// Stands for the user's setting of the shortest media to play. The default of 60 s applies unless
// a test changes value, and reads shows whether the setting was looked up at all.
class FakeMinimumDuration final : public MinimumDurationSource {
 public:
  async::Task<std::optional<std::int64_t>> minimumDurationSeconds() override {
    ++reads;
    co_return value;
  }
  std::optional<std::int64_t> value = 60;
  int reads = 0;
};

// Stores one entry per call, so two saves of the same list remain distinguishable from one.
class FakeDiscoverySaver final : public DiscoveryChatsSaver {
 public:
  async::Task<void> setDiscoveryChatIds(std::vector<std::int64_t> chatIds) override {
    saved.push_back(std::move(chatIds));
    co_return;
  }
  std::vector<std::vector<std::int64_t>> saved;
};

// An id put into complete counts as a fully cached file: "m1" gives "/cache/m1". Any other id
// gives no path.
class FakeMediaCache final : public OfflineMediaCacheLookup {
 public:
  async::Task<std::optional<std::string>> cachedFile(std::string, std::string mediaId, bool touch) override {
    // Counted before the lookup, so a touch of a file that is not cached is included.
    if (touch) ++touched;
    if (complete.count(mediaId)) co_return "/cache/" + mediaId;
    co_return std::nullopt;
  }
  std::set<std::string> complete;
  int touched = 0;
};

// A media record of the service.
inline std::string mediaJson(const std::string& id, std::int64_t chatId = 5, const std::string& extra = "") {
  // The id and extra go into the JSON unescaped, so quotes in the id would break it. Pass extra as
  // bare members without a leading comma, for instance "duration_seconds":30 with its quotes; the
  // comma is added here.
  return R"({"id":")" + id + R"(","chat_id":)" + std::to_string(chatId) + R"(,"message_id":1,"kind":"audio","title":"Song )" + id +
         R"(")" + (extra.empty() ? "" : "," + extra) + "}";
}

inline std::string itemsJson(const std::vector<std::string>& items) {
  std::string out = R"({"items":[)";
  // A comma goes before every item but the first, so an empty list gives {"items":[]}.
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]}";
}

// The summaries answer with the account-wide scan state.
inline std::string summaryJson(const std::string& status, std::int64_t itemsIndexed,
                               const std::string& lastSuccess = "") {
  // The sync object is left open so that last_success_at can be added; the "}}" at the end closes
  // it together with the outer object.
  std::string sync = R"({"status":")" + status + R"(","items_indexed":)" + std::to_string(itemsIndexed);
  if (!lastSuccess.empty()) sync += R"(,"last_success_at":")" + lastSuccess + R"(")";
  return R"({"items":[{"id":5,"title":"Chat 5","kind":"channel","media_count":1}],"sync":)" + sync + "}}";
}

inline MediaItem item(const std::string& id, MediaItem::Fields f = {}) {
  f.id = id;
  // Chat 0 and an empty title stand for "not given" and are replaced, so this helper cannot build
  // an item that really has either. The id argument also wins over an id set in the fields.
  if (f.chatId == 0) f.chatId = 5;
  if (f.title.empty()) f.title = "Song " + id;
  return MediaItem(std::move(f));
}

inline std::vector<std::string> ids(const std::vector<MediaItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id());
  return out;
}

// Finishes at once without touching the network, so the connection status in these tests follows
// only the links reported through connectivity_.
inline async::Task<void> noProbe(network::AbortSignalPtr) { co_return; }

class LibraryTest : public ::testing::Test {
 protected:
  static constexpr char kUser[] = "u1";

  LibraryTest() {
    // The defaults describe a service with one chat and no media that accepts a scan. Scripting
    // the same method and path again replaces the answer from then on.
    server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, R"({"items":[]})"));
    server_.on("GET", api("/telegram/chats"),
               ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"Chat 5","kind":"channel"}]})"));
    server_.on("GET", api("/telegram/sources"),
               ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"Chat 5","kind":"channel","selected":true}]})"));
    server_.on("GET", api("/telegram/source-groups"), ScriptedResponse::json(200, R"({"items":[]})"));
    server_.on("GET", api("/telegram/sources/summary"), ScriptedResponse::json(200, R"({"items":[]})"));
    server_.on("POST", api("/telegram/sources/sync"), ScriptedResponse::json(202, R"({"status":"queued"})"));
  }

  ~LibraryTest() override {
    // The order matters: first no more notifications reach this object, then the controller goes,
    // and draining the loop lets whatever they left behind run while the server, clock and fakes
    // still exist.
    subscription_.cancel();
    container_.reset();
    corvanta::test::drainMainLoop();
  }

  static std::string api(const std::string& path) { return "/api/v1" + path; }
  std::size_t count(const std::string& method, const std::string& path) const {
    return server_.count(method, api(path));
  }
  std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const {
    std::vector<RecordedRequest> out;
    // Only the path is compared. The query string is a separate field, so requests that differ in
    // their parameters all match, in the order they arrived.
    for (const auto& r : server_.requests()) {
      if (r.method == method && r.path == api(path)) out.push_back(r);
    }
    return out;
  }

  LibraryController& start() {
    container_ = std::make_unique<state::ProviderContainer>(libraryOverrides());
    // Counts each notification in publications_, so a test can tell how often the state was
    // published.
    subscription_ = container_->listen(libraryControllerProvider(kUser), [this](const auto&) { ++publications_; });
    return controller();
  }

  // The wiring of start(), for fixtures that build on it with providers of their own.
  std::vector<state::Override> libraryOverrides() {
    const std::string base = baseUrl_.value_or(server_.url("/api/v1"));
    // The provider's callback holds its own shared pointer to the source instead of capturing the
    // fixture.
    auto connectivity = connectivity_;
    return std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(base),
        network::httpClientProvider.overrideWithValue(client_),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(connectivity, noProbe);
        }),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(resolver_),
        offline_library::offlineLibraryStoreProvider.overrideWithValue(store_),
        offlineMediaCacheLookupProvider.overrideWithValue(cache_),
        sessionEnderProvider.overrideWithValue(sessionEnder_),
        minimumDurationSourceProvider.overrideWithValue(minimum_),
        discoveryChatsSaverProvider.overrideWithValue(discovery_),
    };
  }

  LibraryController& controller() { return container_->controller(libraryControllerProvider(kUser)); }
  // Null until the controller has published its first state, so wait for hasState() before reading
  // through the pointer.
  const LibraryState* published() { return controller().published(); }
  bool hasState() { return published() != nullptr; }
  // Gives false, not a crash, while nothing is published, which makes it usable as a runUntil
  // condition right after start().
  bool connectionIs(LibraryConnectionState s) { return published() && published()->connectionState() == s; }

  void goOffline() { connectivity_->report({network::LinkTransport::none}); }
  void goOnline() { connectivity_->report({network::LinkTransport::wifi}); }

  // Moves the fake clock forward one step at a time, letting the main loop deliver answers between.
  void advance(std::chrono::milliseconds by) {
    // The whole amount is applied before the loop is drained once. Work that needs an answer
    // before it sets its next timer, such as the scan polling, therefore takes a separate call for
    // each delay.
    clock_.advance(by);
    corvanta::test::drainMainLoop();
  }

  TestHttpServer server_;
  // Another service to talk to (the stand-in service) instead of the scripted one.
  std::optional<std::string> baseUrl_;
  async::FakeClock clock_;
  // Declared after clock_, which it refers to, so it is destroyed first and the override never
  // outlives the clock.
  async::ScopedClockOverride clockOverride_{clock_};
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ =
      std::make_shared<network::ManualConnectivitySource>(std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::shared_ptr<telegram_sources::test::FakeAccessTokenResolver> resolver_ =
      std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"t1", "t2", "t3"});
  // The plain client; renewingClient() gives the shared client's renewal of refused tokens.
  std::shared_ptr<network::HttpClient> client_ = std::make_shared<network::SoupHttpClient>();
  std::shared_ptr<network::HttpClient> renewingClient() {
    // The callbacks share ownership of the resolver, so renewal keeps working for as long as the
    // client lives, whatever happens to the fixture. Assign the result to client_ before start().
    auto resolver = resolver_;
    return std::make_shared<network::TokenRenewingClient>(std::make_shared<network::SoupHttpClient>(), [resolver] {
      return network::AccessTokenRenewal([resolver](std::string refused) { return resolver->renew(std::move(refused)); });
    });
  }
  std::shared_ptr<MemoryOfflineLibraryStore> store_ = std::make_shared<MemoryOfflineLibraryStore>();
  std::shared_ptr<FakeMediaCache> cache_ = std::make_shared<FakeMediaCache>();
  std::shared_ptr<FakeSessionEnder> sessionEnder_ = std::make_shared<FakeSessionEnder>();
  std::shared_ptr<FakeMinimumDuration> minimum_ = std::make_shared<FakeMinimumDuration>();
  std::shared_ptr<FakeDiscoverySaver> discovery_ = std::make_shared<FakeDiscoverySaver>();
  // Comes after the server, clock and fakes it uses. Members are destroyed in reverse order, so
  // even without the explicit reset they would outlive it.
  std::unique_ptr<state::ProviderContainer> container_;
  state::Subscription subscription_;
  int publications_ = 0;
};

}  // namespace corvanta::library::test
