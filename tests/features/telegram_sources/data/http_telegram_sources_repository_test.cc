/*
 * Checks the HTTP repository against a scripted loopback server, from the request it sends to the
 * value or error its caller gets. A table runs the endpoints one by one and compares method, path,
 * query, token and body with what the server recorded. The remaining tests script refusals, odd
 * success statuses, paged and malformed answers, a server that never replies and a port that
 * cannot be reached, and read the resulting error through `sourcesError`. Tests share the
 * fixture's server within their own run, so those that count requests depend on its record being
 * clear when they start.
 */
#include "features/telegram_sources/data/http_telegram_sources_repository.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/async/fake_clock.h"
#include "core/network/network_errors.h"
#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"

namespace corvanta::telegram_sources::test {
namespace {

using Repo = HttpTelegramSourcesRepository;

class HttpTelegramSourcesRepositoryTest : public ::testing::Test, public RepositoryFixture {
 protected:
  // The operation gets the repository by reference and yields a task, which `run` drives to an
  // outcome; a failure therefore comes back as a value to inspect.
  async::Outcome<void> call(std::function<async::Task<void>(Repo&)> operation) {
    return run(operation(*repository_));
  }
};

// A discarding adapter, so that every operation of the table can be run the same way.
template <typename T>
async::Task<void> drop(async::Task<T> task) {
  // The awaited value is thrown away, but an exception still leaves through the returned task, so
  // a failed decoding is not lost along with the result.
  co_await std::move(task);
}

// One row of the endpoint table. A null `answer` means the reply is picked by the row's name in
// the loop; an empty one is sent as an empty body.
struct EndpointCase {
  const char* name;
  std::function<async::Task<void>(Repo&)> operation;
  const char* method;
  const char* path;  // below /api/v1, as the server decodes it
  std::map<std::string, std::string> query;
  const char* body;  // nullptr: no JSON body expected
  int status;
  const char* answer;
};

TEST_F(HttpTelegramSourcesRepositoryTest, EachEndpointSendsItsRequestWithTheBearerToken) {
  const std::string items = R"({"items":[]})";
  // The reply for creating and updating a group, whose answers are decoded as a group and so
  // cannot be an empty listing.
  const std::string group = R"({"id":"g/1","name":"N","chat_ids":[1]})";
  // Argument order differs from method to method, and several neighbours are strings that could be
  // swapped unnoticed. In "details", for example, the artist "Ar" precedes the id and the title
  // "Ti" follows it, and the expected body shows which one landed where.
  const std::vector<EndpointCase> cases = {
      {"sources", [](Repo& r) { return drop(r.listSelectedSources("tk")); }, "GET", "/telegram/sources", {}, nullptr,
       200, R"({"items":[]})"},
      {"chats page", [](Repo& r) { return drop(r.listChatsPage("tk", 20, std::string("c 1"))); }, "GET",
       "/telegram/chats", {{"limit", "20"}, {"cursor", "c 1"}}, nullptr, 200, R"({"items":[]})"},
      {"summary", [](Repo& r) { return drop(r.listSourceSummaries("tk")); }, "GET", "/telegram/sources/summary", {},
       nullptr, 200, R"({"items":[]})"},
      {"sync", [](Repo& r) { return drop(r.syncSources("tk", std::vector<std::int64_t>{3, 1})); }, "POST",
       "/telegram/sources/sync", {}, R"({"chat_ids":[3,1]})", 202, R"({"status":"running"})"},
      {"channels", [](Repo& r) { return r.setChannelSelection("tk", {4}); }, "PUT", "/telegram/sources/channels", {},
       R"({"chat_ids":[4]})", 204, ""},
      {"groups", [](Repo& r) { return drop(r.listSourceGroups("tk")); }, "GET", "/telegram/source-groups", {}, nullptr,
       200, R"({"items":[]})"},
      {"create group",
       [](Repo& r) {
         // Sets two fields and leaves the rest at their defaults; the expected body shows that
         // favorites_only is still written out, as false.
         ShelfQuery filters({.query = "q", .sort = "recent"});
         return drop(r.createSourceGroup("tk", {1, 2}, ShelfContent::query, filters, "Mix"));
       },
       "POST", "/telegram/source-groups", {},
       R"({"name":"Mix","chat_ids":[1,2],"content":"query","filters":{"query":"q","favorites_only":false,"sort":"recent"}})",
       201, nullptr},
      {"update group", [](Repo& r) { return drop(r.updateSourceGroup("tk", {9}, "g/1", "Renamed")); }, "PATCH",
       "/telegram/source-groups/g/1", {}, R"({"name":"Renamed","chat_ids":[9]})", 200, nullptr},
      {"group chat", [](Repo& r) { return r.setSourceGroupChatIncluded("tk", 12, "a b", false); }, "PUT",
       "/telegram/source-groups/a b/chats/12", {}, R"({"included":false})", 204, ""},
      {"group sync", [](Repo& r) { return r.setSourceGroupSync("tk", true, "g?x"); }, "PUT",
       "/telegram/source-groups/g?x/sync", {}, R"({"enabled":true})", 204, ""},
      {"folders", [](Repo& r) { return r.syncTelegramFolders("tk"); }, "POST", "/telegram/folders/sync", {}, "{}", 200,
       "{}"},
      {"home visibility", [](Repo& r) { return r.setChatHiddenFromHome("tk", -100, true); }, "PUT",
       "/telegram/chats/-100/home-visibility", {}, R"({"hidden":true})", 204, ""},
      {"chat index", [](Repo& r) { return drop(r.readChatIndex("tk", 8)); }, "GET", "/telegram/chats/8/index", {},
       nullptr, 200, R"({"indexed_count":3})"},
      {"index older", [](Repo& r) { return r.indexOlderChatMedia("tk", 8, true); }, "POST",
       "/telegram/chats/8/index-older", {{"whole_chat", "true"}}, "{}", 202, ""},
      {"get media", [](Repo& r) { return drop(r.getMedia("tk", "m1")); }, "GET", "/telegram/media/m1", {},
       nullptr, 200, R"({"items":[]})"},
      {"favorite", [](Repo& r) { return r.setFavorite("tk", true, "m1"); }, "PUT", "/telegram/media/m1/favorite", {},
       R"({"is_favorite":true})", 200, ""},
      {"details", [](Repo& r) { return r.setMediaDetails("tk", "Ar", "m1", "Ti"); }, "PUT", "/telegram/media/m1/details",
       {}, R"({"title":"Ti","artist":"Ar"})", 204, ""},
      {"hidden", [](Repo& r) { return r.setMediaHidden("tk", false, "m1"); }, "PUT", "/telegram/media/m1/hidden", {},
       R"({"hidden":false})", 204, ""},
      {"copies", [](Repo& r) { return drop(r.listMediaCopies("tk", "m1")); }, "GET", "/telegram/media/m1/copies", {},
       nullptr, 200, R"({"items":[]})"},
      {"forward", [](Repo& r) { return drop(r.forwardMedia("tk", {5}, "m1", "")); }, "POST",
       "/telegram/media/m1/forward", {}, R"({"chat_ids":[5]})", 200, R"({"delivered_chat_ids":[5]})"},
      {"prepare", [](Repo& r) { return r.prepareFolderMedia("tk", {5, 6}); }, "POST", "/telegram/media/prepare", {},
       R"({"chat_ids":[5,6],"window_start_hours":0,"max_media":100})", 202, ""},
      {"discover", [](Repo& r) { return drop(r.discoverChatMedia("tk", 5, TelegramIndexedMediaKind::video)); }, "GET",
       "/telegram/media/chats/5", {{"kind", "video"}}, nullptr, 200, R"({"items":[]})"},
      {"radio", [](Repo& r) { return drop(r.loadChannelRadioPage("tk", std::string("n"), 50, 77)); }, "GET",
       "/telegram/media/radio", {{"seed", "77"}, {"limit", "50"}, {"cursor", "n"}}, nullptr, 200, R"({"items":[]})"},
      {"search", [](Repo& r) { return drop(r.searchTelegramMedia("tk", "موسیقی & co=1")); }, "GET",
       "/telegram/media/search-telegram", {{"query", "موسیقی & co=1"}}, nullptr, 200, R"({"items":[]})"},
      {"resolve", [](Repo& r) { return drop(r.resolveMessage("tk", "https://t.me/c/1")); }, "POST",
       "/telegram/media/resolve-message", {}, R"({"url":"https://t.me/c/1"})", 200, R"({"items":[]})"},
      {"artists", [](Repo& r) { return drop(r.listArtists("tk", std::nullopt, 30, 0, "")); }, "GET", "/telegram/artists",
       {{"limit", "30"}}, nullptr, 200, R"({"items":[]})"},
      {"artists paged", [](Repo& r) { return drop(r.listArtists("tk", std::string("audio"), 30, 60, "x")); }, "GET",
       "/telegram/artists", {{"limit", "30"}, {"offset", "60"}, {"kind", "audio"}, {"query", "x"}}, nullptr, 200,
       R"({"items":[]})"},
      {"recent", [](Repo& r) { return drop(r.listRecentPlays("tk")); }, "GET", "/telegram/recent-plays", {}, nullptr, 200,
       R"({"items":[]})"},
      {"record play", [](Repo& r) { return r.recordPlay("tk", "m1"); }, "POST", "/telegram/recent-plays", {},
       R"({"media_id":"m1"})", 200, "{}"},
      {"recap", [](Repo& r) { return drop(r.monthRecap("tk", std::string("2026-11"))); }, "GET", "/telegram/recap",
       {{"month", "2026-11"}}, nullptr, 200, nullptr},
  };
  // The recap's decoder gets a complete object here, with the nested library totals, in place of
  // the bare items list that serves most listings.
  const std::string recap =
      R"({"month":"2026-11","months":[],"total_plays":0,"tracks":[],"chats":[],)"
      R"("library":{"library_seconds":0,"played_seconds":0,"unplayed_tracks":0}})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the count of one and for index 0 below to refer to this row's request.
    server_.clearRequests();
    // Rows with a null answer get the recap body if they are named "recap" and the group body
    // otherwise, so renaming that row changes its reply.
    std::string answer = c.answer ? c.answer : (std::string(c.name) == "recap" ? recap : group);
    // The recorded path is the decoded one only if the server decodes; route on what arrives.
    server_.onHandler(c.method, api(c.path), [&](const RecordedRequest&) { return ScriptedResponse::json(c.status, answer); });
    auto outcome = call(c.operation);
    EXPECT_TRUE(outcome.ok()) << errorText(outcome);
    // One call must cost exactly one request; a silent retry or a second page would show here.
    ASSERT_EQ(server_.requests().size(), 1u);
    const auto& request = server_.requests()[0];
    EXPECT_EQ(request.method, c.method);
    // Ids have to be escaped as path segments. With "g?x" left raw, the question mark would start
    // the query and the recorded path would end at "g".
    EXPECT_EQ(request.path, api(c.path));
    // Compared as a map, so the order of parameters is not checked, but an extra one fails.
    // "artists" passes offset 0 and an empty query and must send limit=30 alone; "artists paged"
    // passes 60 and "x" and must send both.
    EXPECT_EQ(queryOf(request), c.query);
    EXPECT_EQ(request.header("authorization"), "Bearer tk");
    // Bodies are compared as text, so key order and spacing count. A row with a null body makes no
    // claim about the body at all.
    if (c.body) {
      EXPECT_EQ(request.body, c.body);
      EXPECT_EQ(request.header("content-type"), "application/json");
    }
  }
  (void)items;
}

TEST(TelegramSourcesPathsTest, QueryNamesAndValuesStayWholeAndInOrder) {
  // An ampersand or equals sign inside a value would split the pair if left raw. A space becomes
  // %20, not a plus sign, and "ü" becomes its two UTF-8 bytes, C3 and BC.
  EXPECT_EQ(encodeQuery({{"query", "a&b=c"}, {"q t", "ü"}}), "query=a%26b%3Dc&q%20t=%C3%BC");
}

TEST_F(HttpTelegramSourcesRepositoryTest, RefusalsCarryStatusCodeRetryAfterAndFailure) {
  // `message` is what the error must say, while `code` and `retryAfter` are empty where the answer
  // gives nothing usable.
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::map<std::string, std::string> headers;
    TelegramSourcesFailure failure;
    std::string message;
    std::optional<std::string> code;
    std::optional<int> retryAfter;
  };
  // The operation's own wording, expected whenever the answer has no text detail: an object, a
  // list, HTML or an empty body.
  const std::string fallback = "Loading Telegram data failed";
  // A text detail becomes the message, and also the code when it looks like one: "gone" serves as
  // both, "Slow down, please" as message alone. Retry-After counts as a positive number of
  // seconds: "30" gives 30, while "0" and a date give none. It is read on a 404 too, not just on
  // 429 and 503.
  const std::vector<Case> cases = {
      {"expired session", 401, R"({"detail":"telegram_session_expired"})", {}, TelegramSourcesFailure::unauthorized,
       "telegram_session_expired", "telegram_session_expired", std::nullopt},
      {"suspended", 403, R"({"detail":{"code":"account_suspended","message":"x"}})", {},
       TelegramSourcesFailure::forbidden, fallback, "account_suspended", std::nullopt},
      // An object's code is kept whatever it holds, as the sign-in client keeps it.
      {"free-form code", 403, R"({"detail":{"code":"Account-Suspended 2"}})", {}, TelegramSourcesFailure::forbidden,
       fallback, "Account-Suspended 2", std::nullopt},
      {"html", 500, "<html>oops</html>", {}, TelegramSourcesFailure::unexpected, fallback, std::nullopt, std::nullopt},
      {"rate limited", 429, R"({"detail":"Slow down, please"})", {{"Retry-After", "30"}},
       TelegramSourcesFailure::rateLimited, "Slow down, please", std::nullopt, 30},
      {"zero retry-after", 429, "{}", {{"Retry-After", "0"}}, TelegramSourcesFailure::rateLimited, fallback,
       std::nullopt, std::nullopt},
      {"date retry-after", 503, "{}", {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}},
       TelegramSourcesFailure::unavailable, fallback, std::nullopt, std::nullopt},
      {"retry-after on 404", 404, R"({"detail":"gone"})", {{"Retry-After", "5"}}, TelegramSourcesFailure::notFound,
       "gone", "gone", 5},
      {"validation", 422, R"({"detail":[{"loc":"x"}]})", {}, TelegramSourcesFailure::validation, fallback, std::nullopt,
       std::nullopt},
      {"bad gateway", 502, "", {}, TelegramSourcesFailure::unavailable, fallback, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = ScriptedResponse::json(c.status, c.body);
    response.headers = c.headers;
    server_.on("GET", api("/telegram/sources/summary"), response);
    auto outcome = run(repository_->listSourceSummaries("tk"));
    auto error = sourcesError(outcome);
    ASSERT_TRUE(error) << errorText(outcome);
    EXPECT_EQ(error->failure(), c.failure);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(error->statusCode(), c.status);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->retryAfterSeconds(), c.retryAfter);
    // The server did answer, so even a 502 or 503 must not pass for a lost connection.
    EXPECT_FALSE(network::isNetworkFailure(outcome.error));
  }
}

// A status in the 200 range is not enough: each endpoint has its own accepted set. Fetching a
// message refuses 201, resolving one refuses 204, and hiding refuses 200 although the endpoint
// table shows it taking 204.
TEST_F(HttpTelegramSourcesRepositoryTest, AcceptedStatusesFollowEachEndpoint) {
  server_.on("PUT", api("/telegram/media/m1/favorite"), ScriptedResponse::json(409, R"({"detail":"conflict"})"));
  server_.on("POST", api("/telegram/media/m1/forward"), ScriptedResponse::json(409, R"({"detail":"x_code"})"));
  server_.on("GET", api("/telegram/media/m1"), ScriptedResponse::json(201, R"({"items":[]})"));
  server_.on("POST", api("/telegram/media/resolve-message"), ScriptedResponse::json(204, ""));
  server_.on("PUT", api("/telegram/media/m1/hidden"), ScriptedResponse::json(200, "{}"));

  auto favorite = sourcesError(run(repository_->setFavorite("tk", true, "m1")));
  ASSERT_TRUE(favorite);
  // Conflict has no meaning of its own for favorites, so 409 falls to the general failure and
  // keeps the server's detail as its message.
  EXPECT_EQ(favorite->failure(), TelegramSourcesFailure::unexpected);
  EXPECT_EQ(favorite->message(), "conflict");

  auto forward = sourcesError(run(repository_->forwardMedia("tk", {1}, "m1", "hi")));
  ASSERT_TRUE(forward);
  // The same 409 means missing consent when forwarding. The message is then fixed and the code
  // stays empty, although "x_code" was sent as the detail.
  EXPECT_EQ(forward->failure(), TelegramSourcesFailure::consentRequired);
  EXPECT_EQ(forward->message(), "The account has not agreed to share on its own behalf");
  EXPECT_EQ(forward->statusCode(), 409);
  EXPECT_FALSE(forward->code());
  // A message that is not empty joins the body; the "forward" row of the endpoint table passes an
  // empty one and sends chat_ids alone.
  EXPECT_EQ(server_.requests().back().body, R"({"chat_ids":[1],"message":"hi"})");

  auto media = sourcesError(run(repository_->getMedia("tk", "m1")));
  ASSERT_TRUE(media);
  EXPECT_EQ(media->statusCode(), 201);
  EXPECT_EQ(media->message(), "Loading message failed");
  auto resolved = sourcesError(run(repository_->resolveMessage("tk", "u")));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->statusCode(), 204);
  auto hidden = sourcesError(run(repository_->setMediaHidden("tk", true, "m1")));
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->message(), "Hiding the track failed");
}

TEST_F(HttpTelegramSourcesRepositoryTest, ATimeOutAfterFifteenSecondsIsAConnectionFailure) {
  async::FakeClock clock;
  // Has to be in place before the call starts, so that the request's time limit is measured on the
  // fake clock and the test need not wait.
  async::ScopedClockOverride useClock(clock);
  server_.on("GET", api("/telegram/sources"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  std::optional<async::Outcome<std::vector<TelegramChat>>> outcome;
  async::spawn(tasks_, repository_->listSelectedSources("tk"), [&](auto o) { outcome = std::move(o); });
  // The clock may move only once the request is out; the server then holds it without an answer.
  corvanta::test::runUntil([&] { return server_.requests().size() == 1; });
  clock.advance(std::chrono::milliseconds(14999));
  // Gives anything already due a chance to run, so the missing outcome at 14,999 ms is a real
  // result and not just unprocessed work.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(outcome);
  // Brings the total to 15,000 ms, the exact limit.
  clock.advance(std::chrono::milliseconds(1));
  corvanta::test::runUntil([&] { return outcome.has_value(); });
  ASSERT_TRUE(outcome);
  auto error = sourcesError(*outcome);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->failure(), TelegramSourcesFailure::connection);
  // A prefix check: `rfind` from position 0 can match at the start only. The rest of the message
  // is left open.
  EXPECT_EQ(error->message().rfind("Connection failed: ", 0), 0u) << error->message();
  // No answer arrived, so there is no status to report.
  EXPECT_FALSE(error->statusCode());
  EXPECT_TRUE(network::isNetworkFailure(outcome->error));
}

// An empty list and no list at all send the same body, without chat_ids. An answer that lacks a
// status reads as "queued", and 200 is accepted here as 202 is in the endpoint table.
TEST_F(HttpTelegramSourcesRepositoryTest, SyncSourcesSendsAnEmptyObjectAndDefaultsToQueued) {
  server_.on("POST", api("/telegram/sources/sync"), ScriptedResponse::json(200, "{}"));
  auto outcome = run(repository_->syncSources("tk", std::vector<std::int64_t>{}));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome.value, "queued");
  EXPECT_EQ(server_.requests().back().body, "{}");
  ASSERT_TRUE(run(repository_->syncSources("tk", std::nullopt)).ok());
  EXPECT_EQ(server_.requests().back().body, "{}");
}

// Three pages are served: chats 1 and 2, then 2 and 3, then none. The result is 1, 2, 3, with the
// repeated chat 2 dropped and its earlier title kept.
TEST_F(HttpTelegramSourcesRepositoryTest, ListChatsFollowsCursorsAndKeepsTheFirstOfEachChat) {
  server_.onHandler("GET", api("/telegram/chats"), [](const RecordedRequest& request) {
    auto query = queryOf(request);
    if (!query.count("cursor"))
      return ScriptedResponse::json(200, R"({"items":[{"id":1,"title":"Ein"},{"id":2,"title":"دو"}],"next_cursor":"p2"})");
    if (query["cursor"] == "p2")
      return ScriptedResponse::json(200, R"({"items":[{"id":2,"title":"again"},{"id":3,"title":"ثلاثة"}],"next_cursor":"p3"})");
    // Still offers a cursor, "p4". A listing that followed cursors alone would ask for ever, since
    // any unknown cursor gets this same page.
    return ScriptedResponse::json(200, R"({"items":[],"next_cursor":"p4"})");
  });
  auto outcome = run(repository_->listChats("tk"));
  ASSERT_TRUE(outcome.ok()) << errorText(outcome);
  ASSERT_EQ(outcome.value->size(), 3u);
  // The second page calls this chat "again"; the first title must win.
  EXPECT_EQ((*outcome.value)[1].title(), "دو");
  EXPECT_EQ((*outcome.value)[2].title(), "ثلاثة");
  ASSERT_EQ(server_.requests().size(), 3u) << "an empty page ends the listing even with a cursor";
  EXPECT_EQ(queryOf(server_.requests()[0]).at("limit"), "100");

  // A page with items but no cursor is the last one.
  server_.clearRequests();
  // Replaces the paging handler for the same route.
  server_.on("GET", api("/telegram/chats"), ScriptedResponse::json(200, R"({"items":[{"id":1,"title":"A"}]})"));
  ASSERT_TRUE(run(repository_->listChats("tk")).ok());
  EXPECT_EQ(server_.requests().size(), 1u);
}

// Three listings get JSON that parses but has the wrong shape. The sources listing wraps the
// decoding error in its own failure type, while the groups and summary listings let the
// `JsonFormatError` through, so their callers must expect both kinds.
TEST_F(HttpTelegramSourcesRepositoryTest, MalformedAnswersAreGuardedOnlyWhereTheEndpointSaysSo) {
  server_.on("GET", api("/telegram/sources"), ScriptedResponse::json(200, R"({"items":{}})"));
  server_.on("GET", api("/telegram/source-groups"), ScriptedResponse::json(200, R"({"items":{}})"));
  server_.on("GET", api("/telegram/sources/summary"), ScriptedResponse::json(200, R"([1])"));

  auto chats = run(repository_->listSelectedSources("tk"));
  auto error = sourcesError(chats);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->failure(), TelegramSourcesFailure::malformedResponse);
  EXPECT_EQ(error->message().rfind("The chats response is invalid: ", 0), 0u);
  // The status was an accepted 200, so the error carries none; the fault lies in the body.
  EXPECT_FALSE(error->statusCode());

  auto groups = run(repository_->listSourceGroups("tk"));
  EXPECT_TRUE(network::test::failedWith<json::JsonFormatError>(groups));
  // Code that handles the repository's own error type alone would miss this one.
  EXPECT_FALSE(sourcesError(groups));

  // The summary's first decoding is not guarded.
  auto summary = run(repository_->listSourceSummaries("tk"));
  EXPECT_TRUE(network::test::failedWith<json::JsonFormatError>(summary));
}

TEST_F(HttpTelegramSourcesRepositoryTest, ASendThatCannotConnectIsAConnectionFailure) {
  // Nothing is expected to listen on port 1, so the connection fails at once. No client is passed
  // in, so the repository works with its default one.
  auto closed = std::make_shared<HttpTelegramSourcesRepository>("http://127.0.0.1:1/api/v1");
  auto outcome = run(closed->listSelectedSources("tk"));
  auto error = sourcesError(outcome);
  ASSERT_TRUE(error) << errorText(outcome);
  EXPECT_EQ(error->failure(), TelegramSourcesFailure::connection);
  // A refused connection counts as a network failure just as the time-out does, though no request
  // ever reached a server.
  EXPECT_TRUE(network::isNetworkFailure(outcome.error));
}

}  // namespace
}  // namespace corvanta::telegram_sources::test
