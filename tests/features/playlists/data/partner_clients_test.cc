/*
 * Drives the partner invite and partner listening clients through the soup HTTP client against a
 * scripted test server, and checks both directions: what a call puts on the wire and what it makes
 * of the reply. Each test scripts a route, runs the call to its end, then looks at the outcome or
 * the recorded request. Both clients share one HttpClient and one server, so routes and recorded
 * requests are common to them. Refusals are unwrapped to a PlaylistException, whose failure kind
 * and message are compared.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/async/fake_clock.h"
#include "core/network/soup_http_client.h"
#include "features/playlists/data/partner_invites_repository.h"
#include "features/playlists/data/partner_listening_repository.h"
#include "features/playlists/domain/playlist_exception.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/playlists/data/playlist_failure_of.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playlists {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::runTask;

class PartnerClientsTest : public testing::Test {
 protected:
  // Members are built in declaration order: server_ has to come first because the repositories
  // take their base URL from it, and client_ before the two repositories that are handed it.
  corvanta::test::TestHttpServer server_;
  std::shared_ptr<network::HttpClient> client_ = std::make_shared<network::SoupHttpClient>();
  HttpPartnerInvitesRepository invites_{server_.url("/api/v1/"), client_};
  HttpPartnerListeningRepository listening_{server_.url("/api/v1/"), client_};

  static std::string path(const std::string& rest) { return "/api/v1" + rest; }

  template <typename T>
  static PlaylistException failureOf(const async::Outcome<T>& outcome) {
    return testing_support::playlistFailureOf(outcome);
  }
};

TEST_F(PartnerClientsTest, EachOperationSendsItsRequestWithIdsAsOneSegment) {
  // Drops the value and keeps the error, so calls with different result types fit the one
  // std::function signature in the table.
  auto done = [](auto outcome) {
    async::Outcome<void> result;
    result.error = outcome.error;
    return result;
  };
  // An unescaped ? would start a query and an unescaped # a fragment, so an id holding both would
  // arrive with its path cut short. The checks below expect the id whole in the path and an empty
  // query.
  const std::string odd = "a/b?c#d";
  struct Case {
    const char* name;
    std::function<async::Outcome<void>()> run;
    const char* method;
    std::string path;
    const char* body;
    const char* contentType;
    const char* reply;
  };
  // The list and listening calls get JSON they can read, while create gets the plain text "not
  // read" and still has to succeed, so its reply must not be parsed. Request bodies are compared
  // as text, which fixes key order and spacing too.
  const std::vector<Case> cases{
      {"list", [&] { return done(runTask(invites_.list("tk"))); }, "GET", "/partner-invites", "", "",
       R"({"items":[]})"},
      {"accept", [&] { return done(runTask(invites_.accept("tk", odd))); }, "POST", "/partner-invites/" + odd + "/accept",
       "", "", ""},
      {"decline", [&] { return done(runTask(invites_.decline("tk", "i 1"))); }, "POST", "/partner-invites/i 1/decline",
       "", "", ""},
      {"block", [&] { return done(runTask(invites_.block("tk", 77, true))); }, "POST", "/account/blocks",
       R"({"blocked_telegram_id":77,"report":true})", "application/json", ""},
      {"create", [&] { return done(runTask(invites_.create("tk", odd))); }, "POST", "/playlists/" + odd + "/invites", "",
       "", "not read"},
      {"listening", [&] { return done(runTask(listening_.fetch("tk", odd))); }, "GET", "/playlists/" + odd + "/listening",
       "", "application/json", R"({"mine":false,"partner":false})"},
      {"opt in", [&] { return done(runTask(listening_.setEnabled("tk", "p1", true))); }, "PUT",
       "/playlists/p1/listening", R"({"enabled":true})", "application/json", R"({"mine":true,"partner":false})"},
  };
  for (const auto& c : cases) {
    // Without this the count of one would include the requests of earlier cases, and front() would
    // keep showing the first case's request.
    server_.clearRequests();
    server_.on(c.method, path(c.path), ScriptedResponse::json(200, c.reply));
    auto outcome = c.run();
    EXPECT_TRUE(outcome.ok()) << c.name;
    ASSERT_EQ(server_.requests().size(), 1u) << c.name;
    const auto& sent = server_.requests().front();
    EXPECT_EQ(sent.method, c.method) << c.name;
    EXPECT_EQ(sent.path, path(c.path)) << c.name;
    EXPECT_EQ(sent.query, "") << c.name;
    EXPECT_EQ(sent.body, c.body) << c.name;
    EXPECT_EQ(sent.header("authorization"), "Bearer tk") << c.name;
    EXPECT_EQ(sent.header("content-type"), c.contentType) << c.name;
  }
  // The log was last cleared for the final case, so this looks at the "opt in" request; a case
  // added after it would move the check.
  EXPECT_EQ(server_.requests().front().header("cache-control"), "no-store");
}

TEST_F(PartnerClientsTest, InviteRepliesAndRefusals) {
  server_.on("GET", path("/partner-invites"),
             ScriptedResponse::json(200, R"({"items":[{"id":"i1","playlist_id":"p9","name":"Road","owner_display_name":"Sara","owner_telegram_id":42},
                                                      {"id":"i2","playlist_id":"p8","name":"Quiet"}]})"));
  auto listed = runTask(invites_.list("tk"));
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(*listed.value, (std::vector<PartnerInvite>{{"i1", "p9", "Road", "Sara", 42}, {"i2", "p8", "Quiet", "", 0}}));

  // A reply of the wrong shape fails the list with that error itself.
  server_.on("GET", path("/partner-invites"), ScriptedResponse::json(200, R"({"invites":[]})"));
  EXPECT_FALSE(runTask(invites_.list("tk")).ok());

  struct Refusal {
    int status;
    const char* body;
    PlaylistFailure failure;
  };
  // Three replies share status 409 and differ in detail, so the detail has to pick the failure.
  // The 429 reply has an empty object for a body, so there the status must be enough.
  for (const Refusal& r : {Refusal{404, R"({"detail":"Invite not found"})", PlaylistFailure::inviteNotFound},
                           Refusal{409, R"({"detail":"own_invite"})", PlaylistFailure::ownInvite},
                           Refusal{409, R"({"detail":"partner_invite_wrong_account"})", PlaylistFailure::wrongPartnerAccount},
                           Refusal{409, R"({"detail":"partner_invite_already_bound"})", PlaylistFailure::partnerAlreadyBound},
                           Refusal{429, "{}", PlaylistFailure::rateLimited}}) {
    server_.on("POST", path("/partner-invites/i1/accept"), ScriptedResponse::json(r.status, r.body));
    auto refused = failureOf(runTask(invites_.accept("tk", "i1")));
    EXPECT_EQ(refused.failure(), r.failure) << r.status << " " << r.body;
  }
}

TEST_F(PartnerClientsTest, TransportFailuresAreConnectionFailuresInEachClientsWords) {
  server_.on("POST", path("/partner-invites/i1/decline"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  {
    async::FakeClock clock;
    async::ScopedClockOverride useClock(clock);
    async::TaskScope scope;
    std::optional<async::Outcome<void>> outcome;
    async::spawn(scope, invites_.decline("tk", "i1"), [&outcome](async::Outcome<void> o) { outcome = std::move(o); });
    // The clock moves after the request has reached the server; advancing earlier could let the
    // call's timer start from the later time and not fire at all.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
    clock.advance(std::chrono::seconds(15));
    ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
    auto timedOut = failureOf(*outcome);
    EXPECT_EQ(timedOut.failure(), PlaylistFailure::connection);
    // rfind with start 0 can match at the beginning alone, so this tests the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(timedOut.message().rfind("The invite request failed: ", 0), 0u) << timedOut.message();
    EXPECT_EQ(timedOut.message().find("tk"), std::string::npos);
  }
  server_.on("GET", path("/playlists/p1/listening"), ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  auto lost = failureOf(runTask(listening_.fetch("tk", "p1")));
  EXPECT_EQ(lost.failure(), PlaylistFailure::connection);
  EXPECT_EQ(lost.message(), "Listening request failed");
}

TEST_F(PartnerClientsTest, ListeningRepliesAndRefusals) {
  // An empty read marks a refusal, and failure and message are then compared; when read is set,
  // those two are not looked at.
  struct Case {
    int status;
    const char* reply;
    std::optional<PartnerListening> read;
    PlaylistFailure failure;
    const char* message;
  };
  // With partner false the plays are dropped although visible is true and 3 was sent. A missing
  // partner flag, or plays sent as the text "3", refuses the whole reply, and the 404 passes its
  // detail on as the message.
  const std::vector<Case> cases{
      {200, R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":3})", PartnerListening{true, true, 3},
       PlaylistFailure::unexpected, ""},
      {200, R"({"mine":true,"partner":false,"visible":true,"yesterday_plays":3})", PartnerListening{true, false, {}},
       PlaylistFailure::unexpected, ""},
      {200, R"({"mine":true})", std::nullopt, PlaylistFailure::unexpected, "Invalid listening response"},
      {200, R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":"3"})", std::nullopt,
       PlaylistFailure::unexpected, "Invalid listening response"},
      {200, "[]", std::nullopt, PlaylistFailure::unexpected, "Invalid listening response"},
      // Only 200 carries a state: a 204 is refused through the failure mapping.
      {204, "", std::nullopt, PlaylistFailure::unexpected, "The playlist request was refused"},
      {404, R"({"detail":"Playlist not found"})", std::nullopt, PlaylistFailure::notFound, "Playlist not found"},
  };
  for (const auto& c : cases) {
    server_.on("PUT", path("/playlists/p1/listening"), ScriptedResponse::json(c.status, c.reply));
    auto outcome = runTask(listening_.setEnabled("tk", "p1", true));
    if (c.read) {
      ASSERT_TRUE(outcome.ok()) << c.reply;
      EXPECT_EQ(*outcome.value, *c.read) << c.reply;
      continue;
    }
    auto refused = failureOf(outcome);
    EXPECT_EQ(refused.failure(), c.failure) << c.status << " " << c.reply;
    EXPECT_EQ(refused.message(), c.message) << c.status << " " << c.reply;
  }
}

}  // namespace
}  // namespace corvanta::playlists
