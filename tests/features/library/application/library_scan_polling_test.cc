/*
 * Follows the polling that watches a scan after the service has accepted it. Tests start with a
 * queued scan, move the fake clock from one poll delay to the next and count summary and media
 * requests. A poll reads the summary first and asks for a media page only when there is something
 * to fetch. The polling ends when the delays run out, when the scan is over and its media are
 * applied, or when the user changes a favourite; a refresh that scans begins it anew.
 */
#include <gtest/gtest.h>

#include "tests/features/library/application/library_test_support.h"

namespace corvanta::library::test {
namespace {

using namespace std::chrono_literals;
using S = LibraryConnectionState;

class ScanPollingTest : public LibraryTest {
 protected:
  // A library with media whose first scan is queued at start.
  void startScanning(const std::string& summary) {
    // The library already has an item here. Both answers must be scripted before start(), because
    // the startup load and scan use them.
    server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1")})));
    server_.on("GET", api("/telegram/sources/summary"), ScriptedResponse::json(200, summary));
    start();
    ASSERT_TRUE(runUntil([&] { return connectionIs(S::refreshing); }));
    // Returns with the first poll pending, so a test can swap the answers before the clock moves.
    ASSERT_TRUE(waitForPoll(2s));
  }
  // True once the next poll waits `delay` (answers in flight also hold a 15 s request timer).
  bool waitForPoll(std::chrono::milliseconds delay) {
    return runUntil([&] { return clock_.nextDue() == delay; });
  }
  std::size_t summaries() const { return count("GET", "/telegram/sources/summary"); }
  std::size_t mediaPages() const { return count("GET", "/telegram/media"); }
};

TEST_F(ScanPollingTest, AScanThatKeepsRunningIsPolledTwentyFiveTimesOverTheSchedule) {
  const auto& delays = LibraryController::postSyncDelays();
  ASSERT_EQ(delays.size(), 25u);
  std::chrono::milliseconds total{0};
  for (auto d : delays) total += d;
  EXPECT_EQ(total, 662s);

  startScanning(summaryJson("running", 3));
  // Startup has already asked for summaries and media, so the checks count from these values and
  // not from zero.
  const std::size_t summariesBefore = summaries();
  const std::size_t pagesBefore = mediaPages();
  for (std::size_t n = 0; n < delays.size(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(waitForPoll(delays[n]));
    // Stopping 1 ms short of the delay and then adding the last one proves that each poll comes
    // exactly on time.
    advance(delays[n] - 1ms);
    EXPECT_EQ(summaries(), summariesBefore + n);  // not a moment early
    advance(1ms);
    ASSERT_TRUE(runUntil([&] { return summaries() == summariesBefore + n + 1; }));
  }
  // The same count of indexed items every time: summaries only, no media pages.
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
  EXPECT_EQ(mediaPages(), pagesBefore);
  EXPECT_FALSE(clock_.nextDue());
  // Ten more minutes bring no further request: after the 25th poll the chain is finished, although
  // the scan still reports "running".
  advance(10min);
  EXPECT_EQ(summaries(), summariesBefore + 25);
}

TEST_F(ScanPollingTest, AScanOverAtTheFirstPollAppliesOnePageAndStops) {
  startScanning(summaryJson("running", 0));
  // The answers change only after startup, so the first poll sees a scan that is over with the
  // count up from 0 to 2, and it fetches one media page.
  server_.on("GET", api("/telegram/sources/summary"), ScriptedResponse::json(200, summaryJson("ok", 2)));
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("m1"), mediaJson("m2")})));
  const std::size_t pagesBefore = mediaPages();
  advance(2s);
  ASSERT_TRUE(runUntil([&] { return connectionIs(S::online); }));
  EXPECT_EQ(ids(published()->items()), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(published()->syncSummary().itemsIndexed(), 2);
  EXPECT_EQ(mediaPages(), pagesBefore + 1);
  // Lets work still queued on the loop run first, as it could otherwise set a timer after the
  // check.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(clock_.nextDue());
}

TEST_F(ScanPollingTest, NoSourcesKeepsPollingAfterTheScanUntilMediaArrive) {
  // Must come before startScanning, whose startup sends the scan request.
  server_.on("POST", api("/telegram/sources/sync"), ScriptedResponse::json(202, R"({"status":"no_sources"})"));
  startScanning(summaryJson("ok", 0, "2026-01-01T00:00:00Z"));
  // Takes the item away again, so the poll at 2 s finds a finished scan but no media. The next one
  // follows after 4 s, the second delay of the schedule.
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, R"({"items":[]})"));
  advance(2s);
  ASSERT_TRUE(waitForPoll(4s));  // the scan is over but nothing was applied: go on
  server_.on("GET", api("/telegram/media"), ScriptedResponse::json(200, itemsJson({mediaJson("first")})));
  advance(4s);
  ASSERT_TRUE(runUntil([&] { return published()->items().size() == 1; }));
  corvanta::test::drainMainLoop();
  ASSERT_TRUE(runUntil([&] { return !clock_.nextDue(); }));
  EXPECT_EQ(published()->connectionState(), S::online);
}

TEST_F(ScanPollingTest, AFavouriteToggleEndsThePolling) {
  startScanning(summaryJson("running", 3));
  server_.on("PUT", api("/telegram/media/m1/favorite"), ScriptedResponse::json(204, ""));
  ASSERT_TRUE(runTask(controller().toggleFavorite(published()->items().at(0))).ok());
  // Counted after the toggle, so summaries requested earlier do not matter; from here on there
  // must be none.
  const std::size_t before = summaries();
  advance(10min);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(summaries(), before);
}

TEST_F(ScanPollingTest, ARefreshEndsTheOldChainAndItsAcceptedScanStartsANewOne) {
  startScanning(summaryJson("running", 3));
  // Moves the old chain on to its second delay of 4 s, so that the 2 s seen after the refresh can
  // only belong to a new chain.
  advance(2s);
  ASSERT_TRUE(waitForPoll(4s));
  ASSERT_TRUE(runTask(controller().refresh(true)).ok());
  // Poll number 0 again.
  EXPECT_EQ(clock_.nextDue(), 2s);
}

}  // namespace
}  // namespace corvanta::library::test
