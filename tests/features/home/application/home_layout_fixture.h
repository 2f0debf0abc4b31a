/*
 * Sets up one service, one preferences file and one connectivity source for a test and builds the
 * app's provider container on top of them. The handlers read the script fields when a request
 * arrives, so a test can change an answer between two requests; the token and the base address are
 * taken when start() runs and have to be set before it. Calling start() again replaces the
 * container, while the file, the server and the link state stay.
 */
#pragma once

// The Home layout controller of a signed-in user ("42") over a real preferences file and a loopback
// service whose layout resource the test scripts: GET answers `serviceBody_` (with `etag_` when
// set, 304 when "if-none-match" names it), PUT answers the scripted replies in turn.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/startup/core_wiring.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_layout_requests.h"
#include "features/home/application/home_layout_store.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::home::test {

struct ShelfEntry {
  std::string key;
  bool enabled = true;
};

// A service body with positions 10, 20, 30, ... and no playlist ids.
inline std::string homeLayoutBody(const std::vector<ShelfEntry>& shelves, int maxEnabled = 5,
                                  const std::optional<std::string>& version = std::nullopt) {
  // Keys and version go in unescaped, so they must not hold quotes or backslashes.
  std::string out = R"({"shelves":[)";
  for (std::size_t i = 0; i < shelves.size(); ++i) {
    // The std::string makes this a joining of texts, not of char pointers. For i = 1 and {"b",
    // false} it adds a comma and {"key":"b","enabled":false,"position":20}.
    out += (i ? "," : "") + std::string(R"({"key":")") + shelves[i].key + R"(","enabled":)" +
           (shelves[i].enabled ? "true" : "false") + R"(,"position":)" + std::to_string((i + 1) * 10) + "}";
  }
  out += R"(],"max_enabled":)" + std::to_string(maxEnabled);
  if (version) out += R"(,"version":")" + *version + R"(")";
  return out + "}";
}

// A free function because a coroutine copies its parameters into its frame, but not a lambda's
// captures. The pointer must stay valid until the task is done, and the id is read when it runs,
// so a later change of the user is seen.
inline async::Task<std::optional<std::string>> homeLayoutTestUser(const std::optional<std::string>* user) {
  co_return *user;
}

inline async::Task<void> homeLayoutNoProbe(network::AbortSignalPtr) { co_return; }

class HomeLayoutFixture : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "/api/v1/account/home-layout";
  // Ends in the default user_; with another user, stored() and store() would look at the wrong
  // entry.
  static constexpr const char* kStoredKey = "home-layout.v1.42";

  void SetUp() override {
    // Remembered tags outlive a container, so those of an earlier test could end up in this one's
    // requests.
    forgetHomeLayoutValidators();
    prefs_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    server_.onHandler("GET", kPath, [this](const corvanta::test::RecordedRequest& request) {
      if (onNextGet_) {
        // Taken out before it is called: the hook may run the main loop, and a second GET arriving
        // meanwhile must not start it again. The status and body below are read after it, so it
        // can still change the answer.
        auto hook = std::exchange(onNextGet_, nullptr);
        hook();
      }
      // Checked before the tag, which lets a test send a 304 that was not asked for.
      if (getStatus_ != 200) return corvanta::test::ScriptedResponse::json(getStatus_, "");
      if (etag_ && request.header("if-none-match") == *etag_) return corvanta::test::ScriptedResponse::json(304, "");
      auto answer = corvanta::test::ScriptedResponse::json(200, serviceBody_);
      if (etag_) answer.headers["etag"] = *etag_;
      return answer;
    });
    server_.onHandler("PUT", kPath, [this](const corvanta::test::RecordedRequest&) {
      if (putReplies_.empty()) return corvanta::test::ScriptedResponse::json(500, "");
      auto reply = putReplies_.front();
      // The last reply stays and is repeated: {500, 200} answers 500, 200, 200.
      if (putReplies_.size() > 1) putReplies_.erase(putReplies_.begin());
      return reply;
    });
  }

  void TearDown() override {
    // The container goes first, then what it had queued runs while the fixture still exists; the
    // tags go last, as that work may still add one.
    container_.reset();
    corvanta::test::drainMainLoop();
    forgetHomeLayoutValidators();
  }

  // A new process over the same preferences file.
  void start() {
    container_.reset();
    storage::UserIdResolver resolver = [this] { return homeLayoutTestUser(&user_); };
    auto connectivity = connectivity_;
    std::vector<state::Override> overrides{
        network::serviceBaseUrlProvider.overrideWithValue(baseUrl_.value_or(server_.url("/api/v1/"))),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(connectivity)),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(connectivity, homeLayoutNoProbe);
        }),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(
                std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{token_}))),
        authentication::signedInUserIdResolverProvider.overrideWithValue(resolver),
        homeLayoutStoreProvider.overrideWithValue(std::make_shared<HomeLayoutStore>(prefs_)),
    };
    // The run's wiring behind the test's own (the first override of a provider wins).
    for (auto& wired : app::coreWiring()) overrides.push_back(std::move(wired));
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
  }

  // Starts (when not started) and waits until the layout loaded or failed.
  const state::AsyncValue<HomeLayout>& loaded() {
    if (!container_) start();
    // Stops at the first value, which may be the stored copy with its refresh still running. If
    // the wait gives up, the loading value is returned and the caller's check fails.
    corvanta::test::runUntil([&] { return !container_->read(homeLayoutControllerProvider).isLoading(); });
    return container_->read(homeLayoutControllerProvider);
  }
  HomeLayoutController& controller() { return container_->controller(homeLayoutControllerProvider); }
  // Call it once a layout has loaded, since there is no value to point to before that.
  const HomeLayout& shown() { return *container_->read(homeLayoutControllerProvider).valueOrNull(); }
  std::vector<std::string> shownKeys() {
    std::vector<std::string> keys;
    for (const auto& shelf : shown().shelves) keys.push_back(shelf.key);
    return keys;
  }

  template <typename T>
  async::Outcome<T> run(async::Task<T> task) {
    return corvanta::test::runTask(std::move(task));
  }

  std::vector<corvanta::test::RecordedRequest> requests(const std::string& method) const {
    std::vector<corvanta::test::RecordedRequest> out;
    for (const auto& r : server_.requests())
      if (r.method == method) out.push_back(r);
    return out;
  }
  std::vector<std::string> puts() const {
    std::vector<std::string> out;
    for (const auto& r : requests("PUT")) out.push_back(r.body);
    return out;
  }
  std::optional<std::string> stored() const { return prefs_->getString(kStoredKey); }
  void store(const std::string& body) { prefs_->setString(kStoredKey, body); }

  void goOffline() { connectivity_->report({network::LinkTransport::none}); }

  corvanta::test::TempDir dir_;
  corvanta::test::TestHttpServer server_;
  std::shared_ptr<storage::Preferences> prefs_;
  // "b" is off and the limit of 5 is far away, so switching it on is a real change that is
  // allowed.
  std::string serviceBody_ = homeLayoutBody({{"a"}, {"b", false}, {"c"}}, 5, "v1");
  std::optional<std::string> etag_;
  int getStatus_ = 200;
  std::function<void()> onNextGet_;  // runs once, when the next GET arrives
  std::vector<corvanta::test::ScriptedResponse> putReplies_;
  std::optional<std::string> user_ = "42";
  // Another service to talk to (the stand-in service) instead of the scripted one, and its token.
  std::optional<std::string> baseUrl_;
  std::string token_ = "tok";
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ =
      std::make_shared<network::ManualConnectivitySource>(std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::unique_ptr<state::ProviderContainer> container_;
};

}  // namespace corvanta::home::test
