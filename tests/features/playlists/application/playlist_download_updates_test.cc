// The automatic downloads of marked playlists over fakes of the stores, the queue and the worker:
// what one run skips, stops at and queues; which runs stay current; the watcher; marking.

#include "features/playlists/application/playlist_download_updates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "features/authentication/application/forget_account_state.h"
#include "tests/features/playlists/application/playlist_download_test_support.h"

namespace corvanta::playlists::test {
namespace {

using Log = std::vector<std::string>;
using Wait = std::optional<PlaylistDownloadWait>;

// Each test compares two results of a run: the ordered log of the fake services, and the wait
// status, which says why something was held back or is empty when nothing was.
class PlaylistDownloadUpdatesTest : public PlaylistDownloadFixture {
 public:
  // A notifier of "u1" with p1 marked.
  void startMarked(std::vector<PlaylistItem> entries) {
    // Put in place before the notifier exists, because keepUpdates() waits for the set that the
    // notifier loads at its start.
    services_->stored = {"p1"};
    items_["p1"] = std::move(entries);
    start();
    keepUpdates();
    keepWait("p1");
  }
};

// Runs one sync per case on a fresh container. The table fixes which conditions pass over one
// entry (cached, queued, no size, unavailable) and which end the run (link, room, failure).
TEST_F(PlaylistDownloadUpdatesTest, ARunSkipsStopsAndQueuesAsItsInputsSay) {
  struct Case {
    const char* name;
    std::vector<PlaylistItem> entries;
    // Called after the container has started, since some cases change the flag or the link inside
    // it. Null when the defaults will do.
    std::function<void(PlaylistDownloadUpdatesTest&)> arrange;
    // The exact steps in order. A medium goes through fits, upsert, pin and enqueue before the
    // next one is tried: with no room for m2, the log holds four lines for m1, then "fits m2", and
    // nothing for m3.
    Log log;
    // An entry that was passed over still leaves its reason although later entries were queued, as
    // with unknownSize, where m3 is queued and the reason stays.
    Wait wait;
  };
  const std::vector<Case> cases{
      {"cached, queued by hand or for this playlist: nothing to do",
       {downloadEntry("m1", 10), downloadEntry("m2", 10), downloadEntry("m3", 10)},
       [](auto& t) {
         // Each of the three entries is ruled out in its own way: m1 is cached, m2 was queued by
         // hand and m3 is already queued for p1. Hence the empty log and no wait.
         t.services_->cached = {"m1"};
         t.services_->queue = {queuedRequest("m2", true), queuedRequest("m3", false, {"p1"})};
       },
       {},
       std::nullopt},
      {"a request only for another playlist does not count as queued",
       {downloadEntry("m1", 100)},
       [](auto& t) { t.services_->queue = {queuedRequest("m1", false, {"p2"})}; },
       {"fits m1", "upsert m1", "pin m1", "enqueue m1 for p1 size 100"},
       std::nullopt},
      {"no size and a size of 0 are passed over",
       {downloadEntry("m1", std::nullopt), downloadEntry("m2", 0), downloadEntry("m3", 7)},
       nullptr,
       {"fits m3", "upsert m3", "pin m3", "enqueue m3 for p1 size 7"},
       PlaylistDownloadWait::unknownSize},
      {"an unavailable entry is left out and the others go on",
       {downloadEntry("m1", 5, false), downloadEntry("m2", 5)},
       nullptr,
       {"fits m2", "upsert m2", "pin m2", "enqueue m2 for p1 size 5"},
       PlaylistDownloadWait::unavailable},
      {"not allowed on this link: stops at the first candidate",
       {downloadEntry("m1", 5), downloadEntry("m2", 5)},
       [](auto& t) { t.container_->controller(testAutomaticAllowedProvider).set(false); },
       {},
       PlaylistDownloadWait::network},
      {"offline: stops at the first candidate",
       {downloadEntry("m1", 5)},
       [](auto& t) { t.goOffline(); },
       {},
       PlaylistDownloadWait::network},
      {"no room: stops there, later media are not tried",
       {downloadEntry("m1", 5), downloadEntry("m2", 5), downloadEntry("m3", 5)},
       [](auto& t) { t.services_->noRoom = {"m2"}; },
       {"fits m1", "upsert m1", "pin m1", "enqueue m1 for p1 size 5", "fits m2"},
       PlaylistDownloadWait::space},
      {"the same media twice is queued once",
       {downloadEntry("m1", 5), downloadEntry("m1", 5)},
       nullptr,
       {"fits m1", "upsert m1", "pin m1", "enqueue m1 for p1 size 5"},
       std::nullopt},
      {"a failing store ends the run with error",
       {downloadEntry("m1", 5), downloadEntry("m2", 5)},
       [](auto& t) { t.services_->failing = "upsert"; },
       {"fits m1"},
       PlaylistDownloadWait::error},
  };
  for (const auto& c : cases) {
    // A new fake keeps the log, the queue and the failures of one case out of the next. It has to
    // come before startMarked(), because start() hands the current pointer to the container.
    services_ = std::make_shared<FakeDownloadServices>();
    subscriptions_.clear();
    container_.reset();
    // link_ is shared by the cases, and the offline case leaves it without a transport.
    link_->report({network::LinkTransport::wifi});
    startMarked(c.entries);
    // Comes after startMarked(), because container_ is null until then.
    if (c.arrange) c.arrange(*this);
    syncNow("p1");
    EXPECT_EQ(services_->log, c.log) << c.name;
    EXPECT_EQ(waitOf("p1"), c.wait) << c.name;
  }
}

// Two runs of one playlist wait at the same gate when it opens. The older one must notice that it
// was replaced and leave no line, so m1 is missing from the log.
TEST_F(PlaylistDownloadUpdatesTest, OnlyTheNewestSyncOfAPlaylistDoesWork) {
  startMarked({downloadEntry("m1", 5)});
  // Set after startMarked() and before the first sync, so that both runs are held at their queue
  // read.
  services_->queueGate = std::make_shared<authentication::authtest::Gate>();
  auto first = updates().sync("p1", items_["p1"]);  // waits on the queue
  auto second = updates().sync("p1", {downloadEntry("m2", 6)});
  services_->queueGate->release();
  corvanta::test::runTask(std::move(second));
  // The older run is finished as well, so that anything it still did would be in the log before
  // the comparison.
  corvanta::test::runTask(std::move(first));
  EXPECT_EQ(services_->log, (Log{"fits m2", "upsert m2", "pin m2", "enqueue m2 for p1 size 6"}));
}

// A run that was decided on the old set must not queue anything once the set changes, even when
// the change concerns another playlist.
TEST_F(PlaylistDownloadUpdatesTest, ChangingTheSetDuringARunStopsIt) {
  // The first round unmarks p1 itself; the second marks p2 while p1 stays marked.
  for (bool unmarkSame : {true, false}) {
    services_ = std::make_shared<FakeDownloadServices>();
    subscriptions_.clear();
    container_.reset();
    startMarked({downloadEntry("m1", 5)});
    services_->queueGate = std::make_shared<authentication::authtest::Gate>();
    auto run = updates().sync("p1", items_["p1"]);
    // Lets the run get as far as the held queue read, so the change below falls in the middle of
    // it.
    corvanta::test::drainMainLoop();
    auto change = unmarkSame ? updates().setEnabled("p1", false) : updates().setEnabled("p2", true);
    services_->queueGate->release();
    corvanta::test::runTask(std::move(run));
    // get() rethrows, so a failure inside setEnabled() fails the test.
    corvanta::test::runTask(std::move(change)).get();
    // Unmarking takes the set from {p1} to empty, which logs "write 0" and then "stop p1". Marking
    // p2 makes it {p1, p2}, which logs "write 2". In neither round does "fits m1" appear.
    EXPECT_EQ(services_->log, unmarkSame ? (Log{"write 0", "stop p1"}) : (Log{"write 2"})) << unmarkSame;
    EXPECT_EQ(waitOf("p1"), std::nullopt);
  }
}

// start() signs in "u1", so the notifier of "u2" belongs to someone who is not the current user.
// It still loads its set, but neither syncing nor marking may have an effect.
TEST_F(PlaylistDownloadUpdatesTest, TheNotifierOfAUserWhoIsNotSignedInDoesNothing) {
  services_->stored = {"p1"};
  items_["p1"] = {downloadEntry("m1", 5)};
  start();
  keepUpdates("u2");
  keepWait("p1");
  corvanta::test::runTask(updates("u2").sync("p1", items_["p1"]));
  corvanta::test::runTask(updates("u2").setEnabled("p3", true)).get();
  EXPECT_TRUE(services_->log.empty());
  // The run gives up before it even reads the queue.
  EXPECT_EQ(services_->queueReads, 0);
  // The set loaded from the fake is still shown, and p3 was not added to it.
  EXPECT_EQ(*container_->read(playlistDownloadUpdatesProvider("u2")).valueOrNull(), (std::set<std::string>{"p1"}));
}

// Pins the order inside setEnabled(): the write has to succeed before the new set is published,
// otherwise the state would show a mark that is not stored.
TEST_F(PlaylistDownloadUpdatesTest, AFailedWriteReachesTheCallerAndPublishesNothing) {
  start();
  keepUpdates();
  services_->failWrites = true;
  EXPECT_THROW(corvanta::test::runTask(updates().setEnabled("p1", true)).get(), std::runtime_error);
  EXPECT_TRUE(container_->read(playlistDownloadUpdatesProvider("u1")).valueOrNull()->empty());
  // The same notifier is used again, which shows that one failed write does not block the next.
  services_->failWrites = false;
  corvanta::test::runTask(updates().setEnabled("p1", true)).get();
  EXPECT_EQ(*container_->read(playlistDownloadUpdatesProvider("u1")).valueOrNull(), (std::set<std::string>{"p1"}));
  EXPECT_EQ(services_->stored, (std::set<std::string>{"p1"}));
}

// ---- the watcher ----

TEST_F(PlaylistDownloadUpdatesTest, AnEmptySetListensToNothing) {
  start();
  // Held in a local, so it is released at the end of the test body, before the fixture resets the
  // container.
  auto watcher = container_->listen(playlistDownloadWatcherProvider("u1"), [](const auto&) {});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !container_->read(playlistDownloadUpdatesProvider("u1")).isLoading(); }));
  corvanta::test::drainMainLoop();
  // contains() asks whether the provider was built at all; reading it would build it and hide the
  // difference.
  EXPECT_FALSE(container_->contains(playback::automaticDownloadsAllowedNowProvider));
  EXPECT_TRUE(itemLoads_.empty());
}

TEST_F(PlaylistDownloadUpdatesTest, TheWatcherSyncsMarkedPlaylistsAndReloadsThemWhenDownloadsBecomeAllowed) {
  services_->stored = {"p1", "p2"};
  items_["p1"] = {downloadEntry("m1", 5)};  // p2 has no entries: its load fails
  start();
  keepWait("p1");
  keepWait("p2");
  auto watcher = container_->listen(playlistDownloadWatcherProvider("u1"), [](const auto&) {});
  // Five lines are expected: the four steps for m1 and one "stop p2".
  ASSERT_TRUE(corvanta::test::runUntil([&] { return services_->log.size() >= 5; }));
  // Waits for the work still under way, so that the wait statuses below are final.
  corvanta::test::runTask(updates().idle());
  // The two playlists load independently, so "stop p2" can land anywhere among the steps for m1.
  // It is taken out first, and the rest can then be compared in order.
  auto stop = std::find(services_->log.begin(), services_->log.end(), "stop p2");
  ASSERT_NE(stop, services_->log.end());
  services_->log.erase(stop);
  EXPECT_EQ(services_->log, (Log{"fits m1", "upsert m1", "pin m1", "enqueue m1 for p1 size 5"}));
  EXPECT_EQ(waitOf("p1"), std::nullopt);
  // A playlist whose entries fail to load is stopped and shown as unavailable.
  EXPECT_EQ(waitOf("p2"), PlaylistDownloadWait::unavailable);

  container_->controller(testAutomaticAllowedProvider).set(false);
  corvanta::test::drainMainLoop();
  // The counts are taken while downloads are not allowed, so the loads that follow come from the
  // change back to allowed.
  const auto loads = itemLoads_;
  container_->controller(testAutomaticAllowedProvider).set(true);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return itemLoads_["p1"] == loads.at("p1") + 1; }));
  // The playlist that failed before is tried again too, not just the one that loaded.
  EXPECT_EQ(itemLoads_["p2"], loads.at("p2") + 1);

  // Marking a third playlist makes the watcher listen to it and sync it.
  items_["p3"] = {downloadEntry("m3", 9)};
  corvanta::test::runTask(updates().setEnabled("p3", true)).get();
  // The log still holds the lines for m1, so back() is valid. The enqueue line is the last step
  // for m3.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return services_->log.back() == "enqueue m3 for p3 size 9"; }));
}

TEST_F(PlaylistDownloadUpdatesTest, ForgettingTheAccountDisposesTheThreeFamilies) {
  services_->stored = {"p1"};
  // An empty list, not a missing one, so that the load succeeds and the playlist has no entries.
  items_["p1"] = {};
  start();
  auto watcher = container_->listen(playlistDownloadWatcherProvider("u1"), [](const auto&) {});
  keepWait("p1");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return itemLoads_["p1"] == 1; }));
  // Set by hand to a value that no run here produces, so that its disappearance shows that the
  // status was disposed.
  container_->controller(playlistDownloadWaitStatusProvider("p1")).set(PlaylistDownloadWait::space);
  // Kept for its address alone; it is compared below and not dereferenced.
  PlaylistDownloadUpdates* before = &updates();
  // Emptied before the state is forgotten, because the new notifier loads from here and would
  // otherwise show p1 again.
  services_->stored = {};
  authentication::forgetAccountState(*container_);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(waitOf("p1"), std::nullopt);
  EXPECT_NE(&updates(), before);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !container_->read(playlistDownloadUpdatesProvider("u1")).isLoading(); }));
  EXPECT_TRUE(container_->read(playlistDownloadUpdatesProvider("u1")).valueOrNull()->empty());
}

}  // namespace
}  // namespace corvanta::playlists::test
