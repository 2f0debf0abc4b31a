/*
 * Drives the library controller through loading, refreshing and losing its connection, against a
 * scripted server and a fake store. A test scripts answers and fills the store first, calls
 * start(), then pumps the loop with runUntil until the awaited state or request appears. Results
 * are read from three sides: the published state, the requests the server received, and what was
 * written to the store. Scripting or replacing a client before start() matters, since the first
 * load begins there.
 */
#include <gtest/gtest.h>

#include "tests/features/library/application/library_test_support.h"

namespace corvanta::library::test {
namespace {

using authentication::AuthFailure;
using S = LibraryConnectionState;

// The stored chat has id 9 while the server's answers give id 5, so a test can tell which of the
// two is on show. The cursor is set so that a test can see it withheld offline.
OfflineLibrarySnapshot storedSnapshot() {
  OfflineLibrarySnapshot snapshot;
  snapshot.savedAt = time::DateTime::utcFromFields(2026, 1, 1, 8);
  snapshot.sources = {telegram_sources::TelegramChat({.id = 9, .title = "Stored", .selected = true})};
  snapshot.allChats = snapshot.sources;
  snapshot.allChatsNextCursor = "c1";
  return snapshot;
}

TEST_F(LibraryTest, FirstLoadWithNothingStoredPublishesTheServiceAnswerAndSavesIt) {
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1"), mediaJson("m2")})));
  server_.on("GET", api("/telegram/sources/summary"),
             ScriptedResponse::json(200, summaryJson("ok", 2, "2026-01-01T00:00:00Z")));
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  // Media listed: a first scan is queued and the state shows it.
  EXPECT_EQ(published()->connectionState(), S::refreshing);
  EXPECT_EQ(ids(published()->items()), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(published()->sources().at(0).id(), 5);
  EXPECT_EQ(published()->dataVersion(), 1);
  // The scan request and the store write come after the state is published, so both are waited for
  // rather than checked at once.
  ASSERT_TRUE(runUntil([&] { return count("POST", "/telegram/sources/sync") == 1; }));
  ASSERT_TRUE(runUntil([&] { return store_->user(kUser).snapshotWrites == 1; }));
  EXPECT_EQ(ids(store_->user(kUser).cachedMedia), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(requestsTo("GET", "/telegram/media").at(0).header("authorization"), "Bearer t1");
}

TEST_F(LibraryTest, FirstLoadOfALibraryNeverScannedAsksForNoScan) {
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  EXPECT_EQ(published()->connectionState(), S::online);
  // Lets work already queued run first; without it the count of zero would also hold for a scan
  // that was merely still to come.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), 0u);
}

TEST_F(LibraryTest, AFailedFirstLoadIsTheProvidersFailureUntilRefresh) {
  server_.on("GET", api("/telegram/source-groups"), ScriptedResponse::json(500, "{}"));
  start();
  // With nothing stored there is no data to fall back on, so the failed request becomes the
  // controller's own error state.
  ASSERT_TRUE(runUntil([&] { return controller().state().hasError(); }));
  server_.on("GET", api("/telegram/source-groups"), ScriptedResponse::json(200, R"({"items":[]})"));
  // The same controller recovers: a refresh replaces the error with data, with no new start
  // needed.
  auto outcome = runTask(controller().refresh(false));
  ASSERT_TRUE(outcome.ok());
  ASSERT_TRUE(hasState());
  EXPECT_EQ(published()->connectionState(), S::online);
}

TEST_F(LibraryTest, AStoredSnapshotIsPublishedAtOnceThenRefreshedFromTheService) {
  store_->user(kUser).snapshot = storedSnapshot();
  store_->user(kUser).cachedMedia = {item("old")};
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("new")})));
  start();
  // Published before any answer came back.
  ASSERT_TRUE(hasState());
  EXPECT_EQ(published()->connectionState(), S::refreshing);
  // Stored and fetched media have different ids, so the switch from "old" to "new" shows the
  // refresh replaced the list rather than adding to it.
  EXPECT_EQ(ids(published()->items()), std::vector<std::string>{"old"});
  EXPECT_EQ(published()->sources().at(0).id(), 9);
  EXPECT_EQ(published()->cachedAt(), storedSnapshot().savedAt);
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
  EXPECT_EQ(ids(published()->items()), std::vector<std::string>{"new"});
  EXPECT_EQ(published()->sources().at(0).id(), 5);
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), 1u);
}

TEST_F(LibraryTest, StoredMediaWithoutASnapshotAreUnavailableUntilTheRefreshLands) {
  // c1 is both downloaded and cached. The lists are merged with the cached media first and the
  // duplicate dropped, giving c1, d1.
  store_->user(kUser).downloaded = {item("d1"), item("c1")};
  store_->user(kUser).cachedMedia = {item("c1")};
  start();
  ASSERT_TRUE(hasState());
  EXPECT_EQ(published()->connectionState(), S::unavailable);
  EXPECT_EQ(ids(published()->items()), (std::vector<std::string>{"c1", "d1"}));
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
}

TEST_F(LibraryTest, StartingOfflineWithASnapshotMakesNoRequest) {
  store_->user(kUser).snapshot = storedSnapshot();
  // Must come before start(), so that the first load already finds no connection.
  goOffline();
  start();
  ASSERT_TRUE(hasState());
  EXPECT_EQ(published()->connectionState(), S::unavailable);
  // The snapshot holds cursor "c1", but a next page cannot be fetched offline, so none is offered.
  EXPECT_FALSE(published()->allChatsNextCursor());
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LibraryTest, GoingOfflineShowsTheSnapshotAndComingBackRefreshesWithoutAScan) {
  start();
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
  goOffline();
  EXPECT_EQ(published()->connectionState(), S::unavailable);
  // Cleared after going offline, so the counts below cover just the return: one reload of the
  // media and no scan.
  server_.clearRequests();
  goOnline();
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
  EXPECT_EQ(count("GET", "/telegram/media"), 1u);
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), 0u);
}

// Through the shared client, which renews a refused token once: a 401 costs one refresh and one
// more send, and a second 401 reaches the caller with nothing more sent or refreshed.
TEST_F(LibraryTest, A401IsSentOnceMoreWithARefreshedTokenAndNoMore) {
  // Replaced before start(), so the controller's requests go through the renewing client.
  client_ = renewingClient();
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  // Scripted after the first load has finished. The first call uses up the 401 and the 200: it
  // fails with t1, renews, and succeeds with t2.
  server_.onSequence("GET", api("/telegram/recent-plays"),
                     {ScriptedResponse::json(401, R"({"detail":"expired"})"),
                      ScriptedResponse::json(200, itemsJson({mediaJson("r1")})),
                      ScriptedResponse::json(401, R"({"detail":"expired"})")});
  auto first = runTask(controller().listRecentPlays());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(ids(*first.value), std::vector<std::string>{"r1"});
  auto calls = requestsTo("GET", "/telegram/recent-plays");
  EXPECT_EQ(calls.at(0).header("authorization"), "Bearer t1");
  EXPECT_EQ(calls.at(1).header("authorization"), "Bearer t2");
  EXPECT_EQ(resolver_->refreshCalls, 1);

  server_.on("GET", api("/telegram/recent-plays"), ScriptedResponse::json(401, R"({"detail":"expired"})"));
  auto second = runTask(controller().listRecentPlays());
  EXPECT_TRUE(failedWith<telegram_sources::TelegramSourcesException>(second));
  calls = requestsTo("GET", "/telegram/recent-plays");
  // Requests were not cleared, so these are two sends from each call. The second call starts with
  // t2, the token left by the first, and its one renewal gives t3.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.at(2).header("authorization"), "Bearer t2");
  EXPECT_EQ(calls.at(3).header("authorization"), "Bearer t3");
  EXPECT_EQ(resolver_->refreshCalls, 2);
  // A 401 without a session code fails the call but does not sign the user out.
  EXPECT_TRUE(sessionEnder_->ended.empty());
}

TEST_F(LibraryTest, TheServicesSessionCodesEndTheSession) {
  struct Case {
    int status;
    std::string code;
    std::optional<AuthFailure> ended;
  };
  // The expired session code ends the session under either status, 401 or 500, while the suspended
  // code counts with 403 but not with 400. Other codes leave the session alone.
  const Case cases[] = {
      {401, "telegram_session_expired", AuthFailure::telegramSessionEnded},
      {500, "telegram_session_expired", AuthFailure::telegramSessionEnded},
      {403, "account_suspended", AuthFailure::suspended},
      {400, "account_suspended", std::nullopt},
      {403, "forbidden_chat", std::nullopt},
  };
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " " + std::to_string(c.status));
    // Both records are emptied for each row, so the counts below belong to that row alone.
    sessionEnder_->ended.clear();
    server_.clearRequests();
    server_.on("GET", api("/telegram/recent-plays"),
               ScriptedResponse::json(c.status, R"({"detail":{"code":")" + c.code + R"("}})"));
    auto outcome = runTask(controller().listRecentPlays());
    EXPECT_TRUE(failedWith<telegram_sources::TelegramSourcesException>(outcome));
    EXPECT_EQ(count("GET", "/telegram/recent-plays"), 1u);  // ending codes are never retried
    if (c.ended) {
      ASSERT_EQ(sessionEnder_->ended.size(), 1u);
      EXPECT_EQ(sessionEnder_->ended[0], *c.ended);
    } else {
      EXPECT_TRUE(sessionEnder_->ended.empty());
    }
  }
}

TEST_F(LibraryTest, AThrottledScanRequestStillReloadsAndTellsTheScreens) {
  start();
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
  ScriptedResponse throttled = ScriptedResponse::json(429, R"({"detail":"slow down"})");
  throttled.headers["Retry-After"] = "120";
  server_.on("POST", api("/telegram/sources/sync"), throttled);
  server_.clearRequests();
  // The refused scan does not fail the refresh: the media are still reloaded, and the refusal
  // reaches the screens through the state's throttle fields.
  ASSERT_TRUE(runTask(controller().refresh(true)).ok());
  EXPECT_TRUE(published()->syncThrottled());
  EXPECT_EQ(published()->syncThrottledSeconds(), 120);
  EXPECT_EQ(published()->connectionState(), S::online);
  EXPECT_EQ(count("GET", "/telegram/media"), 1u);
  // No scan was accepted, so there is no progress to wait for and no timer may be left.
  EXPECT_EQ(clock_.pendingTimers(), 0u);  // no polling
}

TEST_F(LibraryTest, RepeatedContentKeepsItsDataVersion) {
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1")})));
  start();
  // Listed media can start a scan, so the first load may settle in either state.
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::refreshing) || connectionIs(S::online); }));
  // The version is taken after one full refresh, so changes from the first load cannot be counted
  // as changes of the repeated one.
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  const auto version = published()->dataVersion();
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  EXPECT_EQ(published()->dataVersion(), version);
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1", 5, R"("play_count":3)")})));
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  // A changed play count on the same item is enough to count as new content, and raises the
  // version by exactly one.
  EXPECT_EQ(published()->dataVersion(), version + 1);
}

TEST_F(LibraryTest, AScanWantedDuringARefreshWithoutOneRunsOneMoreRefresh) {
  start();
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
  server_.clearRequests();
  async::TaskScope scope;
  int done = 0;
  // The first refresh is still running when the second asks for a scan. It cannot answer that
  // request, so a second pass follows: two media loads, but one scan.
  async::spawn(scope, controller().refresh(false), [&](async::Outcome<void>) { ++done; });
  async::spawn(scope, controller().refresh(true), [&](async::Outcome<void>) { ++done; });
  ASSERT_TRUE(runUntil([&] { return done == 2; }));
  EXPECT_EQ(count("GET", "/telegram/media"), 2u);
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), 1u);
  // Two scans asked for together share one refresh.
  server_.clearRequests();
  async::spawn(scope, controller().refresh(true), [&](async::Outcome<void>) { ++done; });
  async::spawn(scope, controller().refresh(true), [&](async::Outcome<void>) { ++done; });
  // The counter runs on from the first pair, hence 4.
  ASSERT_TRUE(runUntil([&] { return done == 4; }));
  EXPECT_EQ(count("GET", "/telegram/media"), 1u);
}

TEST_F(LibraryTest, ARefreshThatFailsKeepsTheDataAndOnlyChangesTheConnection) {
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1")})));
  start();
  ASSERT_TRUE(runUntil([&] { return hasState(); }));
  // Makes sure m1 is in place before the failures, whatever the first load had reached.
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(500, "{}"));
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  // A 500 is still an answer, so the service counts as reachable; the dropped connection below
  // does not. Both refreshes finish without an error and keep the loaded list.
  EXPECT_EQ(published()->connectionState(), S::online);
  EXPECT_EQ(ids(published()->items()), std::vector<std::string>{"m1"});
  server_.on("GET", api("/telegram/media"), ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  ASSERT_TRUE(runTask(controller().refresh(false)).ok());
  EXPECT_EQ(published()->connectionState(), S::unavailable);
  EXPECT_EQ(ids(published()->items()), std::vector<std::string>{"m1"});
}

TEST_F(LibraryTest, DownloadedMediaInTheLoadAreRememberedForOfflineUse) {
  // Just m2 has a complete file, so of the two listed items it alone is to be remembered.
  cache_->complete = {"m2"};
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1"), mediaJson("m2")})));
  start();
  ASSERT_TRUE(runUntil([&] { return !store_->user(kUser).downloaded.empty(); }));
  EXPECT_EQ(ids(store_->user(kUser).downloaded), std::vector<std::string>{"m2"});
  // Noticing a finished file during a load must not count as touching it.
  EXPECT_EQ(cache_->touched, 0);
}

}  // namespace
}  // namespace corvanta::library::test
