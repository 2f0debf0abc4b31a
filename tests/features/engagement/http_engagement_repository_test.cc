/*
 * Runs the engagement repository against a local HTTP server with scripted replies and checks both
 * directions: the method, path, query, body and headers that go out, and the value or failure that
 * the reply becomes. A test scripts an answer for a method and path, runs one repository task to
 * its end, then reads the outcome and the server's record of the last request. Failed outcomes go
 * through a helper that turns the stored exception back into one that can be inspected. One test
 * puts a recording client in place of the network to see URLs undecoded, and the timeout test
 * replaces the clock.
 */
#include "features/engagement/data/http_engagement_repository.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/async/fake_clock.h"
#include "core/config/build_constants.h"
#include "core/json/json_format_error.h"
#include "core/network/http_client.h"
#include "core/network/soup_http_client.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::failedWith;
using network::test::runTask;

// The repository is given only the "/api/v1/" base, so the "/engagement" part of these routes is
// what it must add itself.
constexpr const char* kApi = "/api/v1/engagement";

class HttpEngagementRepositoryTest : public testing::Test {
 protected:
  // Must stay declared before the repository, whose initialiser calls server_.url(); members are
  // initialised in declaration order.
  corvanta::test::TestHttpServer server_;
  HttpEngagementRepository repository_{server_.url("/api/v1/"), std::make_shared<network::SoupHttpClient>()};

  // at("/feedback") gives "/api/v1/engagement/feedback", the form in which the server's routes are
  // scripted.
  static std::string at(const std::string& path) { return std::string(kApi) + path; }

  // Rethrows the outcome's stored exception, which is how its type can be examined. A successful
  // outcome, or an exception of another type, ends in a recorded test failure.
  template <typename T>
  static EngagementException refusalOf(const async::Outcome<T>& outcome) {
    try {
      if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const EngagementException& e) {
      return e;
    } catch (...) {
    }
    ADD_FAILURE() << "no EngagementException";
    // ADD_FAILURE does not leave the function, and the fatal assertions cannot be used where a
    // value is returned. This placeholder lets the caller's remaining checks run.
    return EngagementException("", EngagementFailure::unexpected);
  }

  // Needs at least one recorded request, because back() on an empty list is undefined.
  const corvanta::test::RecordedRequest& last() const { return server_.requests().back(); }
};

// Besides the order of items, this pins how lenient reading is: missing or odd values in a
// well-formed reply get a fallback instead of failing the whole list.
TEST_F(HttpEngagementRepositoryTest, ListsReadRepliesInOrder) {
  server_.on("GET", at("/feedback"),
             ScriptedResponse::json(200, R"({"impact":{"total":2,"votes":1.5},"items":[{"id":"a","body":"one"},{"id":"b","kind":"feature"}]})"));
  auto feedback = runTask(repository_.listMyFeedback("tk"));
  ASSERT_TRUE(feedback.ok());
  EXPECT_EQ(feedback.value->impact.total, 2);
  // The reply says 1.5, and the fraction is dropped rather than refused.
  EXPECT_EQ(feedback.value->impact.votes, 1);
  ASSERT_EQ(feedback.value->items.size(), 2u);
  // Neither item carries all its fields: "a" has no kind and "b" has no body, yet both are kept.
  EXPECT_EQ(feedback.value->items[1].kind, FeedbackKind::feature);
  EXPECT_EQ(last().header("authorization"), "Bearer tk");

  server_.on("GET", at("/notifications"),
             ScriptedResponse::json(200, R"({"items":[{"id":"m","kind":"new_media"},{"id":"s","kind":"request_status"}],"unread_count":2,"fetched_at":"2026-05-01T10:00:00Z"})"));
  auto inbox = runTask(repository_.listNotifications("tk", "fa"));
  ASSERT_TRUE(inbox.ok());
  // The "new_media" entry is left out of the list, so one of the two items remains. The unread
  // count still comes from the service and stays 2; it is not recounted from the items kept.
  ASSERT_EQ(inbox.value->items.size(), 1u);
  EXPECT_EQ(inbox.value->items[0].id, "s");
  EXPECT_EQ(inbox.value->unreadCount, 2);
  EXPECT_EQ(inbox.value->fetchedAt, time::DateTime::utcFromFields(2026, 5, 1, 10));
  EXPECT_EQ(last().query, "locale=fa");

  // "soon" is not a date, and the unread count is absent. The first leaves fetchedAt empty and the
  // second reads as 0, while the call itself still succeeds.
  server_.on("GET", at("/notifications"), ScriptedResponse::json(200, R"({"items":[],"fetched_at":"soon"})"));
  auto unparsable = runTask(repository_.listNotifications("tk", "en"));
  ASSERT_TRUE(unparsable.ok());
  EXPECT_EQ(unparsable.value->fetchedAt, std::nullopt);
  EXPECT_EQ(unparsable.value->unreadCount, 0);
}

// The queries are compared as whole strings, so the order of the parameters is part of what is
// checked.
TEST_F(HttpEngagementRepositoryTest, QueriesKeepTheirOrder) {
  server_.on("GET", at("/roadmap"), ScriptedResponse::json(200, R"({"items":[{"id":"r1"}]})"));
  server_.on("GET", at("/roadmap/search"), ScriptedResponse::json(200, R"({"items":[]})"));
  server_.on("GET", at("/announcements"), ScriptedResponse::json(200, R"({"items":[{"id":"a","title":"T"}]})"));
  ASSERT_TRUE(runTask(repository_.listRoadmap("tk")).ok());
  // With no further arguments the sort defaults to "updated", and the locale and category are left
  // out rather than sent empty.
  EXPECT_EQ(last().query, "sort=updated");
  ASSERT_TRUE(runTask(repository_.listRoadmap("tk", RoadmapSort::top, "ar", FeedbackCategory::offline)).ok());
  EXPECT_EQ(last().query, "sort=top&locale=ar&category=offline");
  ASSERT_TRUE(runTask(repository_.searchRoadmap("tk", "tr", "dark mode")).ok());
  // The recorded query is not decoded, which shows that a space goes out as %20 and not as a plus
  // sign.
  EXPECT_EQ(last().query, "q=dark%20mode&locale=tr");
  ASSERT_TRUE(runTask(repository_.listAnnouncements("tk", "ru")).ok());
  EXPECT_EQ(last().query, "locale=ru");
}

TEST_F(HttpEngagementRepositoryTest, ChangesSendTheirMethodsPathsAndBodies) {
  // An id holding "?" or "#" would cut the path short if it were not encoded; the server shows the
  // decoded path.
  const std::string item = "r 1?x#y";
  // Each change is answered by an empty 204, so success must not depend on a reply body. Paths are
  // scripted with the raw id because the server matches them after decoding.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/roadmap/" + item + "/vote"},
           {"DELETE", "/roadmap/" + item + "/vote"},
           {"POST", "/roadmap/" + item + "/follow"},
           {"DELETE", "/roadmap/" + item + "/follow"},
           {"DELETE", "/roadmap/" + item + "/comments/c 1"},
           {"DELETE", "/announcements/a1/comments/c2"},
           {"PUT", "/announcements/" + item + "/reaction"},
           {"POST", "/notifications/broadcasts/b 1?2/read"},
           {"POST", "/notifications/read"}}) {
    server_.on(method, at(path), ScriptedResponse::json(204, ""));
  }
  EXPECT_TRUE(runTask(repository_.setRoadmapVote("tk", item, true)).ok());
  EXPECT_TRUE(runTask(repository_.setRoadmapVote("tk", item, false)).ok());
  // The flag comes before the id here but after it in setRoadmapVote. True maps to POST and false
  // to DELETE in both.
  EXPECT_TRUE(runTask(repository_.setRoadmapFollow("tk", true, item)).ok());
  EXPECT_TRUE(runTask(repository_.setRoadmapFollow("tk", false, item)).ok());
  // The comment's own id comes first and the id of the item it belongs to second. Both are
  // strings, so swapping them would still compile. Without a target argument the path goes under
  // "/roadmap".
  EXPECT_TRUE(runTask(repository_.deleteComment("tk", "c 1", item)).ok());
  EXPECT_TRUE(runTask(repository_.deleteComment("tk", "c2", "a1", CommentTarget::releaseNote)).ok());
  EXPECT_TRUE(runTask(repository_.setAnnouncementReaction("tk", item, AnnouncementReaction::loved)).ok());
  EXPECT_EQ(last().body, R"({"reaction":"loved"})");
  EXPECT_EQ(last().header("content-type"), "application/json");
  // Having no reaction is sent as an explicit null over the same PUT, not as a DELETE or a missing
  // key.
  EXPECT_TRUE(runTask(repository_.setAnnouncementReaction("tk", item, std::nullopt)).ok());
  EXPECT_EQ(last().body, R"({"reaction":null})");
  EXPECT_TRUE(runTask(repository_.markBroadcastRead("tk", "b 1?2")).ok());
  EXPECT_EQ(last().header("content-type"), "");

  // The time is handed over in local form and must go out in UTC with milliseconds, so 08:30 UTC
  // comes back as "08:30:00.000Z" whatever time zone the test runs in.
  const auto readThrough = time::DateTime::utcFromFields(2026, 4, 2, 8, 30).toLocal();
  EXPECT_TRUE(runTask(repository_.markNotificationsRead("tk", {"spring", ""}, readThrough)).ok());
  // The empty broadcast id is passed on as it is, not filtered out.
  EXPECT_EQ(last().body, R"({"read_through":"2026-04-02T08:30:00.000Z","broadcast_ids":["spring",""]})");
  EXPECT_EQ(last().header("content-type"), "");
  EXPECT_EQ(last().header("authorization"), "Bearer tk");
  // Two votes, two follows, two comment deletions, two reactions and two read marks make ten, so
  // each call sent exactly one request.
  EXPECT_EQ(server_.requests().size(), 10u);
  for (const auto& request : server_.requests()) EXPECT_EQ(request.header("authorization"), "Bearer tk");
}

// The URLs as sent, below any server's decoding: every id from a reply is one encoded segment, so
// "/" and ".." in an id cannot lead an authorised change to another path.
class UrlRecordingClient final : public network::HttpClient {
 public:
  std::vector<std::string> urls;
  // A plain function rather than a coroutine: the URL is recorded as soon as send is called, not
  // when the returned task is first awaited.
  async::Task<network::HttpResponse> send(network::HttpRequest request) override {
    urls.push_back(request.url);
    return answer();
  }

 private:
  // Static, so the coroutine keeps no pointer to the client while it is suspended.
  static async::Task<network::HttpResponse> answer() {
    network::HttpResponse response;
    response.status = 204;
    // An empty stream rather than a null pointer, so code that reads the body has something to
    // read.
    response.body = std::make_shared<network::MemoryByteStream>("");
    co_return response;
  }
};

TEST(HttpEngagementRepositoryUrlTest, EveryIdIsOneEncodedSegment) {
  auto client = std::make_shared<UrlRecordingClient>();
  HttpEngagementRepository repository("https://service.test/api/v1/", client);
  EXPECT_TRUE(runTask(repository.setRoadmapVote("tk", "../../account", true)).ok());
  // An id that is just ".." has no slash to encode, so its dots themselves are expected as %2E%2E.
  // In "../../account" the slashes are encoded and the dots stay, which already makes it one
  // segment.
  EXPECT_TRUE(runTask(repository.setRoadmapFollow("tk", false, "..")).ok());
  // Both ids are encoded separately: the comment id "c/../../x" and the item id "r/1" each fill
  // one segment of the path.
  EXPECT_TRUE(runTask(repository.deleteComment("tk", "c/../../x", "r/1", CommentTarget::roadmap)).ok());
  EXPECT_TRUE(runTask(repository.setAnnouncementReaction("tk", "a?b#c", std::nullopt)).ok());
  EXPECT_TRUE(runTask(repository.markBroadcastRead("tk", "b 1/2")).ok());
  const std::string base = "https://service.test/api/v1/engagement";
  // Comparing the whole list also checks that the five calls sent five URLs in this order, with a
  // single slash after the base although the base ends in one.
  EXPECT_EQ(client->urls, (std::vector<std::string>{
                              base + "/roadmap/..%2F..%2Faccount/vote",
                              base + "/roadmap/%2E%2E/follow",
                              base + "/roadmap/r%2F1/comments/c%2F..%2F..%2Fx",
                              base + "/announcements/a%3Fb%23c/reaction",
                              base + "/notifications/broadcasts/b%201%2F2/read",
                          }));
}

TEST_F(HttpEngagementRepositoryTest, FeedbackCommentsAndPreferencesSendJson) {
  server_.on("POST", at("/feedback"), ScriptedResponse::json(201, R"({"id":"f9","body":"Hi","status":"reviewing"})"));
  FeedbackDiagnostics diagnostics;
  diagnostics.buildNumber = "7";
  diagnostics.locale = "en-US";
  diagnostics.screen = "home";
  diagnostics.connection = "online";
  diagnostics.offlineCache = false;
  // Each trace entry is a JSON text of its own. In the request they must appear as objects inside
  // the array, not as quoted strings.
  diagnostics.playbackTrace = {R"({"event":"opened","video":false})", R"({"event":"paused"})"};
  auto created = runTask(repository_.submitFeedback("tk", "Hi", "settings", diagnostics, FeedbackKind::bug));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created.value->status, FeedbackStatus::reviewing);
  // Taken from the build constants, so the expected body follows a change of version.
  const std::string version(config::BuildConstants::clientVersion());
  // An exact text comparison, so the order of the keys counts. The platform and the app version
  // are not arguments of the call; the repository adds them.
  EXPECT_EQ(last().body,
            R"({"kind":"bug","body":"Hi","context":"settings","platform":"linux","app_version":")" + version +
                R"(","diagnostics":{"build_number":"7","locale":"en-US","screen":"home","connection":"online",)"
                R"("offline_cache":false,"playback_trace":[{"event":"opened","video":false},{"event":"paused"}]}})");
  EXPECT_EQ(last().header("content-type"), "application/json");
  ASSERT_TRUE(runTask(repository_.submitFeedback("tk", "Hi", "hub", std::nullopt, FeedbackKind::feedback)).ok());
  // Without diagnostics the key is absent, not null. The body is parsed here because only the
  // presence of the key matters.
  EXPECT_EQ(nlohmann::json::parse(last().body).count("diagnostics"), 0u);

  server_.on("POST", at("/announcements/a 1/comments"), ScriptedResponse::json(201, R"({"id":"c1","body":"ok","is_mine":true})"));
  // The releaseNote target moves the comment from the "/roadmap" paths to the "/announcements"
  // ones; the space in the id is encoded on the way and decoded again by the server.
  auto comment = runTask(repository_.addComment("tk", "ok", "a 1", CommentTarget::releaseNote));
  ASSERT_TRUE(comment.ok());
  EXPECT_TRUE(comment.value->isMine);
  EXPECT_EQ(last().body, R"({"body":"ok"})");
  server_.on("GET", at("/roadmap/r1/comments"), ScriptedResponse::json(200, R"({"items":[{"id":"c1"},{"id":"c2"}]})"));
  auto comments = runTask(repository_.listComments("tk", "r1"));
  ASSERT_TRUE(comments.ok());
  EXPECT_EQ(comments.value->size(), 2u);

  // Reading and updating share one path and differ only in method, so each gets its own scripted
  // answer.
  server_.on("GET", at("/preferences"), ScriptedResponse::json(200, R"({"telegram_status":"on"})"));
  server_.on("PATCH", at("/preferences"), ScriptedResponse::json(200, R"({"telegram_messages":false})"));
  auto preferences = runTask(repository_.preferences("tk"));
  ASSERT_TRUE(preferences.ok());
  EXPECT_EQ(preferences.value->telegramStatus, TelegramMessagesStatus::on);
  // Only fields that are set are sent. False counts as set, so it must not be confused with a
  // field left alone.
  ASSERT_TRUE(runTask(repository_.updatePreferences("tk", {.telegramMessages = false})).ok());
  EXPECT_EQ(last().body, R"({"telegram_messages":false})");
  // An update with nothing set is still sent, as an empty object.
  ASSERT_TRUE(runTask(repository_.updatePreferences("tk", {})).ok());
  EXPECT_EQ(last().body, "{}");
  ASSERT_TRUE(runTask(repository_.updatePreferences(
                          "tk", {.productUpdates = true, .requestUpdates = false, .telegramMessages = true, .whatsNewSeenId = "a9"}))
                  .ok());
  // The body has its own key order: whats_new_seen_id comes before telegram_messages, though the
  // struct declares them the other way round.
  EXPECT_EQ(last().body,
            R"({"product_updates":true,"request_updates":false,"whats_new_seen_id":"a9","telegram_messages":true})");
}

TEST_F(HttpEngagementRepositoryTest, LatestReleaseWithAndWithoutToken) {
  // The three answers are used up in order, one for each call below.
  server_.onSequence("GET", at("/releases/latest"),
                     {ScriptedResponse::json(200, "null"),
                      ScriptedResponse::json(200, R"({"version":"1.2.0","nudge_below":"1.1.0","platform":"linux"})"),
                      ScriptedResponse::json(404, "{}")});
  auto none = runTask(repository_.latestRelease(std::nullopt, "en", "linux"));
  ASSERT_TRUE(none.ok());
  // Two levels are checked: the call succeeded, and the release inside its value is empty because
  // the reply was a JSON null.
  EXPECT_EQ(*none.value, std::nullopt);
  // Looks in the header map itself, so that a missing header is told apart from one with an empty
  // value.
  EXPECT_FALSE(server_.requests()[0].headers.count("authorization"));
  EXPECT_EQ(last().query, "platform=linux&locale=en");
  auto release = runTask(repository_.latestRelease("tk", "fa", "linux"));
  ASSERT_TRUE(release.ok());
  EXPECT_EQ(release.value->value().version, "1.2.0");
  EXPECT_EQ(release.value->value().nudgeBelow, "1.1.0");
  // The reply has no title, which reads as an empty string rather than an error.
  EXPECT_EQ(release.value->value().title, "");
  EXPECT_EQ(last().header("authorization"), "Bearer tk");
  // A 404 is a refusal. Only the null reply above means that there is no release to report.
  EXPECT_EQ(refusalOf(runTask(repository_.latestRelease("tk", "fa", "linux"))).failure(), EngagementFailure::notFound);
}

TEST_F(HttpEngagementRepositoryTest, RefusalsAreToldByStatusAndRetryAfter) {
  // The comment flag picks the call that is refused: true posts a roadmap comment, false puts an
  // announcement reaction. The expected failure can depend on it, since a 409 means different
  // things to the two.
  struct Case {
    int status;
    std::map<std::string, std::string> headers;
    std::string body;
    bool comment;
    EngagementFailure failure;
    std::optional<std::int64_t> retryAfter;
  };
  // A 409 on a comment means unaccepted terms only when the code is "consent_required". Another
  // code, an empty body, HTML or a code that is not a string all fall back to commentsFull, so an
  // unreadable body never hides the refusal. Retry-After counts only as a number of seconds: "120"
  // gives 120 and a date gives nothing. It is kept for a 503 too, although that failure is just
  // unexpected.
  const std::vector<Case> cases = {
      {409, {}, "{}", false, EngagementFailure::openLimit, std::nullopt},
      {409, {}, R"({"code":"consent_required"})", true, EngagementFailure::termsNotAccepted, std::nullopt},
      {409, {}, R"({"code":"limit"})", true, EngagementFailure::commentsFull, std::nullopt},
      {409, {}, "", true, EngagementFailure::commentsFull, std::nullopt},
      {409, {}, "<html>", true, EngagementFailure::commentsFull, std::nullopt},
      {409, {}, R"({"code":1})", true, EngagementFailure::commentsFull, std::nullopt},
      {422, {}, R"({"detail":"bad"})", false, EngagementFailure::invalid, std::nullopt},
      {404, {}, "{}", false, EngagementFailure::notFound, std::nullopt},
      {429, {{"retry-after", "120"}}, "{}", false, EngagementFailure::rateLimited, 120},
      {429, {{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}}, "{}", true, EngagementFailure::rateLimited, std::nullopt},
      {503, {{"retry-after", "30"}}, "{}", false, EngagementFailure::unexpected, 30},
      {401, {}, "{}", false, EngagementFailure::unexpected, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedResponse response = ScriptedResponse::json(c.status, c.body);
    // Replaces the whole header map of the scripted response; it does not add to it.
    response.headers = c.headers;
    // The same two routes are scripted again in each round, and the latest answer is the one that
    // counts.
    server_.on(c.comment ? "POST" : "PUT", c.comment ? at("/roadmap/r1/comments") : at("/announcements/a1/reaction"),
               response);
    auto error = c.comment ? refusalOf(runTask(repository_.addComment("tk", "b", "r1")))
                           : refusalOf(runTask(repository_.setAnnouncementReaction("tk", "a1", AnnouncementReaction::good)));
    EXPECT_EQ(error.failure(), c.failure) << c.status << " " << c.body;
    EXPECT_EQ(error.retryAfterSeconds(), c.retryAfter) << c.status;
    // The message is fixed, so the service's own detail, such as "bad" in the 422 case, does not
    // appear in it.
    EXPECT_EQ(error.message(), "The request was refused");
    EXPECT_FALSE(error.isNetworkFailure());
  }
  // A vote has no special reading of a 409 either, and gets openLimit as the reaction does.
  server_.on("POST", at("/roadmap/r1/vote"), ScriptedResponse::json(409, "{}"));
  auto vote = refusalOf(runTask(repository_.setRoadmapVote("tk", "r1", true)));
  EXPECT_EQ(vote.failure(), EngagementFailure::openLimit);
  EXPECT_EQ(vote.toString(), "EngagementException(EngagementFailure.openLimit): The request was refused");
}

TEST_F(HttpEngagementRepositoryTest, BadRepliesAreTypeErrors) {
  // All five come with status 200, so only their shape is at fault: no items, an item that is not
  // an object, items that are not a list, a list at the top level, and text that is not JSON. They
  // must stay distinct from connection failures.
  for (const char* body : {R"({"impact":{}})", R"({"items":[1]})", R"({"items":{}})", "[]", "not json"}) {
    server_.on("GET", at("/feedback"), ScriptedResponse::json(200, body));
    auto outcome = runTask(repository_.listMyFeedback("tk"));
    EXPECT_TRUE(failedWith<json::JsonFormatError>(outcome)) << body;
    EXPECT_FALSE(network::isNetworkFailure(outcome.error)) << body;
  }
}

TEST_F(HttpEngagementRepositoryTest, TimeOutsAndRefusedConnectionsAreConnectionFailures) {
  // The server takes the request but does not answer, so only the timeout can end the call.
  server_.on("GET", at("/preferences"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::FakeClock clock;
  // The override has to be in place before the call is spawned, so that the timeout is measured on
  // the fake clock.
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<NotificationPreferences>> outcome;
  async::spawn(scope, repository_.preferences("tk"),
               [&outcome](async::Outcome<NotificationPreferences> o) { outcome = std::move(o); });
  // The clock may move only once the request has arrived; otherwise the time would pass before the
  // call is really waiting for its answer.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  // The limit is 15 seconds: after 14 the call must still be pending, and one more second ends it.
  clock.advance(std::chrono::seconds(14));
  // Gives a timeout that fired too early the chance to show up before the check that nothing has
  // happened.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(outcome.has_value());
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  auto timedOut = refusalOf(*outcome);
  EXPECT_EQ(timedOut.message(), "The request timed out");
  EXPECT_EQ(timedOut.failure(), EngagementFailure::connection);
  EXPECT_EQ(timedOut.retryAfterSeconds(), std::nullopt);
  EXPECT_TRUE(network::isNetworkFailure(outcome->error));

  // The inner block destroys a running server to obtain a port that nobody listens on; the number
  // is copied out before the server goes.
  int closedPort = 0;
  {
    corvanta::test::TestHttpServer gone;
    closedPort = gone.port();
  }
  HttpEngagementRepository nowhere("http://127.0.0.1:" + std::to_string(closedPort) + "/api/v1");
  auto refused = refusalOf(runTask(nowhere.preferences("tk")));
  EXPECT_EQ(refused.failure(), EngagementFailure::connection);
  // Only the beginning is compared, since rfind with position 0 matches a prefix. The rest is the
  // underlying error text.
  EXPECT_EQ(refused.message().rfind("The request failed: ", 0), 0u) << refused.message();
}

}  // namespace
}  // namespace corvanta::engagement
