// The signed-in frame under a real GTK: arrangement by width, app bar, tabs, content routes and
// their restoration, depth, scrim and Home's visibility, back. Pages and the mini player are test
// slots; the provider registry is real, with the service on loopback.

#include "app/shell/app_shell.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>

#include "app/shell/corvanta_nav_bar.h"
#include "features/library/presentation/media_source_scope.h"
#include "app/shell/shell_app_bar.h"
#include "app/shell/shell_layout.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_media_lists.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_screens.h"
#include "features/playback/application/media_bridge.h"
#include "features/playback/application/playback_controller.h"
#include "core/navigation/current_screen.h"
#include "app/widgets/banners.h"
#include "app/widgets/glass_pane.h"
#include "app/widgets/insets.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/small_views.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/tween.h"
#include "core/storage/preferences.h"
#include "core/navigation/pending_link_store.h"
#include "core/async/fake_clock.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/network/connectivity.h"
#include "features/home/presentation/home_media_list_screen.h"
#include "features/library/presentation/chat_index_footer.h"
#include "features/library/presentation/chat_media_header.h"
#include "features/library/presentation/media_offline_index.h"
#include "features/library/presentation/media_tile.h"
#include "features/authentication/application/forget_account_state.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/directory/presentation/directory_view.h"
#include "features/search/presentation/search_screen.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/platform/app_lifecycle.h"
#include "core/storage/app_directories.h"
#include "core/network/access_token_source.h"
#include "features/home/application/home_radar.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::shell {
namespace {

using widgets::Navigator;

// Pages that say what they are: tab bodies scroll, Search has its field, content pages carry their
// map's type, full-screen pages go on the root navigator.
class RecordingPages final : public ShellPages {
 public:
  // Grows in the order of building and starts empty with each start(), which makes a new
  // RecordingPages. Tests read from it which tabs and pages a shell built, and in what order.
  std::vector<std::string> built;  // "tab:1", "content:shelf"
  std::vector<std::string> opened;
  int refreshes = 0;

  // The number in the names is the enum's value and matches the tab numbers used by select(). The
  // body's name lets a test find the page whichever layout holds it.
  Gtk::Widget* buildTab(AppShell& shell, ShellTab tab) override {
    const int index = static_cast<int>(tab);
    built.push_back("tab:" + std::to_string(index));
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_name("tab-body-" + std::to_string(index));
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    if (tab == ShellTab::search) {
      auto* field = Gtk::make_managed<Gtk::Entry>();
      field->set_name("search-field");
      column->pack_start(*field, false, false);
      // Navigation has to be told which widget is the tab's search field; the "/" shortcut and the
      // tests that focus Search depend on it.
      shell.navigation().setSearchField(field);
    }
    auto* tall = Gtk::make_managed<Gtk::Label>("rows");
    // Far taller than the 700 pixels of the window, so the page can really scroll.
    tall->set_size_request(-1, 3000);
    column->pack_start(*tall, false, false);
    scroller->add(*column);
    return scroller;
  }
  // Turns the route's type into the word its map uses. The last return serves whatever the tests
  // above it did not match, so a route type added later is recorded as new_from_channels until it
  // gets a line of its own.
  Gtk::Widget* buildContent(AppShell&, const ContentRoute& route) override {
    const std::string type = std::visit(
        [](const auto& r) -> std::string {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, ChatContentRoute>) return "chat";
          if constexpr (std::is_same_v<T, ArtistContentRoute>) return "artist";
          if constexpr (std::is_same_v<T, PlaylistContentRoute>) return "playlist";
          if constexpr (std::is_same_v<T, RecentContentRoute>) return "recent";
          if constexpr (std::is_same_v<T, ShelfContentRoute>) return "shelf";
          if constexpr (std::is_same_v<T, FolderContentRoute>) return "folder";
          if constexpr (std::is_same_v<T, SavedSearchContentRoute>) return "saved_search";
          if constexpr (std::is_same_v<T, CategoryContentRoute>) return "category";
          return "new_from_channels";
        },
        route);
    built.push_back("content:" + type);
    auto* page = Gtk::make_managed<Gtk::Label>(type);
    page->set_name("page-" + type);
    return page;
  }
  void openSettings(AppShell& shell) override { open(shell, "settings"); }
  void openNotifications(AppShell& shell) override { open(shell, "notifications"); }
  void openShelfManager(AppShell& shell) override { open(shell, "shelf-manager"); }
  // Counts the request and completes without waiting for anything, so a test can compare refreshes
  // right after a key or a click.
  async::Task<void> refreshTab(AppShell&, ShellTab) override {
    ++refreshes;
    co_return;
  }
  bool focusChatsSearch(AppShell&) override { return false; }

 private:
  // Notes the call before pushing, so the call is recorded even where there is no root navigator.
  // The page's name doubles as its route name.
  void open(AppShell& shell, const std::string& what) {
    opened.push_back(what);
    if (auto* root = shell.context().rootNavigator()) root->push(*Gtk::make_managed<Gtk::Label>(what), what);
  }
};

// Stands in for the mini player with a fixed height. It keeps the openPlayer callback of its
// latest build, which a test calls in place of a tap.
class FixedMiniPlayer final : public MiniPlayerSlot {
 public:
  std::function<void()> openPlayer;  // the tap of the last one built
  Gtk::Widget* build(AppShell&, const MiniPlayerArgs& args) override {
    openPlayer = args.openPlayer;
    auto* player = Gtk::make_managed<Gtk::Label>(args.desktop ? "desktop player" : "player");
    player->set_name("test-mini-player");
    player->set_size_request(-1, 64);
    return player;
  }
  // Must agree with the height requested in build(): the frame works out its bottom inset from
  // this number, as in 76 for the bar + 64 = 140.
  double pillHeight() const override { return 64; }
};

class Count final : public UnreadCountSource {
 public:
  int value = 0;
  int count() const override { return value; }
  // Stores first and signals afterwards, so a listener that asks for the count during the signal
  // gets the new one.
  void set(int v) {
    value = v;
    signalChanged().emit();
  }
};

async::Task<std::string> shellTestToken() { co_return std::string("tok"); }

// Both calls give the same token at once, so requests carry a token without a sign-in taking
// place.
class ShellLibraryToken final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { co_return std::string("tok"); }
  async::Task<std::string> refresh() override { co_return std::string("tok"); }
};

// Only the user id differs between sessions, so a difference between two shells comes from the
// user and not from the profile.
authentication::AuthSession sessionOf(const std::string& userId) {
  authentication::AuthSession session;
  session.userId = userId;
  session.telegramId = 77;
  session.firstName = "Sara";
  return session;
}

// The order of the members matters. The container's overrides use the server's address, a file in
// dir and the connectivity source while it is being built, so these are declared before it; in
// reverse order of destruction they also outlive it. The captured lists further down are filled
// only once a test opens the pages.
class AppShellTest : public ::testing::Test {
 protected:
  AppShellTest()
      : connectivity(std::make_shared<network::ManualConnectivitySource>(
            std::vector<network::LinkTransport>{network::LinkTransport::wifi})),
        container({
            network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
            network::accessTokenSourceProvider.overrideWithValue(network::AccessTokenSource(shellTestToken)),
            telegram_sources::accessTokenResolverProvider.overrideWithValue(std::make_shared<ShellLibraryToken>()),
            network::connectivitySourceProvider.overrideWithValue(connectivity),
            // The test's own preferences: a link one test leaves pending must not reach the next.
            navigation::pendingLinkStoreProvider.overrideWithValue(std::make_shared<navigation::PendingLinkStore>(
                storage::Preferences::openSync(dir.file("preferences.json")))),
            network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
              // Built from the test's own connectivity source, so that report() can take the link
              // away. The coroutine passed with it finishes at once and sends nothing.
              return std::make_unique<network::NetworkStatusController>(
                  connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
            }),
            // The other features' screens: labels that keep what they were given.
            shellScreensProvider.overrideWithValue(ShellScreens{
                .playlistDetail =
                    [this](state::ProviderContainer&, PlaylistDetailArgs args) {
                      // The name is read before args is moved into the list two lines below; the
                      // other way round the label would be made from a moved-from playlist.
                      auto* page = Gtk::make_managed<Gtk::Label>(args.playlist.name());
                      page->set_name("fake-playlist-detail");
                      detailArgs.push_back(std::move(args));
                      return page;
                    },
                .monthRecap =
                    [this](state::ProviderContainer&, MonthRecapArgs args) {
                      auto* page = Gtk::make_managed<Gtk::Label>("recap");
                      recapArgs.push_back(std::move(args));
                      return page;
                    }}),
        }) {
    // Done before a shell exists, so that files opened later through the current directories land
    // in this test's temporary folder.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path()));
    // The stores that keep to the process's preferences (the library's cached snapshot among them)
    // open them in this test's folder, not in the one of whichever test opened them first.
    storage::Preferences::setShared(nullptr);
    // English is where a test begins; one that needs another language sets it before start() or
    // while the shell is running.
    localization.setLocale("en");
  }
  ~AppShellTest() override {
    window.reset();
    // Pages popped during the test are destroyed on the next turns; their loads must end while the
    // registry they read still lives.
    corvanta::test::drainMainLoop();
    // Lets go of the shared preferences once more, because the folder behind them disappears with
    // this fixture.
    storage::Preferences::setShared(nullptr);
    // -1 hands the text size back to GTK's default after a test that enlarged it.
    Gtk::Settings::get_default()->property_gtk_xft_dpi() = -1;
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  // A shell of the user inside a root navigator, in a window of the given width.
  AppShell& start(const std::string& userId = "u1", int width = 800) {
    // The old shell goes first. The container, the folder and the server stay, so a second start()
    // with the same user is a rebuilt shell that finds what the first one left behind, and with
    // another user a change of account.
    window.reset();
    pages = std::make_shared<RecordingPages>();
    ShellSlots slots;
    slots.pages = pages;
    miniPlayer = std::make_shared<FixedMiniPlayer>();
    slots.miniPlayer = miniPlayer;
    // The two counts belong to the fixture, so a test can change them while the shell runs.
    slots.unreadNotifications = notificationsCount;
    slots.unreadSupport = supportCount;
    ShellInputs inputs;
    inputs.session = sessionOf(userId);
    // Flattens an event to its name, a colon and its text values run together; values of other
    // types are left out. A tab change reads "tab_selected:chats", an event without text values
    // "profile_opened:".
    inputs.track = [this](const std::string& name, const telemetry::Properties& props) {
      std::string value;
      for (const auto& [key, v] : props)
        if (const auto* text = std::get_if<std::string>(&v)) value += *text;
      events.push_back(name + ":" + value);
    };
    root = Gtk::make_managed<Navigator>();
    shell = Gtk::make_managed<AppShell>(container, std::move(inputs), slots);
    root->push(*shell, "/");
    // The scope sits on the root navigator and not on the shell, so pages pushed over the shell
    // are below it as well.
    widgets::provideLocalizationScope(*root, localization);
    window = test::showInWindow(*root, width, 700);
    test::settle();
    return *shell;
  }
  void resize(int width) {
    window->resize(width, 700);
    // The window system may answer a resize later, so this waits until the frame really has the
    // width; reading the layout sooner could show the old arrangement.
    test::runUntil([&] { return shell->layout().frame().get_allocated_width() == width; });
    test::settle();
  }
  ShellNavigation& nav() { return shell->navigation(); }
  ShellLayout& layout() { return shell->layout(); }
  std::string screen() { return container.read(navigation::currentScreenProvider); }
  // What Home's radar follows.
  bool homeVisible() { return container.read(home::homeActivityProvider("u1")); }
  // The navigator inside the shell. Its depth counts the page with the tabs, so it is one more
  // than contentDepth(): 10 against 9 with nine pages open.
  Navigator& content() { return nav().contentNavigator(); }
  // Hands over the events and leaves an empty list, so each call returns what happened since the
  // last one. Tests also call it just to discard what came before.
  std::vector<std::string> takeEvents() { return std::exchange(events, {}); }
  void select(int tab) {
    nav().selectDestination(tab);
    test::settle();
  }
  std::string map(const char* json) { return json; }

  // Timers (the service's recovery probes) wait for a clock nobody moves.
  async::FakeClock clock;
  // Declared ahead of the server, the container and the widgets, so they are built under the fake
  // clock and destroyed before the real one returns.
  async::ScopedClockOverride useClock{clock};
  test::TempDir dir;
  test::TestHttpServer server;
  std::shared_ptr<network::ManualConnectivitySource> connectivity;
  state::ProviderContainer container;
  l10n::LocalizationScope localization;
  std::shared_ptr<RecordingPages> pages;
  std::shared_ptr<FixedMiniPlayer> miniPlayer;
  std::shared_ptr<Count> notificationsCount = std::make_shared<Count>();
  std::shared_ptr<Count> supportCount = std::make_shared<Count>();
  std::vector<std::string> events;
  std::vector<PlaylistDetailArgs> detailArgs;
  std::vector<MonthRecapArgs> recapArgs;
  // Both pointers are borrowed: the widgets live in the window and are replaced by the next
  // start(), so a test must not keep one across it.
  Navigator* root = nullptr;
  AppShell* shell = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

// Tests compare a remembered route with this text as a string, so the order of the keys and the
// lack of spaces matter, not just the JSON value.
const char* kShelfMap = R"({"type":"shelf","shelfKey":"favorites","kind":"audio"})";
const char* kPlaylistMap = R"({"type":"playlist","id":"p1"})";

// The inbox id "team:spring" becomes "spring" in the address of the dismissal, so the prefix has
// to be taken off on the way. The answers are registered before start(), since the shell asks for
// the inbox by itself.
TEST_F(AppShellTest, TheServiceBannerShowsTheInboxBannerBroadcastsAndSendsTheirDismissal) {
  server.on("GET", "/api/v1/engagement/notifications",
            corvanta::test::ScriptedResponse::json(
                200, R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":1,"items":[)"
                     R"({"id":"team:spring","kind":"broadcast","severity":"banner","title":"Maintenance tonight",)"
                     R"("body":"Syncing pauses","is_unread":true}]})"));
  server.on("POST", "/api/v1/engagement/notifications/broadcasts/spring/read",
            corvanta::test::ScriptedResponse::json(204, ""));
  start();
  widgets::ServiceBanner* banner = nullptr;
  for (auto* child : layout().contentColumn()->get_children())
    if (auto* found = dynamic_cast<widgets::ServiceBanner*>(child)) banner = found;
  ASSERT_NE(banner, nullptr);
  // The inbox answer comes over loopback on a later turn, so the strip is waited for; the dismiss
  // button can be fetched only then.
  ASSERT_TRUE(test::runUntil([&] { return banner->stripCount() == 1; }));
  auto* dismiss = dynamic_cast<Gtk::Button*>(banner->dismissButton(0));
  ASSERT_NE(dismiss, nullptr);
  dismiss->clicked();
  // Waits for the request itself, because the click returns before it has reached the server.
  ASSERT_TRUE(test::runUntil(
      [&] { return server.count("POST", "/api/v1/engagement/notifications/broadcasts/spring/read") == 1u; }));
}

TEST_F(AppShellTest, ArrangementFollowsTheWidthItIsGiven) {
  // Takes both sides of each border: 599 has the bottom bar and 600 the rail, 999 has no queue
  // column and 1000 has one.
  const struct {
    int width;
    bool wide, queue;
  } cases[] = {{599, false, false}, {600, true, false}, {999, true, false}, {1000, true, true}};
  start("u1", 800);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // One shell is taken through the widths without a new start(), so it must move its parts from
    // one arrangement to the next.
    resize(c.width);
    EXPECT_EQ(layout().wideLayout(), c.wide);
    EXPECT_EQ(layout().rail() != nullptr, c.wide);
    EXPECT_EQ(layout().navBar() != nullptr, !c.wide);
    EXPECT_EQ(layout().queueColumn() != nullptr, c.queue);
    if (c.queue) {
      EXPECT_TRUE(layout().queueColumn()->get_children().empty());  // nothing plays
    }
    // The content column moved along and still holds the content navigator.
    EXPECT_EQ(layout().contentColumn()->get_toplevel(), window.get());
    EXPECT_TRUE(test::findByName(*shell, "content-navigator"));
  }
  // Closing the queue column and the mini player's queue action bringing it back.
  layout().hideDesktopQueue();
  EXPECT_EQ(layout().queueColumn(), nullptr);
  layout().openQueue();
  EXPECT_NE(layout().queueColumn(), nullptr);
}

TEST_F(AppShellTest, CompactChromeFloatsOverTheContentAndTheMiniPlayerHidesOnlyForSearch) {
  start("u1", 599);
  ASSERT_FALSE(layout().wideLayout());
  // The bar (64 + 12) and the mini player's pill (64) at normal text.
  EXPECT_EQ(layout().bottomInset(), 140);
  Gtk::Widget* rows = nav().tabBody(0);
  ASSERT_NE(rows, nullptr);
  // A list leaves 12 more than the floating chrome covers: 140 + 12 = 152.
  EXPECT_EQ(widgets::listBottomInsetFor(*rows), 152);
  select(2);
  auto* field = test::findByName(*shell, "search-field");
  ASSERT_NE(field, nullptr);
  field->grab_focus();
  test::settle();
  EXPECT_TRUE(layout().miniPlayerHidden());
  // With the mini player gone the bar remains: 64 + 12 = 76.
  EXPECT_EQ(layout().bottomInset(), 76);
  select(0);  // leaving Search shows it again
  EXPECT_FALSE(layout().miniPlayerHidden());
  EXPECT_EQ(layout().bottomInset(), 140);
  // Wide: never hidden.
  resize(800);
  select(2);
  // The same focus as in the compact layout above, so the different outcome is down to the width.
  test::findByName(*shell, "search-field")->grab_focus();
  test::settle();
  EXPECT_FALSE(layout().miniPlayerHidden());
}

TEST_F(AppShellTest, TheKeyboardInsetOnlyCountsCompact) {
  widgets::InsetScope keyboard;
  start("u1", 599);
  // The desktop reports no keyboard; a scope above the shell stands for one.
  root->reference();
  window->remove();
  keyboard.setChild(*root);
  root->unreference();
  keyboard.setBottomViewInset(300);
  window->add(keyboard);
  keyboard.show();
  // Asks for the arrangement again now that the scope with its inset of 300 is above the shell.
  layout().relayout();
  test::settle();
  EXPECT_TRUE(layout().arrangement().keyboardOpen);
  EXPECT_EQ(layout().navBar(), nullptr);  // no bar while typing
  EXPECT_EQ(layout().bottomInset(), 58);  // the mini player's compact height alone
  select(2);
  EXPECT_TRUE(layout().miniPlayerHidden());
  // The scope is a local of this test while the window belongs to the fixture and is destroyed
  // later, so the scope has to leave the window before it goes out of scope itself.
  window->remove();
}

TEST_F(AppShellTest, LargeTextNarrowsTheUnselectedItems) {
  // The setting counts in 1024ths of a dot per inch, so 96 * 1024 is normal size. Multiplied by 28
  // and divided by 18 it gives 152917, about 149 dpi or 1.56 times as large. It is set before
  // start(), so the first layout already uses it.
  Gtk::Settings::get_default()->property_gtk_xft_dpi() = 96 * 1024 * 28 / 18;
  start("u1", 599);
  CorvantaNavBar* bar = layout().navBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_NEAR(CorvantaNavBar::pillHeight(), 74, 0.01);
  // The pill has grown from 64 to 74; with its margin of 12 that is 86, and the mini player adds
  // its fixed 64, which makes 150.
  EXPECT_NEAR(layout().bottomInset(), 86 + 64, 0.01);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The selected item takes two of the five shares of the width and keeps its label; the other
    // three take one share and show no label.
    EXPECT_EQ(bar->flexOf(i), i == 0 ? 2 : 1);
    EXPECT_EQ(bar->item(i).labelShown(), i == 0);
  }
  Gtk::Settings::get_default()->property_gtk_xft_dpi() = 96 * 1024;
  test::settle();
  // Fetched again after the change of size, since the layout may have built a new bar and the old
  // pointer would then be stale.
  bar = layout().navBar();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(bar->item(i).labelShown());
}

TEST_F(AppShellTest, AppBarActionsByTabAndWidth) {
  // Tuning belongs to Home at both widths. Refresh shows on Chats at both widths, on Home and
  // Library in the wide layout alone, and not at all on Search.
  const struct {
    int tab;
    int width;
    bool tune, refresh;
  } cases[] = {{0, 800, true, true}, {0, 599, true, false}, {1, 800, false, true}, {1, 599, false, true},
               {2, 800, false, false}, {3, 800, false, true}, {3, 599, false, false}};
  start("u1", 800);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tab " << c.tab << " width " << c.width);
    resize(c.width);
    select(c.tab);
    // Read anew in each round: a change of width or tab can replace the bar and its buttons.
    ShellAppBar* bar = layout().appBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->get_visible());
    EXPECT_EQ(bar->title()->get_name(), c.tab == 0 ? "home-brand-mark" : "shell-app-bar-title");
    EXPECT_EQ(bar->tuneButton() != nullptr, c.tune);
    EXPECT_EQ(bar->refreshButton() != nullptr, c.refresh);
  }
  auto english = l10n::lookupAppLocalizations("en");
  resize(800);
  select(1);
  // The button is named by what it refreshes, so the tooltip changes with the tab; the texts come
  // from the same catalogue the shell uses.
  EXPECT_EQ(layout().appBar()->refreshButton()->get_tooltip_text(), english->refreshChats());
  layout().appBar()->refreshButton()->clicked();
  test::settle();
  EXPECT_EQ(pages->refreshes, 1);
  select(3);
  EXPECT_EQ(layout().appBar()->refreshButton()->get_tooltip_text(), english->refreshLibrary());
  select(0);
  EXPECT_EQ(layout().appBar()->refreshButton()->get_tooltip_text(), english->refresh());
  // Offline the refresh explains itself and does nothing.
  connectivity->report({});  // no link
  test::settle();
  // Looked up again after the loss of the link, so that the check reads the button now in the bar.
  Gtk::Button* refresh = layout().appBar()->refreshButton();
  EXPECT_EQ(refresh->get_tooltip_text(), english->offlineActionUnavailable());
  EXPECT_FALSE(refresh->get_sensitive());
  // The settings button holds the account's avatar and is named for assistive technology.
  Gtk::Button* settings = layout().appBar()->settingsButton();
  EXPECT_EQ(settings->get_tooltip_text(), english->settings());
  // The button shows a picture and no words, so a screen reader depends on the name read here
  // through ATK.
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(settings->gobj()))),
               english->settings().c_str());
  settings->clicked();
  layout().appBar()->tuneButton()->clicked();
  EXPECT_EQ(pages->opened, (std::vector<std::string>{"settings", "shelf-manager"}));
  // A content page brings its own bar.
  root->popToFirst();
  nav().pushRestorableInside(map(kShelfMap));
  test::settle();
  EXPECT_FALSE(layout().appBar()->get_visible());
}

TEST_F(AppShellTest, TabGoesFromTheAppBarToTheRailToTheContent) {
  // Tab moves on only in a window that has the keyboard: without it the toolkit gives the focus back
  // to the widget that holds it. Another test's window on a shared display can take it.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP();
  start("u1", 800);
  ASSERT_TRUE(test::holdKeyboard(*window));
  // Starts with no widget focused, so the first Tab shows where the order begins.
  window->unset_focus();
  std::vector<std::string> reached;
  // Writes down a region only when it differs from the last one, so several stops inside the rail
  // count once. The loop ends after four regions, or after 40 steps if the focus never gets that
  // far; the second "app bar" proves that the order wraps round.
  for (int step = 0; step < 40 && reached.size() < 4; ++step) {
    window->child_focus(Gtk::DIR_TAB_FORWARD);
    Gtk::Widget* focus = window->get_focus();
    // At the end of the chain no widget may hold the focus; the next step then starts again from
    // the top.
    if (!focus) continue;
    std::string where;
    if (focus->is_ancestor(*layout().appBar())) where = "app bar";
    if (focus->is_ancestor(*layout().rail())) where = "rail";
    if (focus->is_ancestor(*layout().contentColumn())) where = "content";
    if (!where.empty() && (reached.empty() || reached.back() != where)) reached.push_back(where);
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"app bar", "rail", "content", "app bar"}));
}

TEST_F(AppShellTest, TheBadgeSumsNotificationsAndSupportInTheLanguagesDigits) {
  // Chosen before start(), so the app bar is built in Persian from the beginning.
  localization.setLocale("fa");
  start("u1", 800);
  auto persian = l10n::lookupAppLocalizations("fa");
  ShellAppBar* bar = layout().appBar();
  EXPECT_EQ(bar->badgeText(), "");
  EXPECT_EQ(bar->notificationsButton()->get_tooltip_text(), persian->notifications());
  notificationsCount->set(2);
  supportCount->set(3);
  EXPECT_EQ(bar->badgeCount(), 5);
  // 2 notifications and 3 support messages make 5, written with the Persian digit U+06F5. With a
  // total of zero the badge text is empty.
  EXPECT_EQ(bar->badgeText(), "\u06F5");
  EXPECT_EQ(bar->notificationsButton()->get_tooltip_text(),
            persian->notifications() + " \u2014 " + persian->unreadMessages(5));
}

TEST_F(AppShellTest, TabSequencesReportOnceAndBringRoutesBack) {
  start();
  EXPECT_EQ(nav().visitedTabs(), (std::set<int>{0}));
  EXPECT_EQ(pages->built, (std::vector<std::string>{"tab:0"}));
  // Drops the events of the start, so the lists below hold only what the test itself caused.
  takeEvents();

  // Home → a shelf list (remembered on Home) → Chats → Home shows the list again.
  nav().pushRestorableInside(map(kShelfMap));
  test::settle();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"screen_view:media_list"}));
  select(1);
  // The order is part of the rule: first the choice of the tab, then the content going back to its
  // first page, then the screen of the new tab.
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"tab_selected:chats", "screen_view:/", "screen_view:chats"}));
  EXPECT_EQ(nav().contentDepth(), 0);
  // Changing tabs takes the page off the screen but keeps its map under the tab, and that map is
  // what brings it back later.
  EXPECT_EQ(nav().tabRoute(0), std::optional<std::string>(kShelfMap));
  select(0);
  EXPECT_EQ(takeEvents(),
            (std::vector<std::string>{"tab_selected:home", "screen_view:home", "screen_view:media_list"}));
  EXPECT_EQ(nav().contentDepth(), 1);
  EXPECT_EQ(screen(), "media_list");

  // Back to the tabs forgets it: Chats → Home shows Home itself.
  EXPECT_TRUE(nav().back());
  test::settle();
  EXPECT_EQ(nav().tabRoute(0), std::nullopt);
  select(1);
  select(0);
  EXPECT_EQ(nav().contentDepth(), 0);
  takeEvents();

  // A restorable page opened from another replaces the remembered one; only that one comes back.
  nav().pushRestorableInside(map(kShelfMap));
  nav().pushRestorableInside(map(kPlaylistMap));
  test::settle();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"screen_view:media_list", "screen_view:playlist"}));
  select(3);
  // Two pages are left one after the other: without the playlist the media list is on top and is
  // reported, and without that one the first page "/".
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"tab_selected:library", "screen_view:media_list",
                                                    "screen_view:/", "screen_view:library"}));
  select(0);
  // Two pages were open on Home and one returns, on top of the page with the tabs: a tab remembers
  // the last restorable page, not its whole stack.
  EXPECT_EQ(content().depth(), 2);
  EXPECT_EQ(content().nameAt(1), "playlist");
  takeEvents();

  // The selected tab again: its pages go at once, nothing is reported as a tab change.
  select(0);
  EXPECT_EQ(nav().contentDepth(), 0);
  EXPECT_EQ(nav().tabRoute(0), std::nullopt);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"screen_view:/"}));
  // Tab 4 is no tab.
  select(4);
  EXPECT_EQ(nav().tab(), 0);
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(nav().visitedTabs(), (std::set<int>{0, 1, 3}));
}

TEST_F(AppShellTest, TheSelectedTabScrollsToItsTopWithoutReporting) {
  // Hands the animation's frames to the test, and has to exist before the scroll starts. Time then
  // moves through advance() alone.
  widgets::ManualFrames frames;
  start();
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(nav().tabBody(0));
  ASSERT_NE(scroller, nullptr);
  scroller->get_vadjustment()->set_value(500);
  takeEvents();
  select(0);
  // A frame at zero gives the animation its starting point, from which the next steps count.
  frames.advance(std::chrono::milliseconds(0));
  // Half of the 240 ms. At an even speed the page would now stand at 250 of its 500 pixels; the
  // easing has brought it closer to the top.
  frames.advance(std::chrono::milliseconds(120));
  const double halfway = scroller->get_vadjustment()->get_value();
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 250);  // ease-out: more than half the way after half the time
  frames.advance(std::chrono::milliseconds(120));
  // The end has to be exactly 0, so the last frame must set the target itself and not a value
  // rounded near it.
  EXPECT_EQ(scroller->get_vadjustment()->get_value(), 0);
  EXPECT_TRUE(takeEvents().empty());
  // Turned off again, because the setting is shared by the tests of the process.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
}

TEST_F(AppShellTest, ARebuiltShellRestoresTheNineMapsAnotherUsersRestoresNothing) {
  const std::vector<std::string> maps = {
      R"({"type":"chat","id":5,"title":"Jazz","kind":"channel","mediaCount":3,"offline":false})",
      R"({"type":"artist","id":"Nina","kind":"audio"})",
      R"({"type":"playlist","id":"p1"})",
      R"({"type":"recent","kind":"video"})",
      R"({"type":"shelf","shelfKey":"favorites","kind":"audio"})",
      R"({"type":"folder","title":"Morning","chatIds":[1,2],"kind":"audio"})",
      R"({"type":"saved_search","title":"Rain","filters":{"query":"rain","favorites_only":false,"sort":"recent"}})",
      R"({"type":"category","category":"channels","kind":"audio"})",
      R"({"type":"new_from_channels","kind":"audio","seen":0})",
  };
  start("u1");
  select(3);
  nav().setLibraryCollection("favorites");
  nav().setSearchQuery("rain");
  // Nine pages over the page with the tabs make the depth of 10 checked below.
  for (const auto& m : maps) nav().pushRestorableInside(m);
  test::settle();
  ASSERT_EQ(content().depth(), 10);

  // The gate builds the frame again for the same user.
  start("u1");
  EXPECT_EQ(nav().tab(), 3);
  EXPECT_EQ(nav().visitedTabs(), (std::set<int>{0, 3}));
  EXPECT_EQ(nav().libraryCollection(), "favorites");
  EXPECT_EQ(nav().searchQuery(), "rain");
  // The tab's own memory holds just the last map, while the rebuilt shell brings back the complete
  // stack. These are two separate records: one serves changes of tab, the other a new shell for
  // the same user.
  EXPECT_EQ(nav().tabRoute(3), std::optional<std::string>(maps.back()));
  ASSERT_EQ(content().depth(), 10);
  EXPECT_EQ(nav().contentDepth(), 9);
  EXPECT_EQ(nav().routeTab(), std::nullopt);
  // The tabs visited before are built first, Home among them although Library is selected, and
  // then the pages from the lowest to the topmost.
  const std::vector<std::string> expected = {"tab:0",           "tab:3",          "content:chat",
                                             "content:artist",  "content:playlist", "content:recent",
                                             "content:shelf",   "content:folder", "content:saved_search",
                                             "content:category", "content:new_from_channels"};
  EXPECT_EQ(pages->built, expected);
  // Index 0 is the page with the tabs, so the playlist, third in the list, stands at 3. The recent
  // list after it carries the shared route name media_list.
  EXPECT_EQ(content().nameAt(3), "playlist");
  EXPECT_EQ(content().nameAt(4), "media_list");

  // The container still holds what u1 left, so the empty start shows that the saved state is tied
  // to the user.
  start("u2");
  EXPECT_EQ(nav().tab(), 0);
  EXPECT_EQ(content().depth(), 1);
  EXPECT_EQ(nav().libraryCollection(), "");
  EXPECT_EQ(nav().searchQuery(), "");
}

// Takes the place of refreshing a restored session with the service, so the stored session counts
// as signed in without a request.
async::Task<void> keepRestoredSession() { co_return; }

// Signing out and in again as the same user in one run starts afresh: the shell opens on Home with
// an empty Search field, and the row of an item whose download the sign-out erased has no offline
// mark.
TEST_F(AppShellTest, SigningOutAndInAgainOpensHomeAndForgetsTheErasedDownloads) {
  namespace auth = authentication;
  // A session already in the store makes the sign-in controller start out signed in, as after an
  // earlier run.
  auto sessions = std::make_shared<auth::authtest::MemoryStore>();
  sessions->session = auth::authtest::sessionFor("u1");
  auto service = std::make_shared<auth::authtest::ScriptedRepository>();
  auth::AuthServices services;
  services.store = sessions;
  services.repository = service;
  services.coordinator = std::make_shared<auth::SessionRefreshCoordinator>();
  services.deviceIds =
      std::make_shared<auth::DeviceIdentityStore>(storage::Preferences::openSync(dir.file("devices.json")));
  // The real wipe step for the downloads is used, because the test is about the file being gone
  // after the sign-out.
  services.wipe = std::make_shared<auth::LocalDataWipe>(std::vector<auth::LocalDataWipe::Entry>{
      {"OfflineMediaCache", std::make_shared<offline_media::OfflineMediaCache>()}});
  // Clears the account's state in this fixture's container, the one both shells read. Without it
  // the second shell would find the first one's tab and search again.
  services.forgetInMemory = [this](const storage::KeptUsers& kept) { auth::forgetAccountState(container, kept); };
  services.refreshRestoredSession = keepRestoredSession;
  auth::AuthController signIn(services);
  // Gives no step while the state has no value or is still loading, so the waits below cannot take
  // a half-finished change for the final one.
  auto step = [&signIn] {
    const auto* state = signIn.state().valueOrNull();
    return state && !state->isLoading ? std::optional<auth::AuthStep>(state->step) : std::nullopt;
  };
  ASSERT_TRUE(test::runUntil([&] { return step() == auth::AuthStep::authenticated; }));

  // m1 downloaded for real: the cache knows the file as the application's rows ask it.
  test::ScriptedResponse media;
  media.body = std::string(1000, 'x');
  media.contentType = "audio/mpeg";
  server.on("GET", "/m1", media);
  // Fetches the file through the real cache into the test's folder, under the user and item that
  // the row asks about later.
  ASSERT_TRUE(test::runTask(container.read(offline_media::offlineMediaCacheProvider)
                                ->download("tok", {"u1", "m1"}, server.url("/m1")))
                  .ok());
  library::MediaTileInputs inputs;
  inputs.item = library::MediaItem(library::MediaItem::Fields{.id = "m1", .title = "Harbor lights"});
  inputs.userId = "u1";
  // A row of the item as a list shows it, once the offline answer for it has come.
  auto showRow = [&] {
    auto* row = Gtk::make_managed<library::MediaTile>(container);
    row->bind(inputs);
    auto rowWindow = test::showInWindow(*row, 400, 80);
    // Waits for an answer of either kind. Without this, a row whose answer is still on its way
    // would look the same as a row that is not offline, and the check after the sign-out would
    // prove nothing.
    EXPECT_TRUE(test::runUntil(
        [this] { return container.read(library::mediaOfflineIndexProvider)->known({"u1", "m1"}) != nullptr; }));
    test::settle();
    // The mark is read while the row is on screen. The window travels with the answer, so the row
    // is destroyed when the caller drops the pair.
    return std::make_pair(row->offlineMark().has_value(), std::move(rowWindow));
  };
  EXPECT_TRUE(showRow().first) << "downloaded before the sign-out";

  start("u1");
  // Leaves a tab and a query behind which differ from a fresh start, so that their return would be
  // noticed.
  select(2);
  nav().setSearchQuery("harbor");
  test::settle();
  ASSERT_TRUE(test::runTask(signIn.signOut()).ok());
  window.reset();  // the signed-out root lets the shell go
  test::settle();

  auth::AuthChallenge challenge;
  challenge.challengeId = "c1";
  challenge.expiresInSeconds = 300;
  // The scripted service hands out prepared answers, so each one is queued before the call that
  // needs it.
  service->challenges.push_back(challenge);
  signIn.requestCode("+905551112233", "en");
  ASSERT_TRUE(test::runUntil([&] { return step() == auth::AuthStep::code; }));
  service->verifications.push_back(auth::CodeVerificationResult{auth::authtest::sessionFor("u1")});
  signIn.verifyCode("12345");
  ASSERT_TRUE(test::runUntil([&] { return step() == auth::AuthStep::authenticated; }));

  // The same user and the same container as before. A plain rebuild would restore Search and
  // "harbor" here; the sign-out in between is what makes the difference.
  start("u1");
  EXPECT_EQ(nav().tab(), 0);
  EXPECT_EQ(nav().searchQuery(), "");
  EXPECT_FALSE(showRow().first) << "its file went with the sign-out";
}

TEST_F(AppShellTest, ABadMapFailsOnlyItsPage) {
  start();
  nav().pushRestorableInside(map(kShelfMap));
  // The type is not one the shell knows. The page still takes its place in the stack: tabs, shelf
  // and error page make a depth of 3.
  nav().pushRestorableInside(map(R"({"type":"radio","kind":"audio"})"));
  test::settle();
  ASSERT_EQ(content().depth(), 3);
  Gtk::Widget* error = content().currentPage();
  EXPECT_EQ(error->get_name(), "content-route-error");
  auto* text = dynamic_cast<Gtk::Label*>(test::findByName(*error, "content-route-error-text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), "Unknown restored content route.");
  Gtk::Widget* back = test::findByName(*error, "app-bar-back");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->is_visible());  // the page can be left
  EXPECT_TRUE(dynamic_cast<Gtk::Bin*>(back)->get_child()->is_visible());
  // The type is known this time but the kind is not, which must end on the same error page.
  nav().pushRestorableInside(map(R"({"type":"artist","id":"A","kind":"podcast"})"));
  test::settle();
  EXPECT_EQ(content().currentPage()->get_name(), "content-route-error");
  // Two error pages lie over the shelf, so it takes two steps back to reach it.
  EXPECT_TRUE(nav().back());
  EXPECT_TRUE(nav().back());
  test::settle();
  EXPECT_EQ(content().currentPage()->get_name(), "page-shelf");  // the rest of the stack works on

  // A remembered route that is no JSON object is ignored.
  EXPECT_TRUE(nav().back());
  nav().pushRestorableInside(map(kShelfMap));
  select(1);
  // Valid JSON, but a list and not an object. It is pushed on Chats, and the way over Home and
  // back shows that Chats has nothing to bring back.
  nav().pushRestorableInside(map("[1]"));
  test::settle();
  select(0);
  select(1);
  EXPECT_EQ(content().depth(), 1);
}

// Home counts as visible while its tab is selected, no page or modal lies over it and the
// application is not paused. The test breaks these conditions one at a time and restores each
// before the next.
TEST_F(AppShellTest, DepthScrimAndHomeVisibility) {
  start();
  EXPECT_TRUE(homeVisible());
  auto first = content().pushModal(*Gtk::make_managed<Gtk::Label>("dialog"), {});
  EXPECT_TRUE(nav().contentScrimmed());
  EXPECT_FALSE(homeVisible());
  // An unset value is read as allowed, so the check passes only if the area was expressly told not
  // to blur.
  EXPECT_FALSE(layout().miniPlayerArea()->blurAllowed().value_or(true));
  auto second = content().pushModal(*Gtk::make_managed<Gtk::Label>("nested"), {});
  second->close();
  EXPECT_TRUE(nav().contentScrimmed());  // the first is still open
  first->close();
  EXPECT_FALSE(nav().contentScrimmed());
  EXPECT_TRUE(homeVisible());
  // A modal dims the content but is not a page: opening and closing two of them leaves the depth
  // at 0.
  EXPECT_EQ(nav().contentDepth(), 0);

  nav().pushRestorableInside(map(kShelfMap));
  test::settle();
  EXPECT_FALSE(homeVisible());
  EXPECT_FALSE(nav().tabActive(0));
  nav().back();
  test::settle();
  EXPECT_TRUE(homeVisible());
  EXPECT_TRUE(nav().tabActive(0));

  auto& lifecycle = container.controller(platform::appLifecycleProvider);
  // The frame has not changed at all; the application going to the background is enough to stop
  // Home's activity.
  lifecycle.moveTo(platform::AppLifecycleState::paused);
  EXPECT_FALSE(homeVisible());
  lifecycle.moveTo(platform::AppLifecycleState::resumed);
  EXPECT_TRUE(homeVisible());
  select(1);
  EXPECT_FALSE(homeVisible());
  select(0);
  EXPECT_TRUE(homeVisible());
}

TEST_F(AppShellTest, BackPopsThenGoesHomeThenStops) {
  start();
  select(2);
  nav().pushRestorableInside(map(kShelfMap));
  test::settle();
  // GDK_MOD1_MASK is Alt. The first press takes the shelf off and stays on Search, the second goes
  // from Search to Home.
  test::sendKey(*window, GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_EQ(nav().contentDepth(), 0);
  EXPECT_EQ(nav().tab(), 2);
  test::sendKey(*window, GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_EQ(nav().tab(), 0);
  // The false result tells the caller that nothing was left to do here; the frame itself stays on
  // the root navigator.
  EXPECT_FALSE(nav().back());  // nothing at the Home root
  EXPECT_EQ(root->depth(), 1);
}

// An artist's page inside a tab goes back on Escape and on Alt+Left, as its Back button does.
TEST_F(AppShellTest, EscapeAndAltLeftLeaveAnArtistsPage) {
  start();
  for (const auto& [key, modifiers] : {std::pair<guint, guint>{GDK_KEY_Escape, 0u}, {GDK_KEY_Left, GDK_MOD1_MASK}}) {
    SCOPED_TRACE(key == GDK_KEY_Escape ? "Escape" : "Alt+Left");
    nav().pushRestorableInside(map(R"({"type":"artist","id":"Nina","kind":"audio"})"));
    test::settle();
    // Guards the checks after the key: without an open page they would pass even if the key did
    // nothing.
    ASSERT_EQ(nav().contentDepth(), 1);
    test::sendKey(*window, key, modifiers);
    EXPECT_EQ(nav().contentDepth(), 0);
    EXPECT_EQ(root->depth(), 1);
  }
}

TEST_F(AppShellTest, MediaSourceScopeIsFoundBelowTheShellOnly) {
  start();
  nav().pushRestorableInside(map(kShelfMap));
  test::settle();
  // The lookup goes up through the parents, so a page inside the shell finds the scope, and the
  // root navigator, which lies above the shell, does not.
  EXPECT_EQ(library::MediaSourceScope::maybeOf(*content().currentPage()), &shell->mediaSources());
  EXPECT_EQ(library::MediaSourceScope::maybeOf(*root), nullptr);
  EXPECT_FALSE(shell->mediaSources().isChatHiddenFromHome(5));
}

TEST_F(AppShellTest, TheMiniPlayerOpensThePlayerAsARouteOverTheWholeFrameOnce) {
  start("u1", 800);
  takeEvents();
  ASSERT_TRUE(miniPlayer->openPlayer);
  miniPlayer->openPlayer();
  // Called again before the main loop has turned, when the first page has been asked for but not
  // yet settled.
  miniPlayer->openPlayer();  // a second quick tap
  test::settle();
  ASSERT_EQ(root->depth(), 2);
  EXPECT_EQ(root->nameAt(1), "player");
  EXPECT_TRUE(test::findByName(*root->currentPage(), "player-screen"));
  EXPECT_EQ(screen(), "player");
  // Each tap is reported, hence two player_opened, but the one screen_view between them shows that
  // a single page was opened.
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"player_opened:", "screen_view:player", "player_opened:"}));
  // Escape (the page holds the focus) closes it and the previous screen is reported again.
  test::sendKey(*window, GDK_KEY_Escape);
  EXPECT_EQ(root->depth(), 1);
  EXPECT_EQ(screen(), "home");
  // The frame's own keys are back: F5 refreshes the tab.
  test::sendKey(*window, GDK_KEY_F5);
  EXPECT_EQ(pages->refreshes, 1);
  miniPlayer->openPlayer();
  test::settle();
  EXPECT_EQ(root->depth(), 2);
  test::sendKey(*window, GDK_KEY_F5);  // not the frame's while the player covers it
  EXPECT_EQ(pages->refreshes, 1);
}

// ---- the library callbacks, the media lists and the item callbacks ----

TEST(ShellMediaListRules, SortTextsSourceChatsAndTheWeekEitherSide) {
  using library::MediaSort;
  // A playlist knows fewer orders than a media list. Oldest, title and artist keep their own text,
  // and the other sorts become "recent".
  const std::pair<MediaSort, const char*> sorts[] = {
      {MediaSort::newest, "recent"},     {MediaSort::oldest, "oldest"},  {MediaSort::title, "title"},
      {MediaSort::artist, "artist"},     {MediaSort::played, "recent"},  {MediaSort::unplayed, "recent"},
      {MediaSort::forgotten, "recent"},  {MediaSort::relevance, "recent"}, {MediaSort::random, "recent"},
  };
  for (const auto& [sort, text] : sorts) EXPECT_EQ(playlistSortText(sort), text);

  const struct {
    // The third row shows that a source kind other than channel or group becomes a private chat,
    // as a missing kind does; a missing title becomes empty.
    std::optional<std::string> kind, title;
    telegram_sources::TelegramChatKind expected;
    std::string expectedTitle;
  } chats[] = {
      {std::string("channel"), std::string("News"), telegram_sources::TelegramChatKind::channel, "News"},
      {std::string("group"), std::nullopt, telegram_sources::TelegramChatKind::group, ""},
      {std::string("bot"), std::string("B"), telegram_sources::TelegramChatKind::private_, "B"},
      {std::nullopt, std::nullopt, telegram_sources::TelegramChatKind::private_, ""},
  };
  for (const auto& c : chats) {
    library::MediaItem::Fields fields;
    fields.id = "m";
    fields.chatId = -100;
    fields.sourceKind = c.kind;
    fields.sourceTitle = c.title;
    const auto chat = sourceChatOf(library::MediaItem(fields));
    EXPECT_EQ(chat.id(), -100);
    EXPECT_EQ(chat.kind(), c.expected);
    EXPECT_EQ(chat.title(), c.expectedTitle);
    EXPECT_EQ(chat.mediaCount(), 0);
    EXPECT_FALSE(chat.hiddenFromHome());
  }

  const auto at = time::DateTime::utcFromFields(2026, 3, 15, 10);
  // Seven days each way at the same time of day: 15 March 10:00 gives 8 March 10:00 and 22 March
  // 10:00.
  const auto [after, before] = weekEitherSide(at);
  EXPECT_EQ(after, time::DateTime::utcFromFields(2026, 3, 8, 10));
  EXPECT_EQ(before, time::DateTime::utcFromFields(2026, 3, 22, 10));
}

TEST_F(AppShellTest, LibraryCollectionsFromTheTabAndFromElsewhere) {
  start();
  auto& library = shell->library();
  // A fresh account: favourites, told that nothing was chosen.
  EXPECT_EQ(library.collection(), library::LibraryCollection::favorites);
  EXPECT_TRUE(library.noCollectionChosen());

  // Counts the signals on which the Library tab is rebuilt, so that a choice which changes two
  // things can be shown to cause one rebuild.
  int rebuilds = 0;
  library.signalChanged().connect([&] { ++rebuilds; });
  library.showLibraryCollection(library::LibraryCollection::playlists, playlists::PlaylistType::partner,
                                library::MediaKind::video);
  test::settle();
  EXPECT_EQ(nav().tab(), 3);
  EXPECT_EQ(library.playlistFilter(), playlists::PlaylistType::partner);
  EXPECT_FALSE(library.noCollectionChosen());

  // The tab's own choice clears the filter and keeps the kind, in one rebuild.
  rebuilds = 0;
  library.selectCollection(library::LibraryCollection::songs);
  // The collection and the playlist filter change together before the signal goes out; with one
  // signal for each, the tab would be built once with a mixed state.
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(library.collection(), library::LibraryCollection::songs);
  EXPECT_EQ(library.playlistFilter(), std::nullopt);
  EXPECT_EQ(library.mediaKind(), library::MediaKind::video);

  // Downloads from settings: settings close, the kind resets, no tab report.
  select(0);
  // Leaves a page open on Home and puts settings over the frame, the two things openDownloads has
  // to deal with on its way.
  nav().pushRestorableInside(map(kShelfMap));
  shell->openSettings();
  test::settle();
  ASSERT_EQ(root->depth(), 2);
  takeEvents();
  library.openDownloads();
  test::settle();
  EXPECT_EQ(root->depth(), 1);
  EXPECT_EQ(content().depth(), 1);
  EXPECT_EQ(nav().tab(), 3);
  EXPECT_EQ(library.collection(), library::LibraryCollection::downloads);
  // The kind was still video from the calls above, so audio shows a reset and not a default that
  // was there all along.
  EXPECT_EQ(library.mediaKind(), library::MediaKind::audio);
  EXPECT_EQ(library.playlistFilter(), std::nullopt);
  const auto sent = takeEvents();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "downloads_opened:"), 1);
  // rfind with position 0 tests for a prefix: it gives 0 only if the event begins with
  // tab_selected.
  for (const auto& e : sent) EXPECT_NE(e.rfind("tab_selected", 0), 0u) << e;
  // Home's remembered route stays for Home.
  EXPECT_EQ(nav().tabRoute(0), std::optional<std::string>(kShelfMap));
}

// The dialog answers through its callback, so the list of answers shows both what was saved and
// that nothing was sent too early.
TEST_F(AppShellTest, TheShelfNameDialogTrimsLimitsAndIgnoresEnter) {
  std::vector<std::optional<std::string>> answers;
  auto* dialog = Gtk::make_managed<ShelfNameDialog>([&](std::optional<std::string> a) { answers.push_back(a); });
  auto holder = test::showInWindow(*dialog, 400, 300);
  auto& field = dialog->nameField();
  EXPECT_FALSE(dialog->saveButton().get_sensitive());
  // Blanks alone do not make a name, so the button must stay off although the field is not empty.
  field.set_text("    ");
  EXPECT_FALSE(dialog->saveButton().get_sensitive());
  field.set_text(std::string(100, 'x'));
  EXPECT_EQ(field.get_text_length(), 80);
  // The string has 90 bytes, of which the first two become one letter. That makes 89 letters, cut
  // to 80; a limit counted in bytes would keep fewer.
  field.set_text(std::string(90, 'n').replace(0, 2, "\xD9\x86"));  // a two-byte letter counts once
  EXPECT_EQ(field.get_text_length(), 80);
  field.set_text("  Road trip  ");
  EXPECT_TRUE(dialog->saveButton().get_sensitive());
  // activate() is what Enter does in the field: it must not save, even though the name is valid at
  // this point.
  field.activate();
  EXPECT_TRUE(answers.empty());
  dialog->saveButton().clicked();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::optional<std::string>("Road trip"));
}

TEST_F(AppShellTest, ItemCallbacksOpenTheSourceChatAndCopiesAskForOnePage) {
  start();
  library::MediaItem::Fields fields;
  fields.id = "m1";
  fields.chatId = -1001;
  fields.title = "Song";
  fields.sourceKind = "channel";
  fields.sourceTitle = "Radio";
  const library::MediaItem item(fields);
  // The item carries just the chat's id, kind and title. The map remembered for the chat therefore
  // has a media count of 0.
  corvanta::test::runTask(shell->mediaLists().openMediaSource(item));
  test::settle();
  EXPECT_EQ(content().depth(), 2);
  EXPECT_EQ(nav().tabRoute(0),
            std::optional<std::string>(
                R"({"type":"chat","id":-1001,"title":"Radio","kind":"channel","mediaCount":0,"offline":false})"));

  // A further page of copies is empty without a request.
  const auto before = server.requests().size();
  auto more = corvanta::test::runTask(
      shell->mediaLists().copiesLoader(item)(library::MediaKind::audio, 50, std::nullopt, library::MediaSort::newest));
  ASSERT_TRUE(more.value);
  EXPECT_TRUE(more.value->empty());
  EXPECT_EQ(server.requests().size(), before);

  // From the player: the player closes and the chat opens below it.
  nav().back();
  miniPlayer->openPlayer();
  test::settle();
  ASSERT_EQ(root->depth(), 2);
  corvanta::test::runTask(shell->mediaLists().openMediaSource(item));
  test::settle();
  EXPECT_EQ(root->depth(), 1);
  EXPECT_EQ(content().depth(), 2);
}

TEST_F(AppShellTest, SettingsTappedTwiceOpenOnceAndReportOnce) {
  start();
  takeEvents();
  shell->openSettings();
  // The second call comes before the first page has settled; the shell has to remember by itself
  // that settings are on their way.
  shell->openSettings();
  test::settle();
  EXPECT_EQ(pages->opened, std::vector<std::string>{"settings"});
  EXPECT_EQ(screen(), "profile");
  auto sent = takeEvents();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "profile_opened:"), 1);
  // Closed, settings open again.
  root->pop();
  test::settle();
  EXPECT_FALSE(shell->settingsOpen());
  EXPECT_EQ(screen(), "home");
  shell->openSettings();
  test::settle();
  EXPECT_EQ(pages->opened.size(), 2u);
}

// Closing Settings gives the focus back to the control that opened it, also when a change of
// language built the app bar anew while the page was open.
TEST_F(AppShellTest, ClosingSettingsFocusesTheButtonThatOpenedIt) {
  start();
  // Each round opens settings in one language and switches to the other while they are open, so
  // the second round begins where the first ended.
  for (const char* language : {"en", "fa"}) {
    SCOPED_TRACE(language);
    Gtk::Button* opener = layout().appBar()->settingsButton();
    ASSERT_NE(opener, nullptr);
    opener->grab_focus();
    opener->clicked();
    test::settle();
    ASSERT_EQ(screen(), "profile");
    localization.setLocale(language == std::string("en") ? "fa" : "en");
    test::settle();
    root->pop();
    test::settle();
    ASSERT_FALSE(shell->settingsOpen());
    Gtk::Widget* focus = window->get_focus();
    EXPECT_EQ(focus ? std::string(focus->get_name()) : std::string("none"), "shell-settings");
    // Compared with the button now in the bar and not with opener: the change of language may have
    // rebuilt the bar, and the old pointer is then no longer good.
    EXPECT_EQ(focus, layout().appBar()->settingsButton());
  }
}

TEST_F(AppShellTest, IncomingMediaFailsOnceItsLinkMovedOnAndClearsItOnClose) {
  // The service holds each answer until the test lets it go, so the pages' loads end in the order
  // the test picks.
  const std::string first = "/api/v1/telegram/media/11111111-1111-4111-8111-111111111111";
  const std::string second = "/api/v1/telegram/media/22222222-2222-4222-8222-222222222222";
  auto items = corvanta::test::ScriptedResponse::json(
      200, R"({"items":[{"id":"m1","chat_id":-5,"message_id":1,"kind":"audio","title":"One"}]})");
  // Both addresses use this held answer, so nothing arrives until release() is called for one of
  // them.
  items.mode = corvanta::test::ScriptedResponse::Mode::held;
  server.on("GET", first, items);
  server.on("GET", second, items);
  start();
  auto& links = container.controller(navigation::incomingLinkControllerProvider);
  auto pending = [&] { return container.read(navigation::incomingLinkControllerProvider); };
  // The shell follows a received link with a page of its own; the page's request shows it began.
  auto follow = [&](const char* link, const std::string& path) -> home::HomeMediaListScreen* {
    // The count is taken before the link is received, because the same address is asked more than
    // once in this test. A count higher by one shows that the new page has sent its request, and
    // only then is it the current page; a step that fails gives null.
    const std::size_t asked = server.count("GET", path);
    if (!links.receive(link)) return nullptr;
    if (!test::runUntil([&] { return server.count("GET", path) == asked + 1; })) return nullptr;
    return dynamic_cast<home::HomeMediaListScreen*>(content().currentPage());
  };

  // A second link while the first page waits fails the first page.
  auto* one = follow("corvanta://open/media/11111111-1111-4111-8111-111111111111", first);
  ASSERT_NE(one, nullptr);
  auto* two = follow("corvanta://open/media/22222222-2222-4222-8222-222222222222", second);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(one, two);
  // release() returns how many answers it let go: exactly one page was waiting on this address.
  ASSERT_EQ(server.release(first), 1);
  ASSERT_TRUE(test::runUntil([&] { return !one->loading(); }));
  ASSERT_TRUE(one->error());
  try {
    // The page keeps its failure as an exception pointer, which has to be thrown again to read the
    // message.
    std::rethrow_exception(one->error());
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kIncomingDestinationChanged);
  }
  // The first page has failed, but the pending link is no longer its own, so it must not clear it.
  ASSERT_TRUE(pending().has_value()) << "the failed page leaves the second link alone";
  EXPECT_EQ(pending()->id, std::optional<std::string>("22222222-2222-4222-8222-222222222222"));

  // The second link's own page shows its media and clears the link.
  ASSERT_EQ(server.release(second), 1);
  ASSERT_TRUE(test::runUntil([&] { return !two->loading(); }));
  EXPECT_FALSE(two->error());
  EXPECT_EQ(two->items().size(), 1u);
  EXPECT_FALSE(pending().has_value());
  EXPECT_EQ(content().currentPage(), two) << "one page for each link";

  // A page closed before its answer clears its link.
  ASSERT_NE(follow("corvanta://open/media/11111111-1111-4111-8111-111111111111", first), nullptr);
  // The answer is still held back here, so the link is cleared by closing the page and not by a
  // load that ended.
  content().pop();
  test::settle();
  EXPECT_FALSE(pending().has_value());
}

// ---- the openers, the playlist page, search everywhere, playlist shelves, the recap, the unplayed ----

// The first widget of type T at or below `root`.
template <typename T>
T* shellTestFind(Gtk::Widget& root) {
  // Looks at the widget itself first and then goes down child by child, depth first, so the match
  // nearest to the start wins. The result is null if nothing fits.
  if (auto* found = dynamic_cast<T*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : container->get_children())
      if (auto* found = shellTestFind<T>(*child)) return found;
  return nullptr;
}

playlists::Playlist shellTestPlaylist(const std::string& id, const std::string& name) {
  return playlists::Playlist(playlists::Playlist::Fields{.id = id, .name = name});
}

// The chat id is the same -5 that the service's records below use; title and id are equal, which
// keeps failures easy to read.
library::MediaItem shellTestItem(const std::string& id) {
  library::MediaItem::Fields fields;
  fields.id = id;
  fields.chatId = -5;
  fields.title = id;
  return library::MediaItem(fields);
}

// The service's media records, each published `minutes` after 12:00 on 1 March 2026 UTC.
std::string shellTestMediaPage(const std::vector<std::pair<std::string, int>>& items) {
  std::string out = R"({"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    // Message ids count from 1 in the order given. Minutes below 10 get a leading zero, so 5
    // becomes 12:05:00; the value has to stay between 0 and 59 to give a valid time.
    out += R"({"id":")" + items[i].first + R"(","chat_id":-5,"message_id":)" + std::to_string(i + 1) +
           R"(,"kind":"audio","title":")" + items[i].first + R"(","published_at":"2026-03-01T12:)" +
           (items[i].second < 10 ? "0" : "") + std::to_string(items[i].second) + R"(:00Z"})";
  }
  return out + "]}";
}

TEST_F(AppShellTest, OpenersPushTheirMapsAndComeBackInARebuiltShell) {
  telegram_sources::ShelfQuery::Fields filters;
  filters.query = "rain";
  telegram_sources::TelegramSourceGroup::Fields searched;
  searched.id = "g1";
  searched.name = "Rain";
  searched.content = telegram_sources::ShelfContent::query;
  searched.filters = telegram_sources::ShelfQuery(filters);
  const telegram_sources::TelegramSourceGroup savedSearch(searched);
  using library::MediaKind;
  // A row holds the opener, the exact map it must leave on the tab, the route's name and the type
  // that a rebuilt shell hands to the pages. The saved search's name is stored between the marks
  // U+2068 and U+2069, which isolate its direction from the text around it.
  const struct {
    std::function<void(ShellMediaLists&)> open;
    std::string map;
    const char* route;
    const char* type;
  } rows[] = {
      {[](ShellMediaLists& m) { m.openPlaylist(shellTestPlaylist("p9", "Road")); }, R"({"type":"playlist","id":"p9"})",
       "playlist", "playlist"},
      {[](ShellMediaLists& m) { m.openRecent(MediaKind::video); }, R"({"type":"recent","kind":"video"})", "media_list",
       "recent"},
      {[](ShellMediaLists& m) { m.openShelfList("long_plays", MediaKind::audio); },
       R"({"type":"shelf","shelfKey":"long_plays","kind":"audio"})", "media_list", "shelf"},
      {[](ShellMediaLists& m) { m.openHomeMediaList("Morning", std::vector<std::int64_t>{1, 2}, MediaKind::audio); },
       R"({"type":"folder","title":"Morning","chatIds":[1,2],"kind":"audio"})", "media_list", "folder"},
      {[](ShellMediaLists& m) { m.openHomeMediaList("All", std::nullopt, MediaKind::video); },
       R"({"type":"folder","title":"All","kind":"video"})", "media_list", "folder"},
      {[](ShellMediaLists& m) { m.openCategoryMediaList("groups", MediaKind::audio); },
       R"({"type":"category","category":"groups","kind":"audio"})", "media_list", "category"},
      // 1.5 ms before 1970 is stored as -2: the fraction goes towards the past.
      {[](ShellMediaLists& m) {
         m.openNewFromChannels(MediaKind::audio, time::DateTime::utc(time::Instant(std::chrono::microseconds(-1500))));
       },
       R"({"type":"new_from_channels","kind":"audio","seen":-2})", "media_list", "new_from_channels"},
      {[&](ShellMediaLists& m) { m.openSavedSearch(savedSearch); },
       "{\"type\":\"saved_search\",\"title\":\"\u2068Rain\u2069\",\"filters\":"
       R"({"query":"rain","favorites_only":false,"sort":"recent"}})",
       "media_list", "saved_search"},
  };
  // A group without filters opens and remembers nothing.
  start("u1");
  // This group has a name but no filters, so there is no query that could be run or stored.
  shell->mediaLists().openSavedSearch(telegram_sources::TelegramSourceGroup(telegram_sources::TelegramSourceGroup::Fields{
      .id = "g2", .name = "Chats"}));
  test::settle();
  EXPECT_EQ(content().depth(), 1);
  EXPECT_EQ(nav().tabRoute(0), std::nullopt);

  for (const auto& row : rows) {
    SCOPED_TRACE(row.map);
    start("u1");
    row.open(shell->mediaLists());
    test::settle();
    EXPECT_EQ(nav().tabRoute(0), std::optional<std::string>(row.map));
    ASSERT_EQ(content().depth(), 2);
    EXPECT_EQ(content().nameAt(1), row.route);
    // A new shell for the same user: the page must now come from the stored map, since the opener
    // is not called again.
    start("u1");
    EXPECT_EQ(content().depth(), 2);
    EXPECT_EQ(pages->built.back(), std::string("content:") + row.type);
    // Takes the page away again, so that the next row's first start() does not restore it and
    // begin one page too deep.
    nav().back();
    test::settle();
  }

}

TEST_F(AppShellTest, LoadersAskTheServiceAsTheirListsNeed) {
  // The same three records answer each request, so a row that ends with fewer than three shows
  // that the loader itself dropped some.
  server.on("GET", "/api/v1/telegram/media",
            corvanta::test::ScriptedResponse::json(200, shellTestMediaPage({{"old", 0}, {"new1", 30}, {"new2", 45}})));
  start();
  auto& lists = shell->mediaLists();
  // The last visit was at 12:15. Of the records at 12:00, 12:30 and 12:45 the first is older and
  // is left out, which gives the 2 items in that row.
  const auto seen = time::DateTime::utcFromFields(2026, 3, 1, 12, 15);
  library::MediaItem::Fields around;
  around.id = "m0";
  around.chatId = -5;
  around.publishedAt = time::DateTime::utcFromFields(2026, 3, 15, 10);
  const library::MediaItem aroundItem(around);
  using library::MediaKind;
  using library::MediaSort;
  // Where the list has an order of its own, the row passes another sort on purpose: "most played"
  // gets title and must still ask for played, while a folder passes on the sort it was given.
  const struct {
    const char* name;
    ShellPageLoader loader;
    int offset;
    MediaSort sort;
    std::vector<std::string> asked;  // parts of the one request; empty: no request
    std::size_t items;
  } rows[] = {
      {"long plays page by 50", lists.shelfLoader("long_plays"), 50, MediaSort::newest,
       {"limit=50", "offset=50", "min_duration_seconds=1200", "known_duration_only=true"}, 3},
      {"most played: played only, by plays", lists.shelfLoader("most_played"), 0, MediaSort::title,
       {"limit=50", "played_only=true", "sort=played"}, 3},
      {"rediscover has one page", lists.shelfLoader("rediscover"), 50, MediaSort::newest, {}, 0},
      {"recent has one page", lists.recentLoader(), 50, MediaSort::newest, {}, 0},
      {"a folder keeps its sort", lists.folderLoader(std::vector<std::int64_t>{7}), 0, MediaSort::oldest,
       {"chat_ids=7", "sort=oldest"}, 3},
      {"new from channels: what came after the visit", lists.newFromChannelsLoader(seen), 0, MediaSort::title,
       {"limit=50", "category=channels"}, 2},
      {"new from channels has one page", lists.newFromChannelsLoader(seen), 50, MediaSort::newest, {}, 0},
      {"a chat around 15 March 10:00: a week either side, oldest first", lists.aroundDateLoader(aroundItem), 0,
       MediaSort::title,
       {"chat_ids=-5", "published_after=2026-03-08T10%3A00%3A00", "published_before=2026-03-22T10%3A00%3A00",
        "sort=oldest"},
       3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto before = server.requests().size();
    auto result = corvanta::test::runTask(row.loader(MediaKind::audio, row.offset, std::nullopt, row.sort));
    ASSERT_TRUE(result.value);
    EXPECT_EQ(result.value->size(), row.items);
    std::vector<corvanta::test::RecordedRequest> sent;
    // Looks only at requests sent after this row began and only at the media address, so other
    // traffic of the shell does not count.
    for (std::size_t i = before; i < server.requests().size(); ++i)
      if (server.requests()[i].path == "/api/v1/telegram/media") sent.push_back(server.requests()[i]);
    if (row.asked.empty()) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    // Checks for parts of the query, so the order of the parameters does not matter. %3A is an
    // encoded colon in the dates.
    for (const auto& part : row.asked) EXPECT_NE(sent[0].query.find(part), std::string::npos) << sent[0].query;
  }

  // Categories are titled by theirs; a new-from-channels list keeps at most 50.
  using Text = std::string (l10n::AppLocalizations::*)() const;
  // The last row has a category without a title of its own and expects the title of the channels.
  const std::pair<const char*, Text> titles[] = {{"groups", &l10n::AppLocalizations::homeGroupsShelf},
                                                 {"private", &l10n::AppLocalizations::homePrivateShelf},
                                                 {"channels", &l10n::AppLocalizations::homeChannelsShelf},
                                                 {"other", &l10n::AppLocalizations::homeChannelsShelf}};
  for (const auto& [category, text] : titles) {
    // The text is reached through a member pointer, so one table can name the catalogue's
    // functions without calling them early.
    const std::string title = (widgets::localizationsFor(*shell).*text)();
    auto* page = dynamic_cast<home::HomeMediaListScreen*>(lists.categoryMediaList(category, MediaKind::audio));
    ASSERT_NE(page, nullptr);
    nav().pushInside(*page, "media_list");
    EXPECT_NE(test::findLabel(*page, title), nullptr) << category;
    nav().back();
    test::settle();
  }
}

TEST_F(AppShellTest, TheRestoredPlaylistFollowsItsListAndItsPagePlaysUnderItsName) {
  // The list fails at first, so the page goes through three states before it finds its playlist:
  // loading, error and then the detail.
  server.on("GET", "/api/v1/playlists", corvanta::test::ScriptedResponse::json(500, R"({"detail":"down"})"));
  start();
  std::vector<std::string> played;
  // Works on a copy of the shell's play callbacks, replaces one and hands the set back, so the
  // others keep working.
  auto play = shell->context().play();
  play.playShelfQueue = [&](library::MediaItem item, std::vector<library::MediaItem>,
                            ShelfPlayOptions options) -> async::Task<void> {
    // Joins the item and the label it is played under; "-" would mean that the page passed no
    // label.
    played.push_back(item.id() + "/" + options.sourceLabel.value_or("-"));
    co_return;
  };
  shell->context().setPlay(play);

  Gtk::Widget* page = shell->mediaLists().restoredPlaylistPage("p1");
  nav().pushInside(*page, "playlist");
  // Checked before the main loop turns, as long as the answer cannot have arrived.
  EXPECT_NE(test::findByName(*page, "playlist-loading"), nullptr);
  ASSERT_TRUE(test::runUntil([&] { return test::findByName(*page, "playlist-error") != nullptr; }));

  server.on("GET", "/api/v1/playlists",
            corvanta::test::ScriptedResponse::json(200, R"({"items":[{"id":"p1","name":"Road"}]})"));
  // The page was pushed once and is not built again: it follows the list, so a refresh is enough
  // to change what it shows.
  corvanta::test::runTask(container.controller(playlists::playlistsControllerProvider).refresh());
  ASSERT_TRUE(test::runUntil([&] { return test::findByName(*page, "fake-playlist-detail") != nullptr; }));
  ASSERT_EQ(detailArgs.size(), 1u);
  EXPECT_EQ(detailArgs[0].userId, "u1");
  // Calls the callback that the detail page was given, as its play button would; the playlist's
  // name has to be added on the way to the player.
  corvanta::test::runTask(detailArgs[0].onPlay(shellTestItem("m1"), {shellTestItem("m1")}));
  EXPECT_EQ(played, std::vector<std::string>{"m1/Road"});

  // Deleted meanwhile: not found.
  server.on("GET", "/api/v1/playlists", corvanta::test::ScriptedResponse::json(200, R"({"items":[]})"));
  corvanta::test::runTask(container.controller(playlists::playlistsControllerProvider).refresh());
  ASSERT_TRUE(test::runUntil([&] { return test::findByName(*page, "playlist-not-found") != nullptr; }));
  auto* text = dynamic_cast<Gtk::Label*>(test::findByName(*page, "playlist-not-found-text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), widgets::localizationsFor(*shell).playlistNotFound());

  // Browsing chats from the page selects the Chats tab.
  detailArgs[0].onBrowseChats();
  test::settle();
  EXPECT_EQ(nav().tab(), 1);
}

TEST_F(AppShellTest, SearchEverywhereAndTheMonthRecapOpenTheirPages) {
  start();
  // Home's way to the music channels: the Search tab with its directory on music.
  shell->mediaLists().openSearchMusic();
  test::settle();
  EXPECT_EQ(nav().tab(), 2);
  // The topic is held outside the tab's widgets, so it can be read here even though the test's
  // Search tab has no directory.
  EXPECT_EQ(shell->mediaLists().searchTopics()->value(), std::optional(directory::DirectoryTopic::music));
  select(2);
  Gtk::Widget* tabField = nav().searchField();
  shell->mediaLists().searchEverywhere("rain", library::MediaKind::video);
  test::settle();
  ASSERT_EQ(content().depth(), 2);
  // An empty route name goes with a page that leaves no map behind, which the next check confirms.
  EXPECT_EQ(content().nameAt(1), "");
  EXPECT_EQ(nav().tabRoute(2), std::nullopt);  // not restored
  auto* screen = shellTestFind<search::SearchScreen>(*content().currentPage());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->field().get_text(), "rain");
  // The opened search page has a field of its own. If it took the tab's place, "/" would later
  // focus a widget on a page that is gone.
  EXPECT_EQ(nav().searchField(), tabField);  // the tab keeps its field

  shell->mediaLists().openMonthRecap(std::string("2026-02"));
  test::settle();
  // The recap lies on the root navigator, over the whole frame, while the search page stays open
  // below it.
  ASSERT_EQ(root->depth(), 2);
  EXPECT_EQ(root->nameAt(1), "month_recap");
  ASSERT_EQ(recapArgs.size(), 1u);
  EXPECT_EQ(recapArgs[0].month, std::optional<std::string>("2026-02"));
}

TEST_F(AppShellTest, PlayingTheUnplayedShufflesIntoThePlayerOrSaysThereIsNothing) {
  server.on("GET", "/api/v1/telegram/media", corvanta::test::ScriptedResponse::json(200, R"({"items":[]})"));
  start();
  std::vector<std::vector<std::string>> queues;
  auto play = shell->context().play();
  // Replaces the player: it checks that the first item played is the head of the queue and keeps
  // the ids in the order received.
  play.playShelfQueue = [&](library::MediaItem item, std::vector<library::MediaItem> items,
                            ShelfPlayOptions options) -> async::Task<void> {
    EXPECT_TRUE(options.openPlayer);
    EXPECT_EQ(item.id(), items.front().id());
    std::vector<std::string> ids;
    for (const auto& i : items) ids.push_back(i.id());
    queues.push_back(ids);
    co_return;
  };
  shell->context().setPlay(play);

  // An empty answer is not an error. Nothing is played, and the user is told in a snack bar.
  auto nothing = corvanta::test::runTask(shell->mediaLists().playUnplayed());
  EXPECT_FALSE(nothing.error);
  EXPECT_TRUE(queues.empty());
  ASSERT_NE(root->messenger().currentView(), nullptr);
  EXPECT_NE(test::findLabel(*root->messenger().currentView(), widgets::localizationsFor(*shell).shelfEmptyForNow()),
            nullptr);
  const auto& asked = server.requests().back();
  for (const char* part : {"kind=audio", "limit=100", "sort=unplayed"})
    EXPECT_NE(asked.query.find(part), std::string::npos) << asked.query;

  server.on("GET", "/api/v1/telegram/media",
            corvanta::test::ScriptedResponse::json(200, shellTestMediaPage({{"a", 1}, {"b", 2}, {"c", 3}})));
  corvanta::test::runTask(shell->mediaLists().playUnplayed());
  ASSERT_EQ(queues.size(), 1u);
  // The queue is shuffled, so a copy is sorted and the test compares which items there are and not
  // their order.
  auto ids = queues[0];
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(AppShellTest, APlaylistShelfOpensItsMediaOrItsPickerWhenItsPlaylistsAreGone) {
  // The first shelf names a playlist that the list below does not contain, the second names p1,
  // which it does; this decides between picker and media.
  server.on("GET", "/api/v1/account/home-layout",
            corvanta::test::ScriptedResponse::json(
                200, R"({"max_enabled":8,"shelves":[{"key":"playlist_merge","enabled":true,"position":0,"playlist_ids":["gone"]},)"
                     R"({"key":"custom:g7","enabled":true,"position":1,"playlist_ids":["p1"]}]})"));
  server.on("GET", "/api/v1/playlists",
            corvanta::test::ScriptedResponse::json(200, R"({"items":[{"id":"p1","name":"Road"}]})"));
  server.on("GET", "/api/v1/playlists/merged/items", corvanta::test::ScriptedResponse::json(200, R"({"items":[]})"));
  start();
  std::vector<std::string> pickers;
  // Takes the place of the picker dialog, so the test sees which shelf asked for it without
  // opening one.
  shell->library().setPlaylistShelfPicker([&](AppShell&, std::string, std::string key) -> async::Task<void> {
    pickers.push_back(key);
    co_return;
  });

  auto gone = corvanta::test::runTask(shell->mediaLists().openPlaylistShelf("playlist_merge"));
  EXPECT_FALSE(gone.error);
  EXPECT_EQ(pickers, std::vector<std::string>{"playlist_merge"});
  EXPECT_EQ(content().depth(), 1);

  // A shelf with a playlist: its merged media, titled the shelf's way (the library holds no group g7).
  async::TaskScope scope;
  // Spawned and not run to its end, so that the open page can be examined without first waiting
  // for the task. The scope is declared before it and holds it.
  async::spawn(scope, shell->mediaLists().openPlaylistShelf("custom:g7"));
  test::runUntil([&] { return content().depth() == 2; });
  EXPECT_EQ(content().nameAt(1), "media_list");
  EXPECT_EQ(shell->mediaLists().playlistShelfTitle("custom:g7"), widgets::localizationsFor(*shell).playlistShelfTitle());
  auto* list = dynamic_cast<home::HomeMediaListScreen*>(content().currentPage());
  ASSERT_NE(list, nullptr);
  test::runUntil([&] { return !list->loading(); });
  bool asked = false;
  // Looks through what the server received for the merged items and checks that the shelf's
  // playlist p1 was asked for.
  for (const auto& r : server.requests())
    if (r.path == "/api/v1/playlists/merged/items") asked = r.query.find("p1") != std::string::npos;
  EXPECT_TRUE(asked);
  // Still the one call from the first shelf: the second opened its media without the picker.
  EXPECT_TRUE(pickers.size() == 1);
}

TEST_F(AppShellTest, HidingOffersUndoAndEditingWaitsForTheLibrary) {
  server.on("PUT", "/api/v1/telegram/media/m1/hidden", corvanta::test::ScriptedResponse::json(204, ""));
  start();
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*shell);
  // Before the library has a value the shelf editor does not open.
  telegram_sources::TelegramSourceGroup::Fields group;
  group.id = "g1";
  group.name = "Morning";
  // No library has been loaded at this point, so the call must come back without an error and
  // without a dialog.
  auto edit = corvanta::test::runTask(shell->library().editPersonalShelf(telegram_sources::TelegramSourceGroup(group)));
  EXPECT_FALSE(edit.error);
  EXPECT_EQ(root->modalCount(), 0);

  // Hidden, then undone from the snack bar: shown again.
  ASSERT_FALSE(corvanta::test::runTask(shell->library().setMediaHidden(shellTestItem("m1"), true)).error);
  Gtk::Widget* bar = root->messenger().currentView();
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(test::findLabel(*bar, texts.trackHidden()), nullptr);
  Gtk::Button* undo = test::findButton(*bar, texts.undo());
  ASSERT_NE(undo, nullptr);
  undo->clicked();
  // Undo sends a request and then shows a new message, so the current bar is fetched again on each
  // turn; the pointer from before may be gone.
  ASSERT_TRUE(test::runUntil([&] {
    Gtk::Widget* now = root->messenger().currentView();
    return now && test::findLabel(*now, texts.trackShown());
  }));
  int unhides = 0;
  // Hiding and showing use the same address and differ in the body, so only requests with "false"
  // are counted as undoing.
  for (const auto& r : server.requests())
    if (r.path == "/api/v1/telegram/media/m1/hidden" && r.body.find("false") != std::string::npos) ++unhides;
  EXPECT_EQ(unhides, 1);
}

TEST_F(AppShellTest, AnOfflineChatPageHasNoFreshnessLineOrIndexFooter) {
  start();
  // Offline: no freshness line, no index footer; online both.
  telegram_sources::TelegramChatSummary::Fields chat;
  chat.id = -1001;
  chat.title = "Band";
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline);
    Gtk::Widget* page = shell->mediaLists().chatMediaList(telegram_sources::TelegramChatSummary(chat), offline);
    nav().pushInside(*page, "chat");
    // Reads as "missing exactly when offline": the comparison gives true for no such widget, and
    // that has to equal the flag in both rounds.
    EXPECT_EQ(shellTestFind<library::ChatFreshnessLine>(*page) == nullptr, offline);
    EXPECT_EQ(shellTestFind<library::ChatIndexFooter>(*page) == nullptr, offline);
    nav().back();
    test::settle();
  }
}

// One key going down or up, then laid out.
void shellKeyEvent(Gtk::Window& window, GdkEventType type, guint keyval, guint16 code) {
  // The hardware code goes along with the key value, since a held key is followed from its press
  // to its release.
  test::sendKeyEvent(window, type, keyval, code);
  test::settle();
}

// A key pressed and released with its keyboard's code, as key bindings need it.
void shellTypeKey(Gtk::Window& window, guint keyval) {
  shellKeyEvent(window, GDK_KEY_PRESS, keyval, test::keycodeOf(keyval));
  shellKeyEvent(window, GDK_KEY_RELEASE, keyval, test::keycodeOf(keyval));
}

TEST_F(AppShellTest, KeysFollowTheFocusAndHeldKeysRepeatOnlyForTheShortcuts) {
  // The window losing the focus ends the keys held down, as it should; on a shared display another
  // test program's window can take it between a key's two presses.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  start();
  ASSERT_TRUE(test::holdKeyboard(*window));
  auto playback = [this] { return container.read(playback::playbackControllerProvider); };
  ASSERT_EQ(window->get_focus(), nullptr);  // the shell's own node holds the focus
  // The outcome is compared with the value at the start, so the test does not depend on whether
  // shuffle begins on or off.
  const bool shuffled = playback().shuffle();

  // "s" held down toggles shuffle once; F5 held down refreshes on every repeat.
  shellKeyEvent(*window, GDK_KEY_PRESS, GDK_KEY_s, 39);
  shellKeyEvent(*window, GDK_KEY_PRESS, GDK_KEY_s, 39);
  EXPECT_EQ(playback().shuffle(), !shuffled);
  shellKeyEvent(*window, GDK_KEY_RELEASE, GDK_KEY_s, 39);
  shellKeyEvent(*window, GDK_KEY_PRESS, GDK_KEY_F5, 71);
  shellKeyEvent(*window, GDK_KEY_PRESS, GDK_KEY_F5, 71);
  shellKeyEvent(*window, GDK_KEY_RELEASE, GDK_KEY_F5, 71);
  // Both presses count for F5, the opposite of the rule for the single-letter keys.
  EXPECT_EQ(pages->refreshes, 2);

  // Ctrl+S and Alt+R do nothing; "r" cycles the repeat mode.
  test::sendKey(*window, GDK_KEY_s, GDK_CONTROL_MASK);
  test::sendKey(*window, GDK_KEY_r, GDK_MOD1_MASK);
  EXPECT_EQ(playback().shuffle(), !shuffled);
  EXPECT_EQ(playback().repeat(), playback::PlaybackRepeatMode::off);
  test::sendKey(*window, GDK_KEY_r);
  EXPECT_EQ(playback().repeat(), playback::PlaybackRepeatMode::all);

  // "/" opens Search with its field focused; there "s" is left to the field, and F5 still refreshes.
  test::sendKey(*window, GDK_KEY_slash);
  EXPECT_EQ(nav().tab(), 2);
  auto* field = dynamic_cast<Gtk::Entry*>(test::findByName(*window, "search-field"));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->has_focus());
  // Here the letter is typed into the field, so shuffle must keep the value from before.
  shellTypeKey(*window, GDK_KEY_s);
  EXPECT_EQ(playback().shuffle(), !shuffled);
  test::sendKey(*window, GDK_KEY_F5);
  EXPECT_EQ(pages->refreshes, 3);

  // Space on a focused button is the button's.
  auto* button = Gtk::make_managed<Gtk::Button>("test");
  int clicks = 0;
  button->signal_clicked().connect([&clicks] { ++clicks; });
  // The button goes into the shell itself, so the key passes the shell's own handling on its way;
  // the step through Gtk::Widget allows the cast to the box behind it.
  dynamic_cast<Gtk::Box*>(static_cast<Gtk::Widget*>(shell))->pack_end(*button, false, false);
  button->show();
  test::settle();
  button->grab_focus();
  shellTypeKey(*window, GDK_KEY_space);
  // If the shell had taken the space for itself, the button would not have been clicked.
  EXPECT_EQ(clicks, 1);
}

TEST_F(AppShellTest, TheTrayGetsTheLabelsOfEveryLanguageAndLosesTheBindingWithTheShell) {
  // The bridge is one object for the whole process and outlives the shell, so the binding has to
  // be removed when the shell goes.
  auto& bridge = playback::LinuxMprisBridge::instance();
  start();
  const auto english = l10n::lookupAppLocalizations("en");
  ASSERT_NE(bridge.trayBinding(), nullptr);
  EXPECT_EQ(bridge.trayBinding()->labels.at("quit"), english->trayQuitApp());
  localization.setLocale("fa");
  test::settle();
  const auto persian = l10n::lookupAppLocalizations("fa");
  // The labels are copied into the binding, so a new language has to bring a new set without a new
  // shell.
  EXPECT_EQ(bridge.trayBinding()->labels.at("quit"), persian->trayQuitApp());
  EXPECT_EQ(bridge.trayBinding()->labels.at("removeFavorite"), persian->removeFromFavorites());
  window.reset();
  test::settle();
  // A binding left behind would hold on to callbacks into a shell that has been destroyed.
  EXPECT_EQ(bridge.trayBinding(), nullptr);
}

TEST_F(AppShellTest, APendingLibraryLinkSelectsTheLibraryTabAndIsCleared) {
  start();
  auto& links = container.controller(navigation::incomingLinkControllerProvider);
  ASSERT_TRUE(links.receive("corvanta://open/library"));
  test::settle();
  EXPECT_EQ(nav().tab(), 3);
  // The link is used up once it has been followed; left pending, it would be followed again.
  EXPECT_FALSE(container.read(navigation::incomingLinkControllerProvider).has_value());

  // Another user's link is dropped without effect.
  select(0);
  ASSERT_TRUE(links.receive("corvanta://open/library"));
  // The change of user comes before the main loop turns, so the shell has not yet followed the
  // link when its owner no longer matches.
  links.bind("someone-else");
  test::settle();
  EXPECT_EQ(nav().tab(), 0);
  EXPECT_FALSE(container.read(navigation::incomingLinkControllerProvider).has_value());
}

}  // namespace
}  // namespace corvanta::shell
