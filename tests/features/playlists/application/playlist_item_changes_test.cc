/*
 * Runs the controller's changes to playlist entries against a scripted server and checks which
 * requests go out, in what order, and what comes back to the caller. SetUp() scripts the routes,
 * loads the playlists and clears the recorded requests, so that a test sees just the traffic of
 * its own operation. The tests then replace single routes to provoke failures and use runTask() to
 * finish an operation before they look at the server. Filing requests are answered from the ids in
 * their own body, which lets the results be traced back to what was sent.
 */
#include <functional>

#include "features/playlists/domain/playlist_exception.h"
#include "tests/features/playlists/application/playlists_test_support.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::runTask;
using corvanta::test::ScriptedResponse;

// "media_ids" of a filing request, answered as one added entry per id.
ScriptedResponse filedAll(const corvanta::test::RecordedRequest& request) {
  std::string items;
  // Starting at the bracket skips the quotes of the key in front of it. For
  // {"media_ids":["m1","dup"]} the loop finds m1 and dup, and the answer has one entry, "e-m1".
  // The scan knows no escapes, so ids must not contain quotes or brackets.
  std::size_t at = request.body.find('[');
  const std::size_t end = request.body.find(']');
  // At the top of each round `at` is moved to the next opening quote. The bound at the closing
  // bracket keeps strings after the list from being read as ids.
  while ((at = request.body.find('"', at)) != std::string::npos && at < end) {
    const std::size_t close = request.body.find('"', at + 1);
    const std::string id = request.body.substr(at + 1, close - at - 1);
    // This id plays the medium that is already in the playlist: it gets no entry and is named
    // among the skipped ones below.
    if (id == "dup") {
      at = close + 1;
      continue;
    }
    if (!items.empty()) items += ",";
    items += R"({"id":"e-)" + id + R"(","media":{"id":")" + id + R"(","chat_id":1,"title":"t"}})";
    at = close + 1;
  }
  // The skipped part is the same in each answer, whether or not "dup" or "x" was asked for, so its
  // size grows with the number of requests.
  return ScriptedResponse::json(200, R"({"items":[)" + items +
                                          R"(],"skipped":[{"media_id":"dup","reason":"already_in_playlist"},{"media_id":"x","reason":"protected"}]})");
}

// Counts from 1: ids(3) gives m1, m2 and m3, and ids(0) gives an empty list.
std::vector<std::string> ids(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back("m" + std::to_string(i));
  return out;
}

// Counts commas and adds one, so ten ids with nine commas give 10. This holds as long as the list
// is not empty and the body has no other commas.
int idCount(const std::string& body) {
  int n = 0;
  for (char c : body) n += c == ',' ? 1 : 0;
  return n + 1;
}

class PlaylistItemChangesTest : public PlaylistsFixture {
 protected:
  void SetUp() override {
    server_.on("GET", api("/playlists"),
               ScriptedResponse::json(200, pageOf({playlistWire("pp", R"(,"type":"partner")"), playlistWire("p1"),
                                                   playlistWire("p2")})));
    // p9 has routes but is missing from the list above, so it acts as a playlist the controller
    // does not know. Both filing routes exist for each id, so a wrong choice shows up in the
    // recorded requests and not as a failed call.
    for (const char* id : {"pp", "p1", "p2", "p9"}) {
      server_.onHandler("POST", api(std::string("/playlists/") + id + "/items/batch"), filedAll);
      server_.onHandler("POST", api(std::string("/playlists/") + id + "/items/forward"), filedAll);
      server_.on("GET", api(std::string("/playlists/") + id + "/items"), ScriptedResponse::json(200, pageOf({})));
    }
    start();
    watchPlaylists();
    // Drops the requests made while loading, so that sent() starts empty.
    server_.clearRequests();
  }
};

// The table fixes the routing (a partner playlist uses forward, private and unknown ones use
// batch), the order of requests, and which operations reload the list of playlists afterwards.
TEST_F(PlaylistItemChangesTest, EachOperationSendsItsRequestsInOrder) {
  struct Case {
    const char* name;
    std::function<async::Outcome<void>(PlaylistsController&)> run;
    std::vector<std::string> requests;
  };
  // The operations return different result types. Keeping just the error turns them into one type
  // that the table can hold.
  auto done = [](auto outcome) {
    async::Outcome<void> result;
    result.error = outcome.error;
    return result;
  };
  for (const char* path : {"/playlists/p1/items/e1", "/playlists/p1/items/e2", "/playlists/p2/items/e3"}) {
    server_.on("DELETE", api(path), ScriptedResponse::json(204, ""));
  }
  server_.on("POST", api("/playlists/p1/items"), ScriptedResponse::json(201, "{}"));
  server_.on("PUT", api("/playlists/p1/items/e1/reaction"), ScriptedResponse::json(204, ""));
  server_.on("POST", api("/playlists/p1/items/e1/archive"), ScriptedResponse::json(204, ""));
  server_.on("POST", api("/playlists/p1/items/archive"), ScriptedResponse::json(200, R"({"items":[{}],"skipped":[{}]})"));
  // In the first case 25 ids go out in three requests, as 10, 10 and 5. An empty list of media
  // still reloads the playlists, while an empty change of memberships sends nothing.
  const std::vector<Case> cases{
      {"25 ids into one private playlist",
       [&](auto& c) { return done(runTask(c.addMediaToPlaylists(ids(25), {"p1"}))); },
       {"POST /playlists/p1/items/batch", "POST /playlists/p1/items/batch", "POST /playlists/p1/items/batch",
        "GET /playlists"}},
      {"partner, private and unknown playlists",
       [&](auto& c) { return done(runTask(c.addMediaToPlaylists({"m1"}, {"pp", "p2", "p9"}))); },
       {"POST /playlists/pp/items/forward", "POST /playlists/p2/items/batch", "POST /playlists/p9/items/batch",
        "GET /playlists"}},
      {"no media: no filing, still a reload", [&](auto& c) { return done(runTask(c.addMediaToPlaylists({}, {"p1"}))); },
       {"GET /playlists"}},
      {"no memberships to change: nothing at all",
       [&](auto& c) { return done(runTask(c.applyMemberships({}, "m1", {}))); }, {}},
      {"memberships: additions, then removals grouped by playlist",
       [&](auto& c) {
         // The removals are given as e1 of p1, e3 of p2 and e2 of p1, and are sent as e1, e2, e3:
         // both of p1 come first, then the one of p2.
         return done(runTask(c.applyMemberships({"p2"}, "m1", {{"p1", "e1"}, {"p2", "e3"}, {"p1", "e2"}})));
       },
       {"POST /playlists/p2/items/batch", "DELETE /playlists/p1/items/e1", "DELETE /playlists/p1/items/e2",
        "DELETE /playlists/p2/items/e3", "GET /playlists"}},
      {"removals one by one", [&](auto& c) { return done(runTask(c.removeItems({"e1", "e2"}, "p1"))); },
       {"DELETE /playlists/p1/items/e1", "DELETE /playlists/p1/items/e2", "GET /playlists"}},
      {"one removal", [&](auto& c) { return done(runTask(c.removeItem("e1", "p1"))); },
       {"DELETE /playlists/p1/items/e1", "GET /playlists"}},
      {"adding one medium", [&](auto& c) { return done(runTask(c.addMedia("m1", "p1"))); },
       {"POST /playlists/p1/items", "GET /playlists"}},
      {"a reaction reloads no list", [&](auto& c) { return done(runTask(c.reactToItem(std::nullopt, "e1", "p1"))); },
       {"PUT /playlists/p1/items/e1/reaction"}},
      {"archiving one", [&](auto& c) { return done(runTask(c.archiveItem("e1", "p1"))); },
       {"POST /playlists/p1/items/e1/archive"}},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the comparison covers a single operation.
    server_.clearRequests();
    auto outcome = c.run(controller());
    EXPECT_FALSE(outcome.error) << c.name;
    EXPECT_EQ(sent(), c.requests) << c.name;
  }
  // The reaction is cleared with an explicit null.
  server_.clearRequests();
  // The table compares method and path, so the body is checked here on its own.
  ASSERT_TRUE(runTask(controller().reactToItem(std::nullopt, "e1", "p1")).ok());
  EXPECT_EQ(server_.requests().front().body, R"({"emoji":null})");
}

// Covers how the answers of several requests are merged into one result: added media per playlist,
// and refusals in one common list.
TEST_F(PlaylistItemChangesTest, FilingCollectsAddedMediaAndRealRefusals) {
  auto result = runTask(controller().addMediaToPlaylists({"m1", "dup", "m2"}, {"p1", "pp"})).get();
  EXPECT_EQ(result.addedByPlaylist, (std::map<std::string, std::vector<std::string>>{{"p1", {"m1", "m2"}}, {"pp", {"m1", "m2"}}}));
  // One request per playlist gives two answers, each refusing "dup" and "x". A medium that is
  // already in the playlist is not reported as refused, so "dup" disappears, while "x" stays once
  // per playlist.
  EXPECT_EQ(result.skipped, (std::vector<ForwardSkip>{{"x", ForwardSkipReason::protected_}, {"x", ForwardSkipReason::protected_}}));

  std::vector<int> sizes;
  server_.clearRequests();
  ASSERT_TRUE(runTask(controller().addMediaToPlaylists(ids(25), {"p1"})).ok());
  for (const auto& r : server_.requests()) {
    // Leaves out the reload that follows, which is a GET without ids.
    if (r.method == "POST") sizes.push_back(idCount(r.body));
  }
  EXPECT_EQ(sizes, (std::vector<int>{10, 10, 5}));

  server_.on("POST", api("/playlists/p1/items/archive"), ScriptedResponse::json(200, R"({"items":[{}],"skipped":[{}]})"));
  std::vector<std::string> twentyThree = ids(23);
  auto archived = runTask(controller().archiveItems(twentyThree, "p1")).get();
  // 23 ids take three requests, and each answer has one archived entry and one skipped. The 3 is
  // therefore summed from the answers and not taken from the ids sent, and a skipped entry without
  // a reason becomes unknown.
  EXPECT_EQ(archived, (ArchiveResult{3, {ForwardSkipReason::unknown, ForwardSkipReason::unknown, ForwardSkipReason::unknown}}));
}

TEST_F(PlaylistItemChangesTest, FailuresStillReloadWhatTheyTouched) {
  // Loads the entries and keeps them watched, so that the reload after a failed move can be
  // counted.
  watchItems("p1");
  server_.clearRequests();
  server_.on("PUT", api("/playlists/p1/items/e1/position"), ScriptedResponse::json(409, R"({"detail":"conflict"})"));
  // The outcome is kept without get(), which would throw, so that the requests can be checked
  // after the failure.
  auto moved = runTask(controller().moveItem("e1", "p1", 2));
  ASSERT_TRUE(moved.error);
  EXPECT_EQ(server_.count("GET", api("/playlists/p1/items")), 1u) << "the entries reloaded";
  EXPECT_EQ(server_.count("GET", api("/playlists")), 1u) << "and the list, before the error arrived";

  // The first failing removal stops the rest; the entries and the list still reload.
  server_.clearRequests();
  server_.on("DELETE", api("/playlists/p1/items/a"), ScriptedResponse::json(404, "{}"));
  auto removed = runTask(controller().removeItems({"a", "b"}, "p1"));
  ASSERT_TRUE(removed.error);
  // "b" comes after the failing "a", so no request for it may go out.
  EXPECT_EQ(server_.count("DELETE", api("/playlists/p1/items/b")), 0u);
  EXPECT_EQ(server_.count("GET", api("/playlists")), 1u);

  // Adding names the playlist it failed in.
  server_.on("POST", api("/playlists/p1/items"), ScriptedResponse::json(409, R"({"detail":"duplicate"})"));
  auto added = runTask(controller().addMedia("m1", "p1"));
  try {
    // Rethrowing gives access to the exception's own fields. An error of another type is not
    // caught below and fails the test.
    std::rethrow_exception(added.error);
  } catch (const PlaylistException& e) {
    // A 409 on adding becomes duplicateItem, and the exception carries the playlist, so a caller
    // can say where the medium already is.
    EXPECT_EQ(e.failure(), PlaylistFailure::duplicateItem);
    EXPECT_EQ(e.playlistId(), "p1");
  }

  // A failing filing request ends the filing: later playlists are not asked.
  server_.clearRequests();
  // Replaces the answering handler from SetUp() for p1 alone; p2 would still accept the filing if
  // it were asked.
  server_.on("POST", api("/playlists/p1/items/batch"), ScriptedResponse::json(502, ""));
  auto filed = runTask(controller().addMediaToPlaylists({"m1"}, {"p1", "p2"}));
  ASSERT_TRUE(filed.error);
  // Unlike a failed removal, a failed filing is not followed by a reload of the playlists.
  EXPECT_EQ(sent(), std::vector<std::string>{"POST /playlists/p1/items/batch"});
}

}  // namespace
}  // namespace corvanta::playlists::test
