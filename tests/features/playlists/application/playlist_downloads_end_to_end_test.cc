// Marking a playlist downloads its media through the real offline media cache, offline library
// store, download queue, worker and download settings, from a loopback service.

#include <gtest/gtest.h>

#include "core/storage/app_directories.h"
#include "features/downloads/application/download_telemetry.h"
#include "features/downloads/application/download_worker.h"
#include "features/downloads/data/download_queue.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/features/offline_media/offline_media_reset.h"
#include "tests/features/playlists/application/playlist_download_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playlists::test {
namespace {

// Gives the real settings a fixed user instead of a lookup in the sign-in state.
async::Task<std::optional<std::string>> endToEndUser() { co_return std::optional<std::string>("u1"); }

// Puts the real stores and the worker under the fixture's temporary directory and preferences.
// Marking a playlist leads the watcher to sync it, the sync queues its media, and the worker
// fetches them from server_ and writes the files that onDisk() looks for.
class PlaylistDownloadsEndToEndTest : public PlaylistDownloadFixture {
 protected:
  PlaylistDownloadsEndToEndTest() {
    // Redirects the process-wide directories into the temporary one. This comes before the offline
    // media are started afresh and before any provider is built.
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir_.file("support"), dir_.file("cache")));
    offline_media::test::startOfflineMediaAfresh();
    fakeServices_ = false;
    server_.on("GET", "/api/v1/health", corvanta::test::ScriptedResponse::json(200, "{}"));
  }
  // Members of this class are destroyed before the base destructor runs, so the container is taken
  // down here, while server_, store_ and the byte count read by the worker's probe still exist.
  // The base then finds it already empty. The directories are reset last so that later tests in
  // the process do not inherit them.
  ~PlaylistDownloadsEndToEndTest() override {
    subscriptions_.clear();
    container_.reset();
    corvanta::test::drainMainLoop();
    offline_media::test::startOfflineMediaAfresh();
    storage::AppDirectories::resetCurrent();
  }

  // The body has exactly `size` bytes, which should match the size given to the playlist entry.
  void serve(const std::string& id, std::size_t size) {
    corvanta::test::ScriptedResponse r;
    r.contentType = "audio/mpeg";
    r.body = std::string(size, 'x');
    server_.on("GET", "/api/v1/telegram/media/" + id + "/content", r);
  }
  void startReal() {
    auto settings = std::make_shared<playback::SharedDownloadSettings>([] { return endToEndUser(); }, prefs_);
    // Kept in a member so that the test can ask the same store for its pins.
    store_ = std::make_shared<offline_library::SharedOfflineLibraryStore>(prefs_);
    start({
        playback::downloadSettingsProvider.overrideWithValue(std::shared_ptr<playback::DownloadSettings>(settings)),
        offline_library::offlineLibraryStoreProvider.overrideWithValue(
            std::shared_ptr<offline_library::OfflineLibraryStore>(store_)),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(link_)),
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<DownloadTestTokens>())),
        downloads::downloadTelemetryProvider.overrideWithValue(
            std::shared_ptr<downloads::DownloadTelemetry>(std::make_shared<SilentPlaylistDownloadTelemetry>())),
        downloads::downloadWorkerProvider.overrideWith([this](state::Ref& ref) {
          // Reads workerFreeBytes_ at each call, so a test can fill up the disk in the middle of a
          // run by changing the field.
          playback::FreeBytesProbe probe = [this](std::string) { return workerFreeBytes(workerFreeBytes_); };
          return std::make_unique<downloads::DownloadWorker>(ref, probe);
        }),
    });
    // These two subscriptions stand in for the running app: one keeps the worker going, the other
    // keeps the watcher listening to the marked playlists.
    subscriptions_.push_back(container_->listen(downloads::downloadWorkerProvider, [](const auto&) {}));
    subscriptions_.push_back(container_->listen(playlistDownloadWatcherProvider("u1"), [](const auto&) {}));
    keepUpdates();
  }
  // Takes the number by value, so the coroutine does not depend on the fixture once it has been
  // called.
  static async::Task<std::optional<std::int64_t>> workerFreeBytes(std::int64_t bytes) {
    co_return std::optional<std::int64_t>(bytes);
  }
  // Reads through a separate DownloadQueue object, so it sees the stored queue and not the
  // worker's own state. The outcome is held in a variable so that it outlives the loop over its
  // value.
  std::vector<std::string> queuedIds() {
    std::vector<std::string> ids;
    auto outcome = corvanta::test::runTask(downloads::DownloadQueue().read("u1"));
    for (const auto& r : outcome.get()) ids.push_back(r.mediaId());
    return ids;
  }
  bool onDisk(const std::string& id) { return dir_.exists("support/offline-media/u1/" + id + ".media"); }

  corvanta::test::TestHttpServer server_;
  std::shared_ptr<offline_library::SharedOfflineLibraryStore> store_;
  // 2 to the power of 40 bytes, far more than the few thousand that are served, so space is no
  // limit until a test lowers it.
  std::int64_t workerFreeBytes_ = 1LL << 40;
};

TEST_F(PlaylistDownloadsEndToEndTest, MarkingDownloadsTheNewMediaAndUnmarkingKeepsTheFiles) {
  serve("m1", 1000);
  serve("m2", 2000);
  // m1 is listed twice on purpose; a single request for its content is expected below.
  items_["p1"] = {downloadEntry("m1", 1000), downloadEntry("m2", 2000), downloadEntry("m1", 1000)};
  startReal();

  corvanta::test::runTask(updates().setEnabled("p1", true)).get();
  EXPECT_EQ(prefs_->getStringList("downloads.playlist_updates.u1"), std::optional(std::vector<std::string>{"p1"}));
  // Waits for the queue as well as the files, because a request may still be listed when its file
  // appears.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return onDisk("m1") && onDisk("m2") && queuedIds().empty(); }));
  EXPECT_EQ(dir_.read("support/offline-media/u1/m2.media").size(), 2000u);
  EXPECT_EQ(server_.count("GET", "/api/v1/telegram/media/m1/content"), 1u);
  EXPECT_EQ(corvanta::test::runTask(store_->pinned("u1")).get(), (std::set<std::string>{"m1", "m2"}));
  EXPECT_EQ(container_->read(playlistDownloadWaitStatusProvider("p1")), std::nullopt);

  // A new entry that the worker cannot fit yet stays queued for the playlist.
  workerFreeBytes_ = 0;
  serve("m3", 3000);
  items_["p1"].push_back(downloadEntry("m3", 3000));
  // Editing items_ notifies nobody. Invalidating the provider makes it load again, and the watcher
  // then syncs p1 with the new entry.
  container_->invalidate(playlistItemsProvider("p1"));
  // The zero is given to the worker's probe alone, so the playlist run still queues m3 and it is
  // the worker that holds it back.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return container_->read(downloads::downloadWorkerProvider).spaceBlocked; }));
  // m1 and m2 are already on disk and were not queued a second time.
  EXPECT_EQ(queuedIds(), (std::vector<std::string>{"m3"}));

  corvanta::test::runTask(updates().setEnabled("p1", false)).get();
  // The request for m3 was there for p1 alone, so it goes when p1 is unmarked, while finished
  // files stay.
  EXPECT_TRUE(queuedIds().empty());
  EXPECT_TRUE(onDisk("m1"));
  EXPECT_TRUE(onDisk("m2"));
  EXPECT_FALSE(onDisk("m3"));
  // The last removal leaves an empty list under the key, not a missing key.
  EXPECT_EQ(prefs_->getStringList("downloads.playlist_updates.u1"), std::optional(std::vector<std::string>{}));
}

}  // namespace
}  // namespace corvanta::playlists::test
