/*
 * Takes the owner away while a call is still out, by closing the client, destroying its reporter
 * or tearing down the registry, and checks that the call fails with no retry pause. In the first
 * test statusOf() sends through ReachabilityReportingClient to HeldClient, which keeps the call
 * until the test rejects it, while RecordingReporter logs what it is asked. The second test uses
 * the client from the providers and a server that stays silent. Both wait until the call has
 * reached the far side before they act.
 */
#include "core/network/reachability_reporting_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/network_errors.h"
#include "core/network/network_providers.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::network {
namespace {

using corvanta::test::runUntil;
using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;
using test::failedWith;

// Writes what it is told into a log that outlives it.
class RecordingReporter final : public ReachabilityReporter {
 public:
  explicit RecordingReporter(std::vector<std::string>& log) : log_(log) {}
  RequestToken beginRequest() override {
    log_.push_back("begin");
    return {};
  }
  void reportReachable(std::optional<RequestToken>) override { log_.push_back("reachable"); }
  void reportUnreachable(std::optional<RequestToken>) override { log_.push_back("unreachable"); }
  // Logged too, so even a question about the link after the owner has gone would show up in the
  // log.
  bool linked() const override {
    log_.push_back("linked?");
    return true;
  }

 private:
  std::vector<std::string>& log_;
};

// The layer below: holds each call until the test ends it, whatever the call's abort signal says.
class HeldClient final : public HttpClient {
 public:
  std::optional<async::Completion<HttpResponse>> pending;
  bool closed = false;

  async::Task<HttpResponse> send(HttpRequest) override {
    // The completion is stored, not resolved, so send() stays suspended until the test rejects it.
    auto hold = [this](async::Completion<HttpResponse> completion) { pending.emplace(std::move(completion)); };
    co_return co_await async::fromCallback<HttpResponse>(hold);
  }
  void close() override { closed = true; }
};

// Takes the client as a shared_ptr by value, so the coroutine keeps it alive for as long as the
// call is out.
async::Task<int> statusOf(std::shared_ptr<HttpClient> client, std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  HttpResponse response = co_await client->send(std::move(request));
  co_return response.status;
}

TEST(ReachabilityReportingClientTest, ACallOutWhenItsOwnerGoesReportsNothingAndIsNotRetried) {
  async::FakeClock clock;
  // On the fake clock a retry pause would stay behind as a pending timer, which the checks below
  // can count.
  async::ScopedClockOverride useClock(clock);
  struct Case {
    const char* owner;
    bool closeClient;  // else the reporter goes
  };
  for (const Case c : {Case{"the client is closed", true}, Case{"the reporter goes", false}}) {
    SCOPED_TRACE(c.owner);
    // Declared before the reporter, which keeps a reference to it.
    std::vector<std::string> log;
    auto reporter = std::make_unique<RecordingReporter>(log);
    auto inner = std::make_shared<HeldClient>();
    auto client = std::make_shared<ReachabilityReportingClient>(inner, *reporter);
    async::TaskScope tasks;
    std::optional<async::Outcome<int>> result;
    async::spawn(tasks, statusOf(client, "http://127.0.0.1:9/x"), [&result](async::Outcome<int> o) { result = o; });
    // The call has to reach the inner client first; until then there is no completion to reject.
    ASSERT_TRUE(runUntil([&inner] { return inner->pending.has_value(); }));

    if (c.closeClient) {
      client->close();
      EXPECT_TRUE(inner->closed);
    } else {
      // The client was given *reporter and lives on, so a report made after this point would go to
      // a destroyed object.
      reporter.reset();
    }
    // The layer below fails the way a dropped connection does, which would count and be retried.
    inner->pending->reject(std::make_exception_ptr(SocketException("connection reset", "http://127.0.0.1:9/x")));
    ASSERT_TRUE(runUntil([&result] { return result.has_value(); }));
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no retry pause";
    // Just the token request from the start: no unreachable report, and no question about the
    // link.
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
  }
}

TEST(ReachabilityReportingClientTest, TheRegistryGoingEndsTheSharedClientsCallsOut) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  TestHttpServer server;
  server.on("GET", "/api/v1/silent", ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  auto connectivity = std::make_shared<ManualConnectivitySource>(std::vector{LinkTransport::wifi});
  auto registry = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
      connectivitySourceProvider.overrideWithValue(std::shared_ptr<ConnectivitySource>(connectivity))});
  // The caller's work outlives the registry and holds the client: only the client can end the call.
  std::shared_ptr<HttpClient> client = registry->read(httpClientProvider);
  async::TaskScope tasks;
  std::optional<async::Outcome<int>> result;
  async::spawn(tasks, statusOf(client, server.url("/api/v1/silent")), [&result](async::Outcome<int> o) { result = o; });
  // Once the server has counted the request, the call is waiting for an answer that will not come.
  ASSERT_TRUE(runUntil([&server] { return server.count("GET", "/api/v1/silent") == 1; }));

  registry.reset();  // the network status goes with it
  ASSERT_TRUE(runUntil([&result] { return result.has_value(); }));
  EXPECT_TRUE(failedWith<RequestAbortedException>(*result));
  EXPECT_EQ(clock.pendingTimers(), 0u);
  // The client object outlives the registry, but a new call on it is refused with the same error
  // as the one that was out.
  EXPECT_TRUE(failedWith<RequestAbortedException>(corvanta::test::runTask(statusOf(client, server.url("/api/v1/x")))));
}

}  // namespace
}  // namespace corvanta::network
