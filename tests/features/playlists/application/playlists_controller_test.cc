/*
 * Tests the controller behind the list of playlists, from its cached start through refreshes to
 * the changes it sends. A test scripts the service's answers, builds the container with start()
 * and gets the controller from watchPlaylists(), whose subscription keeps it alive. Changes go to
 * the service first and reload the list after success, so many checks compare the order of
 * recorded requests with the shown ids and the cached list.json. Holding the token resolver stops
 * an operation before its request, which is how overlapping refreshes and a caller that goes away
 * are staged. Answers can be replaced between steps, and each request gets the one in force when
 * it arrives.
 */
#include "features/playlists/application/playlists_controller.h"

#include <sys/stat.h>
#include <utime.h>

#include "core/network/domain/offline_action_exception.h"
#include "features/playlists/domain/playlist_exception.h"
#include "tests/features/playlists/application/playlists_test_support.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::runTask;
using corvanta::test::ScriptedResponse;

const std::string kTwoPlaylists = pageOf({playlistWire("p1"), playlistWire("p2")});

// Gives the modification time in whole seconds, or -1 if the file cannot be examined.
long modifiedAt(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_mtime) : -1;
}

// True when the outcome's error is an OfflineActionException. Success and any other exception both
// give false, so a change that fails for another reason does not pass as refused offline.
template <typename T>
bool refusedOffline(const async::Outcome<T>& outcome) {
  try {
    if (outcome.error) std::rethrow_exception(outcome.error);
  } catch (const network::OfflineActionException&) {
    return true;
  } catch (...) {
  }
  return false;
}

class PlaylistsControllerTest : public PlaylistsFixture {};

TEST_F(PlaylistsControllerTest, WithoutACacheTheServiceListIsShownAndStored) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  start();
  watchPlaylists();
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_TRUE(dir_.exists(cacheFile("list.json")));

  // A failing first fetch without a cache is the build's error.
  dir_.write(cacheFile("list.json"), "not json");
  // The unreadable file counts as no cache, so the 500 has nothing to fall back on and becomes the
  // state's error.
  server_.on("GET", api("/playlists"), ScriptedResponse::json(500, "{}"));
  container_->invalidate(playlistsControllerProvider);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return playlists().hasError(); }));
}

TEST_F(PlaylistsControllerTest, TheCachedListShowsAtOnceAndChangesOnlyWhenTheServiceDiffers) {
  dir_.write(cacheFile("list.json"), R"([{"id":"p1","name":"Name p1","viewerIsOwner":true},{"id":"old","name":"Old","viewerIsOwner":true}])");
  // Equal in every field of the version; only the partner's name differs.
  server_.on("GET", api("/playlists"),
             ScriptedResponse::json(200, R"({"items":[{"id":"p1","name":"Name p1","partner_display_name":"Sara"},{"id":"old","name":"Old"}]})"));
  // Dates the cache file far in the past, before start(). A rewrite of the same content would then
  // still be noticed through its new time.
  struct utimbuf old {1000, 1000};
  ASSERT_EQ(::utime(dir_.file(cacheFile("list.json")).c_str(), &old), 0);
  start();
  watchPlaylists();
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "old"}));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("GET", api("/playlists")) == 1; }));
  // The request count rises before the answer has been handled. Draining the loop gives the
  // controller its chance to compare and store; without it the checks below could pass too early.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(modifiedAt(dir_.file(cacheFile("list.json"))), 1000) << "an equal list is not written again";
  // The name "Sara" from the service is not taken over, so the list on show is still the cached
  // one.
  EXPECT_FALSE(playlists().valueOrNull()->front().partnerDisplayName());

  // A list that differs replaces the shown one and the cache.
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  container_->invalidate(playlistsControllerProvider);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return shownIds() == std::vector<std::string>{"p1", "p2"}; }));
  // The new list is shown and stored in separate steps, so the file gets a wait of its own.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return dir_.read(cacheFile("list.json")).find("p2") != std::string::npos; }));

  // Without a link the cached list is all: no request.
  server_.clearRequests();
  connectivity_->report({network::LinkTransport::none});
  container_->invalidate(playlistsControllerProvider);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !playlists().isLoading(); }));
  corvanta::test::drainMainLoop();
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PlaylistsControllerTest, RefreshKeepsAShownListAndDropsOvertakenResults) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  start();
  auto& playlists = watchPlaylists();

  server_.on("GET", api("/playlists"), ScriptedResponse::json(503, "{}"));
  ASSERT_TRUE(runTask(playlists.refresh()).ok());
  // The 503 is swallowed because a list is already on show: the refresh completes without error
  // and the state keeps its value.
  EXPECT_FALSE(this->playlists().hasError());
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));

  // A refresh started first but answered last changes nothing.
  resolver_->hold = true;
  async::TaskScope scope;
  bool firstDone = false;
  async::spawn(scope, playlists.refresh(), [&](async::Outcome<void>) { firstDone = true; });
  // This lets later token requests through at once; the first refresh stays held until release().
  resolver_->hold = false;
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("newer")})));
  ASSERT_TRUE(runTask(playlists.refresh()).ok());
  EXPECT_EQ(shownIds(), std::vector<std::string>{"newer"});
  // The first refresh has not sent its request yet, so after release() it receives this answer. It
  // arrives last but belongs to the refresh that started first, so it must reach neither the shown
  // list nor the cache.
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("older")})));
  resolver_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return firstDone; }));
  EXPECT_EQ(shownIds(), std::vector<std::string>{"newer"});
  EXPECT_EQ(dir_.read(cacheFile("list.json")).find("older"), std::string::npos);
}

TEST_F(PlaylistsControllerTest, ARefreshWithNothingShownFailsIntoTheState) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(500, "{}"));
  start();
  auto& playlists = watchPlaylists();
  ASSERT_TRUE(this->playlists().hasError());
  // The outcome is ok although the fetch fails again: with no list to keep, the failure goes into
  // the state and not to the caller.
  ASSERT_TRUE(runTask(playlists.refresh()).ok());
  EXPECT_TRUE(this->playlists().hasError());
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  ASSERT_TRUE(runTask(playlists.refresh()).ok());
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(PlaylistsControllerTest, ListChangesGoToTheServiceThenReload) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  server_.on("POST", api("/playlists"), ScriptedResponse::json(201, playlistWire("p3")));
  server_.on("POST", api("/playlists/partner"), ScriptedResponse::json(201, playlistWire("p4")));
  server_.on("DELETE", api("/playlists/p1"), ScriptedResponse::json(204, ""));
  server_.on("GET", api("/playlists/p1/items"), ScriptedResponse::json(200, pageOf({})));
  start();
  auto& playlists = watchPlaylists();
  // Watching the entries of "p1" makes their invalidation visible later, when the playlist is
  // deleted.
  watchItems("p1");
  server_.clearRequests();

  auto created = runTask(playlists.create("Road", true, PlaylistKind::video));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created.value->id(), "p3");
  EXPECT_EQ(server_.requests().front().body, R"({"name":"Road","kind":"video","archive_to_saved":true})");
  // The change comes first and the reload follows it; a reload sent earlier could miss the new
  // playlist.
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /playlists", "GET /playlists"}));
  ASSERT_TRUE(runTask(playlists.createPartner(PlaylistKind::audio, {"m1", "m2", "m3"}, "Us", "fa", true, 42)).ok());
  EXPECT_EQ(telemetry_->queuedCount(), 2u) << "playlist_created, then partner_playlist_created";
  // Requests 0 and 1 are the earlier create and its reload, so index 2 is the partner request.
  EXPECT_NE(server_.requests()[2].body.find(R"("notify_partner_text_version":4)"), std::string::npos);

  // The deleted playlist's entries were invalidated before the list reloads.
  server_.clearRequests();
  bool itemsReloadingFirst = false;
  server_.onHandler("GET", api("/playlists"), [&](const corvanta::test::RecordedRequest&) {
    // Runs while the list reload is being answered. By then the entries may already have been
    // requested again or may still be loading; either one shows that they were invalidated first.
    itemsReloadingFirst = server_.count("GET", api("/playlists/p1/items")) == 1 ||
                          container_->read(playlistItemsProvider("p1")).isLoading();
    return ScriptedResponse::json(200, kTwoPlaylists);
  });
  ASSERT_TRUE(runTask(playlists.deletePlaylist("p1")).ok());
  EXPECT_TRUE(itemsReloadingFirst);
  EXPECT_EQ(server_.requests().front().method, "DELETE");

  // A refused change reloads nothing and reports nothing.
  server_.clearRequests();
  server_.on("POST", api("/playlists"), ScriptedResponse::json(422, R"({"detail":"Name too long"})"));
  // The long name is sent as it is, and it is the service that refuses it.
  auto refused = runTask(playlists.create(std::string(200, 'x'), false, PlaylistKind::audio));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(sent(), std::vector<std::string>{"POST /playlists"});
  // Still 2, the events of the two successful creations.
  EXPECT_EQ(telemetry_->queuedCount(), 2u);
}

TEST_F(PlaylistsControllerTest, OfflineChangesAreRefusedBeforeAnythingIsSent) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  start();
  auto& playlists = watchPlaylists();
  // The link goes away after the list has loaded, so the last check can show that the refused
  // changes left it as it was.
  goOffline();
  server_.clearRequests();

  EXPECT_TRUE(refusedOffline(runTask(playlists.create("x", false, PlaylistKind::audio))));
  EXPECT_TRUE(refusedOffline(runTask(playlists.rename("p1", "y"))));
  EXPECT_TRUE(refusedOffline(runTask(playlists.deletePlaylist("p1"))));
  EXPECT_TRUE(refusedOffline(runTask(playlists.addMedia("m", "p1"))));
  EXPECT_TRUE(refusedOffline(runTask(playlists.removeItems({"e1"}, "p1"))));
  // Refused even with no media to add, unlike the empty calls below.
  EXPECT_TRUE(refusedOffline(runTask(playlists.addMediaToPlaylists({}, {"p1"}))));
  // Removing or archiving no entries has nothing to send and succeeds even offline. Marking as
  // seen also succeeds without a link, but quietly sends nothing.
  EXPECT_TRUE(runTask(playlists.removeItems({}, "p1")).ok());
  EXPECT_TRUE(runTask(playlists.archiveItems({}, "p1")).ok());
  EXPECT_TRUE(runTask(playlists.markSeen("p1")).ok());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(telemetry_->queuedCount(), 0u);
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(PlaylistsControllerTest, AChangeOutlivesItsCallerAndItsController) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  start();
  auto& playlists = watchPlaylists();
  server_.on("POST", api("/playlists"), ScriptedResponse::json(201, playlistWire("p3")));
  // This list with "p3" is scripted before the change starts, because later on nothing tells the
  // test just when the reload will ask for it.
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("p1"), playlistWire("p2"), playlistWire("p3")})));
  resolver_->hold = true;
  {
    async::TaskScope caller;
    async::spawn(caller, playlists.create("Road", false, PlaylistKind::audio));
    // The scope may end only once the change is waiting for its token; otherwise the caller could
    // leave before the change has begun.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return !resolver_->held.empty(); }));
  }  // the screen went away while the change waited for its token
  // Drops the subscription that kept the controller alive, so the reference `playlists` must not
  // be used from here on.
  subscriptions_.pop_back();
  resolver_->hold = false;
  resolver_->release();
  // By now the caller's scope and the controller are both gone, and the request is still sent
  // exactly once.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("POST", api("/playlists")) == 1; }));
  // The controller is gone, so the next watcher's build finds the change in the service's list.
  watchPlaylists();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return shownIds().size() == 3; }));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return dir_.read(cacheFile("list.json")).find("p3") != std::string::npos; }));
}

TEST_F(PlaylistsControllerTest, MarkingSeenAsksForTheFirstPageThenReloads) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  server_.on("GET", api("/playlists/p1/items"), ScriptedResponse::json(200, pageOf({})));
  start();
  auto& playlists = watchPlaylists();
  server_.clearRequests();
  ASSERT_TRUE(runTask(playlists.markSeen("p1")).ok());
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /playlists/p1/items", "GET /playlists"}));
  // Marking as seen is a flag on the normal entries request. It asks for one page of 200 without
  // an offset, and the list is reloaded afterwards.
  EXPECT_EQ(server_.requests().front().query, "limit=200&mark_seen=true");
}

TEST_F(PlaylistsControllerTest, TheStaleRefreshTargetReloadsTheList) {
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, kTwoPlaylists));
  start();
  watchPlaylists();
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("p9")})));
  invalidatePlaylists(*container_);
  // The rebuild may show the stored list of "p1" and "p2" first, so the test waits until the
  // service's answer has replaced it.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return shownIds() == std::vector<std::string>{"p9"}; }));
}

}  // namespace
}  // namespace corvanta::playlists::test
