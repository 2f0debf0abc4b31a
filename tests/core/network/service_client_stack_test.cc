/*
 * Runs the HTTP client stack, as the providers assemble it, against a local TestHttpServer. The
 * fixture overrides the base URL and the link source, reads the shared client from the container
 * and collects log lines in a list. A test scripts the server's answers and sends through send(),
 * or spawns the task when it has to move the fake clock meanwhile. It then looks at the outcome,
 * the requests the server saw, the log lines or the network status. Retry pauses and time limits
 * run on clock_, so they pass when a test advances it.
 */
#include "core/network/network_providers.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "core/network/transport_diagnostics.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::network {
namespace {

using corvanta::test::runUntil;
using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;
using test::failedWith;
using corvanta::test::runTask;
using Mode = ScriptedResponse::Mode;

ScriptedResponse jsonWithTag(std::string body, std::string tag) {
  auto r = ScriptedResponse::json(200, std::move(body));
  r.headers["ETag"] = std::move(tag);
  return r;
}

class ServiceClientStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connectivity_ = std::make_shared<ManualConnectivitySource>(std::vector{LinkTransport::wifi});
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        connectivitySourceProvider.overrideWithValue(std::shared_ptr<ConnectivitySource>(connectivity_))});
    client_ = container_->read(httpClientProvider);
    // The diagnostics instance outlives the fixture while these callbacks capture it, so TearDown
    // must replace them.
    TransportDiagnostics::instance().setSinkForTesting([this](const std::string& l) { lines_.push_back(l); });
    TransportDiagnostics::instance().setNowForTesting([this] { return clock_.now() + std::chrono::hours(++hour_); });
    // Lines logged by an earlier test must not throttle those of this one.
    TransportDiagnostics::instance().clearThrottleForTesting();
  }
  NetworkStatus status() { return container_->read(networkStatusControllerProvider); }

  void TearDown() override {
    TransportDiagnostics::instance().setSinkForTesting(nullptr);
    // Puts the system clock back, because the fixture's callback reads clock_ and hour_, which are
    // about to be destroyed.
    TransportDiagnostics::instance().setNowForTesting([] { return std::chrono::system_clock::now(); });
  }

  HttpRequest get(const std::string& path, HttpHeaders headers = {}) {
    HttpRequest r;
    r.url = server_.url(path);
    r.headers = std::move(headers);
    return r;
  }

  // Sends through the shared client and reads the body.
  struct Got {
    int status;
    std::string body;
    HttpHeaders headers;
  };
  // Holds a raw pointer, so the caller must keep the client alive until the task ends. send()
  // completes with a body stream; reading it here makes a failure in the body part of the outcome.
  static async::Task<Got> fetch(HttpClient* client, HttpRequest request) {
    HttpResponse r = co_await client->send(std::move(request));
    std::string body = co_await readAll(r.body);
    co_return Got{r.status, std::move(body), r.headers};
  }
  // Runs the loop until the call ends. A call that needs a timer of clock_ to fire must be spawned
  // instead, since nothing advances the clock in here.
  async::Outcome<Got> send(HttpRequest request) { return runTask(fetch(client_.get(), std::move(request))); }

  std::vector<std::string> apiLines() const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
      if (l.find("operation=api") != std::string::npos) out.push_back(l);
    return out;
  }

  // Members are built in this order and destroyed in reverse: the clock override is in place
  // before SetUp builds the container, and tasks_ goes before the client and the server that its
  // tasks use.
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  TestHttpServer server_;
  std::shared_ptr<ManualConnectivitySource> connectivity_;
  std::unique_ptr<state::ProviderContainer> container_;
  std::shared_ptr<HttpClient> client_;
  std::vector<std::string> lines_;
  int hour_ = 0;  // every line at a new hour, so the log's throttle never hides one
  async::TaskScope tasks_;
};

TEST_F(ServiceClientStackTest, AddsClientHeadersUnlessTheCallerSetThem) {
  server_.on("GET", "/x", ScriptedResponse::json(200, "{}"));
  ASSERT_TRUE(send(get("/x")).ok());
  // The lower-case name still counts as set by the caller, so the default does not replace it.
  ASSERT_TRUE(send(get("/x", {{"x-client-version", "9.9"}})).ok());
  const auto& reqs = server_.requests();
  EXPECT_EQ(reqs[0].header("x-client-version"), "1.0.0");
  EXPECT_EQ(reqs[0].header("x-client-platform"), "linux");
  EXPECT_EQ(reqs[1].header("x-client-version"), "9.9");
}

TEST_F(ServiceClientStackTest, RevalidatesRememberedAnswersAndReplaysA304) {
  auto notModified = ScriptedResponse::json(304, "");
  // Answers by request index: 0 is tagged and remembered, 1 and 2 are 304, 3 is the 404 that
  // clears the memory, and 4 is the request after it.
  server_.onSequence("GET", "/lib", {jsonWithTag(R"({"v":1})", "\"a\""), notModified, notModified,
                                     ScriptedResponse::json(404, "{}"), ScriptedResponse::json(200, "{}")});
  auto first = send(get("/lib"));
  ASSERT_TRUE(first.ok());
  auto second = send(get("/lib"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(server_.requests()[1].header("if-none-match"), "\"a\"");
  // The script gave the 304 neither a body nor a tag, so the 200, the body and the tag checked
  // here come from the remembered answer.
  EXPECT_EQ(second.value->status, 200);
  EXPECT_EQ(second.value->body, R"({"v":1})");
  EXPECT_EQ(second.value->headers.get("etag"), "\"a\"");

  // A caller's own conditional header is left alone, and its 304 reaches it.
  auto own = send(get("/lib", {{"If-None-Match", "\"mine\""}}));
  EXPECT_EQ(own.value->status, 304);
  EXPECT_EQ(server_.requests()[2].header("if-none-match"), "\"mine\"");

  // A 404 forgets the answer: the next GET goes without a tag.
  EXPECT_EQ(send(get("/lib")).value->status, 404);
  ASSERT_TRUE(send(get("/lib")).ok());
  // A header that was not sent reads as an empty string.
  EXPECT_EQ(server_.requests()[4].header("if-none-match"), "");
}

TEST_F(ServiceClientStackTest, MemoIsKeptApartPerAccount) {
  // Both accounts ask for the same URL and would get the same tag, so the authorization value is
  // what has to keep them apart.
  server_.on("GET", "/me", jsonWithTag(R"({"user":"a"})", "\"t\""));
  ASSERT_TRUE(send(get("/me", {{"authorization", "Bearer A"}})).ok());
  ASSERT_TRUE(send(get("/me", {{"authorization", "Bearer B"}})).ok());
  EXPECT_EQ(server_.requests()[1].header("if-none-match"), "") << "another account must not revalidate A's answer";
}

TEST_F(ServiceClientStackTest, LargeAnswersPassWholeButAreNotRemembered) {
  // 600,000 spaces and two brackets make 600,002 bytes, which at 65,536 a chunk is ten chunks, so
  // the body arrives in pieces and has to come out whole.
  auto big = ScriptedResponse::withMode(Mode::slow, "[" + std::string(600'000, ' ') + "]");
  big.headers["ETag"] = "\"big\"";
  big.chunkSize = 64 * 1024;
  big.chunkDelay = std::chrono::milliseconds(1);
  server_.on("GET", "/big", big);
  auto got = send(get("/big"));
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value->body.size(), 600'002u);
  EXPECT_EQ(container_->read(conditionalGetClientProvider)->memo().size(), 0u);
}

TEST_F(ServiceClientStackTest, PostSocketFailureIsNotRetriedAndMarksTheServiceUnreachable) {
  // The server lives just long enough to name a port; after its closing brace nothing listens
  // there and a connection is refused.
  int closedPort;
  { TestHttpServer gone; closedPort = gone.port(); }
  HttpRequest post;
  post.method = "POST";
  post.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/x";
  auto out = send(post);
  EXPECT_TRUE(failedWith<SocketException>(out));
  ASSERT_EQ(apiLines().size(), 1u);
  EXPECT_NE(apiLines()[0].find("kind=socket"), std::string::npos);
  EXPECT_EQ(status(), NetworkStatus::offline);
  EXPECT_EQ(clock_.pendingTimers(), 0u) << "no retry pause for a POST";
}

TEST_F(ServiceClientStackTest, GetIsRetriedOnceAfter200MsAndAnyAnswerCountsAsReachable) {
  // The dropped connection is what gets retried. The 500 is an answer, so it is returned as it is
  // and counts as reachable.
  server_.onSequence("GET", "/x", {ScriptedResponse::withMode(Mode::drop), ScriptedResponse::json(500, "{}")});
  std::optional<async::Outcome<Got>> result;
  async::spawn(tasks_, fetch(client_.get(), get("/x")), [&](async::Outcome<Got> o) { result = std::move(o); });
  // A pending timer means that the first attempt has failed and the pause has begun; advancing
  // sooner would move the clock before the pause was set.
  ASSERT_TRUE(runUntil([&] { return clock_.pendingTimers() > 0; }));
  EXPECT_EQ(server_.count("GET", "/x"), 1u);
  clock_.advance(std::chrono::milliseconds(199));
  EXPECT_EQ(clock_.pendingTimers(), 1u);
  clock_.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->ok());
  EXPECT_EQ(result->value->status, 500);
  // A failure that the retry made good leaves no log line and does not leave the status offline.
  EXPECT_TRUE(apiLines().empty());
  EXPECT_EQ(status(), NetworkStatus::online);
}

TEST_F(ServiceClientStackTest, GetWithoutALinkIsNotRetried) {
  connectivity_->report({LinkTransport::none});
  server_.on("GET", "/x", ScriptedResponse::withMode(Mode::drop));
  auto out = send(get("/x"));
  EXPECT_TRUE(failedWith<SocketException>(out));
  // Having no link stops the retry, not the first attempt: the request still reaches the server
  // once.
  EXPECT_EQ(server_.count("GET", "/x"), 1u);
  EXPECT_EQ(apiLines().size(), 1u);
}

async::Task<int> statusUnderTimeout(HttpClient* client, std::string url, async::Duration limit) {
  std::function<async::Task<int>(HttpRequestScopePtr)> call = [client, url](HttpRequestScopePtr scope) -> async::Task<int> {
    HttpRequest r;
    r.url = url;
    // Ties the request to the time limit, which ends it through this scope.
    r.scope = std::move(scope);
    // This coroutine lambda captures nothing and takes the client and request as parameters, which
    // are kept in its frame. Captures would live in the lambda object, a temporary that is gone
    // once this return is done.
    return [](HttpClient* c, HttpRequest req) -> async::Task<int> {
      HttpResponse resp = co_await c->send(std::move(req));
      // Reading the body inside the call puts it under the limit too, not just the wait for the
      // head.
      co_await readAll(resp.body);
      co_return resp.status;
    }(client, std::move(r));
  };
  co_return co_await withRequestTimeout<int>(call, limit);
}

TEST_F(ServiceClientStackTest, TimeOutAbortsTheRequestAndIsNeitherLoggedNorReported) {
  auto slow = ScriptedResponse::withMode(Mode::slow, std::string(100, 'x'));
  // One byte each 50 ms spreads the 100 bytes over about five seconds, so the body is still
  // arriving when the fake clock jumps to the limit.
  slow.chunkSize = 1;
  slow.chunkDelay = std::chrono::milliseconds(50);
  server_.on("GET", "/slow", slow);
  std::optional<async::Outcome<int>> result;
  async::spawn(tasks_, statusUnderTimeout(client_.get(), server_.url("/slow"), std::chrono::seconds(5)),
               [&](async::Outcome<int> o) { result = std::move(o); });
  ASSERT_TRUE(runUntil([&] { return server_.count("GET", "/slow") == 1; }));
  clock_.advance(std::chrono::seconds(5));
  ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(failedWith<TimeoutException>(*result));
  try {
    std::rethrow_exception(result->error);
  } catch (const TimeoutException& e) {
    EXPECT_STREQ(e.what(), "API request timed out");
    EXPECT_EQ(e.duration(), std::chrono::seconds(5));
  }
  // Lets late work run first, so that a report or log line made after the abort would be seen by
  // the checks below.
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(apiLines().empty());
  EXPECT_EQ(status(), NetworkStatus::online);
  EXPECT_EQ(clock_.pendingTimers(), 0u) << "an aborted call is not retried";
}

TEST_F(ServiceClientStackTest, AnswerBeforeTheLimitIsReturnedAndACancelledScopeSendsNothing) {
  server_.on("GET", "/ok", ScriptedResponse::json(204, ""));
  auto ok = runTask(statusUnderTimeout(client_.get(), server_.url("/ok"), std::chrono::seconds(5)));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok.value, 204);
  // The five-second timer is removed when the answer comes, rather than staying until it is due.
  EXPECT_EQ(clock_.pendingTimers(), 0u);

  auto scope = std::make_shared<HttpRequestScope>();
  scope->cancel();
  HttpRequest r = get("/ok");
  r.scope = scope;
  EXPECT_TRUE(failedWith<RequestAbortedException>(send(r)));
  // Still the one request from the first half: the cancelled scope ended the second before it
  // reached the server.
  EXPECT_EQ(server_.count("GET", "/ok"), 1u);
}

}  // namespace
}  // namespace corvanta::network
