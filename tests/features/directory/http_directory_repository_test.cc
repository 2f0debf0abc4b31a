/*
 * Runs HttpDirectoryRepository against a local HTTP server and checks both the requests it sends
 * and how it reads the replies. A test scripts a route on server_, runs a repository task to its
 * end, then looks at the outcome and at the last recorded request. Page failures surface as
 * DirectoryException or JsonFormatError, while refused joins and leaves surface as
 * DirectoryJoinException, so two helpers unpack the stored exception. Time-outs use spawned tasks
 * and a fake clock, which is moved once the request has reached the server.
 */
#include "features/directory/data/http_directory_repository.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "core/config/build_constants.h"
#include "core/json/json_format_error.h"
#include "core/network/soup_http_client.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::directory {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::failedWith;
using network::test::runTask;

// Rethrowing is the way to reach the typed exception behind an exception_ptr. Success and any
// other exception both give nullopt, so a test that must tell them apart checks the outcome as
// well.
template <typename T>
std::optional<DirectoryJoinFailure> joinFailureOf(const async::Outcome<T>& outcome) {
  try {
    if (outcome.error) std::rethrow_exception(outcome.error);
  } catch (const DirectoryJoinException& e) {
    return e.failure();
  } catch (...) {
  }
  return std::nullopt;
}

// Falls back to a marker text instead of an optional, so an unexpected success or a wrong
// exception type shows up as readable text in the failed comparison.
template <typename T>
std::string directoryMessageOf(const async::Outcome<T>& outcome) {
  try {
    if (outcome.error) std::rethrow_exception(outcome.error);
  } catch (const DirectoryException& e) {
    return e.message();
  } catch (...) {
  }
  return "<no DirectoryException>";
}

class HttpDirectoryRepositoryTest : public testing::Test {
 protected:
  corvanta::test::TestHttpServer server_;
  // Built from server_'s address, so server_ has to be declared first. The base URL ends in a
  // slash, and the tests still expect paths such as /api/v1/directory/official without a doubled
  // one.
  HttpDirectoryRepository repository_{server_.url("/api/v1/"), std::make_shared<network::SoupHttpClient>()};

  // Needs at least one recorded request: back() on an empty list is undefined.
  const corvanta::test::RecordedRequest& last() const { return server_.requests().back(); }

  // Registers the route again on each call, so one test can read several bodies in turn.
  async::Outcome<DirectoryPage> pageFor(const std::string& body) {
    server_.on("GET", "/api/v1/directory", ScriptedResponse::json(200, body));
    return runTask(repository_.listEntries("tk", "en", {}));
  }
};

TEST_F(HttpDirectoryRepositoryTest, PageRequestsSendTheirParametersInOrder) {
  auto bare = pageFor(R"({"items":[]})");
  ASSERT_TRUE(bare.ok());
  // The query is compared as one string, which pins the order too. Limit 30 and offset 0 are the
  // defaults; unset topic, genre, language and region are left out rather than sent empty.
  EXPECT_EQ(last().query, "locale=en&sort=curated&limit=30&offset=0&chatlists=true");
  EXPECT_EQ(last().header("authorization"), "Bearer tk");

  // Offset 60 is where the third page of 30 starts. The space in "lo fi" has to become %20, and
  // locale and language are sent separately even when both are "fa".
  ASSERT_TRUE(runTask(repository_.listEntries(
                          "tk", "fa", DirectoryPageQuery{DirectoryTopic::music, "lo fi", "fa", "IR", 60}))
                  .ok());
  EXPECT_EQ(last().query,
            "locale=fa&sort=curated&limit=30&offset=60&chatlists=true&topic=music&genre=lo%20fi&language=fa&region=IR");

  // An explicit null group and an absent channel are both accepted.
  server_.on("GET", "/api/v1/directory/official", ScriptedResponse::json(200, R"({"group":null})"));
  ASSERT_TRUE(runTask(repository_.officialPlaces("tk", "ar")).ok());
  EXPECT_EQ(last().path, "/api/v1/directory/official");
  EXPECT_EQ(last().query, "locale=ar");
}

TEST_F(HttpDirectoryRepositoryTest, ReadsListingsLeniently) {
  auto page = pageFor(R"({"items":[
      {"id":"a","username":"news_fa","kind":"supergroup","topic":"cooking","title":null,"thread_id":7.0,
       "languages":"en","regions":["IR",5,"TR"],"genre":"pop","featured":true,"created_at":"2026-01-01T00:00:00Z"},
      {"id":"b","username":"pack","kind":"chatlist","topic":"music","title":"T","description":"D",
       "languages":["en",5,"fa"],"member_count":1200,"listener_count":3,"joined":true}],
      "total":12.9,"relaxed":"topic"})");
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page.value->items.size(), 2u);
  const DirectoryEntry& a = page.value->items[0];
  // An unknown kind falls back to channel and an unknown topic to tools, so one unfamiliar value
  // does not cost the whole page.
  EXPECT_EQ(a.kind, DirectoryKind::channel);
  EXPECT_EQ(a.topic, DirectoryTopic::tools);
  EXPECT_EQ(a.title, "");
  EXPECT_EQ(a.threadId, 7);
  // A bare string is not taken as a list of one, while a real list just loses its non-string
  // items: ["IR",5,"TR"] gives IR and TR.
  EXPECT_TRUE(a.languages.empty());
  EXPECT_EQ(a.regions, (std::vector<std::string>{"IR", "TR"}));
  EXPECT_FALSE(a.joined);
  const DirectoryEntry& b = page.value->items[1];
  EXPECT_EQ(b.kind, DirectoryKind::chatlist);
  EXPECT_EQ(b.topic, DirectoryTopic::music);
  EXPECT_EQ(b.languages, (std::vector<std::string>{"en", "fa"}));
  EXPECT_EQ(b.memberCount, 1200);
  EXPECT_EQ(b.listenerCount, 3);
  EXPECT_TRUE(b.joined);
  // The fraction is cut, not rounded: 12.9 gives 12.
  EXPECT_EQ(page.value->total, 12);
  // "topic" is not a value the reader accepts here, and it counts as absent instead of failing the
  // page.
  EXPECT_EQ(page.value->relaxed, std::nullopt);

  // Without a total in the reply, the number of items stands in for it, here 1.
  auto counted = pageFor(R"({"items":[{"id":"a","username":"u"}],"relaxed":"language"})");
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(counted.value->total, 1);
  EXPECT_EQ(counted.value->relaxed, DirectoryRelaxed::language);
}

TEST_F(HttpDirectoryRepositoryTest, WrongTypesFailTheWholePageWithTheReadersError) {
  // These bodies mark where leniency ends. The items list and each entry's id and username are
  // required, and an optional field of the wrong type is an error although null may pass: title
  // null reads as "", title 1 fails. Numbers differ as well: thread_id 7.0 is accepted,
  // member_count 7.5 is not.
  for (const std::string body : {
           R"([])", R"({"total":3})", R"({"items":{}})", R"({"items":[5]})", R"(not json)",
           R"({"items":[{"username":"u"}]})", R"({"items":[{"id":5,"username":"u"}]})",
           R"({"items":[{"id":"a"}]})", R"({"items":[{"id":"a","username":"u","thread_id":"7"}]})",
           R"({"items":[{"id":"a","username":"u","genre":1}]})", R"({"items":[{"id":"a","username":"u","title":1}]})",
           R"({"items":[{"id":"a","username":"u","description":[]}]})",
           R"({"items":[{"id":"a","username":"u","featured":"yes"}]})",
           R"({"items":[{"id":"a","username":"u","member_count":7.5}]})",
           R"({"items":[{"id":"a","username":"u","listener_count":"7"}]})",
           R"({"items":[{"id":"a","username":"u","joined":1}]})",
           R"({"items":[{"id":"a","username":"u","created_at":0}]})", R"({"items":[],"total":"3"})"}) {
    auto page = pageFor(body);
    EXPECT_TRUE(failedWith<json::JsonFormatError>(page)) << body;
  }
}

TEST_F(HttpDirectoryRepositoryTest, OfficialPlacesReadOnlyObjects) {
  // The group is a string where an object belongs. It reads as absent and leaves the valid channel
  // beside it untouched.
  server_.on("GET", "/api/v1/directory/official",
             ScriptedResponse::json(200, R"({"group":"corvanta","channel":{"id":"c","username":"corvanta_news"}})"));
  auto places = runTask(repository_.officialPlaces("tk", "en"));
  ASSERT_TRUE(places.ok());
  EXPECT_EQ(places.value->group, std::nullopt);
  ASSERT_TRUE(places.value->channel.has_value());
  EXPECT_EQ(places.value->channel->username, "corvanta_news");
}

TEST_F(HttpDirectoryRepositoryTest, PageFailuresCarryAMessage) {
  server_.on("GET", "/api/v1/directory", ScriptedResponse::json(500, "{}"));
  EXPECT_EQ(directoryMessageOf(runTask(repository_.listEntries("tk", "en", {}))),
            "The directory is unavailable right now");

  // A hanging reply leaves the time-out as the only way for the request to end. The task is
  // spawned, since running it to its end would leave no chance to move the clock.
  server_.on("GET", "/api/v1/directory", ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<DirectoryPage>> outcome;
  async::spawn(scope, repository_.listEntries("tk", "en", {}),
               [&outcome](async::Outcome<DirectoryPage> o) { outcome = std::move(o); });
  // The failed request above was the first, so the count reaches 2 once this one is in flight.
  // Moving the clock earlier could miss the request's timer.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 2; }));
  clock.advance(std::chrono::seconds(15));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  EXPECT_EQ(directoryMessageOf(*outcome), "The request timed out");

  // The inner block ends the server's life, so its port was valid a moment ago and now has no
  // listener. The connection fails without any outside host being involved.
  int closedPort = 0;
  {
    corvanta::test::TestHttpServer gone;
    closedPort = gone.port();
  }
  HttpDirectoryRepository nowhere("http://127.0.0.1:" + std::to_string(closedPort) + "/api/v1");
  // rfind with position 0 tests for a prefix. What follows it is the transport's own wording,
  // which the test leaves open.
  EXPECT_EQ(directoryMessageOf(runTask(nowhere.officialPlaces("tk", "en"))).rfind("The request failed: ", 0), 0u);
}

TEST_F(HttpDirectoryRepositoryTest, MembershipRequestsEncodeTheIdAndSendTheirBodies) {
  // Unencoded, "/.." would climb out of the listing's path and "?" would cut it short; the server
  // shows the decoded path.
  const std::string id = "a/.. b?c";
  const std::string path = "/api/v1/directory/" + id + "/membership";
  // Chat ids are cut like totals, so 2.9 becomes 2. With no already_member in the reply, the join
  // counts as new.
  server_.on("POST", path, ScriptedResponse::json(200, R"({"chat_ids":[1,2.9]})"));
  auto joined = runTask(repository_.join("tk", id, false));
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined.value->chatIds, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(joined.value->joinedNow);
  EXPECT_EQ(last().header("authorization"), "Bearer tk");
  EXPECT_EQ(last().header("content-type"), "application/json");
  EXPECT_EQ(last().body, R"({"archive":false})");

  // Without the third argument, archive defaults to true.
  ASSERT_TRUE(runTask(repository_.join("tk", id)).ok());
  EXPECT_EQ(last().body, R"({"archive":true})");

  server_.on("DELETE", path, ScriptedResponse::json(200, "{}"));
  ASSERT_TRUE(runTask(repository_.leave("tk", id)).ok());
  EXPECT_EQ(last().method, "DELETE");
  // A leave sends no body, and so no content type either.
  EXPECT_EQ(last().body, "");
  EXPECT_EQ(last().header("content-type"), "");
}

TEST_F(HttpDirectoryRepositoryTest, MembershipRepliesAndFailures) {
  struct Reply {
    std::string body;
    std::vector<std::int64_t> chatIds;
    bool joinedNow;
  };
  // A single chat_id becomes a list of one, but chat_ids wins when both are present: [3] with 5
  // gives {3}. Even an array in place of the object reads as an empty reply, that is, joined now
  // with no known chats.
  for (const Reply& reply : {Reply{R"({"already_member":true,"chat_id":5})", {5}, false}, Reply{"{}", {}, true},
                             Reply{"[]", {}, true}, Reply{R"({"chat_ids":[3],"chat_id":5})", {3}, true}}) {
    server_.on("POST", "/api/v1/directory/x/membership", ScriptedResponse::json(200, reply.body));
    auto result = runTask(repository_.join("tk", "x"));
    ASSERT_TRUE(result.ok()) << reply.body;
    EXPECT_EQ(result.value->chatIds, reply.chatIds) << reply.body;
    EXPECT_EQ(result.value->joinedNow, reply.joinedNow) << reply.body;
  }

  // A 200 that is not JSON stays a format error and is not turned into a join failure. The empty
  // body belongs here too, unlike "{}" above.
  for (const std::string body : {"", "not json"}) {
    server_.on("POST", "/api/v1/directory/x/membership", ScriptedResponse::json(200, body));
    auto result = runTask(repository_.join("tk", "x"));
    EXPECT_TRUE(failedWith<json::JsonFormatError>(result)) << body;
    EXPECT_FALSE(joinFailureOf(result).has_value());
  }

  struct Refusal {
    int status;
    std::string body;
    DirectoryJoinFailure failure;
  };
  // The detail is consulted for 409 alone: link_broken with 401 still means sessionExpired. A 409
  // whose detail is unknown or unreadable falls back to notAllowed. Of the gateway and server
  // errors, 502 and 503 count as connection trouble, but 500 is unexpected.
  for (const Refusal& refusal : {
           Refusal{409, R"({"detail":"link_broken"})", DirectoryJoinFailure::linkBroken},
           Refusal{409, R"({"detail":"too_many_chats"})", DirectoryJoinFailure::tooManyChats},
           Refusal{409, R"({"detail":"consent_required"})", DirectoryJoinFailure::consentRequired},
           Refusal{409, R"({"detail":"full"})", DirectoryJoinFailure::notAllowed},
           Refusal{409, "<html>", DirectoryJoinFailure::notAllowed},
           Refusal{401, R"({"detail":"link_broken"})", DirectoryJoinFailure::sessionExpired},
           Refusal{429, "", DirectoryJoinFailure::rateLimited},
           Refusal{502, "", DirectoryJoinFailure::connection},
           Refusal{503, "", DirectoryJoinFailure::connection},
           Refusal{403, "", DirectoryJoinFailure::unexpected},
           Refusal{404, "", DirectoryJoinFailure::unexpected},
           Refusal{500, "", DirectoryJoinFailure::unexpected}}) {
    server_.on("DELETE", "/api/v1/directory/x/membership", ScriptedResponse::json(refusal.status, refusal.body));
    auto result = runTask(repository_.leave("tk", "x"));
    EXPECT_EQ(joinFailureOf(result), refusal.failure) << refusal.status << " " << refusal.body;
    // The general network check has to agree with the join failure: true for connection and false
    // for the other kinds.
    EXPECT_EQ(network::isNetworkFailure(result.error), refusal.failure == DirectoryJoinFailure::connection);
  }
}

TEST_F(HttpDirectoryRepositoryTest, AJoinThatTimesOutIsAConnectionFailure) {
  server_.on("POST", "/api/v1/directory/x/membership", ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<MembershipResult>> outcome;
  async::spawn(scope, repository_.join("tk", "x"),
               [&outcome](async::Outcome<MembershipResult> o) { outcome = std::move(o); });
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  // 15 s would end a page request, but a join is allowed 20 s. Draining the loop first gives a
  // time-out that fired too early the chance to show.
  clock.advance(std::chrono::seconds(15));
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(outcome.has_value());
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  EXPECT_EQ(joinFailureOf(*outcome), DirectoryJoinFailure::connection);
}

TEST(DirectoryEntryTest, TelegramLinksKeepTheUsernameOneSegment) {
  const std::string host = "https://" + std::string(config::BuildConstants::telegramLinkHost());
  DirectoryEntry channel;
  channel.username = "corvanta";
  EXPECT_EQ(telegramLink(channel), host + "/corvanta");
  channel.threadId = 42;
  EXPECT_EQ(telegramLink(channel), host + "/corvanta/42");
  // Slashes, "?" and "=" are escaped while the dots stay. With its slashes encoded, ".." is no
  // longer a path segment of its own.
  DirectoryEntry hostile;
  hostile.username = "x/../y?z=1";
  EXPECT_EQ(telegramLink(hostile), host + "/x%2F..%2Fy%3Fz%3D1");
  // For a chat list the thread id is ignored: 3 does not appear in the link.
  DirectoryEntry pack;
  pack.kind = DirectoryKind::chatlist;
  pack.username = "slug";
  pack.threadId = 3;
  EXPECT_EQ(telegramLink(pack), host + "/addlist/slug");
  EXPECT_EQ(std::string(DirectoryJoinException(DirectoryJoinFailure::tooManyChats).what()),
            "DirectoryJoinException(DirectoryJoinFailure.tooManyChats)");
  EXPECT_EQ(std::string(DirectoryException("The request timed out").what()), "DirectoryException: The request timed out");
}

}  // namespace
}  // namespace corvanta::directory
