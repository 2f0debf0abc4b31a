// The playlist header's offline lines built from the verified downloads, the worker's queue and the
// download gate, and the "Keep offline" question. The gallery test renders them in the root view in
// English and Persian, light and dark; with CORVANTA_GALLERY_DIR set the pictures are saved there.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "features/downloads/application/download_telemetry.h"
#include "features/downloads/application/download_worker.h"
#include "features/downloads/data/download_queue.h"
#include "features/home/application/home_radar.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/playlists/presentation/playlist_offline_readiness_block.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/features/playlists/application/playlist_download_test_support.h"
#include "tests/support/gallery.h"

namespace corvanta::playlists::test {
namespace {

// The offline library's pins and items, held back while `gate` is closed.
class HeldOfflineLibrary final : public offline_media::OfflineLibraryPort {
 public:
  // The wait comes before the answer, so a closed gate keeps the verified downloads from loading.
  // Tests that set no gate get the pins without releasing anything. The user id is ignored.
  async::Task<std::optional<std::set<std::string>>> readPins(std::string) override {
    co_await authentication::authtest::pass(gate);
    co_return std::optional<std::set<std::string>>(std::set<std::string>{"m1"});
  }
  // Not held by the gate: holding the pins is enough to keep the block empty. It names the same m1
  // as the pins.
  async::Task<std::vector<library::MediaItem>> readItems(std::string) override {
    co_return std::vector<library::MediaItem>{library::MediaItem({.id = "m1", .chatId = 1, .title = "Song m1"})};
  }
  // Removing and unpinning change nothing, so m1 stays in the library throughout a test.
  async::Task<void> removeItems(std::string, std::set<std::string>) override { co_return; }
  async::Task<void> unpin(std::string, std::set<std::string>) override { co_return; }

  std::shared_ptr<authentication::authtest::Gate> gate;
};

// The same user as in the folder, the preference key and the queue of `startBlock`; with another
// id those would not be found.
async::Task<std::optional<std::string>> readinessUser() { co_return std::optional<std::string>("u1"); }

// m1 is on the device, m2 waits, m3 failed, m4 is no longer available and m5 was never asked for.
class PlaylistOfflineBlockTest : public PlaylistDownloadFixture {
 protected:
  // The window goes first because its widgets were built with a reference to the container, then
  // the subscriptions made on the container, then the container itself. Draining the main loop
  // last lets queued work finish while the folder and the library, which are members, still exist.
  ~PlaylistOfflineBlockTest() override {
    window_.reset();
    subscriptions_.clear();
    container_.reset();
    corvanta::test::drainMainLoop();
  }

  // Files, preference and link state are prepared before `start` so that the providers find them
  // on their first read. `metered` changes nothing but the kind of link.
  void startBlock(bool metered) {
    storage::ensureDirectory(folder_.userDir("u1"));
    offline_media::test::writeFile(folder_.userDir("u1") + "/m1.media", "ready");
    // With this rule on, a mobile link holds downloads back and Wi-Fi lets them run; that decides
    // whether the block shows its line about unmetered connections.
    prefs_->setBool("downloads.wifi_only.u1", true);
    link_->report({metered ? network::LinkTransport::mobile : network::LinkTransport::wifi});
    auto settings = std::make_shared<playback::SharedDownloadSettings>([] { return readinessUser(); }, prefs_);
    auto cache = std::make_shared<offline_media::OfflineMediaCache>(
        offline_media::OfflineMediaCache::Options{nullptr, nullptr, library_});
    start({
        playback::downloadSettingsProvider.overrideWithValue(std::shared_ptr<playback::DownloadSettings>(settings)),
        offline_media::offlineMediaCacheProvider.overrideWithValue(cache),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(link_)),
        downloads::downloadTelemetryProvider.overrideWithValue(
            std::shared_ptr<downloads::DownloadTelemetry>(std::make_shared<SilentPlaylistDownloadTelemetry>())),
    });
    auto& worker = container_->controller(downloads::downloadWorkerProvider);
    downloads::DownloadQueue queue;
    corvanta::test::runTask(queue.add("u1", {"m2", "m3"}, std::nullopt, {})).get();
    // After three recorded failures m3 counts as failed instead of waiting. m2 has none and stays
    // in the queue as waiting.
    for (int i = 0; i < 3; ++i) corvanta::test::runTask(queue.recordFailure("u1", "m3")).get();
    subscriptions_.push_back(container_->listen(downloads::downloadWorkerProvider, [](const auto&) {}));
    // The worker is paused around `resume`: resuming makes it take up the queue of u1, and the
    // second pause keeps it from working on m2, which the tests expect to find still waiting.
    worker.pause();
    corvanta::test::runTask(worker.resume("u1")).get();
    worker.pause();
    // The worker's state follows later through the main loop, so a block built before this could
    // count m3 wrongly.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return container_->read(downloads::downloadWorkerProvider).failed.size() == 1; }));
  }
  // Five entries for the five states the block counts. Each is rebuilt from its fields to give it
  // a readable title in the wanted language.
  static std::vector<PlaylistItem> entries(bool persian = false) {
    auto named = [persian](const std::string& id, bool available, std::optional<std::int64_t> duration) {
      auto item = downloadEntry(id, 1000, available, duration);
      auto fields = item.fields();
      auto media = fields.media.fields();
      media.title = persian ? "ترانه " + id : "Song " + id;
      fields.media = library::MediaItem(media);
      return PlaylistItem(fields);
    };
    // m1, the ready one, lasts 200 seconds, which the block shows as 3 min. m5 has no duration,
    // but it is not ready, so the count of ready files with unknown duration stays 0.
    return {named("m1", true, 200), named("m2", true, 60), named("m3", true, 60), named("m4", false, 60),
            named("m5", true, std::nullopt)};
  }
  // The overlay host lies between the window and the content so that a dialog has a place to open,
  // and the tests search it for that dialog. `host_` is owned by the window and is valid until
  // `window_` is reset.
  void show(Gtk::Widget& content) {
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->add(content);
    window_ = corvanta::test::showInWindow(*host_, 480, 400);
    corvanta::test::settle();
  }

  offline_media::test::CacheFolder folder_;
  std::shared_ptr<HeldOfflineLibrary> library_ = std::make_shared<HeldOfflineLibrary>();
  widgets::OverlayHost* host_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(PlaylistOfflineBlockTest, TheBlockCountsTheQueueAndTheVerifiedFilesAndRetriesTheFailed) {
  // Set before `startBlock`, so that even the first read of the pins waits.
  library_->gate = std::make_shared<authentication::authtest::Gate>();
  startBlock(true);
  auto* block = Gtk::make_managed<PlaylistOfflineReadinessBlock>(*container_, "u1");
  block->setPlaylist(entries(), time::DateTime::utcFromFields(2026, 1, 1));
  show(*block);
  EXPECT_TRUE(block->shownLines().empty()) << "absent until the verified downloads have loaded";
  EXPECT_FALSE(block->get_visible());
  library_->gate->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !block->shownLines().empty(); }));
  const auto lines = block->shownLines();
  ASSERT_EQ(lines.size(), 4u);
  // The parts add up to the five entries: m1 ready, m2 waiting, m3 failed, m4 unavailable and m5
  // not requested.
  EXPECT_EQ(lines[0], "On this device: 1/5 ready · 1 waiting · 1 failed · 1 unavailable · 1 not requested");
  EXPECT_EQ(lines[1], "Known ready duration: 3 min; 0 files have unknown duration.");
  EXPECT_EQ(lines[2], "Download on unmetered connections only");
  // `rfind` from position 0 tests for a prefix; the time after it is left open.
  EXPECT_EQ(lines[3].rfind("Last saved ", 0), 0u) << lines[3];
  ASSERT_NE(block->retryButton(), nullptr);
  EXPECT_EQ(block->retryButton()->get_label(), "Try again");
  EXPECT_TRUE(block->retryButton()->get_can_focus());

  // Trying again moves m3 from failed to waiting, so the counts go from 1 and 1 to 2 and 0. The
  // worker's state changes first and the block follows it, hence the two waits.
  block->retryButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return container_->read(downloads::downloadWorkerProvider).failed.empty(); }));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return block->retryButton() == nullptr; }));
  EXPECT_EQ(block->shownLines()[0], "On this device: 1/5 ready · 2 waiting · 0 failed · 1 unavailable · 1 not requested");
}

TEST_F(PlaylistOfflineBlockTest, NoWifiLineWhileDownloadsMayRun) {
  startBlock(false);
  auto* block = Gtk::make_managed<PlaylistOfflineReadinessBlock>(*container_, "u1");
  block->setPlaylist(entries(), std::nullopt);
  show(*block);
  // Waiting for the gate's value matters: until it is known, a missing network line would prove
  // nothing. No saved time was given either, so two lines remain.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    return container_->read(playback::downloadsAllowedNowProvider).hasValue() && block->shownLines().size() == 2;
  }));
  EXPECT_EQ(block->shownLines()[1], "Known ready duration: 3 min; 0 files have unknown duration.");
}

TEST_F(PlaylistOfflineBlockTest, TheQuestionShowsTheCostAndTheNetworkRuleAndCancelSaysNo) {
  startBlock(false);
  auto* page = Gtk::make_managed<Gtk::Box>();
  show(*page);
  async::TaskScope scope;
  std::optional<bool> answer;
  // One byte short of 150 × 1048576 has to read as 149 MB: the size is cut down, not rounded,
  // which keeps "At least" true.
  KeepOfflineCost cost{.knownBytes = 150LL * 1048576 - 1, .unknownCount = 2};
  // The task waits for the dialog's answer, so `answer` stays empty until a button is clicked;
  // that tells a refusal apart from no answer yet.
  async::spawn(scope, confirmKeepOffline(*page, cost, false), [&](async::Outcome<bool> o) { answer = o.get(); });
  corvanta::test::settle();
  auto* dialog = corvanta::test::findByName(*host_, "keep-offline-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(corvanta::test::findLabel(*dialog,
                                      "At least 149 MB; 2 files have unknown size. Downloads continue while the app "
                                      "can run.\nDownloads may use any network"),
            nullptr);
  auto* yes = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, "confirm-yes"));
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->get_label(), "Keep offline");
  EXPECT_TRUE(yes->is_focus());
  static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, "confirm-no"))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

GALLERY_F(PlaylistOfflineBlockTest, GalleryOfTheBlockAndTheQuestion) {
  // Started once on a metered link, so the pictures of the block include the network line. The
  // container is shared by all languages and themes.
  startBlock(true);
  for (const char* language : {"en", "fa"}) {
    const bool persian = std::string(language) == "fa";
    for (auto mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      {
        PlaylistOfflineReadinessBlock* block = nullptr;
        library::gallery::LibraryGalleryRoot root(language, mode, [&] {
          auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
          page->set_margin_start(16);
          page->set_margin_end(16);
          page->set_margin_top(16);
          block = Gtk::make_managed<PlaylistOfflineReadinessBlock>(*container_, "u1");
          block->setPlaylist(entries(persian), time::DateTime::utcFromFields(2026, 1, 1));
          page->pack_start(*block, Gtk::PACK_SHRINK);
          return page;
        }, 480, 320);
        // The retry button appears once the downloads and the queue have been counted; before that
        // the picture would show an empty block.
        ASSERT_TRUE(corvanta::test::runUntil([&] { return block->retryButton() != nullptr; }));
        EXPECT_TRUE(root.capture("playlist-offline-readiness"));
      }
      {
        // Kept outside the builder because the question needs a widget that is already in the
        // window.
        Gtk::Box* page = nullptr;
        library::gallery::LibraryGalleryRoot root(language, mode, [&] {
          return page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
        // Nobody answers this question. Declared after the root, the scope ends before the window
        // does.
        async::TaskScope dialogs;
        async::spawn(dialogs, confirmKeepOffline(*page, KeepOfflineCost{.knownBytes = 157286399, .unknownCount = 2}, true));
        ASSERT_TRUE(corvanta::test::runUntil([&] { return corvanta::test::findByName(root.root(), "keep-offline-dialog"); }));
        EXPECT_TRUE(root.capture("keep-offline-dialog"));
      }
      // Work left behind by the two closed roots runs here, before the next theme builds its own.
      corvanta::test::drainMainLoop();
    }
  }
}

}  // namespace
}  // namespace corvanta::playlists::test
