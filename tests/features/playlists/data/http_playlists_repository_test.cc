/*
 * Runs the playlists repository through a real HTTP client against a loopback server and checks
 * both directions: the exact request that a call sends, and the record or failure that a reply
 * turns into. Tests script a reply for a method and path, run the operation to its outcome, then
 * look at the requests the server recorded. The client is wrapped so that the time-out test can
 * also see whether the request was cancelled. That test alone replaces the clock and spawns its
 * task, since it has to move time while the request is pending.
 */
#include "features/playlists/data/http_playlists_repository.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"
#include "core/network/http_client.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "features/playlists/domain/playlist_exception.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/playlists/data/playlist_failure_of.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playlists {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::runTask;

// A playlist reply with just an id and a name, which is enough for the reader.
constexpr const char* kPlaylistJson = R"({"id":"p1","name":"Mix"})";
constexpr const char* kEntriesJson = R"({"items":[{"id":"e1"},{"id":"e2"}]})";

// Keeps the scope of every request it passes on, to see that a time-out really aborts the request.
class ScopeRecordingClient final : public network::HttpClient {
 public:
  explicit ScopeRecordingClient(std::shared_ptr<network::HttpClient> inner) : inner_(std::move(inner)) {}
  async::Task<network::HttpResponse> send(network::HttpRequest request) override {
    // Recorded before the request is moved into the inner client, after which its scope can no
    // longer be relied on here.
    scopes.push_back(request.scope);
    return inner_->send(std::move(request));
  }
  // In order of sending. The scopes stay here after their requests end, so a test can still ask
  // whether one was cancelled.
  std::vector<network::HttpRequestScopePtr> scopes;

 private:
  std::shared_ptr<network::HttpClient> inner_;
};

// Ids run on from `first`, which lets pages overlap on purpose. `playlistPage(5, 2, 9)` gives p5
// and p6 with `"total":9`; with `nullopt` the total field is left out altogether.
std::string playlistPage(int first, int count, std::optional<int> total) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    if (!items.empty()) items += ",";
    items += R"({"id":"p)" + std::to_string(first + i) + R"(","name":"n"})";
  }
  std::string body = R"({"items":[)" + items + "]";
  if (total) body += R"(,"total":)" + std::to_string(*total);
  return body + "}";
}

class HttpPlaylistsRepositoryTest : public testing::Test {
 protected:
  static constexpr const char* kBase = "/api/v1";
  // Has to stay above `repository_`, whose initializer asks the server for its address; members
  // are initialized in the order of their declaration. The same holds for `client_`.
  corvanta::test::TestHttpServer server_;
  std::shared_ptr<ScopeRecordingClient> client_ =
      std::make_shared<ScopeRecordingClient>(std::make_shared<network::SoupHttpClient>());
  // The base ends in a slash here while `kBase` does not. The path checks therefore also show that
  // joining the two leaves no double slash.
  HttpPlaylistsRepository repository_{server_.url("/api/v1/"), client_};

  static std::string path(const std::string& rest) { return std::string(kBase) + rest; }

  // Takes the outcome of any operation, whatever its value type, and gives the playlist failure it
  // ended with.
  template <typename T>
  static PlaylistException failureOf(const async::Outcome<T>& outcome) {
    return testing_support::playlistFailureOf(outcome);
  }
};

TEST_F(HttpPlaylistsRepositoryTest, EachOperationSendsItsRequest) {
  // One row is one call with the request it must produce. `path` is compared in decoded form and
  // `query` as sent, so "%2C" appears in queries but not in paths. An empty `body` means that none
  // is sent, and an empty `reply` is answered with status 204.
  struct Case {
    const char* name;
    // Returns an outcome without a value so that operations with different results fit in one
    // table.
    std::function<async::Outcome<void>(HttpPlaylistsRepository&)> run;
    const char* method;
    std::string path;
    const char* query;
    const char* body;
    const char* reply;
  };
  // Drops the value and keeps the error; what the replies are read into is checked in the next
  // test.
  auto done = [](auto outcome) {
    async::Outcome<void> result;
    result.error = outcome.error;
    return result;
  };
  // Ids holding "/", "?", "#" or ".." travel as one path segment.
  const std::string odd = "a/b?c#d";
  // The rows fix what is left out as well as what is sent. An offset of 0 and a false `markSeen`
  // do not appear in the query, and `listItems` without options asks for 200 entries. Lists of ids
  // are joined with commas and then escaped as one value: "p1" and "p 2" become "p1%2Cp%202". A
  // missing emoji or message is different: it is sent as an explicit null.
  const std::vector<Case> cases{
      {"create", [&](auto& r) { return done(runTask(r.createPlaylist("tk", "Mix", PlaylistKind::video, true))); }, "POST",
       "/playlists", "", R"({"name":"Mix","kind":"video","archive_to_saved":true})", kPlaylistJson},
      {"createPartner",
       [&](auto& r) {
         // The empty list of media still travels, as `"media_ids":[]`.
         return done(runTask(r.createPartnerPlaylist("tk", "Us", PlaylistKind::audio, 42, {}, true, 4, "fa")));
       },
       "POST", "/playlists/partner", "",
       R"({"name":"Us","kind":"audio","partner_chat_id":42,"media_ids":[],"notify_partner":true,"notify_partner_text_version":4,"notify_locale":"fa"})",
       kPlaylistJson},
      {"rename", [&](auto& r) { return done(runTask(r.renamePlaylist("tk", "New", odd))); }, "PATCH", "/playlists/" + odd, "",
       R"({"name":"New"})", kPlaylistJson},
      {"archive flag", [&](auto& r) { return done(runTask(r.setPlaylistArchive("tk", false, "p1"))); }, "PATCH",
       "/playlists/p1", "", R"({"archive_to_saved":false})", kPlaylistJson},
      {"delete", [&](auto& r) { return done(runTask(r.deletePlaylist("tk", "p#1"))); }, "DELETE", "/playlists/p#1", "", "", ""},
      {"items first page", [&](auto& r) { return done(runTask(r.listItems("tk", "p1"))); }, "GET", "/playlists/p1/items",
       "limit=200", "", kEntriesJson},
      {"items marked seen",
       [&](auto& r) { return done(runTask(r.listItems("tk", "p1", {.offset = 400, .markSeen = true}))); }, "GET",
       "/playlists/p1/items", "limit=200&offset=400&mark_seen=true", "", kEntriesJson},
      {"merged", [&](auto& r) { return done(runTask(r.listMergedItems("tk", 12, 0, {"p1", "p 2"}))); }, "GET",
       "/playlists/merged/items", "playlist_ids=p1%2Cp%202&limit=12", "", kEntriesJson},
      {"merged page", [&](auto& r) { return done(runTask(r.listMergedItems("tk", 50, 50, {"p1"}))); }, "GET",
       "/playlists/merged/items", "playlist_ids=p1&limit=50&offset=50", "", kEntriesJson},
      {"memberships", [&](auto& r) { return done(runTask(r.listMemberships("tk", "m&1"))); }, "GET",
       "/playlists/memberships", "media_id=m%261", "", R"({"items":[{"playlist_id":"p","item_id":"e"}]})"},
      {"counts", [&](auto& r) { return done(runTask(r.membershipCounts("tk", {"m1", "m2"}))); }, "GET",
       "/playlists/memberships/counts", "media_ids=m1%2Cm2", "", R"({"counts":{"m1":2,"m2":0.0}})"},
      {"add", [&](auto& r) { return done(runTask(r.addItem("tk", "m1", odd))); }, "POST", "/playlists/" + odd + "/items", "",
       R"({"media_id":"m1"})", "{}"},
      {"batch", [&](auto& r) { return done(runTask(r.addItems("tk", {"m1", "m2"}, "p1"))); }, "POST",
       "/playlists/p1/items/batch", "", R"({"media_ids":["m1","m2"]})", "{}"},
      {"forward", [&](auto& r) { return done(runTask(r.forwardToPartnerChat("tk", {"m1"}, "p1"))); }, "POST",
       "/playlists/p1/items/forward", "", R"({"media_ids":["m1"]})", R"({"items":[],"skipped":[]})"},
      {"from query",
       [&](auto& r) {
         // Just three fields are set, and just those three reach the body; unset ones are left out
         // instead of being sent as null.
         PlaylistMediaQuery query{.chatIds = std::vector<std::int64_t>{-1, -2}, .artist = "Ebi", .sort = "title"};
         return done(runTask(r.addItemsFromQuery("tk", "p1", query)));
       },
       "POST", "/playlists/p1/items/from-query", "", R"({"chat_ids":[-1,-2],"artist":"Ebi","sort":"title"})",
       R"({"added":3,"skipped":1})"},
      {"remove", [&](auto& r) { return done(runTask(r.removeItem("tk", "e/1", "p1"))); }, "DELETE", "/playlists/p1/items/e/1",
       "", "", ""},
      {"move", [&](auto& r) { return done(runTask(r.moveItem("tk", "e1", "p1", 3))); }, "PUT",
       "/playlists/p1/items/e1/position", "", R"({"position":3})", ""},
      {"archive one", [&](auto& r) { return done(runTask(r.archiveItem("tk", "e1", "p1"))); }, "POST",
       "/playlists/p1/items/e1/archive", "", "", ""},
      {"archive many", [&](auto& r) { return done(runTask(r.archiveItems("tk", {"e1", "e2"}, "p1"))); }, "POST",
       "/playlists/p1/items/archive", "", R"({"item_ids":["e1","e2"]})", R"({"items":[{}]})"},
      {"react", [&](auto& r) { return done(runTask(r.reactToItem("tk", "🔥", "e1", "p1"))); }, "PUT",
       "/playlists/p1/items/e1/reaction", "", R"({"emoji":"🔥"})", ""},
      {"unreact", [&](auto& r) { return done(runTask(r.reactToItem("tk", std::nullopt, "e1", "p1"))); }, "PUT",
       "/playlists/p1/items/e1/reaction", "", R"({"emoji":null})", ""},
      {"send", [&](auto& r) { return done(runTask(r.sendToChat("tk", 9, std::nullopt, "p1"))); }, "POST", "/playlists/p1/send",
       "", R"({"chat_id":9,"message":null})", R"({"sent":1,"skipped":0,"not_attempted":0,"refused":{}})"},
      {"events", [&](auto& r) { return done(runTask(r.listEvents("tk", 50, "p1", {.beforeSeq = 17}))); }, "GET",
       "/playlists/p1/events", "limit=50&before_seq=17", "", "{}"},
      {"events seen", [&](auto& r) { return done(runTask(r.listEvents("tk", 50, "p1", {.markSeen = true}))); }, "GET",
       "/playlists/p1/events", "limit=50&mark_seen=true", "", "{}"},
  };
  for (const auto& c : cases) {
    // Forgets the previous row's request, so that the count of one below is about this call alone.
    server_.clearRequests();
    // Scripted under the decoded path. For the odd id an unescaped "?" would have ended the path
    // early and put the rest in the query, so the request would not match this row.
    server_.on(c.method, path(c.path), ScriptedResponse::json(c.reply[0] ? 200 : 204, c.reply));
    auto outcome = c.run(repository_);
    EXPECT_TRUE(outcome.ok()) << c.name;
    // Fatal, because `front()` on an empty list is undefined.
    ASSERT_EQ(server_.requests().size(), 1u) << c.name;
    const auto& sent = server_.requests().front();
    EXPECT_EQ(sent.method, c.method) << c.name;
    EXPECT_EQ(sent.path, path(c.path)) << c.name;
    EXPECT_EQ(sent.query, c.query) << c.name;
    // Compared as text, so the order of the keys and the absence of spaces count too.
    EXPECT_EQ(sent.body, c.body) << c.name;
    EXPECT_EQ(sent.header("authorization"), "Bearer tk") << c.name;
    // A request without a body must not announce a content type.
    EXPECT_EQ(sent.header("content-type"), c.body[0] ? "application/json" : "") << c.name;
  }
}

TEST_F(HttpPlaylistsRepositoryTest, RepliesBecomeRecords) {
  // Counts may arrive as decimals and lose their fraction: 1.7 is read as 1, not rounded to 2.
  server_.on("GET", path("/playlists/memberships/counts"), ScriptedResponse::json(200, R"({"counts":{"m1":2,"m2":1.7}})"));
  auto counts = runTask(repository_.membershipCounts("tk", {"m1", "m2"}));
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(*counts.value, (MembershipCounts{{"m1", 2}, {"m2", 1}}));

  server_.on("POST", path("/playlists/p1/send"),
             ScriptedResponse::json(200, R"({"sent":4,"skipped":1,"not_attempted":2,"refused":{"protected":2,"gone":1.5}})"));
  auto sent = runTask(repository_.sendToChat("tk", 9, "hi", "p1"));
  ASSERT_TRUE(sent.ok());
  // Here 2, 4 and 1 are `not_attempted`, `sent` and `skipped`. The 3 is the total over the reasons
  // in `refused`: 2 plus 1.5, with the fraction dropped.
  EXPECT_EQ(*sent.value, (PlaylistSendResult{2, 3, 4, 1}));

  server_.on("GET", path("/playlists/p1/items"), ScriptedResponse::json(200, kEntriesJson));
  auto items = runTask(repository_.listItems("tk", "p1"));
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items.value->size(), 2u);
  // The entries keep the order of the reply, so "e2" is second.
  EXPECT_EQ(items.value->at(1).id(), "e2");

  // Nothing to ask about: no request at all.
  server_.clearRequests();
  // An empty list of ids is answered locally with an empty result.
  EXPECT_TRUE(runTask(repository_.membershipCounts("tk", {})).value->empty());
  EXPECT_TRUE(runTask(repository_.listMergedItems("tk", 12, 0, {})).value->empty());
  EXPECT_TRUE(server_.requests().empty());

  // Operations other than the playlist list let the reading error through.
  for (const char* body : {"not json", "[]", R"({"items":{}})", R"({"items":[{"id":5}]})"}) {
    // The bodies go wrong at deeper and deeper levels: text that is not JSON, a list where an
    // object is expected, `items` that is not a list, and an entry whose id is a number. Each has
    // to surface as the same error type.
    server_.on("GET", path("/playlists/p1/items"), ScriptedResponse::json(200, body));
    EXPECT_TRUE(network::test::failedWith<json::JsonFormatError>(runTask(repository_.listItems("tk", "p1")))) << body;
  }
  // `refused` is missing from this reply. It is required even when nothing was refused, unlike an
  // empty object, which is accepted.
  server_.on("POST", path("/playlists/p1/send"), ScriptedResponse::json(200, R"({"sent":1,"skipped":0,"not_attempted":0})"));
  EXPECT_TRUE(network::test::failedWith<json::JsonFormatError>(runTask(repository_.sendToChat("tk", 9, "hi", "p1"))));
}

TEST_F(HttpPlaylistsRepositoryTest, PlaylistsArePagedUntilComplete) {
  // `pages` are the replies in turn, `offsets` the offsets that must have been asked for, and
  // `count` the number of different playlists in the result.
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::vector<std::string> offsets;
    std::size_t count;
  };
  // The rows fit one rule: paging goes on while a page adds at least 100 new ids and the total, if
  // given, is not reached. In the row with repeats the second page holds p50 to p199, of which 100
  // are new, so a third request follows and completes the 300. With p50 to p149 just 50 are new
  // and the list ends at 150, though the total says 300. That keeps a server that repeats itself
  // from causing endless requests.
  const std::vector<Case> cases{
      {"a full page with its total", {playlistPage(0, 100, 100)}, {"0"}, 100},
      {"a full page without total", {playlistPage(0, 100, std::nullopt), playlistPage(0, 0, std::nullopt)}, {"0", "100"}, 100},
      {"repeats count once", {playlistPage(0, 100, 300), playlistPage(50, 150, 300), playlistPage(200, 100, 300)},
       {"0", "100", "200"}, 300},
      {"a page with repeats that adds too few ends the list", {playlistPage(0, 100, 300), playlistPage(50, 100, 300)},
       {"0", "100"}, 150},
      {"a page of repeats ends the list", {playlistPage(0, 100, std::nullopt), playlistPage(0, 100, std::nullopt)},
       {"0", "100"}, 100},
      {"a short page ends the list", {playlistPage(0, 7, 500)}, {"0"}, 7},
  };
  for (const auto& c : cases) {
    server_.clearRequests();
    std::vector<ScriptedResponse> script;
    for (const auto& page : c.pages) script.push_back(ScriptedResponse::json(200, page));
    // Replies are handed out in order whatever offset is asked for, so the offsets have to be
    // checked separately below.
    server_.onSequence("GET", path("/playlists"), script);
    auto outcome = runTask(repository_.listPlaylists("tk"));
    ASSERT_TRUE(outcome.ok()) << c.name;
    EXPECT_EQ(outcome.value->size(), c.count) << c.name;
    std::vector<std::string> offsets;
    for (const auto& r : server_.requests()) {
      // `rfind` from position 0 tests whether the query starts with this text; each page asks for
      // 100.
      EXPECT_EQ(r.query.rfind("limit=100&offset=", 0), 0u) << r.query;
      // Skips the 7 characters of "offset=" and keeps the number as text.
      offsets.push_back(r.query.substr(r.query.find("offset=") + 7));
    }
    EXPECT_EQ(offsets, c.offsets) << c.name;
  }

  // The list alone guards its reader.
  for (const char* body : {"<html>", "[1]"}) {
    // The first body is not JSON at all; the second is valid JSON of the wrong shape. Both must
    // end in the same playlist failure instead of the bare reading error.
    server_.on("GET", path("/playlists"), ScriptedResponse::json(200, body));
    auto unreadable = failureOf(runTask(repository_.listPlaylists("tk")));
    EXPECT_EQ(unreadable.failure(), PlaylistFailure::unexpected) << body;
    // Just the start is compared, since the rest is the reader's own description.
    EXPECT_EQ(unreadable.message().rfind("The playlist response could not be read: ", 0), 0u) << unreadable.message();
  }
}

TEST_F(HttpPlaylistsRepositoryTest, RefusalsMapToFailures) {
  // `message` is the server's detail when that is readable text, otherwise a fixed sentence.
  struct Case {
    int status;
    std::string body;
    PlaylistFailure failure;
    std::string message;
  };
  // The text is pasted in unescaped, so it must not contain quotes or backslashes.
  auto detail = [](const std::string& text) { return R"({"detail":")" + text + R"("})"; };
  // For a 409 the detail decides; the other statuses here are mapped by their number. Known codes
  // must match exactly, so "protected" is `mediaProtected` while "Protected" is `unexpected`. In
  // the search that follows, duplicates come before limits: "Duplicate entry, at most 5 items"
  // contains both phrases and counts as a duplicate. When the detail is an object, its `message`
  // is used and its `code` ignored, which is why code "protected" with "already added" is a
  // duplicate. A detail without text yields the fixed sentence.
  std::vector<Case> cases{
      {409, detail("playlist_kind_mismatch"), PlaylistFailure::kindMismatch, "playlist_kind_mismatch"},
      {409, detail("media_outside_partner_chat"), PlaylistFailure::outsidePartnerChat, "media_outside_partner_chat"},
      {409, detail("media_outside_partner_chat_protected"), PlaylistFailure::outsidePartnerChatProtected,
       "media_outside_partner_chat_protected"},
      {409, detail("forward_consent_required"), PlaylistFailure::forwardConsentRequired, "forward_consent_required"},
      {409, detail("archive_consent_required"), PlaylistFailure::forwardConsentRequired, "archive_consent_required"},
      {409, detail("not_an_archived_playlist"), PlaylistFailure::unexpected, "not_an_archived_playlist"},
      {409, detail("protected"), PlaylistFailure::mediaProtected, "protected"},
      {409, detail("not_allowed"), PlaylistFailure::sendNotAllowed, "not_allowed"},
      {409, detail("message_gone"), PlaylistFailure::messageGone, "message_gone"},
      {409, detail("not_a_partner_playlist"), PlaylistFailure::notAPartnerPlaylist, "not_a_partner_playlist"},
      {409, detail("own_invite"), PlaylistFailure::ownInvite, "own_invite"},
      {409, detail("partner_invite_wrong_account"), PlaylistFailure::wrongPartnerAccount, "partner_invite_wrong_account"},
      {409, detail("partner_invite_already_bound"), PlaylistFailure::partnerAlreadyBound, "partner_invite_already_bound"},
      {409, detail("media_has_no_file_id"), PlaylistFailure::noFileId, "media_has_no_file_id"},
      // Exact comparisons first; then the lower-cased search, in its order.
      {409, detail("Protected"), PlaylistFailure::unexpected, "Protected"},
      {409, detail("Duplicate entry, at most 5 items"), PlaylistFailure::duplicateItem, "Duplicate entry, at most 5 items"},
      {409, detail("ALREADY there"), PlaylistFailure::duplicateItem, "ALREADY there"},
      {409, detail("At most 500 ITEMS"), PlaylistFailure::itemLimit, "At most 500 ITEMS"},
      {409, detail("at most 50 playlists"), PlaylistFailure::playlistLimit, "at most 50 playlists"},
      {409, detail("conflict"), PlaylistFailure::unexpected, "conflict"},
      {409, R"({"detail":{"code":"protected","message":"already added"}})", PlaylistFailure::duplicateItem, "already added"},
      {409, R"({"detail":{"code":"duplicate"}})", PlaylistFailure::unexpected, "The playlist request was refused"},
      {409, R"({"detail":["duplicate"]})", PlaylistFailure::unexpected, "The playlist request was refused"},
      {502, "<html>Bad gateway</html>", PlaylistFailure::telegramUnavailable, "The playlist request was refused"},
      {503, "", PlaylistFailure::telegramUnavailable, "The playlist request was refused"},
      {500, detail("boom"), PlaylistFailure::unexpected, "boom"},
      {401, detail("expired"), PlaylistFailure::telegramSessionExpired, "expired"},
      {404, "[]", PlaylistFailure::notFound, "The playlist request was refused"},
      {422, detail("Name too long"), PlaylistFailure::invalidName, "Name too long"},
      {429, R"({"detail":5})", PlaylistFailure::rateLimited, "The playlist request was refused"},
      {301, "", PlaylistFailure::unexpected, "The playlist request was refused"},
  };
  for (const auto& c : cases) {
    ScriptedResponse response = ScriptedResponse::json(c.status, c.body);
    // The redirect must come back as a refusal like any other status without a failure of its own;
    // the header names no target.
    if (c.status == 301) response.headers["location"] = "";
    // Deleting suits this table because a successful reply has no body to read, so the outcome
    // depends on the refusal alone.
    server_.on("DELETE", path("/playlists/p1"), response);
    auto error = failureOf(runTask(repository_.deletePlaylist("tk", "p1")));
    EXPECT_EQ(error.failure(), c.failure) << c.status << " " << c.body;
    EXPECT_EQ(error.message(), c.message) << c.status << " " << c.body;
    // A reply did arrive, so even 502 and 503 must not be taken for a lost connection.
    EXPECT_FALSE(error.isNetworkFailure());
  }
  // The list refuses before it reads.
  server_.on("GET", path("/playlists"), ScriptedResponse::json(404, "not json"));
  // If the body were read first, "not json" would turn this into `unexpected` and the caller would
  // not learn that the list was not found.
  EXPECT_EQ(failureOf(runTask(repository_.listPlaylists("tk"))).failure(), PlaylistFailure::notFound);
}

TEST_F(HttpPlaylistsRepositoryTest, TimeOutsAndLostConnectionsAreConnectionFailures) {
  // The server takes the request but does not answer, so the time-out is what ends the call.
  server_.on("GET", path("/playlists/p1/items"), ScriptedResponse::withMode(ScriptedResponse::Mode::hang));
  async::FakeClock clock;
  // In place before the request starts, so that its time-out is measured on the fake clock and the
  // test need not wait in real time.
  async::ScopedClockOverride useClock(clock);
  async::TaskScope scope;
  std::optional<async::Outcome<std::vector<PlaylistItem>>> outcome;
  // Spawned instead of run to the end: the test has to advance the clock while the call is still
  // waiting.
  async::spawn(scope, repository_.listItems("tk", "p1"),
               [&outcome](async::Outcome<std::vector<PlaylistItem>> o) { outcome = std::move(o); });
  // Time moves on only once the server has the request, so the time-out meets a request that is
  // really in flight.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.requests().size() == 1; }));
  // One millisecond short of the limit of 15,000. Draining the loop gives a time-out that fires
  // too early the chance to show itself.
  clock.advance(std::chrono::milliseconds(14'999));
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(outcome.has_value());
  // Reaches 15,000 exactly, which must already be enough.
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  auto timedOut = failureOf(*outcome);
  EXPECT_EQ(timedOut.failure(), PlaylistFailure::connection);
  EXPECT_EQ(timedOut.message(), "The playlist request timed out");
  // The error also has to count as a network failure for code that knows nothing of playlists.
  EXPECT_TRUE(network::isNetworkFailure(outcome->error));
  ASSERT_EQ(client_->scopes.size(), 1u);
  // The scope is a pointer and is checked before the next line follows it.
  ASSERT_TRUE(client_->scopes.front());
  EXPECT_TRUE(client_->scopes.front()->isCancelled()) << "the request in flight is aborted";

  // Replaces the hanging reply on the same path. The fake clock is still in force and is not
  // advanced again, so the dropped connection ends this call, not a time-out.
  server_.on("GET", path("/playlists/p1/items"), ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  auto lost = failureOf(runTask(repository_.listItems("tk", "p1")));
  EXPECT_EQ(lost.failure(), PlaylistFailure::connection);
  // The text after the colon comes from the underlying error, so it is not compared.
  EXPECT_EQ(lost.message().rfind("The playlist request failed: ", 0), 0u) << lost.message();
  // That text must not carry the access token, since the message may be shown or logged.
  EXPECT_EQ(lost.message().find("tk"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::playlists
