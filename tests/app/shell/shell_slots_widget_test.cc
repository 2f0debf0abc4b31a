// The program's own slots of the signed-in frame under a real GTK, each driven through the control
// the user presses: the mini player's heart, the queue pane's row sheet, the player page's and the
// scan banner's "something is broken", and the bell's count. The playback controller is real over
// a fake player; the library, the inbox and the support conversation come from a loopback service;
// the sign-in is the real controller over a stored session.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "app/shell/app_shell.h"
#include "app/shell/shell_app_bar.h"
#include "app/shell/shell_chats_overview.h"
#include "app/shell/shell_layout.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_navigation.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/sync_status_banner.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/data/system_media_session.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/queue_list.h"
#include "features/playback/presentation/queue_pane.h"
#include "features/support/presentation/support_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/support/support_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::shell {
namespace {

using corvanta::test::ScriptedResponse;
using library::MediaItem;

// Answers at once with "u1", the same id that the stored session and the library provider use
// below, so playback preferences, sign-in and library all refer to one account.
async::Task<std::optional<std::string>> slotsUser() { co_return std::string("u1"); }

// The tab bodies as plain labels, but the Chats tab's real overview.
class SlotsPages final : public ShellPages {
 public:
  // Chats gets the real overview because the scan banner under test is looked up inside it. The
  // other tabs are a bare label, so a failure in these tests can't come from their content.
  Gtk::Widget* buildTab(AppShell& shell, ShellTab tab) override {
    if (tab == ShellTab::chats) return buildChatsOverviewTab(shell, true);
    return Gtk::make_managed<Gtk::Label>("tab");
  }
  Gtk::Widget* buildContent(AppShell&, const ContentRoute&) override { return Gtk::make_managed<Gtk::Label>("page"); }
  void openSettings(AppShell&) override {}
  void openNotifications(AppShell&) override {}
  void openShelfManager(AppShell&) override {}
  async::Task<void> refreshTab(AppShell&, ShellTab) override { co_return; }
  bool focusChatsSearch(AppShell&) override { return false; }
};

// The hand-off inbox stays out: its own notices would cover the snack bars looked at here.
class AsIs final : public FrameWrapperSlot {
 public:
  // Handing back the same frame adds no widget around it, and the shell still has the wrapper slot
  // filled.
  Gtk::Widget& wrap(AppShell&, Gtk::Widget& frame) override { return frame; }
};

// The constructor scripts the service and builds the playback handler; `start()` then builds the
// container and the window. A test that needs other answers scripts them between the two, because
// the library already loads during `start()`.
class ShellSlotsTest : public authentication::authtest::AuthControllerFixture {
 public:
  ShellSlotsTest() {
    // Set before the handler and the container exist, so that application directories resolved
    // later lie under the fixture's temporary directory.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
    // The library's cached snapshot goes to the process's preferences: this test's own, and gone
    // with it.
    storage::Preferences::setShared(nullptr);
    store_->session = authentication::authtest::sessionFor("u1");
    server_.on("GET", "/api/v1/health", ScriptedResponse::json(200, "{}"));
    // Both items lie in chat 5, and `m1` comes first. That order matters: `start()` plays item 0,
    // and the save counter below looks at the path of `m1` only.
    server_.on("GET", "/api/v1/telegram/media",
               ScriptedResponse::json(200, R"({"items":[{"id":"m1","chat_id":5,"message_id":1,"kind":"audio",)"
                                           R"("title":"Song m1"},{"id":"m2","chat_id":5,"message_id":2,)"
                                           R"("kind":"audio","title":"Song m2"}]})"));
    server_.on("GET", "/api/v1/telegram/chats",
               ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"Chat 5","kind":"channel"}]})"));
    server_.on("GET", "/api/v1/telegram/sources",
               ScriptedResponse::json(
                   200, R"({"items":[{"id":5,"title":"Chat 5","kind":"channel","selected":true}]})"));
    server_.on("GET", "/api/v1/telegram/source-groups", ScriptedResponse::json(200, R"({"items":[]})"));
    server_.on("GET", "/api/v1/telegram/sources/summary",
               ScriptedResponse::json(
                   200, R"({"items":[{"id":5,"title":"Chat 5","kind":"channel","media_count":2}]})"));
    playbackPrefs_ = std::make_shared<playback::SharedPlaybackPreferences>([] { return slotsUser(); }, prefs_);
    handler_ = std::make_unique<playback::CorvantaAudioHandler>(
        session_, playback::CorvantaAudioHandler::Dependencies{
                      .player = player_,
                      .store = std::make_shared<playback::test::FakeSessionStore>(),
                      .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                          std::vector<std::string>{"tok"}),
                      .media = std::make_shared<playback::test::FakeMediaSource>(),
                      .serviceBaseUrl = server_.url("/api/v1")});
  }
  // The order follows who uses whom. The window goes first, because its widgets were built on the
  // container; draining then runs the work they left queued. The subscriptions end before their
  // container, and the handler goes last because the playback controller inside the container was
  // given it as a plain pointer.
  ~ShellSlotsTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
    keepLibrary_ = {};
    keepPlayback_ = {};
    container_.reset();
    handler_.reset();
    storage::Preferences::setShared(nullptr);
    storage::AppDirectories::resetCurrent();
    // The default direction belongs to the whole process, so it is put back here and doesn't reach
    // the tests that run after this one.
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  // The shell of "u1" in a window of `width`, its library loaded and `m1` of two playing.
  AppShell& start(int width = 1100) {
    // Only the playback provider is replaced here, on top of the support tests' overrides. Its
    // factory runs when the provider is first read and builds a real controller that borrows
    // `handler_` and the shared preferences from the fixture.
    auto overrides = support::testing_support::supportTestOverrides(
        services_, connectivity_, server_.url("/api/v1"), prefs_,
        {playback::playbackControllerProvider.overrideWith([this](state::Ref&) {
          playback::PlaybackControllerServices services;
          services.handler = [this] { return handler_.get(); };
          services.preferences = playbackPrefs_;
          services.telemetryGeneration = [] { return std::uint64_t{0}; };
          return std::make_unique<playback::PlaybackController>(services);
        })});
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // Restoring the stored session takes turns of the main loop. Waiting for its value means that
    // the library and the playback of "u1" are first asked for when the sign-in has settled.
    corvanta::test::runUntil([this] { return container_->read(authentication::authControllerProvider).hasValue(); });
    // The callbacks do nothing; the subscriptions themselves are the point. Held as members, they
    // give both controllers a listener from here until the fixture's end, whichever widgets come
    // and go.
    keepLibrary_ = container_->listen(library::libraryControllerProvider("u1"), [](const auto&) {});
    keepPlayback_ = container_->listen(playback::playbackControllerProvider, [](const auto&) {});
    // `published()` is null until the library has its first snapshot, and the lines below
    // dereference it. The refresh after it is run to its end, so that the two items of the service
    // are in the list that gets copied.
    EXPECT_TRUE(corvanta::test::runUntil([this] { return library().published() != nullptr; }));
    EXPECT_TRUE(corvanta::test::runTask(library().refresh(false)).ok());
    const auto items = library().published()->items();
    EXPECT_EQ(items.size(), 2u);
    // The whole list becomes the queue and its first item plays, so row 0 of the queue pane is the
    // playing `m1`. The favourite test relies on that when it opens the actions of row 0.
    EXPECT_TRUE(corvanta::test::runTask(playback().play(items.at(0), items)).ok());

    ShellSlots slots;
    slots.pages = std::make_shared<SlotsPages>();
    slots.handoffInbox = std::make_shared<AsIs>();
    ShellInputs inputs;
    inputs.session = authentication::authtest::sessionFor("u1");
    inputs.track = [](const std::string&, const telemetry::Properties&) {};
    root_ = Gtk::make_managed<widgets::Navigator>();
    shell_ = Gtk::make_managed<AppShell>(*container_, std::move(inputs), std::move(slots));
    // With the shell as the bottom page, the support page later lands above it on the same
    // navigator. `snackBar()` reads this navigator's messenger for the same reason.
    root_->push(*shell_, "/");
    widgets::provideLocalizationScope(*root_, localization_);
    // The default width of 1100 has room for the mini player and the queue pane at once; the
    // favourite test looks for both without passing a width.
    window_ = test::showInWindow(*root_, width, 800);
    test::settle();
    return *shell_;
  }

  library::LibraryController& library() { return container_->controller(library::libraryControllerProvider("u1")); }
  playback::PlaybackController& playback() { return container_->controller(playback::playbackControllerProvider); }
  // Reads the flag from the playback state, not from the library, so it turns true only when a
  // change has reached the item that is playing. With nothing playing it is false.
  bool playingFavourite() {
    const auto& current = container_->read(playback::playbackControllerProvider).current();
    return current && current->isFavorite();
  }
  const l10n::AppLocalizations& texts() { return widgets::localizationsFor(*shell_); }
  Gtk::Widget* snackBar() { return root_->messenger().currentView(); }
  // Counts the saves of `m1` since the last `clearRequests()`; a save of another item would not
  // show up here.
  std::size_t favouriteSaves() { return server_.count("PUT", "/api/v1/telegram/media/m1/favorite"); }
  template <typename T>
  T* find(const std::string& name) {
    // Type and name must both match, and the first hit in the order of `descendants` wins. The
    // result is null when nothing matches, so callers check it or wait for it with `runUntil`.
    for (auto* widget : test::descendants(*window_))
      if (auto* found = dynamic_cast<T*>(widget); found && widget->get_name() == name) return found;
    return nullptr;
  }
  // The page on top of the root navigator once it is a T.
  template <typename T>
  T* topPage() {
    T* page = nullptr;
    // The result of the wait is dropped on purpose: `page` holds what the last look found, so it
    // is null if no T came to the top in time, and the caller's assertion reports that.
    test::runUntil([&] { return (page = dynamic_cast<T*>(root_->currentPage())) != nullptr; });
    return page;
  }

  std::shared_ptr<network::ManualConnectivitySource> connectivity_ =
      std::make_shared<network::ManualConnectivitySource>(
          std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  corvanta::test::TestHttpServer server_;
  playback::SystemMediaSession session_{playback::AudioServiceConfig{}};
  std::shared_ptr<playback::test::FakePlayer> player_ = std::make_shared<playback::test::FakePlayer>();
  std::shared_ptr<playback::SharedPlaybackPreferences> playbackPrefs_;
  // Declared before the container, so that it would outlive the controllers that borrow it even
  // under the plain reverse order of destruction.
  std::unique_ptr<playback::CorvantaAudioHandler> handler_;
  std::unique_ptr<state::ProviderContainer> container_;
  state::Subscription keepLibrary_;
  state::Subscription keepPlayback_;
  l10n::LocalizationScope localization_;
  // Both are managed widgets that belong to their parent, so these pointers are good only while
  // `window_` lives. After `window_.reset()` nothing may use them, nor `find`, until `start()` has
  // set them again.
  widgets::Navigator* root_ = nullptr;
  AppShell* shell_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(ShellSlotsTest, AFavouriteFromTheMiniPlayerOrTheQueuePaneFlipsThePlayingItemAndARefusalRollsBack) {
  struct Case {
    const char* slot;
    // An `ASSERT` inside such a function leaves only that function, not the test. If a control is
    // missing, the checks after `press` still run and fail as well; the first failure in the
    // output is the one to read.
    std::function<void(ShellSlotsTest&)> press;
  };
  const std::vector<Case> cases = {
      {"mini player",
       [](ShellSlotsTest& t) {
         auto* host = t.find<playback::MiniPlayerHost>("mini-player-host");
         ASSERT_NE(host, nullptr);
         ASSERT_NE(host->miniPlayer(), nullptr);
         auto* heart = dynamic_cast<Gtk::Button*>(host->miniPlayer()->part("favourite"));
         ASSERT_NE(heart, nullptr);
         heart->clicked();
       }},
      {"queue pane",
       [](ShellSlotsTest& t) {
         auto* pane = t.find<playback::QueuePane>("queue-pane");
         ASSERT_NE(pane, nullptr);
         // Opens the sheet of the playing item. The sheet is built by the main loop, so the test
         // settles before it looks for the favourite row.
         pane->list().openRowActions(0);
         test::settle();
         auto* row = t.find<Gtk::Button>("media-action-favorite");
         ASSERT_NE(row, nullptr);
         row->clicked();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    start();
    // The service outlives the shell of each case. Clearing its log makes the counts of 1 and 2
    // below hold for the second case as well.
    server_.clearRequests();
    // Refused: the heart fills at once, then empties again with the library's error text.
    server_.on("PUT", "/api/v1/telegram/media/m1/favorite", ScriptedResponse::json(422, R"({"detail":"no"})"));
    c.press(*this);
    // Checked before the main loop runs again, so the flag must flip inside the click itself and
    // not wait for the service's answer.
    EXPECT_TRUE(playingFavourite());
    // Both conditions are needed: the service counts the request before the shell has handled the
    // refusal, so the count alone could be seen while the flag is still set.
    ASSERT_TRUE(test::runUntil([&] { return favouriteSaves() == 1u && !playingFavourite(); }));
    ASSERT_TRUE(test::runUntil([&] { return snackBar() != nullptr; }));
    // Accepted: the flag stays, and the mini player's heart says how to undo it.
    server_.on("PUT", "/api/v1/telegram/media/m1/favorite", ScriptedResponse::json(204, ""));
    c.press(*this);
    ASSERT_TRUE(test::runUntil([&] { return favouriteSaves() == 2u; }));
    // Gives a wrong rollback time to happen before the flag is looked at; without it the check
    // could pass on the early flip alone.
    test::settle();
    EXPECT_TRUE(playingFavourite());
    auto* heart = find<playback::MiniPlayerHost>("mini-player-host")->miniPlayer()->part("favourite");
    EXPECT_EQ(heart->get_tooltip_text(), texts().removeFromFavorites());
    // The refusal put the flag back to false, so the second press asks for true again. Had the
    // rollback been lost, this body would say false.
    EXPECT_EQ(nlohmann::json::parse(server_.requests().back().body)["is_favorite"], true);
    // The old window must go while its container still exists, because the next `start()` replaces
    // the container.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
}

TEST_F(ShellSlotsTest, TheShellsFavouriteToggleRollsBackARefusedSaveAndFails) {
  start();
  server_.on("PUT", "/api/v1/telegram/media/m1/favorite", ScriptedResponse::json(500, R"({"detail":"down"})"));
  // Copied, because the toggle replaces the playback state that this reference points into.
  const MediaItem item = *container_->read(playback::playbackControllerProvider).current();
  auto outcome = corvanta::test::runTask(shell_->library().toggleFavorite(item));
  // The failure has to show in four places: in the outcome given to the caller, in the playing
  // item, in the library's list and in the snack bar.
  EXPECT_TRUE(outcome.error);
  EXPECT_FALSE(playingFavourite());
  EXPECT_FALSE(library().published()->items().at(0).isFavorite());
  Gtk::Widget* bar = snackBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(test::firstLabelText(bar), library::libraryErrorMessage(*shell_, *container_, outcome.error));
}

TEST_F(ShellSlotsTest, TheBellCountsUnreadNotificationsAndSupportMessages) {
  // Scripted before `start()`, so the first load already sees them. Two unread notifications and
  // one inbound support message that is still only "sent" make the expected 3.
  server_.on("GET", "/api/v1/engagement/notifications",
             ScriptedResponse::json(200, R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":2,"items":[]})"));
  server_.on("GET", "/api/v1/support/conversation",
             ScriptedResponse::json(200, R"({"id":"c1","status":"open","messages":[)"
                                         R"({"id":"s1","direction":"inbound","body":"Hello","state":"sent",)"
                                         R"("created_at":"2026-04-01T08:00:00Z"}]})"));
  start();
  ShellAppBar* bar = shell_->layout().appBar();
  ASSERT_NE(bar, nullptr);
  // The two numbers come from separate requests, so the badge may show a partial sum for a while;
  // the test waits for the total.
  ASSERT_TRUE(test::runUntil([&] { return bar->badgeCount() == 3; })) << bar->badgeCount();
  EXPECT_EQ(bar->badgeText(), "3");
}

TEST_F(ShellSlotsTest, ThePlayersSomethingIsBrokenOpensSupportWithThePlaybackDraft) {
  start();
  shell_->openPlayer();
  playback::PlayerScreen* player = nullptr;
  // The screen can be found before its body is built, hence the wait for both.
  ASSERT_TRUE(test::runUntil([&] {
    return (player = find<playback::PlayerScreen>("player-screen")) && player->body();
  }));
  test::settle();
  // Starts from the real state, so item and queue stay as they are, and adds only the failure. It
  // is presented to the screen directly; the controller itself never fails here. The support
  // button is fetched after that, since it belongs to the failure being shown.
  auto fields = container_->read(playback::playbackControllerProvider).fields();
  fields.hasError = true;
  fields.failure = playback::PlaybackFailure({.kind = playback::PlaybackFailureKind::unavailable});
  player->present(playback::PlaybackState(fields));
  Gtk::Button* support = player->body()->statusLine().supportButton();
  ASSERT_NE(support, nullptr);
  support->clicked();
  auto* screen = topPage<support::SupportScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(root_->nameAt(root_->depth() - 1), "support");
  EXPECT_EQ(screen->composer().text(), texts().supportPlaybackDraft());
  ASSERT_NE(screen->givenSummary(), nullptr);
}

TEST_F(ShellSlotsTest, TheScanBannersSomethingIsBrokenAfterAFailedRetryOpensSupportWithTheSyncDraft) {
  // Takes the place of the fixture's summary, now with a failed scan. This answer stays the same
  // for the whole test: the retry is accepted with 202, yet the next summary still says "failed",
  // and that is how the retry comes to nothing.
  server_.on("GET", "/api/v1/telegram/sources/summary",
             ScriptedResponse::json(200, R"({"items":[{"id":5,"title":"Chat 5","kind":"channel","media_count":2}],)"
                                         R"("sync":{"status":"failed","failed_count":1,)"
                                         R"("dominant_error":"telegram_error"}})"));
  server_.on("POST", "/api/v1/telegram/sources/sync", ScriptedResponse::json(202, R"({"status":"queued"})"));
  start();
  shell_->navigation().selectDestination(static_cast<int>(ShellTab::chats));
  test::settle();
  library::SyncStatusBanner* banner = nullptr;
  ASSERT_TRUE(test::runUntil([&] { return (banner = find<library::SyncStatusBanner>("sync-status-banner")) &&
                                          banner->retryButton(); }));
  // Before a retry the banner offers only the retry; the way to support appears once that has
  // failed too.
  EXPECT_EQ(banner->supportButton(), nullptr);
  banner->retryButton()->clicked();
  ASSERT_TRUE(test::runUntil([&] { return banner->supportButton() != nullptr; }));
  banner->supportButton()->clicked();
  auto* screen = topPage<support::SupportScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->composer().text(), texts().supportSyncDraft());
  ASSERT_NE(screen->givenSummary(), nullptr);
}

}  // namespace
}  // namespace corvanta::shell
