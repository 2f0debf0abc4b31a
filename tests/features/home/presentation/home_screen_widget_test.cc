// Home's screen and media shelves as real GTK widgets over a loopback service: the library and the
// layout are the real controllers; the shelf bodies, the media actions and the player's index are
// the test's.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_layout_requests.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/presentation/home_screen.h"
#include "features/home/presentation/shelf_media_actions.h"
#include "features/home/presentation/shelf_parts.h"
#include "features/home/presentation/shelf_row.h"
#include "features/home/presentation/shelf_tile.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvanta::home {
namespace {

// Drives the home page, and single shelves on their own, in a GTK window while the fixture's
// vectors record the menus, sheets and plays they ask for. A page test scripts the layout answer,
// calls startHome to build the provider container, then showHome, which waits until library and
// layout have both arrived. A lone shelf skips the page: startHome, a wait for library state, then
// showShelf. Provider overrides lead the widgets' callbacks back into the fixture, so a test acts
// on a widget, settles the main loop and compares what was recorded. Widgets hold references to
// the container, so the window has to go before it.
library::MediaItem homeScreenMedia(const std::string& id, library::MediaKind kind = library::MediaKind::audio) {
  return library::MediaItem({.id = id, .chatId = 5, .title = "Song " + id, .artist = "Artist", .kind = kind});
}

// Ids run from m0 to m(count - 1), the same ids serveMedia scripts: a count of 3 gives m0, m1, m2.
// The tests rely on this to tell from an id which position in the list was used.
HomeMediaList homeScreenList(int count, library::MediaKind kind = library::MediaKind::audio) {
  HomeMediaList list;
  for (int i = 0; i < count; ++i) list.push_back(homeScreenMedia("m" + std::to_string(i), kind));
  return list;
}

// Awaits nothing, so the id is there without a request or a wait on the main loop.
async::Task<std::optional<std::string>> homeScreenUser() { co_return std::optional<std::string>("u1"); }

// One play request reduced to plain values, which stay comparable after the shelf that made it is
// gone. The list is kept as a size, and paged records whether a loadMore callback came with the
// options.
struct HomeScreenPlay {
  std::string item;
  std::size_t listSize = 0;
  bool openPlayer = true;
  bool paged = false;
};

class HomeScreenWidgetTest : public library::test::LibraryTest {
 protected:
  // The validators are cleared through a free function, so they are state shared beyond this
  // fixture, and a leftover from an earlier test could change how the layout is fetched. The
  // directories point into this test's own temporary folder.
  HomeScreenWidgetTest() {
    forgetHomeLayoutValidators();
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
  }
  // The window is destroyed and the loop drained while the container and the recording vectors
  // still exist, because the widgets and queued callbacks refer to both. The directories are reset
  // last, after that queued work has run.
  ~HomeScreenWidgetTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
  }

  void startHome() {
    std::vector<state::Override> overrides{
        playback::nowPlayingIndexProvider.overrideWithValue(playback::NowPlayingIndex::create()),
        shelfMediaActionsProvider.overrideWithValue(ShelfMediaActions{
            .open = [this](Gtk::Widget&, const library::MediaItem& item, const std::string&) { menus_.push_back(item.id()); },
            .moreButton = [](const library::MediaItem&, const std::string&) -> Gtk::Widget* {
              // A new button for each call, since a GTK widget can have just one parent. Being
              // managed, it is owned by the container it is added to.
              return Gtk::make_managed<Gtk::Button>();
            }}),
        homeScreenPartsProvider.overrideWithValue(HomeScreenParts{
            .shelfBody = [this](HomeShelfContext&, const HomeShelf& shelf) -> Gtk::Widget* {
              // Counted before the kind of body is chosen, so a rebuilt shelf shows up as 2
              // whichever branch made it.
              ++bodyBuilds_[shelf.key];
              // The flags are read when a shelf is built, not when startHome runs. With both set,
              // the recent list wins over the tiles.
              if (recentBodies_) {
                // Built without items, so it starts in its loading form; the test supplies the
                // items later through recents_.
                auto* recent = Gtk::make_managed<RecentListShelf>(
                    *container_, RecentListShelfOptions{.title = shelf.key, .userId = kUser});
                recents_.push_back(recent);
                return recent;
              }
              if (tileBodies_)
                return Gtk::make_managed<MediaShelf>(*container_, MediaShelfOptions{.title = shelf.key, .userId = kUser},
                                                     ShelfItems::data(homeScreenList(2)));
              auto* body = Gtk::make_managed<Gtk::Label>(shelf.key);
              // The width stays natural and the height is at least 200. Twenty such shelves need
              // 4000 pixels, far more than a 400 pixel window, which is what leaves some of them
              // unbuilt.
              body->set_size_request(-1, 200);
              return body;
            },
            .manageShelf = [this](Gtk::Widget&, state::ProviderContainer&, const std::string&, const HomeShelf& shelf,
                                  std::function<void()>) {
              managed_.push_back(shelf.key);
            },
            .channelSelectionSheet = [this](widgets::ModalRoute&, state::ProviderContainer&,
                                            const std::string& userId) -> Gtk::Widget* {
              sheets_.push_back(userId);
              return Gtk::make_managed<Gtk::Label>("sheet");
            }}),
        authentication::signedInUserIdResolverProvider.overrideWithValue(storage::UserIdResolver(homeScreenUser)),
        homeLayoutStoreProvider.overrideWithValue(std::make_shared<HomeLayoutStore>(prefs_)),
    };
    for (auto& wired : libraryOverrides()) overrides.push_back(std::move(wired));
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // The lone-shelf tests wait for library state before any widget exists, so listening here is
    // what gets the controller running. The callback is empty because the tests read the state
    // themselves.
    subscription_ = container_->listen(library::libraryControllerProvider(kUser), [](const auto&) {});
  }

  // Keys are s0, s1 and so on, with the position equal to the index and each shelf enabled. For 2
  // shelves the list holds s0 at position 0 and s1 at position 1. The comma goes before each
  // object but the first, so 0 shelves still gives valid JSON with an empty list.
  void serveLayout(int shelves) {
    std::string body = R"({"shelves":[)";
    for (int i = 0; i < shelves; ++i)
      body += (i ? "," : "") + std::string(R"({"key":"s)") + std::to_string(i) + R"(","enabled":true,"position":)" +
              std::to_string(i) + "}";
    body += R"(],"max_enabled":30})";
    server_.on("GET", api("/account/home-layout"), corvanta::test::ScriptedResponse::json(200, body));
  }

  // May also be called once the page is up. The new answer is used when the library next asks, so
  // such a test has to refresh afterwards.
  void serveMedia(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(library::test::mediaJson("m" + std::to_string(i)));
    server_.on("GET", api("/telegram/media"), corvanta::test::ScriptedResponse::json(200, library::test::itemsJson(items)));
  }

  // Under `scope` when given (which must outlive the window), as the app provides one to its pages.
  HomeScreen& showHome(int height = 600, l10n::LocalizationScope* scope = nullptr) {
    // Managed by the host, and the host by the window, so the returned reference is good only
    // until window_ is reset or replaced.
    auto* screen = Gtk::make_managed<HomeScreen>(*container_, HomeAccount{kUser, "Sara", 7}, HomeScreenCallbacks{});
    auto* host = Gtk::make_managed<widgets::OverlayHost>();
    // Provided before the screen is added and shown, so its first texts are already looked up in
    // this scope.
    if (scope) widgets::provideLocalizationScope(*host, *scope);
    host->add(*screen);
    window_ = corvanta::test::showInWindow(*host, 500, height);
    // Library and layout come from separate requests that may finish in either order, so both are
    // awaited. The settle after it lets the shelves be built and laid out from them.
    corvanta::test::runUntil([&] { return hasState() && !container_->read(homeLayoutControllerProvider).isLoading(); });
    corvanta::test::settle();
    return *screen;
  }

  // Returns the caller's own type, so a test can reach the shelf's members without a cast. The
  // shelf belongs to window_ and dies with it.
  template <typename W>
  W& showShelf(W* shelf) {
    window_ = corvanta::test::showInWindow(*shelf, 700, 500);
    corvanta::test::settle();
    return *shelf;
  }

  ShelfPlay recordPlays() {
    return [this](library::MediaItem item, HomeMediaList items, playback::ShelfPlayOptions options) {
      // The values follow the field order of HomeScreenPlay. The last two are both bool, so
      // swapping those fields would still compile and mix up openPlayer and paged.
      plays_.push_back({item.id(), items.size(), options.openPlayer, static_cast<bool>(options.loadMore)});
    };
  }

  corvanta::test::TempDir dir_;
  // Opened from a path inside dir_, so dir_ must stay declared above it: members are initialised
  // in declaration order.
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("prefs.json"));
  std::unique_ptr<Gtk::Window> window_;
  std::map<std::string, int> bodyBuilds_;
  std::vector<std::string> managed_;
  std::vector<std::string> sheets_;
  std::vector<std::string> menus_;
  std::vector<HomeScreenPlay> plays_;
  bool tileBodies_ = false;
  bool recentBodies_ = false;
  // Borrowed pointers in build order. The shelves are owned by the page and are gone once window_
  // is.
  std::vector<RecentListShelf*> recents_;
};

TEST_F(HomeScreenWidgetTest, LibraryWithoutMediaShowsNoShelvesAndKeepsTheLatchUntilAnotherAccount) {
  // No media answer is scripted yet, so the page shows no shelf although the layout lists three.
  serveLayout(3);
  startHome();
  HomeScreen& screen = showHome();
  EXPECT_TRUE(screen.entries().empty());
  EXPECT_TRUE(screen.librarySeenEmpty());

  serveMedia(2);
  corvanta::test::runTask(controller().refresh(false));
  corvanta::test::settle();
  // The refresh brings media and all three shelves appear, yet the latch stays set: it tells that
  // the library was seen empty for this account, not that it is empty now.
  EXPECT_EQ(screen.entries().size(), 3u);
  EXPECT_TRUE(screen.librarySeenEmpty());

  // A different user id clears the latch, since what was seen belonged to the earlier account.
  screen.setAccount(HomeAccount{"u2", "Other", 8});
  EXPECT_FALSE(screen.librarySeenEmpty());
  EXPECT_TRUE(screen.pickerShownDropped());
}

TEST_F(HomeScreenWidgetTest, ShelvesAreBuiltNearTheViewOnceAndKeptWhileScrolledAway) {
  serveMedia(1);
  serveLayout(20);
  startHome();
  HomeScreen& screen = showHome(400);
  const auto entries = screen.entries();
  ASSERT_EQ(entries.size(), 20u);
  // Both bounds matter: 0 would mean nothing was built for the visible part, and 20 that the whole
  // page was built at once.
  std::size_t built = 0;
  for (auto* entry : entries) built += entry->built() ? 1 : 0;
  EXPECT_GT(built, 0u);
  EXPECT_LT(built, 20u);
  // The extra gap above every third shelf.
  EXPECT_EQ(entries[0]->get_margin_top(), 0);
  // Indexes 3 and 9 divide by three and get 8 pixels, 4 does not and gets 0. Index 0 divides too
  // but has nothing above it to stand apart from.
  EXPECT_EQ(entries[3]->get_margin_top(), 8);
  EXPECT_EQ(entries[4]->get_margin_top(), 0);
  EXPECT_EQ(entries[9]->get_margin_top(), 8);
  // Only the shelves of the first frame enter with the animation.
  ASSERT_TRUE(screen.firstFrameShown());
  // Compared with the theme's setting rather than with true, so it also holds where animations are
  // turned off.
  EXPECT_EQ(entries[0]->animates(), theme::animationsEnabled());

  auto adjustment = screen.scroller().get_vadjustment();
  // Scrolls in steps with a settle after each, so shelves are built along the way, and reads the
  // upper bound again each time because building can change the page's height. The limit of 200
  // steps, up to 60000 pixels, ends the loop if the last shelf is not built.
  for (int step = 0; step < 200 && !entries.back()->built(); ++step) {
    adjustment->set_value(std::min(adjustment->get_value() + 300, adjustment->get_upper()));
    corvanta::test::settle();
  }
  EXPECT_TRUE(entries.back()->built());
  EXPECT_FALSE(entries.back()->animates());
  adjustment->set_value(0);
  corvanta::test::settle();
  // By now the page has gone to its end and back to the top, so a count above 1 means a shelf was
  // thrown away and built again.
  for (const auto& [key, count] : bodyBuilds_) EXPECT_EQ(count, 1) << key;
}

TEST_F(HomeScreenWidgetTest, LongPressMenuAndStatusCardSheet) {
  serveMedia(1);
  serveLayout(2);
  startHome();
  HomeScreen& screen = showHome();
  HomeShelfEntry* entry = screen.entry("s1");
  ASSERT_NE(entry, nullptr);
  // The Menu key must reach the same manage callback as a long press. The event is sent straight
  // to the entry, so the entry needs no focus. It holds its own reference to the window because
  // gdk_event_free releases one.
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(entry->get_window()->gobj()));
  key->key.keyval = GDK_KEY_Menu;
  gtk_widget_event(GTK_WIDGET(entry->gobj()), key);
  gdk_event_free(key);
  EXPECT_EQ(managed_, std::vector<std::string>{"s1"});

  const auto english = l10n::lookupAppLocalizations("en");
  // No scope was handed to showHome here, and the card's text is expected in English.
  EXPECT_EQ(screen.statusCards().menuLabel(), english->channelSelectionEdit());
  screen.statusCards().chooseSelection();
  corvanta::test::settle();
  // The sheet is opened for the account, so it receives the user id and not a shelf key.
  EXPECT_EQ(sheets_, std::vector<std::string>{kUser});
}

// The channel radio card is a button whose name a screen reader reads from the label inside; a
// change of language must announce its new name, not leave the old one in the reader's memory.
TEST_F(HomeScreenWidgetTest, TheRadioCardAnnouncesItsNameInTheNewLanguage) {
  serveMedia(1);
  serveLayout(1);
  startHome();
  // A local is destroyed before the fixture's destructor runs, so this test has to close the
  // window itself while the scope is still alive.
  l10n::LocalizationScope scope;
  scope.setLocale("en");
  HomeScreen* screen = &showHome(600, &scope);
  // The accessible object is borrowed from the widget, so it is not unreferenced here.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(screen->statusCards().radioAction().gobj()));
  ASSERT_NE(accessible, nullptr);
  int announced = 0;
  // The swapped form passes &announced as the handler's first argument, and the plus sign turns
  // the lambda into the plain function pointer a C callback needs.
  const gulong handler = g_signal_connect_swapped(accessible, "notify::accessible-name",
                                                  G_CALLBACK(+[](int* count) { ++*count; }), &announced);
  scope.setLocale("fa");
  corvanta::test::drainMainLoop();
  // Disconnected before the checks and the teardown, as the handler writes to a local variable.
  g_signal_handler_disconnect(accessible, handler);
  // More than one notice is fine; what counts is that the reader is told at all.
  EXPECT_GT(announced, 0);
  EXPECT_STREQ(atk_object_get_name(accessible), l10n::lookupAppLocalizations("fa")->channelRadio().c_str());
  window_.reset();  // before the scope it listens to
  corvanta::test::drainMainLoop();
}

// The radio card and a shelf's header are read with the line they show under their names.
TEST_F(HomeScreenWidgetTest, TheRadioCardAndAShelfHeaderReadTheLineUnderTheirNames) {
  serveMedia(1);
  serveLayout(1);
  startHome();
  l10n::LocalizationScope scope;
  scope.setLocale("en");
  HomeScreen* screen = &showHome(600, &scope);
  HomeStatusCards& cards = screen->statusCards();
  // Searching for an empty string succeeds in any text, so an empty subtitle would make the check
  // on the reading pass without proving anything.
  ASSERT_FALSE(cards.subtitle().get_text().empty());
  const std::string radio = corvanta::test::readingOf(cards.radioAction());
  EXPECT_NE(radio.find(cards.subtitle().get_text()), std::string::npos) << radio;
  window_.reset();  // before the scope it listens to
  corvanta::test::drainMainLoop();

  auto& shelf = showShelf(Gtk::make_managed<MediaShelf>(
      *container_, MediaShelfOptions{.title = "Favorites", .userId = kUser, .description = "Tracks you added",
                                     .onPlay = recordPlays(), .onSeeAll = [] {}},
      ShelfItems::data(homeScreenList(2))));
  ASSERT_NE(shelf.header().openButton(), nullptr);
  // The reading is the role, the name in quotes, then the shelf's description.
  EXPECT_EQ(corvanta::test::readingOf(*shelf.header().openButton()), "push button 'Favorites' Tracks you added");
}

// A right click on a tile opens the item's actions, not the shelf's sheet; elsewhere on the shelf
// (its top gap) it opens the shelf's sheet.
TEST_F(HomeScreenWidgetTest, ASecondaryClickOnATileOpensItsActionsAndBesideItTheShelfSheet) {
  serveMedia(1);
  serveLayout(1);
  // Has to be set before showHome, because the body is chosen while the page builds its shelves.
  tileBodies_ = true;
  startHome();
  HomeScreen& screen = showHome();
  auto* shelf = dynamic_cast<MediaShelf*>(screen.entry("s0")->shelf());
  ASSERT_TRUE(shelf && shelf->row());
  // The row has no leading tile here, so child 1 is the second item, m1. A missing child makes
  // at() throw instead of reading past the end.
  auto* tile = dynamic_cast<ShelfTile*>(shelf->row()->items().get_children().at(1));
  ASSERT_NE(tile, nullptr);
  // Sent to the window GTK would pick under the pointer: the widget's own input window when it has one.
  auto rightClick = [](Gtk::Widget& widget) {
    GdkWindow* target = widget.get_window()->gobj();
    double x = 10, y = 10;
    // Turns the point (10, 10) inside the widget into coordinates of the window that receives its
    // events; a widget without a window of its own is offset within its parent's.
    corvanta::test::toEventWindow(widget, x, y);
    // GTK stores the owning widget as a GDK window's user data, which is how the widget's own
    // input window is recognised among the children. Coordinates then count from that window's
    // corner, so they return to 10. The child list is only peeked at and must not be freed.
    for (GList* child = gdk_window_peek_children(target); child; child = child->next) {
      gpointer owner = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
      if (owner == widget.gobj()) {
        target = GDK_WINDOW(child->data);
        x = y = 10;
      }
    }
    // A click needs both events. An event's state describes the buttons as they were just before
    // it, so the right button's mask is set on the release and not on the press.
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = corvanta::test::pointerEvent(type, target, x, y);
      event->button.button = GDK_BUTTON_SECONDARY;
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON3_MASK : 0;
      corvanta::test::deliver(event);
    }
    corvanta::test::settle();
  };
  rightClick(tile->pressArea());
  EXPECT_EQ(menus_, std::vector<std::string>{"m1"});
  // The tile's click must stop at the tile; if it went on to the shelf, the shelf's key would be
  // recorded here.
  EXPECT_TRUE(managed_.empty());
  // Hovered, the tile shows its "more" button over the artwork: a right click there is the tile's too.
  tile->pressArea().onHover(true);
  corvanta::test::settle();
  ASSERT_TRUE(tile->showsMoreButton());
  // Hidden buttons are passed over, and since the loop does not stop at a match, the last visible
  // one is taken.
  Gtk::Button* more = nullptr;
  for (Gtk::Widget* w : corvanta::test::descendants(*tile))
    if (auto* button = dynamic_cast<Gtk::Button*>(w); button && button->get_visible()) more = button;
  ASSERT_NE(more, nullptr);
  rightClick(*more);
  EXPECT_EQ(menus_, (std::vector<std::string>{"m1", "m1"}));
  // The point (10, 10) of the entry falls in the gap above the tiles, so s0 is managed and the
  // count of item menus stays at 2.
  rightClick(*screen.entry("s0"));
  EXPECT_EQ(managed_, std::vector<std::string>{"s0"});
  EXPECT_EQ(menus_.size(), 2u);
}

TEST_F(HomeScreenWidgetTest, MediaShelfHeaderBodyAndPlays) {
  startHome();
  // Without showHome nothing else waits for the library, and the shelf's texts depend on its
  // state.
  corvanta::test::runUntil([&] { return hasState(); });
  const auto english = l10n::lookupAppLocalizations("en");
  bool opened = false;
  auto& shelf = showShelf(Gtk::make_managed<MediaShelf>(
      *container_, MediaShelfOptions{.title = "Shelf", .userId = kUser, .onPlay = recordPlays(),
                                     .onSeeAll = [&] { opened = true; }, .seeAllWhenEmpty = true},
      ShelfItems::data({})));
  // Empty: the note, the list still opens, nothing to play.
  ASSERT_NE(dynamic_cast<ShelfNote*>(shelf.body()), nullptr);
  EXPECT_EQ(dynamic_cast<ShelfNote*>(shelf.body())->label().get_text(), english->shelfEmptyForNow());
  ASSERT_NE(shelf.header().openButton(), nullptr);
  EXPECT_EQ(shelf.header().playButton(), nullptr);
  shelf.header().openButton()->clicked();
  EXPECT_TRUE(opened);

  goOffline();
  corvanta::test::settle();
  // The same empty shelf changes its note with the connection. The body is fetched again because
  // the shelf may have replaced the note widget.
  EXPECT_EQ(dynamic_cast<ShelfNote*>(shelf.body())->label().get_text(), english->chatsUnavailable());
  goOnline();
  corvanta::test::settle();

  // The default play: the first item with the whole list, the player closed.
  shelf.setItems(ShelfItems::data(homeScreenList(3)));
  corvanta::test::settle();
  ASSERT_NE(shelf.header().playButton(), nullptr);
  shelf.header().playButton()->clicked();
  ASSERT_EQ(plays_.size(), 1u);
  EXPECT_EQ(plays_[0].item, "m0");
  EXPECT_EQ(plays_[0].listSize, 3u);
  EXPECT_FALSE(plays_[0].openPlayer);

  // A failure keeps the header's open action while an earlier list is held.
  shelf.setItems(ShelfItems::error(std::make_exception_ptr(std::runtime_error("x")), homeScreenList(3)));
  corvanta::test::settle();
  EXPECT_NE(dynamic_cast<ShelfErrorRow*>(shelf.body()), nullptr);
  EXPECT_NE(shelf.header().openButton(), nullptr);
}

TEST_F(HomeScreenWidgetTest, EditorialRowLeadsWithTheLargeTileAfterALeadingTile) {
  startHome();
  corvanta::test::runUntil([&] { return hasState(); });
  auto& shelf = showShelf(Gtk::make_managed<MediaShelf>(
      *container_,
      MediaShelfOptions{.title = "Folder", .userId = kUser, .onPlay = recordPlays(),
                        .leadingTile = [] { return Gtk::make_managed<Gtk::Label>("lead"); }, .editorial = true},
      ShelfItems::data(homeScreenList(3))));
  ASSERT_NE(shelf.row(), nullptr);
  EXPECT_EQ(shelf.grammar(), ShelfGrammar::editorial);
  auto cells = shelf.row()->items().get_children();
  // One leading tile and three items make four cells, so item i sits at index i + 1: cells[1] is
  // m0 and cells[2] is m1.
  ASSERT_EQ(cells.size(), 4u);
  auto* first = dynamic_cast<ShelfTile*>(cells[1]);
  auto* second = dynamic_cast<ShelfTile*>(cells[2]);
  ASSERT_TRUE(first && second);
  // The large width goes to the first media tile even though another cell stands before it; the
  // next tile is back to 104.
  EXPECT_EQ(first->get_allocated_width(), 156);
  EXPECT_EQ(second->get_allocated_width(), 104);
  second->pressArea().onActivate();
  ASSERT_EQ(plays_.size(), 1u);
  EXPECT_EQ(plays_[0].item, "m1");
  // The leading tile is not part of the queue: activating the second media tile plays m1 within
  // the three items.
  EXPECT_EQ(plays_[0].listSize, 3u);
}

TEST_F(HomeScreenWidgetTest, RecentListShowsFiveRowsAndPlaysWithEveryRecentPlay) {
  startHome();
  corvanta::test::runUntil([&] { return hasState(); });
  auto& shelf = showShelf(Gtk::make_managed<RecentListShelf>(
      *container_, RecentListShelfOptions{.title = "Recent", .userId = kUser, .onPlay = recordPlays()},
      ShelfItems::data(homeScreenList(8))));
  // Eight items go in and five rows are shown, but a play from any row is expected to carry all
  // eight.
  ASSERT_EQ(shelf.rows().size(), 5u);
  shelf.rows()[2]->pressArea().onActivate();
  ASSERT_EQ(plays_.size(), 1u);
  EXPECT_EQ(plays_[0].item, "m2");
  EXPECT_EQ(plays_[0].listSize, 8u);
  EXPECT_FALSE(plays_[0].paged);
  // 56 in a window at least 600 wide, at least the text's 36 + 12 at larger text.
  EXPECT_EQ(shelf.rows()[0]->get_allocated_height() >= 56, true);
  EXPECT_EQ(RowsSkeleton::rowHeight(true, 1.0), 56);
  EXPECT_EQ(RowsSkeleton::rowHeight(false, 1.0), 64);
  // At scale 2.0 the text needs 36 * 2 + 12 = 84, which exceeds 56. At 1.0 it needs only 48, so
  // the minimum of 56 or 64 applies.
  EXPECT_EQ(RowsSkeleton::rowHeight(true, 2.0), 84);
  shelf.rows()[1]->pressArea().onMenu();
  EXPECT_EQ(menus_, std::vector<std::string>{"m1"});
}

// On the page: shelves that load, then turn out empty, keep only their note's height.
TEST_F(HomeScreenWidgetTest, EmptiedShelvesOnThePageTakeOnlyTheirNotesHeight) {
  serveMedia(1);
  serveLayout(2);
  recentBodies_ = true;
  startHome();
  HomeScreen& screen = showHome();
  ASSERT_EQ(recents_.size(), 2u);
  // Emptied after the page has been laid out, so the shelves have to give back the height they
  // took while loading.
  for (auto* recent : recents_) recent->setItems(ShelfItems::data({}));
  corvanta::test::settle();
  for (auto* recent : recents_) {
    // The children's heights must add up to exactly the shelf's own. Any surplus would be space
    // left over from the loading rows.
    int content = 0;
    for (Gtk::Widget* child : recent->get_children()) content += child->get_allocated_height();
    EXPECT_EQ(recent->get_allocated_height(), content);
  }
  EXPECT_EQ(screen.entry("s1")->get_allocated_height(), recents_[1]->get_allocated_height());
}

// A wrapped note asked for its height without a width answers for its narrowest form: the shelf
// in its entrance must still take only what its rows need at the page's width.
TEST_F(HomeScreenWidgetTest, AnEmptyRecentShelfTakesNoMoreHeightThanItsNote) {
  startHome();
  corvanta::test::runUntil([&] { return hasState(); });
  auto* shelf = Gtk::make_managed<RecentListShelf>(*container_, RecentListShelfOptions{.title = "Recent", .userId = kUser});
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* entry = Gtk::make_managed<Gtk::EventBox>();
  // The shelf sits in an entrance inside an event box, packed without expand or fill. The entry
  // therefore gets just the height it asks for and not the rest of the 500 pixel window, which
  // would hide a wrong request.
  entry->add(*Gtk::make_managed<ShelfEntrance>(0, false, *shelf));
  column->pack_start(*entry, false, false);
  showShelf(column);
  shelf->setItems(ShelfItems::data({}));
  corvanta::test::settle();
  ASSERT_NE(dynamic_cast<ShelfNote*>(shelf->body()), nullptr);
  int content = 0;
  for (Gtk::Widget* child : shelf->get_children()) content += child->get_allocated_height();
  EXPECT_EQ(shelf->get_allocated_height(), content);
  EXPECT_EQ(entry->get_allocated_height(), content);
}

}  // namespace
}  // namespace corvanta::home
