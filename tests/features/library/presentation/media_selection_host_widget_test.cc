/*
 * Drives the selection host as a user would, with list gestures and batch bar buttons found by
 * name, and checks the selection, the bar, the messages and the effects on playback, storage and
 * the download queue. The fixture builds a provider container with network, playback, download and
 * playlist parts replaced, then shows the host on a navigator above a first page. A typical test
 * clicks, pumps the main loop until the host is no longer busy, then asserts. Stored completions
 * hold calls open, so a test can inspect the busy state or remove the screen midway.
 */
#include "features/library/presentation/media_selection_host.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/downloads/application/download_telemetry.h"
#include "features/downloads/application/download_worker.h"
#include "features/downloads/data/download_queue.h"
#include "features/downloads/data/media_downloader.h"
#include "features/library/presentation/media_selection_scope.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/library/presentation/selection_check.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/domain/playback_state.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "app/presentation/catalogue_texts.h"
#include "app/presentation/corvanta_app.h"
#include "app/widgets/localizations.h"
#include "app/widgets/pull_to_refresh.h"
#include "core/network/network_errors.h"
#include "features/library/presentation/library_states.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/test_paths.h"
#include "tests/support/widget_render.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/fake_playback_rig.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/gallery.h"

namespace corvanta::library {
namespace {

using Ids = std::vector<std::string>;

MediaItem hostAudio(const std::string& id, bool favorite = false) {
  return MediaItem({.id = id, .title = "Song " + id, .kind = MediaKind::audio, .durationSeconds = 200,
                    .isFavorite = favorite});
}
MediaItem hostVideo(const std::string& id) {
  return MediaItem({.id = id, .title = "Clip " + id, .kind = MediaKind::video, .durationSeconds = 600});
}

// Both calls finish at once with the same token, so no test waits on a sign-in or a refresh.
class HostTokens final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { co_return "tok"; }
  async::Task<std::string> refresh() override { co_return "tok"; }
};

class SilentDownloadTelemetry final : public downloads::DownloadTelemetry {
 public:
  void track(const std::string&, const downloads::TelemetryProperties&) override {}
};

// The media transfer boundary: every download waits until the test ends.
class WaitingDownloader final : public downloads::MediaDownloader {
 public:
  // The id is recorded before the coroutine suspends, so `started` shows which jobs were begun, in
  // order, although none can finish until a test resolves its completion in `held`.
  async::Task<void> download(downloads::MediaDownloadJob job) override {
    started.push_back(job.mediaId);
    auto hold = [this](async::Completion<void> done) { held.push_back(done); };
    co_await async::fromCallback<void>(hold);
  }
  void interruptDownloads(const std::string&, const std::set<std::string>&, bool) override {}
  std::shared_ptr<playback::OfflineCacheFigures> figures() override { return nullptr; }
  Ids started;
  std::vector<async::Completion<void>> held;
};

async::Task<std::optional<std::string>> hostUser() { co_return std::string("u1"); }
async::Task<std::string> hostToken() { co_return std::string("tok"); }
async::Task<void> finishNow() { co_return; }

// A remove or favourite callback the test answers one call at a time.
class ScriptedCalls {
 public:
  // The order matters: the call is logged first, so a refused one still shows in `calls`; a
  // refusal comes next and wins over `hold`; only then may the call wait. With failing = {"b"},
  // call("b") leaves "b" in the log and throws "refused b" to whoever awaits the task.
  async::Task<void> call(std::string what) {
    calls.push_back(what);
    if (failing.contains(what)) throw std::runtime_error("refused " + what);
    if (!hold) co_return;
    auto start = [this](async::Completion<void> done) { pending.push_back(done); };
    co_await async::fromCallback<void>(start);
  }
  Ids calls;
  // Matched against the exact text given to call(): an item id such as "b" for a favourite, but
  // "remove b" when the call comes through removeEach.
  std::set<std::string> failing;
  bool hold = false;
  // Oldest waiting call first. Resolving or rejecting the front does not take it out, so a test
  // that answers several calls has to pop each one itself.
  std::deque<async::Completion<void>> pending;
};

// Holds the environment and the widget pointers the tests share. A test sets `shown`, `sheetAdds`
// and its scripted calls first, then calls open(), which builds the list, the host, the navigator
// and the window from them.
class MediaSelectionHostTest : public ::testing::Test {
 protected:
  MediaSelectionHostTest() : english(l10n::lookupAppLocalizations("en")) {
    // Sends the app's storage to the temporary folder, so that the offline store writes below
    // support/ there and leaves nothing behind for the next test.
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir.file("support"), dir.file("cache")));
    prefs = storage::Preferences::openSync(dir.file("support/preferences.json"));
    // The key ends in "u1", the user that hostUser() names and the host is built for. The
    // connectivity source starts with a wifi link, so this setting does not hold the downloads
    // back.
    prefs->setBool("downloads.wifi_only.u1", true);
    rig = std::make_unique<playback::test::FakePlaybackRig>(prefs);
    server.on("GET", "/api/v1/health", corvanta::test::ScriptedResponse::json(200, "{}"));
    // Several overrides capture `this`, so the container must not outlive the fixture's members;
    // the destructor therefore resets it by hand.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<HostTokens>())),
        network::connectivitySourceProvider.overrideWithValue(
            std::shared_ptr<network::ConnectivitySource>(connectivity)),
        network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
          // The probe finishes at once, without an error and without touching the network. Tests
          // that need the offline state report it through goOffline().
          return std::make_unique<network::NetworkStatusController>(
              connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
        rig->controllerOverride(),
        playback::downloadSettingsProvider.overrideWithValue(std::shared_ptr<playback::DownloadSettings>(
            std::make_shared<playback::SharedDownloadSettings>([] { return hostUser(); }, prefs))),
        downloads::downloadTelemetryProvider.overrideWithValue(
            std::shared_ptr<downloads::DownloadTelemetry>(std::make_shared<SilentDownloadTelemetry>())),
        downloads::mediaDownloaderProvider.overrideWithValue(std::shared_ptr<downloads::MediaDownloader>(downloader)),
        playlistSeamsProvider.overrideWith([this](state::Ref&) {
          return PlaylistSeams{
              .showAddToPlaylistSheet =
                  [this](Gtk::Widget&, std::vector<MediaItem> items) {
                    // The item count is kept for the playlist test, and the answer is taken from
                    // `sheetAdds` as the sheet opens, so a test has to set it before the click.
                    sheetOpenedWith = items.size();
                    return sheetAnswer(sheetAdds);
                  },
              .showAddOneToPlaylistSheet = [](Gtk::Widget&, MediaItem) { return sheetClosed(); },
              .playlistErrorMessage = [](const l10n::AppLocalizations&,
                                         std::exception_ptr) { return std::string("playlist error"); },
          };
        }),
    });
    // The subscription is held until the destructor. The restore is then run to its end, so that
    // it cannot land in the middle of a test and change the queue under it.
    keepPlayback = container->listen(playback::playbackControllerProvider, [](const playback::PlaybackState&) {});
    corvanta::test::runTask(container->controller(playback::playbackControllerProvider).restored());
    // The default direction belongs to the whole process, so it is set before each test and again
    // afterwards; otherwise a right-to-left language in one test could turn the layout of the
    // next.
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }
  // Widgets go first, because the host was given a reference to the container. The subscription
  // follows, then the container, then the rig whose override it used. The loop is drained before
  // the directories are reset, so that late work still finds the temporary folder.
  ~MediaSelectionHostTest() override {
    window.reset();
    keepPlayback = {};
    container.reset();
    rig.reset();
    for (int i = 0; i < 10; ++i) corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }
  // The answer is a parameter, so it is copied into the coroutine frame; changing `sheetAdds`
  // later does not alter a sheet that is already open.
  static async::Task<std::optional<int>> sheetAnswer(std::optional<int> adds) { co_return adds; }
  static async::Task<void> sheetClosed() { co_return; }

  // The host over a virtual list of `shown` (in a pull-to-refresh when one is given).
  void buildHost(MediaSelectionHostOptions options, widgets::PullToRefresh* pull = nullptr) {
    // A getter, not a snapshot: it reads `shown` each time it is called, which is how the host
    // sees a list changed by showOnly().
    if (!options.items) options.items = [this] { return shown; };
    // The model holds ids alone, while the host looks items up in `shown` by the same index. The
    // two must therefore keep the same length and order.
    model = std::make_shared<widgets::VectorListModel<std::string>>(idsOf(shown));
    list = Gtk::make_managed<widgets::VirtualList>();
    list->setRowHeight(48);
    list->setModel(model);
    list->setFactory(std::make_shared<LabelRows>(model));
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->add(*list);
    hostView = Gtk::make_managed<MediaSelectionHost>(*container, "u1", std::move(options));
    if (pull) {
      pull->setChild(*scroller);
      hostView->setChild(*pull);
    } else {
      hostView->setChild(*scroller);
    }
    // Turns a row index into its item. With the five default items, index 1 gives "b" and index 5
    // gives nothing instead of reading past the end.
    hostView->attachList(*list, [this](std::size_t index) -> std::optional<MediaItem> {
      if (index >= shown.size()) return std::nullopt;
      return shown[index];
    });
  }
  // A navigator with a first page and, above it, the host.
  void open(MediaSelectionHostOptions options, int width = 800) {
    // Leaves the navigator at depth 2, with the host on top, so one successful pop takes the host
    // away and uncovers "first". The messenger that snackText() reads belongs to this navigator
    // too.
    buildHost(std::move(options));
    navigator = Gtk::make_managed<widgets::Navigator>();
    navigator->get_style_context()->add_class("corvanta-root");
    navigator->push(*Gtk::make_managed<Gtk::Label>("first"), "first");
    navigator->push(*hostView, "media");
    // A second open() in the same test replaces the earlier window here, after the new host, list
    // and navigator pointers are already in place.
    window = corvanta::test::showInWindow(*navigator, width, 700);
    corvanta::test::settle();
  }
  // `shown` has to change first, since both the model's ids and the host's item getter are read
  // from it. The rebuild comes last and lets the host drop selected items that are no longer
  // listed.
  void showOnly(std::vector<MediaItem> items) {
    shown = std::move(items);
    model->reset(idsOf(shown));
    hostView->rebuild();
  }
  static Ids idsOf(const std::vector<MediaItem>& items) {
    Ids ids;
    for (const auto& item : items) ids.push_back(item.id());
    return ids;
  }
  // Selects in the order of `ids`, not of the list: {"c", "a", "e"} gives the selection c, a, e,
  // and the queue order tests rely on that. An id that is not in `shown` is passed over silently.
  void selectIds(const Ids& ids) {
    for (const auto& id : ids) {
      for (const auto& item : shown)
        if (item.id() == id) hostView->selection().select(item);
    }
  }
  Ids selected() { return idsOf(hostView->selection().items()); }
  // Null when the bar has no widget of that name or it is not a button. click() checks for this;
  // tests that use the result directly count on the button being there.
  Gtk::Button* barButton(const std::string& name) {
    return dynamic_cast<Gtk::Button*>(corvanta::test::findByName(hostView->batchBar(), name));
  }
  std::string countText() {
    return static_cast<Gtk::Label*>(corvanta::test::findByName(hostView->batchBar(), "batch-count"))->get_text();
  }
  // Returns the first non-empty label in the current message, or an empty string when no message
  // is up. Comparing with "" therefore asserts that nothing was shown.
  std::string snackText() {
    Gtk::Widget* view = navigator->messenger().currentView();
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  void click(const std::string& name) {
    auto* button = barButton(name);
    // A failed ASSERT in a helper returns from the helper, not from the test, so the lines after a
    // click() still run.
    ASSERT_NE(button, nullptr) << name;
    // Emits the signal directly, whatever the button's sensitivity, so a click on a greyed-out
    // button still reaches the host's handler. Settling afterwards runs the work the click queued,
    // which may already finish a short action.
    button->clicked();
    corvanta::test::settle();
  }
  // Reports the service as unreachable straight to the controller; the connectivity source still
  // shows its wifi link.
  void goOffline() { container->controller(network::networkStatusControllerProvider).reportUnreachable(std::nullopt); }

  // Rows are plain labels. Binding overwrites the whole text, so a row used again for another
  // index shows nothing of its former item.
  class LabelRows : public widgets::RowFactory {
   public:
    explicit LabelRows(std::shared_ptr<widgets::VectorListModel<std::string>> model) : model_(std::move(model)) {}
    Gtk::Widget* createRow() override { return new Gtk::Label(); }
    void bindRow(Gtk::Widget& row, std::size_t index) override {
      static_cast<Gtk::Label&>(row).set_text(model_->itemAt(index));
    }

   private:
    std::shared_ptr<widgets::VectorListModel<std::string>> model_;
  };

  // Declared ahead of the other members, with the override right after the clock it refers to. The
  // fake time is thus in force before the rest is built and is taken away after the rest is gone.
  async::FakeClock clock;
  async::ScopedClockOverride useClock{clock};
  corvanta::test::TempDir dir;
  corvanta::test::TestHttpServer server;
  std::unique_ptr<l10n::AppLocalizations> english;
  std::shared_ptr<storage::Preferences> prefs;
  std::unique_ptr<playback::test::FakePlaybackRig> rig;
  std::shared_ptr<network::ManualConnectivitySource> connectivity = std::make_shared<network::ManualConnectivitySource>(
      std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::shared_ptr<WaitingDownloader> downloader = std::make_shared<WaitingDownloader>();
  // What the next sheet reports as added. In the playlist test 0 keeps the selection and 2 clears
  // it.
  std::optional<int> sheetAdds;
  std::size_t sheetOpenedWith = 0;
  std::unique_ptr<state::ProviderContainer> container;
  state::Subscription keepPlayback;
  // Change this directly only before open(), which copies the ids into the model; afterwards use
  // showOnly(), which keeps the list and the host in step.
  std::vector<MediaItem> shown = {hostAudio("a"), hostAudio("b"), hostAudio("c"), hostAudio("d"), hostAudio("e")};
  std::shared_ptr<widgets::VectorListModel<std::string>> model;
  widgets::VirtualList* list = nullptr;
  // Not owned here: the widget tree owns the host. Once the screen is popped or the window reset
  // the pointer is stale, so tests set it to null and must not call selected(), click() or
  // barButton() until a new host is built.
  MediaSelectionHost* hostView = nullptr;
  widgets::Navigator* navigator = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(MediaSelectionHostTest, ListGesturesSelectAndItemsLeavingTheListLeaveTheSelection) {
  open({});
  EXPECT_FALSE(hostView->batchBar().get_visible());
  // Row indices start at 0, so a long press on 1 takes "b" and a toggle on 3 adds "d". Either
  // gesture alone can start or extend a selection.
  list->signalLongPressed().emit(1);
  list->signalToggleRequested().emit(3);
  corvanta::test::settle();
  EXPECT_EQ(selected(), (Ids{"b", "d"}));
  EXPECT_TRUE(hostView->batchBar().get_visible());
  EXPECT_EQ(countText(), english->selectedCount(2));
  EXPECT_TRUE(list->rowForIndex(3)->get_style_context()->has_class("selected"));
  EXPECT_FALSE(list->rowForIndex(2)->get_style_context()->has_class("selected"));

  // "b" is filtered out of the list: it leaves the selection, and the count follows.
  showOnly({hostAudio("a"), hostAudio("c"), hostAudio("d")});
  corvanta::test::settle();
  EXPECT_EQ(selected(), (Ids{"d"}));
  EXPECT_EQ(countText(), english->selectedCount(1));

  click("batch-select-all");
  // Select all appends what is not yet selected, in list order: "d" was there already, then "a"
  // and "c" follow. With everything selected, the second click clears instead, and the bar hides
  // with the empty selection.
  EXPECT_EQ(selected(), (Ids{"d", "a", "c"}));
  click("batch-select-all");
  EXPECT_TRUE(selected().empty());
  EXPECT_FALSE(hostView->batchBar().get_visible());
}

TEST_F(MediaSelectionHostTest, BackClearsTheSelectionFirstThenLeaves) {
  open({});
  selectIds({"a", "b", "c"});
  EXPECT_FALSE(navigator->maybePop());  // held back
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_TRUE(selected().empty());
  // Nothing is selected any more, so this one leaves the screen; hostView must not be used from
  // here on.
  navigator->maybePop();
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(MediaSelectionHostTest, OfflineOnlyTheQueueAndADownloadRemovalStayEnabled) {
  ScriptedCalls removals;
  open({.getAccessToken = [] { return hostToken(); },
        .removal = MediaRemoval::download,
        .onRemove = [&removals](std::vector<MediaItem>) { return removals.call("remove"); }});
  selectIds({"a"});
  goOffline();
  corvanta::test::settle();
  // Both buttons need a selection as well as permission to work offline, so "a" is selected before
  // the connection is reported lost.
  EXPECT_TRUE(barButton("batch-add-to-queue")->get_sensitive());
  EXPECT_TRUE(barButton("batch-remove")->get_sensitive());
  EXPECT_FALSE(barButton("batch-add-to-playlist")->get_sensitive());
  EXPECT_FALSE(barButton("batch-download")->get_sensitive());
  // The disabled button explains itself in its tooltip, while the removal, still usable, carries
  // none.
  EXPECT_EQ(barButton("batch-download")->get_tooltip_text(), english->offlineActionUnavailable());
  EXPECT_EQ(barButton("batch-remove")->get_tooltip_text(), "");
}

TEST_F(MediaSelectionHostTest, WhileAnActionRunsTheBarIsBusyAndAFailureEndsIt) {
  ScriptedCalls removals;
  // Set before the click, so that the removal suspends and the host stays busy while the bar is
  // inspected.
  removals.hold = true;
  open({.removal = MediaRemoval::fromPlaylist,
        .onRemove = [&removals](std::vector<MediaItem>) { return removals.call("remove"); }});
  selectIds({"a", "b"});
  click("batch-remove");
  EXPECT_TRUE(hostView->busy());
  for (const char* name : {"batch-clear", "batch-select-all", "batch-add-to-queue", "batch-remove"})
    EXPECT_FALSE(barButton(name)->get_sensitive()) << name;
  EXPECT_TRUE(corvanta::test::findByName(hostView->batchBar(), "batch-progress")->get_visible());
  click("batch-add-to-queue");  // ignored while busy
  EXPECT_EQ(removals.calls, Ids{"remove"});

  // Resumes the host's action with an error. The text expected below comes from the
  // playlistErrorMessage seam of the fixture, and the selection survives so that the user can try
  // again.
  removals.pending.front().reject(std::make_exception_ptr(std::runtime_error("gone")));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  corvanta::test::settle();
  EXPECT_EQ(snackText(), "playlist error");
  EXPECT_EQ(selected(), (Ids{"a", "b"}));
  EXPECT_TRUE(barButton("batch-remove")->get_sensitive());
}

TEST_F(MediaSelectionHostTest, AddToQueueRefusesMixedKindsStartsPlaybackThenAppends) {
  // Added before open(), so the list is built with six rows and the video can be selected.
  shown.push_back(hostVideo("v"));
  open({});
  selectIds({"a", "v"});
  click("batch-add-to-queue");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  EXPECT_EQ(snackText(), english->queueMediaTypeMismatch());
  // One audio item and one video refuse the whole batch; nothing is dropped from the selection to
  // make it fit.
  EXPECT_EQ(selected(), (Ids{"a", "v"}));
  // Takes the message down, so that the next snackText() cannot pass by reading this one.
  navigator->messenger().hideCurrent();

  // Nothing plays: the selection becomes the queue, from its first item.
  hostView->selection().clear();
  selectIds({"b", "c"});
  click("batch-add-to-queue");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  corvanta::test::settle();
  EXPECT_EQ(snackText(), english->queuePrepared(2));
  const auto& state = container->read(playback::playbackControllerProvider);
  ASSERT_TRUE(state.current().has_value());
  EXPECT_EQ(state.current()->id(), "b");
  EXPECT_TRUE(selected().empty());
  navigator->messenger().hideCurrent();

  // Something plays: appended; items already queued add nothing.
  selectIds({"c"});
  // "c" was queued along with "b" in the step before, so nothing is added and the message says so.
  // The "d" and "e" that follow are both new, hence a count of 2.
  click("batch-add-to-queue");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  corvanta::test::settle();
  EXPECT_EQ(snackText(), english->alreadyInQueue());
  navigator->messenger().hideCurrent();
  selectIds({"d", "e"});
  click("batch-add-to-queue");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  corvanta::test::settle();
  EXPECT_EQ(snackText(), english->queuePrepared(2));
}

TEST_F(MediaSelectionHostTest, FavouritingKeepsOnlyTheFailedItemsSelected) {
  ScriptedCalls favorites;
  favorites.failing = {"b", "d"};
  shown = {hostAudio("a"), hostAudio("b"), hostAudio("c", true), hostAudio("d"), hostAudio("e")};
  open({.onToggleFavorite = [&favorites](MediaItem item) { return favorites.call(item.id()); }});
  selectIds({"e", "a", "b", "c", "d"});
  click("batch-favorite");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  corvanta::test::settle();
  // The calls follow the selection order e, a, b, c, d with "c" skipped. "d" is still called after
  // "b" has failed, so one refusal does not stop the rest. "a", "c" and "e" then leave the
  // selection.
  EXPECT_EQ(favorites.calls, (Ids{"e", "a", "b", "d"}));  // "c" was a favourite already
  EXPECT_EQ(selected(), (Ids{"b", "d"}));
  EXPECT_EQ(snackText(), english->unexpectedError());
}

TEST_F(MediaSelectionHostTest, DownloadStoresPinsAndQueuesInSelectionOrder) {
  // Listening keeps the worker alive for the test; without a live worker no queued request would
  // reach the downloader.
  auto keepWorker = container->listen(downloads::downloadWorkerProvider, [](const downloads::DownloadQueueView&) {});
  open({.getAccessToken = [] { return hostToken(); }});
  selectIds({"c", "a", "e"});
  click("batch-download");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  EXPECT_TRUE(selected().empty());
  std::exception_ptr reported;
  // Errors that nobody awaits would otherwise pass unseen. They are caught while the loop drains
  // and turned into a test failure. The earlier handler is put back at once, because this one
  // refers to a local variable.
  auto previous = async::setUnhandledErrorHandler([&](std::exception_ptr e) { reported = e; });
  corvanta::test::drainMainLoop();
  async::setUnhandledErrorHandler(previous);
  if (reported) {
    try {
      // An exception_ptr has no text of its own, so the error is thrown again to read its message.
      std::rethrow_exception(reported);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  auto store = container->read(offline_library::offlineLibraryStoreProvider);
  EXPECT_EQ(idsOf(corvanta::test::runTask(store->read("u1")).get()).size(), 3u);
  // The pins compare equal to a, c, e although the selection was c, a, e; the selection order is
  // checked on the queue below.
  EXPECT_EQ(corvanta::test::runTask(store->pinned("u1")).get(), (offline_library::MediaIds{"a", "c", "e"}));
  Ids queued;
  // Read through a fresh queue object, so the check sees what was saved. No download can have
  // finished, since the downloader holds each one, and all three requests are therefore still
  // there.
  const auto requests = corvanta::test::runTask(downloads::DownloadQueue().read("u1")).get();
  for (const auto& request : requests) queued.push_back(request.mediaId());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !downloader->started.empty(); }));
  // Only the first start is compared, because the wait ends as soon as one download has begun.
  EXPECT_EQ(downloader->started.front(), "c");
  EXPECT_EQ(queued, (Ids{"c", "a", "e"}));
  for (auto& held : downloader->held) held.resolve();
}

TEST_F(MediaSelectionHostTest, ADownloadStartedRunsToItsEndWhenTheScreenGoes) {
  auto keepWorker = container->listen(downloads::downloadWorkerProvider, [](const downloads::DownloadQueueView&) {});
  open({.getAccessToken = [] { return hostToken(); }});
  selectIds({"b", "d"});
  // Clicked directly and not through click(), which would settle the loop and might finish the
  // action before the screen is popped.
  barButton("batch-download")->clicked();
  ASSERT_TRUE(hostView->busy());
  navigator->pop();  // the screen goes before the steps are done
  corvanta::test::settle();
  hostView = nullptr;
  Ids queued;
  // The steps go on in the background, so the saved queue is read again on each pass. Clearing
  // first is essential: a queue holding just "b", read twice without it, would count as two.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    queued.clear();
    const auto requests = corvanta::test::runTask(downloads::DownloadQueue().read("u1")).get();
    for (const auto& request : requests) queued.push_back(request.mediaId());
    return queued.size() == 2;
  }));
  EXPECT_EQ(queued, (Ids{"b", "d"}));
  auto store = container->read(offline_library::offlineLibraryStoreProvider);
  EXPECT_EQ(corvanta::test::runTask(store->pinned("u1")).get(), (offline_library::MediaIds{"b", "d"}));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !downloader->started.empty(); }));
  for (auto& held : downloader->held) held.resolve();
}

// A removal the way the screens run one: a call per item.
async::Task<void> removeEach(ScriptedCalls* calls, std::vector<MediaItem> items) {
  // The next call starts only when the one before has been answered, so a held call stops the loop
  // at that item. The items are taken by value and live in the coroutine frame, while `calls` must
  // outlive the task.
  for (const auto& item : items) co_await calls->call("remove " + item.id());
}

TEST_F(MediaSelectionHostTest, AFavouriteOrARemovalStartedRunsToItsEndWhenTheScreenGoes) {
  struct Case {
    const char* button;
    Ids calls;
  };
  // Favourites are logged by bare id, whereas removals carry the "remove " prefix from removeEach,
  // so the expected logs differ between the cases.
  for (const Case& c : {Case{"batch-favorite", {"b", "d"}}, Case{"batch-remove", {"remove b", "remove d"}}}) {
    SCOPED_TRACE(c.button);
    ScriptedCalls calls;
    calls.hold = true;
    open({.onToggleFavorite = [&calls](MediaItem item) { return calls.call(item.id()); },
          .removal = MediaRemoval::fromPlaylist,
          .onRemove = [&calls](std::vector<MediaItem> items) { return removeEach(&calls, std::move(items)); }});
    selectIds({"b", "d"});
    barButton(c.button)->clicked();
    ASSERT_TRUE(hostView->busy());
    // One waiting call for two selected items shows that the host and removeEach work item by
    // item, not all at once.
    ASSERT_EQ(calls.pending.size(), 1u);
    navigator->pop();  // the screen goes after the first item's call has started
    corvanta::test::settle();
    hostView = nullptr;
    // Answering "b" lets the call for "d" begin, so each round first waits for a call to appear.
    // The answered one is popped, or the second round would find it again and resolve it twice.
    for (int answered = 0; answered < 2; ++answered) {
      ASSERT_TRUE(corvanta::test::runUntil([&] { return !calls.pending.empty(); }));
      calls.pending.front().resolve();
      calls.pending.pop_front();
    }
    corvanta::test::settle();
    EXPECT_EQ(calls.calls, c.calls);
  }
}

TEST_F(MediaSelectionHostTest, AFailedDownloadStepIsNotShownAndKeepsTheSelection) {
  // A file where the user's offline library folder should be: the store cannot write.
  std::filesystem::create_directories(dir.file("support/offline-library"));
  std::ofstream(dir.file("support/offline-library/u1")) << "in the way";
  open({.getAccessToken = [] { return hostToken(); }});
  selectIds({"a", "b"});
  std::exception_ptr reported;
  // Installed before the click, since the failure may already surface while click() settles, and
  // put back before the checks because the handler writes to a local variable.
  auto previous = async::setUnhandledErrorHandler([&](std::exception_ptr e) { reported = e; });
  click("batch-download");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  async::setUnhandledErrorHandler(previous);
  EXPECT_TRUE(reported);  // passed on, not shown
  EXPECT_EQ(snackText(), "");
  EXPECT_EQ(selected(), (Ids{"a", "b"}));
  // The store step fails ahead of the queueing, so no request is left behind for items that were
  // never stored.
  EXPECT_TRUE(corvanta::test::runTask(downloads::DownloadQueue().read("u1")).get().empty());
}

TEST_F(MediaSelectionHostTest, RemovingDownloadsAsksForTwoAndUndoesOnlyWithARestore) {
  ScriptedCalls removals;
  std::vector<Ids> restored;
  // Only the first id of each batch is logged, so removing "b" and "c" together adds the single
  // entry "b". A log of size 2 below therefore means two removals, not two items.
  open({.removal = MediaRemoval::download,
        .onRemove = [&removals](std::vector<MediaItem> items) { return removals.call(idsOf(items).front()); },
        .onRestore = [&restored](std::vector<MediaItem> items) { restored.push_back(idsOf(items)); }});
  selectIds({"a"});
  click("batch-remove");  // one: no question
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  EXPECT_EQ(removals.calls, Ids{"a"});
  EXPECT_EQ(corvanta::test::findByName(*navigator, "remove-downloads-dialog"), nullptr);
  navigator->messenger().hideCurrent();  // its undo is not the one under test

  selectIds({"b", "c"});
  click("batch-remove");
  auto* dialog = corvanta::test::findByName(*navigator, "remove-downloads-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(corvanta::test::findLabel(*dialog, english->removeDownloadsTitle(2)), nullptr);
  static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, "confirm-no"))->clicked();
  corvanta::test::settle();
  EXPECT_EQ(removals.calls, Ids{"a"});
  // Answering no leaves everything as it was, so the same two items can be removed again without
  // selecting them anew.
  EXPECT_EQ(selected(), (Ids{"b", "c"}));

  click("batch-remove");
  dialog = corvanta::test::findByName(*navigator, "remove-downloads-dialog");
  ASSERT_NE(dialog, nullptr);
  static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, "confirm-yes"))->clicked();
  // Waits for the second call as well as for the end of the busy state: right after the answer the
  // host may not be busy yet, and the second condition alone could pass too early.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return removals.calls.size() == 2 && !hostView->busy(); }));
  corvanta::test::settle();
  EXPECT_TRUE(selected().empty());
  auto* current = navigator->messenger().currentView();
  ASSERT_NE(current, nullptr);
  auto* undo = corvanta::test::findButton(*current, english->undo());
  ASSERT_NE(undo, nullptr);
  undo->clicked();
  corvanta::test::settle();
  // One restore call carrying both items, in selection order. The item removed at the start is not
  // in it, because its own undo was never pressed.
  EXPECT_EQ(restored, std::vector<Ids>{(Ids{"b", "c"})});
}

TEST_F(MediaSelectionHostTest, WithoutARestoreTheRemovalSaysHowManyPlainly) {
  ScriptedCalls removals;
  // No onRestore is given, so there is nothing an undo could call, and the message just counts the
  // removed items.
  open({.removal = MediaRemoval::fromFavorites,
        .onRemove = [&removals](std::vector<MediaItem>) { return removals.call("remove"); }});
  selectIds({"a", "b"});
  click("batch-remove");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  corvanta::test::settle();
  EXPECT_EQ(snackText(), english->removedCount(2));
  EXPECT_EQ(corvanta::test::findButton(*navigator->messenger().currentView(), english->undo()), nullptr);
}

TEST_F(MediaSelectionHostTest, AddToPlaylistClearsOnlyWhenTheSheetAddedSomething) {
  open({});
  selectIds({"a", "b"});
  // Zero added counts as nothing done, so the selection stays and the same two items go to the
  // sheet again on the second click.
  sheetAdds = 0;
  click("batch-add-to-playlist");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  EXPECT_EQ(sheetOpenedWith, 2u);
  EXPECT_EQ(selected(), (Ids{"a", "b"}));
  sheetAdds = 2;
  click("batch-add-to-playlist");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
  EXPECT_TRUE(selected().empty());
}

TEST_F(MediaSelectionHostTest, RowsFollowTheScopeOnlyWhileInAWindow) {
  open({});
  auto* check = Gtk::make_managed<SelectionCheck>();
  check->setChild(*Gtk::make_managed<Gtk::Label>("art"));
  int heard = 0;
  // Called once the widget sits in a window below the host, which is why the scope can be looked
  // up and used without a null check.
  MediaSelectionScope::watch(*check, [&] {
    ++heard;
    check->setSelected(MediaSelectionScope::maybeOf(*check)->contains("a"));
  });
  // A box outside any window stands in for a row that has been built but not placed yet.
  Gtk::Box loose;
  loose.add(*check);
  selectIds({"a"});
  EXPECT_EQ(heard, 0);  // not in a window: not subscribed

  // A GTK widget has one parent at a time, so the check leaves the loose box before it joins the
  // holder.
  loose.remove(*check);
  auto* holder = Gtk::make_managed<Gtk::Box>();
  holder->add(*check);
  hostView->add_overlay(*holder);
  holder->show_all();
  corvanta::test::settle();
  // The item was selected before the check entered the window, so the watch must catch up on
  // entry. The exact number of calls is left open.
  EXPECT_GE(heard, 1);
  EXPECT_TRUE(check->selected());
  EXPECT_TRUE(check->badge().get_visible());
  // Checked without pumping the loop: a change of the selection reaches its watchers inside the
  // call.
  hostView->selection().clear();
  EXPECT_FALSE(check->selected());
  EXPECT_FALSE(check->badge().get_visible());
}

// The root view asks for the signed-in screen, because the fake sign-in is already authenticated,
// and gets an empty box. The gallery keeps the pointer and fills the box with one piece after
// another.
class GalleryDelegate final : public app::RootDelegate {
 public:
  Gtk::Box* holder = nullptr;
  Gtk::Widget* buildAuthScreen() override { return Gtk::make_managed<Gtk::Label>("sign in"); }
  Gtk::Widget* buildSignedIn(const std::string&) override {
    holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    return holder;
  }
  void clearPendingLink() override {}
};

// Puts the completion into the caller's optional and waits, so the spinner keeps turning until the
// gallery resolves it. The optional must outlive the task.
async::Task<void> galleryRefresh(std::optional<async::Completion<void>>* pending) {
  auto start = [pending](async::Completion<void> done) { pending->emplace(done); };
  co_await async::fromCallback<void>(start);
}

// Renders the list kit inside the root view in English and Persian, light and dark: the skeletons,
// the empty and error blocks, the batch bar online, offline and busy, and the refresh spinner. With
// CORVANTA_GALLERY_DIR set the pictures are saved there for a person to look at.
GALLERY_F(MediaSelectionHostTest, GalleryOfTheListKit) {
  const char* dir = corvanta::test::galleryDir();
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      corvanta::test::FakeAppearance appearance;
      appearance.value = widgets::AppearanceChoice{.localeCode = std::string(language), .themeMode = mode};
      app::CatalogueTexts texts(l10n::AppLocalizationsDelegate().load(language));
      l10n::LocalizationScope scope;
      scope.setLocale(language);
      corvanta::test::FakeAuth auth;
      auth.state = {app::AuthPhase::authenticated, std::string("u1")};
      corvanta::test::FakePlatform platform;
      GalleryDelegate delegate;
      auto* root = Gtk::make_managed<app::CorvantaApp>(app::CorvantaAppDeps{
          appearance, widgets::AppearanceChoice{}, auth, texts, delegate, &platform,
          corvanta::test::sourceDir() + "/assets"});
      widgets::provideLocalizationScope(*root, scope);
      window = corvanta::test::showInWindow(*root, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      ASSERT_NE(delegate.holder, nullptr);
      const auto& t = widgets::localizationsFor(*delegate.holder);
      const std::string name = std::string(language) + (mode == widgets::ThemeMode::dark ? "-dark" : "-light");
      // The old content is deleted, not merely taken out, so pointers to a piece placed earlier
      // are stale after the next call. Looping is sound because get_children() returns a copy of
      // the list.
      auto place = [&](Gtk::Widget& content) {
        for (auto* child : delegate.holder->get_children()) delete child;
        delegate.holder->pack_start(content, Gtk::PACK_EXPAND_WIDGET);
        content.show_all();
      };
      // Settles twice, so that work queued during the first pass is also done before the picture
      // is taken. Without a gallery folder the rendering still runs and is checked; only the
      // saving is skipped.
      auto capture = [&](const std::string& what) {
        corvanta::test::settle();
        corvanta::test::settle();
        auto pixbuf = corvanta::test::renderWidget(*root);
        ASSERT_TRUE(pixbuf);
        if (dir) pixbuf->save(std::string(dir) + "/library-kit-" + name + "-" + what + ".png", "png");
      };

      place(*Gtk::make_managed<ChatsLoadingState>(false, SkeletonLeading::avatar));
      capture("skeleton-full");
      place(*Gtk::make_managed<ChatsLoadingState>(true, SkeletonLeading::artwork));
      capture("skeleton-compact");
      place(*Gtk::make_managed<ChatsEmptyState>(ChatsEmptyState::Content{
          .icon = "folder-music-symbolic", .title = t.couldNotLoad(), .text = t.mediaImportError(),
          .actionLabel = t.retry(), .action = [] {}, .actionIcon = "view-refresh-symbolic"}));
      capture("empty");
      // The two error pictures differ in the exception as well as the text: a socket error here, a
      // plain runtime error in the next.
      place(*Gtk::make_managed<ChatsErrorState>(t.connectionError(), [] {}, std::nullopt,
                                                std::make_exception_ptr(network::SocketException("x", "y"))));
      capture("error-offline");
      place(*Gtk::make_managed<ChatsErrorState>(t.mediaImportError(), [] {}, std::nullopt,
                                                std::make_exception_ptr(std::runtime_error("x"))));
      capture("error");

      ScriptedCalls removals;
      // Keeps the removal open, so the busy bar can be pictured at leisure.
      removals.hold = true;
      auto* pull = Gtk::make_managed<widgets::PullToRefresh>();
      std::optional<async::Completion<void>> pendingRefresh;
      pull->setAction([&pendingRefresh] { return galleryRefresh(&pendingRefresh); });
      // Uses buildHost() and not open(), since the root view already supplies the frame around the
      // host.
      buildHost({.onToggleFavorite = [](MediaItem) { return finishNow(); },
                 .getAccessToken = [] { return hostToken(); },
                 .removal = MediaRemoval::download,
                 .onRemove = [&removals](std::vector<MediaItem>) { return removals.call("remove"); }},
                pull);
      place(*hostView);
      // Runs the action, which fills pendingRefresh; the resolve below needs that completion to be
      // there.
      pull->refresh();
      capture("refresh");
      pendingRefresh->resolve();
      ASSERT_TRUE(corvanta::test::runUntil([&] { return !pull->isRefreshing(); }));
      // Three items, because a single download would be removed without the question that is
      // pictured next.
      selectIds({"a", "c", "d"});
      EXPECT_FALSE(list->boundIndices().empty());
      capture("bar-online");
      barButton("batch-remove")->clicked();
      auto* dialog = corvanta::test::findByName(*root, "remove-downloads-dialog");
      ASSERT_NE(dialog, nullptr);
      capture("remove-question");
      static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, "confirm-yes"))->clicked();
      // The answer has to pass through the main loop before the removal starts, so the test waits
      // for the busy state to begin.
      ASSERT_TRUE(corvanta::test::runUntil([&] { return hostView->busy(); }));
      capture("bar-busy");
      // Rejected and not resolved on purpose: a failed removal keeps the selection, and so the bar
      // stays up for the offline picture.
      removals.pending.front().reject(std::make_exception_ptr(std::runtime_error("kept")));
      ASSERT_TRUE(corvanta::test::runUntil([&] { return !hostView->busy(); }));
      navigator = nullptr;
      // Hides the failure message so that it does not show in the offline picture. It is reached
      // through the overlay host, since the gallery has no navigator of its own.
      if (auto* overlay = widgets::OverlayHost::of(*hostView)) overlay->messenger().hideCurrent();
      goOffline();
      capture("bar-offline");
      // Drops the controller that was told the service is unreachable, so the next language or
      // theme starts online again.
      container->invalidate(network::networkStatusControllerProvider);
      // The root view was built from locals of this loop body, so it has to go before they do.
      window.reset();
      hostView = nullptr;
    }
  }
}

TEST(SelectionCheckWidget, DimsTheArtworkAndMarksTheBottomEndCorner) {
  auto* check = Gtk::make_managed<SelectionCheck>();
  auto* art = Gtk::make_managed<Gtk::DrawingArea>();
  art->set_size_request(44, 44);
  check->setChild(*art);
  auto* frame = Gtk::make_managed<Gtk::Box>();
  // Packed without expanding, so the check is not stretched to the window.
  frame->pack_start(*check, Gtk::PACK_SHRINK);
  auto window = corvanta::test::showInWindow(*frame, 200, 200);
  EXPECT_FALSE(check->badge().get_visible());
  check->setSelected(true);
  // GTK 3 keeps opacity as one byte: 0.55 is stored as 140 and reads back as 140/255, about 0.549,
  // hence the tolerance. Full opacity is 255/255 and can be compared exactly.
  EXPECT_NEAR(art->get_opacity(), 0.55, 0.01);
  EXPECT_TRUE(check->badge().get_visible());
  // The end corner: GTK puts an end-aligned child on the left in right-to-left.
  EXPECT_EQ(check->badge().get_halign(), Gtk::ALIGN_END);
  EXPECT_EQ(check->badge().get_valign(), Gtk::ALIGN_END);
  check->setSelected(false);
  EXPECT_DOUBLE_EQ(art->get_opacity(), 1.0);
  EXPECT_FALSE(check->badge().get_visible());
}

}  // namespace
}  // namespace corvanta::library
