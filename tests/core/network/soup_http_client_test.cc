/*
 * Exercises SoupHttpClient directly against a local server: which redirects it follows, which
 * error a failure becomes, how body bytes are handed on and how a connection opened ahead is used.
 * fetch() sends a request and reads the body as text, while readAllBytes() drains a body in shared
 * pieces. No fake clock is installed, so a delay here takes real time. A call moves forward while
 * runTask, runUntil or drainMainLoop runs the loop.
 */
#include "core/network/soup_http_client.h"

#include <gtest/gtest.h>

#include "core/async/awaiters.h"
#include "core/network/network_errors.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"

namespace corvanta::network {
namespace {

using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;

ScriptedResponse redirectTo(const std::string& location) {
  auto r = ScriptedResponse::json(302, "");
  r.headers["Location"] = location;
  return r;
}

async::Task<std::pair<int, std::string>> fetch(HttpClient* client, HttpRequest request) {
  HttpResponse r = co_await client->send(std::move(request));
  std::string body = co_await readAll(r.body);
  co_return std::make_pair(r.status, body);
}

TEST(SoupHttpClient, FollowsRedirectsOfReadsUpToTheLimit) {
  TestHttpServer server;
  // /r0 leads to /r1 and so on up to /r6, which answers 200. Starting at /r1 takes five redirects,
  // which is still allowed; starting at /r0 takes six and fails.
  for (int i = 0; i < 6; ++i) server.on("GET", "/r" + std::to_string(i), redirectTo("/r" + std::to_string(i + 1)));
  server.on("GET", "/r6", ScriptedResponse::json(200, "end"));
  server.on("POST", "/p", redirectTo("/r6"));
  SoupHttpClient client;
  async::TaskScope scope;

  HttpRequest fiveHops;
  fiveHops.url = server.url("/r1");
  auto ok = corvanta::test::runTask(fetch(&client, fiveHops));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value->first, 200);
  EXPECT_EQ(ok.value->second, "end");

  HttpRequest sixHops;
  sixHops.url = server.url("/r0");
  EXPECT_TRUE(test::failedWith<HttpClientException>(corvanta::test::runTask(fetch(&client, sixHops))));

  // Same URL as the five-hop request, but now the first 302 is itself the result.
  HttpRequest notFollowed = fiveHops;
  notFollowed.followRedirects = false;
  EXPECT_EQ(corvanta::test::runTask(fetch(&client, notFollowed)).value->first, 302);

  HttpRequest post;
  post.method = "POST";
  post.url = server.url("/p");
  post.body = "{}";
  EXPECT_EQ(corvanta::test::runTask(fetch(&client, post)).value->first, 302) << "only reads follow redirects";
  EXPECT_EQ(server.requests().back().body, "{}");
}

TEST(SoupHttpClient, BrokenBodiesAndAbortsRaiseNetworkFailures) {
  TestHttpServer server;
  auto broken = ScriptedResponse::withMode(ScriptedResponse::Mode::broken, std::string(1000, 'x'));
  // The body breaks off after 10 of its 1,000 bytes, which must fail the call rather than pass as
  // a short body.
  broken.breakAfter = 10;
  server.on("GET", "/broken", broken);
  server.on("GET", "/hang", ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  SoupHttpClient client;
  async::TaskScope scope;

  HttpRequest r;
  r.url = server.url("/broken");
  auto out = corvanta::test::runTask(fetch(&client, r));
  EXPECT_TRUE(test::failedWith<SocketException>(out));
  EXPECT_TRUE(isNetworkFailure(out.error));

  HttpRequest hang;
  hang.url = server.url("/hang");
  hang.abort = std::make_shared<AbortSignal>();
  std::optional<async::Outcome<std::pair<int, std::string>>> result;
  // The request is passed by copy, but the copy shares the same AbortSignal, so firing it through
  // hang.abort reaches the call.
  async::spawn(scope, fetch(&client, hang), [&](auto o) { result = std::move(o); });
  // Waiting for the server to count the request makes sure that the abort hits a call in flight,
  // not one that has yet to start.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server.count("GET", "/hang") == 1; }));
  hang.abort->fire();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(test::failedWith<RequestAbortedException>(*result));

  HttpRequest bad;
  // An unusable URL gives HttpClientException, unlike the SocketException of a broken connection.
  bad.url = "not a url";
  EXPECT_TRUE(test::failedWith<HttpClientException>(corvanta::test::runTask(fetch(&client, bad))));
}

// Reads the body as shared bytes, checking that no piece is longer than asked for.
async::Task<std::string> readAllBytes(ByteStreamPtr body, std::size_t maxBytes) {
  std::string out;
  for (;;) {
    Bytes piece = co_await body->readBytes(maxBytes);
    // An empty piece is the end mark, so a stream must not hand one out in the middle of a body.
    if (piece.empty()) break;
    EXPECT_LE(piece.size(), maxBytes);
    out.append(piece.view());
  }
  EXPECT_TRUE((co_await body->readBytes(maxBytes)).empty()) << "the end stays the end";
  co_return out;
}

// The body handed on as libsoup's own buffers (the media transfer and the pass-through) is the same
// body, byte for byte, from the platform client and from memory; a broken one still fails.
TEST(SoupHttpClient, BodyReadAsSharedBytesIsTheWholeBody) {
  std::string body(300000, '\0');
  // Makes the bytes depend on their position (0 gives 0, 1 gives 187), so lost, repeated or
  // swapped pieces would show, as would code that stops at a zero byte.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  TestHttpServer server;
  server.on("GET", "/body", ScriptedResponse::withMode(ScriptedResponse::Mode::whole, body));
  auto broken = ScriptedResponse::withMode(ScriptedResponse::Mode::broken, std::string(1000, 'x'));
  broken.breakAfter = 10;
  server.on("GET", "/broken", broken);
  SoupHttpClient client;

  // This lambda is a coroutine and its capture lives in the lambda object, so fetchBytes must stay
  // in scope until runTask returns.
  auto fetchBytes = [&client](std::string url) -> async::Task<std::string> {
    HttpRequest request;
    request.url = std::move(url);
    HttpResponse r = co_await client.send(std::move(request));
    co_return co_await readAllBytes(r.body, 65536);
  };
  auto soup = corvanta::test::runTask(fetchBytes(server.url("/body")));
  ASSERT_TRUE(soup.ok());
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300,000 raw bytes.
  EXPECT_TRUE(*soup.value == body);
  // 300,000 is 73 times 4,096 plus 992, so the memory stream also has to cope with a piece shorter
  // than asked for.
  auto memory = corvanta::test::runTask(readAllBytes(std::make_shared<MemoryByteStream>(body), 4096));
  ASSERT_TRUE(memory.ok());
  EXPECT_TRUE(*memory.value == body);
  EXPECT_TRUE(test::failedWith<SocketException>(corvanta::test::runTask(fetchBytes(server.url("/broken")))));
}

// A body that has all arrived is handed on in pieces of the size asked for: the first is not cut at
// what libsoup read together with the head, which would make a waiting player wait for the rest.
TEST(SoupHttpClient, APieceOfABodyAlreadyReceivedIsAsLargeAsAsked) {
  std::string body(300000, 'b');
  TestHttpServer server;
  server.on("GET", "/body", ScriptedResponse::withMode(ScriptedResponse::Mode::whole, body));
  SoupHttpClient client;

  auto firstPiece = [&client, &server]() -> async::Task<std::size_t> {
    HttpRequest request;
    request.url = server.url("/body");
    HttpResponse r = co_await client.send(std::move(request));
    co_await async::delay(std::chrono::milliseconds(50));  // the body's start reaches the socket
    // A single read with far more than 65,536 bytes to come: a smaller result would mean that the
    // piece was cut at what happened to be buffered.
    co_return (co_await r.body->readBytes(65536)).size();
  };
  auto out = corvanta::test::runTask(firstPiece());
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out.value, 65536u);
}

TEST(SoupHttpClient, APreconnectedHostTakesTheNextRequestOnTheConnectionOpenedForIt) {
  TestHttpServer server;
  server.on("GET", "/next", ScriptedResponse::json(200, "ok"));
  SoupHttpClient client;
  // Opens a connection to the host without sending a request; the path /warm is not asked for and
  // has no scripted answer.
  client.preconnect(server.url("/warm"));
  ASSERT_TRUE(corvanta::test::runUntil([&server] { return server.connections() == 1; }));
  corvanta::test::drainMainLoop();  // the client sees its connection open
  EXPECT_TRUE(server.requests().empty()) << "nothing is sent on a connection opened ahead";
  // An idle connection is already waiting, so this second call must not open another, which would
  // raise the count checked at the end to 2.
  client.preconnect(server.url("/again"));
  corvanta::test::drainMainLoop();

  HttpRequest request;
  request.url = server.url("/next");
  auto out = corvanta::test::runTask(fetch(&client, request));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value->second, "ok");
  EXPECT_EQ(server.connections(), 1) << "an idle connection is there already; the request goes on it";
}

}  // namespace
}  // namespace corvanta::network
