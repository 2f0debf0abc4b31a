/*
 * Checks the telemetry queue: consent, timing, batching, storage and sampling. Events pass from
 * track() into a queue, are kept in preferences under kPendingKey, and leave as JSON batches
 * posted to a local HTTP server. Time comes from a fake clock while the requests are real, so
 * tests advance the clock for timers and spin the main loop for the network. settle() awaits a
 * flush, after which stored and sent counts can be compared.
 */
#include "core/telemetry/telemetry_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/soup_http_client.h"
#include "core/storage/preferences.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::telemetry {
namespace {

using Json = nlohmann::json;
using corvanta::test::ScriptedResponse;

async::Task<std::string> fixedToken() { co_return "tok"; }

// Member order matters: the clock must exist before its override, and the directory before the
// preferences file opened in it. The environment callbacks capture the fixture, so a service must
// not outlive the test.
class TelemetryServiceTest : public testing::Test {
 protected:
  TelemetryServiceTest() : clockOverride_(clock_) {
    // 202 is the one status these tests treat as delivered; an event answered otherwise stays
    // stored.
    server_.on("POST", "/api/v1/telemetry/events", ScriptedResponse::json(202, "{}"));
  }

  // Offline means that the client callback returns a null pointer, so events can be stored but not
  // sent.
  std::shared_ptr<TelemetryService> makeService(bool online = true) {
    TelemetryEnvironment env;
    auto client = online ? std::make_shared<network::SoupHttpClient>() : nullptr;
    env.client = [client] { return std::shared_ptr<network::HttpClient>(client); };
    env.baseUrl = [this] { return server_.url("/api/v1"); };
    // token_ is looked up at each call, so a test can swap in a token that arrives late; while it
    // is empty, the fixed one is used.
    env.accessToken = [this] { return token_ ? token_() : fixedToken(); };
    env.random = [this] { return random_; };
    env.preferences = prefs_;
    return std::make_shared<TelemetryService>(std::move(env));
  }

  std::vector<size_t> batchSizes() const {
    std::vector<size_t> sizes;
    for (const auto& r : server_.requests()) sizes.push_back(Json::parse(r.body)["events"].size());
    return sizes;
  }
  // A missing key counts as zero, since the service removes the key when consent is withdrawn.
  size_t storedCount() const {
    auto text = prefs_->getString(TelemetryService::kPendingKey);
    return text ? Json::parse(*text).size() : 0;
  }
  // A failed assertion here leaves only this helper; the test itself carries on.
  void settle(const std::shared_ptr<TelemetryService>& service) { ASSERT_TRUE(corvanta::test::runTask(service->flush()).ok()); }

  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_;
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  corvanta::test::TestHttpServer server_;
  std::uint32_t random_ = 0;
  std::function<async::Task<std::string>()> token_;
};

TEST_F(TelemetryServiceTest, WithoutConsentNothingIsQueuedOrSent) {
  auto service = makeService();
  service->track("app_open");
  settle(service);
  EXPECT_EQ(service->queuedCount(), 0u);
  EXPECT_FALSE(prefs_->contains(TelemetryService::kPendingKey));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(TelemetryServiceTest, FlushesEightSecondsAfterTheFirstEventOrAtTwenty) {
  auto service = makeService();
  service->setAllowed(true);
  // Nineteen events stay one short of the count that drains at once, so only the timer can send
  // them.
  for (int i = 0; i < 19; ++i) service->track("track_started", {{"n", std::int64_t{i}}});
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(server_.requests().empty());
  // Nineteen events share one timer, started by the first, so later events do not push the flush
  // back.
  EXPECT_EQ(clock_.pendingTimers(), 1u);
  clock_.advance(std::chrono::milliseconds(7999));
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(server_.requests().empty());
  clock_.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  settle(service);
  EXPECT_EQ(batchSizes(), std::vector<size_t>{19});
  const auto& request = server_.requests()[0];
  EXPECT_EQ(request.header("authorization"), "Bearer tok");
  EXPECT_EQ(request.header("x-client-platform"), "");
  auto event = Json::parse(request.body)["events"][0];
  EXPECT_TRUE(std::regex_match(event["client_event_id"].get<std::string>(), std::regex("[0-9a-f]+-0")));
  EXPECT_EQ(event["name"], "track_started");
  // The stamp is taken when the event is tracked: the clock stood eight seconds later when the
  // batch was sent.
  EXPECT_EQ(event["occurred_at"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(event["platform"], "linux");
  EXPECT_EQ(event["props"]["n"], 0);

  server_.clearRequests();
  // The clock does not move here, so a request can only come from the count.
  for (int i = 0; i < 20; ++i) service->track("track_started");
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !server_.requests().empty(); }));
  settle(service);
  EXPECT_EQ(batchSizes(), std::vector<size_t>{20}) << "the 20th event drains at once";
}

TEST_F(TelemetryServiceTest, SendsBatchesOfAHundredAndStopsAtTheFirstUndelivered) {
  {
    // The offline service goes out of scope before the next one starts, so the 250 events survive
    // only through the preferences.
    auto offline = makeService(false);
    offline->setAllowed(true);
    for (int i = 0; i < 250; ++i) offline->track("e");
    settle(offline);
    EXPECT_EQ(storedCount(), 250u);
  }
  server_.onSequence("POST", "/api/v1/telemetry/events",
                     {ScriptedResponse::json(202, "{}"), ScriptedResponse::json(500, "{}"), ScriptedResponse::json(200, "{}")});
  auto service = makeService();
  service->setAllowed(true);
  settle(service);
  // The first hundred get 202 and leave the store; the second hundred get 500 and stop the drain,
  // so 250 - 100 = 150 remain and the last 50 are not tried.
  EXPECT_EQ(batchSizes(), (std::vector<size_t>{100, 100}));
  EXPECT_EQ(storedCount(), 150u);
  settle(service);  // 200 is not delivered either
  EXPECT_EQ(storedCount(), 150u);

  server_.on("POST", "/api/v1/telemetry/events", ScriptedResponse::json(202, "{}"));
  server_.clearRequests();
  settle(service);
  EXPECT_EQ(batchSizes(), (std::vector<size_t>{100, 50}));
  EXPECT_EQ(storedCount(), 0u);
}

TEST_F(TelemetryServiceTest, KeepsTheNewestFiveHundredWhileOffline) {
  auto service = makeService(false);
  service->setAllowed(true);
  for (int i = 0; i < 600; ++i) service->track("e", {{"i", std::int64_t{i}}});
  settle(service);
  auto stored = Json::parse(*prefs_->getString(TelemetryService::kPendingKey));
  ASSERT_EQ(stored.size(), 500u);
  // Of 600 events the oldest hundred, 0 to 99, were dropped, so the store starts at 100 and ends
  // at 599.
  EXPECT_EQ(stored[0]["props"]["i"], 100);
  EXPECT_EQ(stored[499]["props"]["i"], 599);
}

TEST_F(TelemetryServiceTest, SamplesScreenViewsAndLeavesOutEmptyProperties) {
  auto service = makeService(false);
  service->setAllowed(true);
  random_ = 3;  // a draw other than 0 drops a sampled event only
  service->track("screen_view", {{"screen", std::string("home")}});
  service->track("app_open", {});
  // The draw is reduced before it is compared: 10 counts as 0 and keeps the event, where 3 did
  // not.
  random_ = 10;
  service->track("screen_view", {{"screen", std::string("library")}});
  settle(service);
  auto stored = Json::parse(*prefs_->getString(TelemetryService::kPendingKey));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["name"], "app_open");
  EXPECT_FALSE(stored[0].contains("props"));
  EXPECT_EQ(stored[1]["props"]["screen"], "library");
}

// Parks the caller until the test resolves the completion placed in gate, which must outlive the
// wait. A filled gate also tells the test that the token was asked for.
async::Task<std::string> tokenAfter(std::optional<async::Completion<void>>* gate) {
  auto start = [gate](async::Completion<void> completion) { gate->emplace(std::move(completion)); };
  co_await async::fromCallback<void>(start);
  co_return "late";
}

TEST_F(TelemetryServiceTest, AWithdrawalWhileADrainWaitsForItsTokenSendsNothing) {
  std::optional<async::Completion<void>> gate;
  token_ = [&gate] { return tokenAfter(&gate); };
  auto service = makeService();
  service->setAllowed(true);
  // The twentieth event starts the drain without the timer, and the drain then stops at the token.
  for (int i = 0; i < 20; ++i) service->track("e");
  ASSERT_TRUE(corvanta::test::runUntil([&gate] { return gate.has_value(); }));
  service->setAllowed(false);
  EXPECT_FALSE(prefs_->contains(TelemetryService::kPendingKey));
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  // The drain resumes with a usable token after consent is gone, so it has to check consent again
  // before posting.
  gate->resolve();
  settle(service);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(service->queuedCount(), 0u);
}

TEST_F(TelemetryServiceTest, TheWipeWithdrawsConsentAndDropsTheQueue) {
  auto service = makeService(false);
  service->setAllowed(true);
  service->track("e");
  // Naming an account to keep does not spare telemetry: consent and stored events go all the same.
  ASSERT_TRUE(corvanta::test::runTask(service->eraseExcept({"u1"})).ok());
  EXPECT_FALSE(service->granted());
  EXPECT_FALSE(prefs_->contains(TelemetryService::kPendingKey));
  service->track("e");
  EXPECT_EQ(service->queuedCount(), 0u);
}

}  // namespace
}  // namespace corvanta::telemetry
