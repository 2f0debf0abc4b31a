// The hand-off client against a loopback server.

#include "features/playback/data/playback_handoff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"
#include "core/network/network_errors.h"
#include "core/network/soup_http_client.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playback {
namespace {

using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;
using network::test::failedWith;
using network::test::runTask;

// Begins with the path of the base URL given to the repository, since the server matches on the
// whole path; the two have to change together.
constexpr char kCollection[] = "/api/v1/account/playback-handoffs";

// Compared character for character with json(), so its spacing and member order matter. The nested
// "extra" has no getter in these tests and shows that members outside the getters survive.
const char kHandoff[] =
    R"({"id":"h1","media_id":"m9","position_ms":61500,"state":"pending","generation":"g-1",)"
    R"("expires_at":"2026-12-14T20:02:00Z","kind":"audio","extra":{"kept":[1,2]}})";

// Rethrows the stored exception to reach its type and text. The outcome must have failed, because
// rethrow_exception needs a non-null pointer. Other exception types become a fixed text, so a
// comparison fails legibly instead of the exception leaving the test.
template <typename T>
std::string messageOf(const async::Outcome<T>& outcome) {
  try {
    std::rethrow_exception(outcome.error);
  } catch (const PlaybackHandoffStateError& e) {
    return e.what();
  } catch (...) {
    return "another error";
  }
}

class PlaybackHandoffTest : public ::testing::Test {
 protected:
  // The lambda runs at once and its result initialises repository_. It reads server_, tokens_ and
  // client_, which are ready by then because members are built in declaration order.
  PlaybackHandoffTest()
      : repository_([this] {
          HttpPlaybackHandoffRepository::Services services;
          services.tokens = tokens_;
          // Captures the fixture rather than the token, so a test can change deviceToken_ later
          // and the next call sees the new value.
          services.deviceToken = [this] { return deviceToken_; };
          services.client = client_;
          services.baseUrl = server_.url("/api/v1");
          return services;
        }) {}

  TestHttpServer server_;
  std::shared_ptr<telegram_sources::test::FakeAccessTokenResolver> tokens_ =
      std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"at-1"});
  std::optional<std::string> deviceToken_ = "rt-secret";
  std::shared_ptr<network::SoupHttpClient> client_ = std::make_shared<network::SoupHttpClient>();
  // Has to stay below the members above, which its initialiser reads.
  HttpPlaybackHandoffRepository repository_;
};

TEST_F(PlaybackHandoffTest, EveryCallIsAuthorisedAndCarriesTheDeviceToken) {
  // Sending is answered with 201, the other calls with 200; both count as success.
  server_.on("POST", kCollection, ScriptedResponse::json(201, kHandoff));
  server_.on("GET", std::string(kCollection) + "/inbox", ScriptedResponse::json(200, kHandoff));
  server_.on("GET", std::string(kCollection) + "/h1", ScriptedResponse::json(200, kHandoff));
  server_.on("POST", std::string(kCollection) + "/h1/decision", ScriptedResponse::json(200, R"({"changed":true})"));

  PlaybackHandoffRequest request{.destinationId = "d2", .mediaId = "m9", .kind = "audio", .positionMs = 61500,
                                 .generation = "g-1"};
  auto sent = runTask(repository_.send(request));
  ASSERT_TRUE(sent.ok());
  EXPECT_TRUE(runTask(repository_.inbox()).ok());
  EXPECT_TRUE(runTask(repository_.read("h1")).ok());
  auto decided = runTask(repository_.decide("h1", "accept", "k-1"));
  ASSERT_TRUE(decided.ok());
  EXPECT_TRUE(*decided.value);

  ASSERT_EQ(server_.requests().size(), 4u);
  // The loop also covers the two GET requests, so the JSON content type is expected even where
  // there is no body.
  for (const auto& r : server_.requests()) {
    EXPECT_EQ(r.header("authorization"), "Bearer at-1") << r.path;
    EXPECT_EQ(r.header("x-device-token"), "rt-secret") << r.path;
    EXPECT_EQ(r.header("content-type"), "application/json") << r.path;
  }
  // The body is compared as text: its keys are in alphabetical order, not in the order of the
  // request's members, and the position is a plain number of milliseconds.
  EXPECT_EQ(server_.requests()[0].body,
            R"({"destination_id":"d2","generation":"g-1","kind":"audio","media_id":"m9","position_ms":61500})");
  EXPECT_EQ(server_.requests()[1].method, "GET");
  EXPECT_EQ(server_.requests()[3].body, R"({"action":"accept","key":"k-1"})");
}

TEST_F(PlaybackHandoffTest, TheReplyIsKeptUnchangedAndReadThroughGetters) {
  server_.on("GET", std::string(kCollection) + "/h1", ScriptedResponse::json(200, kHandoff));
  auto read = runTask(repository_.read("h1"));
  ASSERT_TRUE(read.ok());
  const PlaybackHandoff& h = *read.value;
  // The original text is kept rather than written out again from parsed fields, so "kind" and
  // "extra" are still there.
  EXPECT_EQ(h.json(), kHandoff);
  EXPECT_EQ(h.id(), "h1");
  EXPECT_EQ(h.mediaId(), "m9");
  EXPECT_EQ(h.position(), std::chrono::milliseconds(61500));
  EXPECT_EQ(h.state(), "pending");
  EXPECT_EQ(h.generation(), "g-1");
  const auto expiry = time::parseIso8601("2026-12-14T20:02:00Z")->instant();
  // The limit itself counts as expired: one microsecond before 20:02:00 the hand-off is still
  // good, at exactly 20:02:00 it is not.
  EXPECT_FALSE(h.expired(expiry - std::chrono::microseconds(1)));
  EXPECT_TRUE(h.expired(expiry));
  // A hand-off without a readable expiry cannot be continued.
  EXPECT_TRUE(PlaybackHandoff::fromJson(R"({"id":"h2","expires_at":"soon"})").expired(expiry - std::chrono::hours(1)));
  // A missing expiry is treated like the unreadable one above: expired even at a moment one hour
  // before the other hand-off's limit.
  EXPECT_TRUE(PlaybackHandoff::fromJson(R"({"id":"h2"})").expired(expiry - std::chrono::hours(1)));
}

TEST_F(PlaybackHandoffTest, AnEmptyInboxIsNoneAndADecisionWithoutABooleanChangedIsFalse) {
  // The body null is a successful answer meaning no hand-off, so the outcome is ok and the
  // optional inside it is empty.
  server_.on("GET", std::string(kCollection) + "/inbox", ScriptedResponse::json(200, "null"));
  auto inbox = runTask(repository_.inbox());
  ASSERT_TRUE(inbox.ok());
  EXPECT_FALSE(inbox.value->has_value());

  // Only a JSON boolean true counts as changed. The string "true", the number 1, a missing member
  // and even an array in place of the object all give false without raising an error.
  for (const char* reply : {R"({})", R"({"changed":"true"})", R"({"changed":1})", R"({"changed":false})", "[]"}) {
    server_.on("POST", std::string(kCollection) + "/h1/decision", ScriptedResponse::json(200, reply));
    auto decided = runTask(repository_.decide("h1", "reject", "k"));
    ASSERT_TRUE(decided.ok()) << reply;
    EXPECT_FALSE(*decided.value) << reply;
  }
}

TEST_F(PlaybackHandoffTest, RefusalsAndSignedOutAreStateErrors) {
  // Both 404 answers end in the same message, whatever the body holds: the server's "Not found"
  // does not reach the caller.
  server_.on("GET", std::string(kCollection) + "/gone", ScriptedResponse::json(404, R"({"detail":"Not found"})"));
  server_.on("POST", std::string(kCollection) + "/gone/decision", ScriptedResponse::json(404, "{}"));
  auto read = runTask(repository_.read("gone"));
  EXPECT_EQ(messageOf(read), "Playback continuation unavailable");
  auto decided = runTask(repository_.decide("gone", "accept", "k"));
  EXPECT_EQ(messageOf(decided), "Playback continuation unavailable");

  // Drops the two refused requests, so the emptiness check below speaks for the signed-out call
  // alone.
  server_.clearRequests();
  deviceToken_.reset();
  auto signedOut = runTask(repository_.inbox());
  EXPECT_EQ(messageOf(signedOut), "Signed out");
  // The count runs over the whole test: one for read, one for decide and one for inbox. Clearing
  // the server's requests does not touch it.
  EXPECT_EQ(tokens_->currentCalls, 3);  // the token was asked for first
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PlaybackHandoffTest, BodiesThatAreNotAHandoffFailWithTheDecoderError) {
  // Valid JSON is not enough here: an array and a string fail like broken text, because a hand-off
  // must be an object. This is stricter than a decision's reply, where an array merely means
  // false.
  for (const char* body : {"not json", "", "[1]", R"("text")"}) {
    server_.on("GET", std::string(kCollection) + "/h1", ScriptedResponse::json(200, body));
    EXPECT_TRUE(failedWith<json::JsonFormatError>(runTask(repository_.read("h1")))) << body;
  }
  server_.on("GET", std::string(kCollection) + "/inbox", ScriptedResponse::json(200, "{broken"));
  // Only the literal null means an empty inbox; broken text is still an error.
  EXPECT_TRUE(failedWith<json::JsonFormatError>(runTask(repository_.inbox())));
}

TEST_F(PlaybackHandoffTest, AnIdFromTheServiceIsEscapedIntoItsPathSegment) {
  // No route is scripted and the result is dropped, since only the request that arrived matters.
  // The id holds a slash and a question mark, both of which have a meaning in a URL.
  runTask(repository_.read("h1/decision?x=1"));
  ASSERT_EQ(server_.requests().size(), 1u);
  // The server shows the path decoded: the question mark travelled escaped, so no query came of it.
  EXPECT_EQ(server_.requests()[0].path, std::string(kCollection) + "/h1/decision?x=1");
  // Had the id gone in raw, the path would have ended at "/h1/decision" and the query would have
  // been "x=1".
  EXPECT_EQ(server_.requests()[0].query, "");
}

TEST_F(PlaybackHandoffTest, NoAnswerWithinFifteenSecondsIsATimeOut) {
  server_.on("GET", std::string(kCollection) + "/inbox", ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::FakeClock clock;
  // The override is in place before the call starts, so that its time limit runs on the fake clock
  // and the test need not wait fifteen real seconds.
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<std::optional<PlaybackHandoff>>> outcome;
  async::spawn(scope, repository_.inbox(), [&outcome](auto o) { outcome = std::move(o); });
  // Time moves only once the request has reached the server, so the call is known to be waiting
  // for its answer.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  clock.advance(std::chrono::seconds(14));
  // Gives a timer that fired too early the chance to deliver its result. Without this the check
  // below could pass merely because the loop had not run.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(outcome.has_value());
  // Brings the total to 14 + 1 = 15 seconds, where the call has to give up.
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  EXPECT_TRUE(failedWith<network::TimeoutException>(*outcome));
}

}  // namespace
}  // namespace corvanta::playback
