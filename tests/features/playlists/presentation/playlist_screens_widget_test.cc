// The playlist detail screen, its settings sheet and the playlists view in the root view, over a
// loopback service: built from the states its answers give and driven by their signals. The
// gallery test renders them in English and Persian, light and dark (saved under
// CORVANTA_GALLERY_DIR when it is set).

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "app/widgets/keyboard_focus.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/widgets/virtual_list.h"
#include "features/library/application/media_selection.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/presentation/playlist_detail_screen.h"
#include "features/playlists/presentation/playlist_entry_row.h"
#include "features/playlists/presentation/playlist_settings_sheet.h"
#include "features/playlists/presentation/playlists_view.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/app/widgets/swipe_row_events.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/playlists/application/playlists_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/gallery.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::ScriptedResponse;
using library::gallery::LibraryGalleryRoot;

// An entry of media "m<id>" titled `title` by `artist`.
std::string screenEntryWire(const std::string& id, const std::string& title, const std::string& artist = "",
                            bool available = true) {
  // The media id is "m" put before the entry id, so e1 carries me1, which the undo test looks for.
  // The texts go into the JSON unescaped, so they must hold no quotes or backslashes.
  return R"({"id":")" + id + R"(","is_available":)" + (available ? "true" : "false") + R"(,"media":{"id":"m)" + id +
         R"(","chat_id":1,"title":")" + title + R"(","artist":")" + artist + R"(","duration_seconds":200}})";
}

// Ids and titles count from 1, and the first `available` entries are the playable ones:
// `numberedEntries(8, 1)` gives e1 playable and e2 to e8 not.
std::vector<std::string> numberedEntries(int count, int available) {
  std::vector<std::string> entries;
  for (int i = 1; i <= count; ++i) entries.push_back(screenEntryWire("e" + std::to_string(i), "Song " + std::to_string(i), "", i <= available));
  return entries;
}

// Whether a label under `widget` reads `text`.
bool hasText(Gtk::Widget& widget, const std::string& text) { return corvanta::test::findLabel(widget, text) != nullptr; }

// Looks at the icon name of each image below the widget, so it finds icons set by name and not
// pictures loaded another way.
bool hasIcon(Gtk::Widget& widget, const std::string& icon) {
  for (auto* w : corvanta::test::descendants(widget)) {
    if (auto* image = dynamic_cast<Gtk::Image*>(w); image && image->property_icon_name().get_value() == icon) return true;
  }
  return false;
}

// The snack bar's texts on the window of `widget` (empty when none shows).
std::vector<std::string> snackTexts(Gtk::Widget& widget) {
  // Either part can be missing: the messenger itself, or a snack bar it currently shows. Both
  // count as no text.
  auto* messenger = widgets::MessengerRef::of(widget).get();
  if (!messenger || !messenger->currentView()) return {};
  std::vector<std::string> texts;
  // Labels inside buttons are collected too, which is how the tests see whether "Undo" is offered.
  for (auto* w : corvanta::test::descendants(*messenger->currentView())) {
    if (auto* label = dynamic_cast<Gtk::Label*>(w)) texts.push_back(label->get_text());
  }
  return texts;
}

// A test registers the service's answers, calls `start` and opens one screen at a time in `root_`.
// Since the container outlives a screen, a test that changes the answers between cases also
// invalidates the provider that read them. Holding `resolver_` keeps requests waiting, so a test
// can look at what the screen shows before the service has answered.
class PlaylistScreensTest : public PlaylistsFixture {
 protected:
  // Serving again replaces the answer for later requests; the tests use this to change the
  // service's data while a screen is open.
  void serveList(const std::vector<std::string>& playlists) {
    server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf(playlists)));
  }
  void serveEntries(const std::string& playlistId, const std::vector<std::string>& entries) {
    server_.on("GET", api("/playlists/" + playlistId + "/items"), ScriptedResponse::json(200, pageOf(entries)));
  }
  // The detail screen of `playlist` in the root view; waits for the entries.
  PlaylistDetailScreen* openDetail(LibraryGalleryRoot*& root, const Playlist& playlist, PlaylistShellCallbacks callbacks = {},
                                   PlaylistSearchEverywhere everywhere = {}, const std::string& language = "en") {
    PlaylistDetailScreen* screen = nullptr;
    // Assigning builds the new root before the old one is destroyed, so tests that open several
    // screens reset `root_` themselves to avoid two at once. The screen belongs to the root, and
    // the returned pointer is valid just as long.
    root_ = std::make_unique<LibraryGalleryRoot>(language, widgets::ThemeMode::light, [&]() -> Gtk::Widget* {
      screen = Gtk::make_managed<PlaylistDetailScreen>(*container_, playlist, "u1", callbacks, everywhere);
      return screen;
    }, corvanta::test::screenWidth(480), corvanta::test::screenHeight(800));
    root = root_.get();
    // `EXPECT` because an `ASSERT` cannot be used in a function that returns a value. Any block
    // but "loading" ends the wait, so the empty state does too.
    EXPECT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() != "loading"; }));
    corvanta::test::settle();
    return screen;
  }
  ~PlaylistScreensTest() override {
    // The screen was built with a reference to the container, which the base class holds, so it
    // has to go before the base is destroyed.
    root_.reset();
    corvanta::test::drainMainLoop();
  }

  // The settings sheet of `playlistId`, opened over an empty page in the root view.
  PlaylistSettingsSheet* openSettings(const std::string& playlistId, const std::string& language = "en",
                                      widgets::ThemeMode mode = widgets::ThemeMode::light) {
    root_ = std::make_unique<LibraryGalleryRoot>(language, mode, [] { return Gtk::make_managed<Gtk::Box>(); }, corvanta::test::screenWidth(480), corvanta::test::screenHeight(800));
    showPlaylistSettingsSheet(root_->home(), *container_, playlistId);
    corvanta::test::settle();
    // Gives null when no sheet has opened, since the cast keeps a null pointer as it is.
    return static_cast<PlaylistSettingsSheet*>(corvanta::test::findByName(root_->root(), "playlist-settings-sheet"));
  }

  std::vector<std::string> shownIdsOf(PlaylistDetailScreen& screen) {
    std::vector<std::string> ids;
    for (const auto& entry : screen.shownEntries()) ids.push_back(entry.id());
    return ids;
  }

  std::unique_ptr<LibraryGalleryRoot> root_;
};

// This is what the screen opens with; the list the service gives can replace it afterwards, as the
// menu test shows by opening a partner playlist this way.
Playlist privatePlaylist(std::int64_t count = 0) {
  return Playlist({.id = "p1", .name = "Road trip", .itemCount = count});
}

// ---- the detail screen ----

TEST_F(PlaylistScreensTest, SearchAndShuffleFollowTheEntriesAndThePlayableMedia) {
  struct Case {
    const char* name;
    int entries;
    int available;
    bool search;
    bool shuffle;
  };
  start();
  serveList({playlistWire("p1")});
  // The cases lie on both sides of the search field's limit: 7 entries are too few and 8 are
  // enough, even if 7 of them cannot be played. Shuffle looks at playable media instead, and one
  // is too few for it.
  for (const Case& c : {Case{"7 entries, all playable", 7, 7, false, true},
                        Case{"8 entries counting the unavailable, one playable", 8, 1, true, false}}) {
    serveEntries("p1", numberedEntries(c.entries, c.available));
    // The second case uses the same playlist id, so without this the container could still hold
    // the seven entries of the first.
    container_->invalidate(playlistItemsProvider("p1"));
    LibraryGalleryRoot* root = nullptr;
    auto* screen = openDetail(root, privatePlaylist(c.entries));
    EXPECT_EQ(screen->shownBlock(), "list") << c.name;
    EXPECT_EQ(screen->searchField().is_visible(), c.search) << c.name;
    EXPECT_EQ(screen->shuffleButton().get_visible(), c.shuffle) << c.name;
    EXPECT_TRUE(screen->playButton().get_visible()) << c.name;
    // The old screen goes before the next answers are served, so it does not react to them.
    root_.reset();
  }
}

TEST_F(PlaylistScreensTest, SearchMatchesTitleWithArtistAndHidesReordering) {
  start();
  serveList({playlistWire("p1")});
  std::vector<std::string> entries = numberedEntries(7, 7);
  // The eighth entry brings the playlist to the size at which searching is offered. Its title "A"
  // and artist "B" match "a b" only when they are searched as one text.
  entries.push_back(screenEntryWire("e8", "A", "B"));
  serveEntries("p1", entries);
  std::vector<std::pair<std::string, library::MediaKind>> searched;
  LibraryGalleryRoot* root = nullptr;
  // Passing this callback is what makes the screen offer the wider search; it records what it is
  // called with.
  auto* screen = openDetail(root, privatePlaylist(8), {}, [&](std::string query, library::MediaKind kind) {
    searched.emplace_back(query, kind);
  });
  EXPECT_TRUE(screen->reorderAllowed());
  EXPECT_FALSE(screen->reorderNote().get_visible());

  // Spaces around the query are dropped and case is ignored: "  a b " becomes "a b" and finds "A"
  // by "B".
  screen->setQuery("  a b ");
  corvanta::test::settle();
  EXPECT_EQ(screen->query(), "a b");
  EXPECT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e8"}));
  // A row's place among the matches is not its position in the playlist, so moving is off while a
  // query is set, and a note appears instead.
  EXPECT_FALSE(screen->reorderAllowed());
  EXPECT_TRUE(screen->reorderNote().get_visible());
  EXPECT_FALSE(screen->searchEmptyLabel().get_visible());
  // The row is fetched after the query was set, because searching builds the rows again without a
  // handle.
  auto* row = screen->list().rowForIndex(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(corvanta::test::findByName(*row, "playlist-entry-handle"), nullptr) << "no handle while searching";
  screen->searchEverywhereButton().clicked();
  ASSERT_EQ(searched.size(), 1u);
  // The wider search gets the trimmed query, not the text as it was typed.
  EXPECT_EQ(searched[0].first, "a b");
  EXPECT_EQ(searched[0].second, library::MediaKind::audio);

  // With no match the list is empty but the playlist is not, so a label of the search explains it
  // rather than the playlist's empty state.
  screen->setQuery("nothing like it");
  corvanta::test::settle();
  EXPECT_TRUE(screen->shownEntries().empty());
  EXPECT_TRUE(screen->searchEmptyLabel().get_visible());
  EXPECT_EQ(screen->searchEmptyLabel().get_text(), "No track matches this search");

  // Clearing the query brings back the eight entries, and with them the handles on freshly fetched
  // rows.
  screen->setQuery("");
  corvanta::test::settle();
  EXPECT_EQ(screen->shownEntries().size(), 8u);
  EXPECT_TRUE(screen->reorderAllowed());
  ASSERT_NE(screen->list().rowForIndex(0), nullptr);
  EXPECT_NE(corvanta::test::findByName(*screen->list().rowForIndex(0), "playlist-entry-handle"), nullptr);
}

TEST_F(PlaylistScreensTest, OpenedFromTheViewTheScreenOffersNoSearchEverywhere) {
  start();
  serveList({playlistWire("p1")});
  std::vector<std::string> entries = numberedEntries(8, 8);
  serveEntries("p1", entries);
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, privatePlaylist(8));
  // A query is set so that the button is missing for want of a callback and not because nobody is
  // searching.
  screen->setQuery("Song");
  corvanta::test::settle();
  EXPECT_FALSE(screen->searchEverywhereButton().get_visible());
}

TEST_F(PlaylistScreensTest, QuickMovesKeepTheLastOrderUntilTheLastMoveEndsAndSendTheIndexAfterTheMove) {
  start();
  serveList({playlistWire("p1")});
  serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two"), screenEntryWire("e3", "Three")});
  // Both moves need an answer of their own, since each is sent to the path of the entry it moves.
  server_.on("PUT", api("/playlists/p1/items/e1/position"), ScriptedResponse::json(200, "{}"));
  server_.on("PUT", api("/playlists/p1/items/e3/position"), ScriptedResponse::json(200, "{}"));
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, privatePlaylist(3));
  ASSERT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e1", "e2", "e3"}));

  // Held before the first move, so neither request can be answered yet and the order checked next
  // is the screen's own.
  resolver_->hold = true;
  // Taking e1 out leaves e2, e3, and putting it at index 2 gives e2, e3, e1. The index counts
  // after the removal, and the same 2 is expected in the request.
  screen->moveEntry(0, 2);  // first to third
  EXPECT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e2", "e3", "e1"})) << "shown at once";
  // The second move starts from the order already shown, not from the service's: e3 goes to the
  // front of e2, e3, e1.
  screen->moveEntryBy("e3", library::MediaRowMove::toTop);
  EXPECT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e3", "e2", "e1"}));

  // The first move ends (the service still has the old order): the second order stays.
  resolver_->hold = false;
  resolver_->release();
  // Until the fourth request has arrived the service still lists the old order, so a reread after
  // the first move would bring that back if the screen took it over.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server_.requests().size() >= 4; }));
  // From here on the service agrees with both moves, so the last reread leaves e3, e2, e1 in
  // place.
  serveEntries("p1", {screenEntryWire("e3", "Three"), screenEntryWire("e2", "Two"), screenEntryWire("e1", "One")});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->announcement() == "Moved"; }));
  // The second move must be sent once, not again when the first one ends.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    const auto s = sent();
    return std::count(s.begin(), s.end(), "PUT /playlists/p1/items/e3/position") == 1;
  }));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownIdsOf(*screen) == std::vector<std::string>{"e3", "e2", "e1"}; }));
  std::vector<std::string> bodies;
  for (const auto& request : server_.requests()) {
    // `substr(7)` drops the characters before "/playlists". The bodies are collected in the order
    // of arrival, which shows that the moves were sent in the order they were made.
    if (request.method == "PUT") bodies.push_back(request.path.substr(7) + " " + request.body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"/playlists/p1/items/e1/position {\"position\":2}",
                                              "/playlists/p1/items/e3/position {\"position\":0}"}));
}

TEST_F(PlaylistScreensTest, DraggingAnEntryByItsHandleMovesIt) {
  start();
  serveList({playlistWire("p1")});
  serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two"), screenEntryWire("e3", "Three")});
  server_.on("PUT", api("/playlists/p1/items/e1/position"), ScriptedResponse::json(200, "{}"));
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, privatePlaylist(3));
  // Rows exist as widgets only once the list has laid them out, so this relies on the settling in
  // `openDetail`.
  Gtk::Widget* row = screen->list().rowForIndex(0);
  ASSERT_NE(row, nullptr);
  auto* handle = corvanta::test::findByName(*row, "playlist-entry-handle");
  ASSERT_NE(handle, nullptr);
  resolver_->hold = true;  // the optimistic order shows while the call waits
  // Pressed on the handle and dragged two rows and a little down: the first entry lands third.
  corvanta::test::dragOnInputWindow(*handle, handle->get_allocated_width() / 2.0, handle->get_allocated_height() / 2.0,
                                    2.2 * screen->list().rowHeight());
  // A drag of 2.2 row heights from index 0 ends at index 2, the same result as `moveEntry(0, 2)`.
  EXPECT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e2", "e3", "e1"}));
  resolver_->hold = false;
  resolver_->release();
  // The request leaves after the resolver is released, so its body can be read only after this
  // wait.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    const auto& requests = server_.requests();
    return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.method == "PUT"; });
  }));
  for (const auto& request : server_.requests()) {
    if (request.method == "PUT") {
      EXPECT_EQ(request.body, "{\"position\":2}");
    }
  }
}

// ---- the detail screen by keyboard ----

// The window is told it has the focus, as a desktop would tell it (the display may be shared and has
// no window manager), and keys come to it as the keyboard sends them.
class PlaylistKeyboard {
 public:
  // Keeps a reference to the window, so it must not be used once the root is reset. Telling the
  // window it has the focus comes first, because the focus ring and the keys depend on it.
  explicit PlaylistKeyboard(Gtk::Window& window) : window_(window) {
    corvanta::test::tellWindowItHasFocus(window);
  }
  // Gives the widget that has the focus after the key has been handled, or null when none has it.
  Gtk::Widget* press(guint keyval, guint state = 0) {
    // `ISO_Left_Tab` is what Shift with Tab produces, not a key of its own, so the key code is
    // taken from Tab while the event keeps the original value.
    const guint16 code = corvanta::test::keycodeOf(keyval == GDK_KEY_ISO_Left_Tab ? GDK_KEY_Tab : keyval);
    // The release is sent as well, so that no key stays down for the next press.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) corvanta::test::sendKeyEvent(window_, type, keyval, code, state);
    corvanta::test::settle();
    return window_.get_focus();
  }
  Gtk::Widget* tab() { return press(GDK_KEY_Tab); }
  Gtk::Widget* backTab() { return press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK); }

 private:
  Gtk::Window& window_;
};

// The stops Tab makes from the page's first control until it leaves the page, each as "name: reading";
// a stop that does not show, shows no ring or reads as nothing fails there.
std::vector<std::string> tabWalk(PlaylistDetailScreen& screen, PlaylistKeyboard& keys) {
  std::vector<std::string> stops;
  // A page without a control gives an empty walk, which the caller notices when it looks for the
  // list among the stops.
  Gtk::Widget* focus = widgets::firstControlIn(screen);
  if (!focus) return stops;
  focus->grab_focus();
  std::vector<Gtk::Widget*> seen;
  // Ends when the focus leaves the page or is lost. The limit of 40 stops ends the loop even if
  // Tab kept finding new controls.
  for (int i = 0; i < 40 && focus && focus->is_ancestor(screen); ++i, focus = keys.tab()) {
    // Round the page once.
    if (std::find(seen.begin(), seen.end(), focus) != seen.end()) break;
    seen.push_back(focus);
    const std::string name = focus->get_name();
    const std::string reading = corvanta::test::readingOf(*focus);
    stops.push_back(name + ": " + reading);
    // GTK gives a widget that was never laid out a width of 1, so a real stop has to be wider than
    // that.
    EXPECT_TRUE(focus->get_is_drawable() && focus->get_allocated_width() > 1) << name << " does not show";
    // The first was given the focus, not reached by a key.
    if (i > 0) EXPECT_TRUE(focus->has_visible_focus()) << name << " shows no ring";
    // The accessible name can be null or empty, and both leave a screen reader with nothing to
    // say.
    const char* read = atk_object_get_name(gtk_widget_get_accessible(focus->gobj()));
    EXPECT_TRUE(read && *read) << name << " reads as nothing: " << reading;
  }
  return stops;
}

// Tab goes through the page's controls, into the list at its cursor row and on to that row's
// More actions and reorder handle, each a named, ringed stop, and back by Shift+Tab; the list reads
// as the playlist; the arrows go the same way by the reading direction.
TEST_F(PlaylistScreensTest, TabAndTheArrowsReachTheCursorRowsControlsEachNamedAndRinged) {
  start();
  serveList({playlistWire("p1")});
  serveEntries("p1", {screenEntryWire("e1", "One", "Ann"), screenEntryWire("e2", "Two"), screenEntryWire("e3", "Three")});
  // Persian runs right to left, so the same walk also covers the mirrored page.
  for (const char* language : {"en", "fa"}) {
    SCOPED_TRACE(language);
    LibraryGalleryRoot* root = nullptr;
    auto* screen = openDetail(root, privatePlaylist(3), {}, {}, language);
    PlaylistKeyboard keys(root->window());
    widgets::VirtualList& list = screen->list();
    const std::vector<std::string> stops = tabWalk(*screen, keys);
    // The floating button shows whole in the window it floats in, also right to left.
    Gtk::Button& play = screen->playButton();
    // The button's position is relative to the window it is drawn in, so its edges are compared
    // with that window's width and not with the page's.
    ASSERT_TRUE(play.get_window());
    EXPECT_GE(play.get_allocation().get_x(), 0);
    EXPECT_LE(play.get_allocation().get_x() + play.get_allocated_width(), play.get_window()->get_width());
    // The colon ends the name, so a stop whose name merely begins the same way is not taken. A
    // missing stop gives `stops.end()`, which is why the results are checked before they are used
    // or moved on.
    const auto at = [&](const std::string& name) {
      return std::find_if(stops.begin(), stops.end(), [&](const std::string& s) { return s.starts_with(name + ":"); });
    };
    ASSERT_NE(at("playlist-detail-list"), stops.end()) << ::testing::PrintToString(stops);
    // The list takes its accessible name from the playlist's summary.
    EXPECT_EQ(*at("playlist-detail-list"), "playlist-detail-list: list '" + screen->summary().name() + "'");
    // Right after the list: its cursor row's More actions, then its handle, then out of the list.
    ASSERT_LT(at("playlist-detail-list") + 2, stops.end()) << ::testing::PrintToString(stops);
    EXPECT_TRUE((at("playlist-detail-list") + 1)->starts_with("media-more-button: push button '")) << ::testing::PrintToString(stops);
    EXPECT_TRUE((at("playlist-detail-list") + 2)->starts_with("playlist-entry-handle: push button '")) << ::testing::PrintToString(stops);
    // The floating Play button, over the list's end, comes after the list.
    EXPECT_NE(at("playlist-detail-play"), stops.end()) << ::testing::PrintToString(stops);
    EXPECT_GT(at("playlist-detail-play"), at("playlist-detail-list")) << ::testing::PrintToString(stops);

    // Back from the handle: More actions, then the list itself.
    ASSERT_TRUE(list.cursor().has_value());
    // The cursor says which row's controls the walk went through; just that row is used for the
    // way back.
    auto* row = dynamic_cast<Gtk::Container*>(list.rowForIndex(*list.cursor()));
    ASSERT_NE(row, nullptr);
    Gtk::Widget* handle = corvanta::test::findByName(*row, "playlist-entry-handle");
    ASSERT_NE(handle, nullptr);
    handle->grab_focus();
    Gtk::Widget* more = keys.backTab();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->get_name(), "media-more-button");
    EXPECT_TRUE(more->is_ancestor(*row));
    // Shift+Tab from the row's first control returns to the list itself and not to the row above.
    EXPECT_EQ(keys.backTab(), static_cast<Gtk::Widget*>(&list));

    // The arrows by the reading direction: into the row's controls and back to the list.
    const bool rtl = std::string(language) == "fa";
    // In English Right leads into the row and Left out of it; in Persian it is the other way
    // round.
    const guint towardsEnd = rtl ? GDK_KEY_Left : GDK_KEY_Right, towardsStart = rtl ? GDK_KEY_Right : GDK_KEY_Left;
    // The focus is on the list here, left there by the last Shift+Tab, so two presses reach the
    // handle by way of More actions.
    Gtk::Widget* focus = keys.press(towardsEnd);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->get_name(), "media-more-button");
    focus = keys.press(towardsEnd);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->get_name(), "playlist-entry-handle");
    EXPECT_EQ(keys.press(towardsStart)->get_name(), "media-more-button");
    EXPECT_EQ(keys.press(towardsStart), static_cast<Gtk::Widget*>(&list));
    // The window goes before the next language opens its own; `keys` and `list` refer to it and
    // must not be used after this.
    root_.reset();
  }
}

// Menu and Shift+F10 open the focused row's actions, from the list's cursor and from the row's
// controls; they start no selection.
TEST_F(PlaylistScreensTest, TheMenuKeysOpenTheFocusedRowsActions) {
  start();
  serveList({playlistWire("p1")});
  serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two")});
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, privatePlaylist(2));
  PlaylistKeyboard keys(root->window());
  widgets::VirtualList& list = screen->list();
  struct Key {
    guint keyval, state;
  };
  // Three starting points with two keys each give six openings, and the selection must stay
  // inactive in all of them.
  for (const char* from : {"playlist-detail-list", "media-more-button", "playlist-entry-handle"}) {
    for (const Key key : {Key{GDK_KEY_Menu, 0}, Key{GDK_KEY_F10, GDK_SHIFT_MASK}}) {
      SCOPED_TRACE(std::string(from) + " " + gdk_keyval_name(key.keyval));
      list.grab_focus();
      // Each round starts again on the second row, "Two", so that opening the first row's actions
      // by mistake would be noticed.
      list.setCursor(1);
      corvanta::test::settle();
      // The list already has the focus; for the other two starting points it is moved to that
      // control in the cursor's row.
      if (std::string(from) != "playlist-detail-list") {
        Gtk::Widget* control = corvanta::test::findByName(*list.rowForIndex(1), from);
        ASSERT_NE(control, nullptr);
        control->grab_focus();
      }
      keys.press(key.keyval, key.state);
      EXPECT_TRUE(corvanta::test::runUntil([&] { return corvanta::test::findByName(root->root(), "media-actions-sheet"); }));
      EXPECT_FALSE(screen->selectionHost().selection().isActive());
      auto* sheet = corvanta::test::findByName(root->root(), "media-actions-sheet");
      // Searches for the title within the labels, because a label may hold more than the title
      // alone.
      const auto tells = [&](const std::string& title) {
        for (auto* w : corvanta::test::descendants(*sheet))
          if (auto* label = dynamic_cast<Gtk::Label*>(w); label && label->get_text().raw().find(title) != std::string::npos) return true;
        return false;
      };
      // Guarded because the wait above does not end the test when the sheet fails to open, and
      // `tells` would then follow a null pointer.
      if (sheet) EXPECT_TRUE(tells("Two") && !tells("One")) << "the actions of the focused row";
      keys.press(GDK_KEY_Escape);
      // The sheet must be gone before the next round, or that round would find this one and pass
      // without opening its own.
      ASSERT_TRUE(corvanta::test::runUntil([&] { return !corvanta::test::findByName(root->root(), "media-actions-sheet"); }));
    }
  }
}

// Up and Down on a row's handle move its entry one place; the keyboard stays on the moved entry's
// handle as the rows are built again, also once the service's order has come back.
TEST_F(PlaylistScreensTest, AnEntryMovedByKeyboardKeepsTheFocusOnItsHandle) {
  start();
  serveList({playlistWire("p1")});
  serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two"), screenEntryWire("e3", "Three")});
  server_.on("PUT", api("/playlists/p1/items/e1/position"), ScriptedResponse::json(200, "{}"));
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, privatePlaylist(3));
  PlaylistKeyboard keys(root->window());
  widgets::VirtualList& list = screen->list();
  list.grab_focus();
  list.setCursor(0);
  corvanta::test::settle();
  // Looks the handle up anew at each call, since rows are built again after a move and an earlier
  // pointer may no longer be the one shown. Null when the index has no row.
  const auto handleOf = [&](std::size_t index) -> Gtk::Widget* {
    Gtk::Widget* row = list.rowForIndex(index);
    return row ? corvanta::test::findByName(*row, "playlist-entry-handle") : nullptr;
  };
  // The first Tab goes from the list to More actions and the second to the handle.
  keys.tab();
  Gtk::Widget* focus = keys.tab();
  ASSERT_NE(focus, nullptr);
  ASSERT_EQ(focus, handleOf(0));

  resolver_->hold = true;
  // Down exchanges e1 with the entry below it, so it goes from index 0 to 1. The cursor and the
  // focus must go with the entry, not stay at index 0.
  focus = keys.press(GDK_KEY_Down);
  EXPECT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e2", "e1", "e3"}));
  EXPECT_EQ(list.cursor(), std::optional<std::size_t>(1));
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus, handleOf(1));
  EXPECT_TRUE(focus->has_visible_focus());

  // Served before the release, so that the reread after the move finds the new order and does not
  // move the row back.
  serveEntries("p1", {screenEntryWire("e2", "Two"), screenEntryWire("e1", "One"), screenEntryWire("e3", "Three")});
  resolver_->hold = false;
  resolver_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->announcement() == "Moved"; }));
  corvanta::test::settle();
  EXPECT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e2", "e1", "e3"}));
  // Checked again after the service's order has come in, because the rows may be rebuilt a second
  // time and the focus must survive that too.
  EXPECT_EQ(root->window().get_focus(), handleOf(1));
}

// An entry removed while the keyboard is on its row's More actions: the row now in its place takes
// the keyboard on its own More actions.
TEST_F(PlaylistScreensTest, TheKeyboardGoesToTheNextRowWhenItsEntryIsRemoved) {
  start();
  serveList({playlistWire("p1")});
  serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two"), screenEntryWire("e3", "Three")});
  server_.on("DELETE", api("/playlists/p1/items/e2"), ScriptedResponse::json(200, "{}"));
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, privatePlaylist(3));
  PlaylistKeyboard keys(root->window());
  widgets::VirtualList& list = screen->list();
  list.grab_focus();
  list.setCursor(1);
  corvanta::test::settle();
  // One Tab from the list with the cursor at index 1 reaches More actions of e2, the entry about
  // to be removed.
  Gtk::Widget* more = keys.tab();
  ASSERT_NE(more, nullptr);
  ASSERT_EQ(more->get_name(), "media-more-button");
  ASSERT_TRUE(more->is_ancestor(*list.rowForIndex(1)));

  // The service leaves e2 out before the removal is asked for, so a reread afterwards cannot bring
  // it back.
  serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e3", "Three")});
  screen->removeEntry("e2");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownIdsOf(*screen) == std::vector<std::string>{"e1", "e3"}; }));
  corvanta::test::settle();
  Gtk::Widget* focus = root->window().get_focus();
  ASSERT_NE(focus, nullptr) << "the keyboard was lost";
  EXPECT_EQ(focus->get_name(), "media-more-button");
  // Index 1 now holds e3. The focus has to be on that row's own button, since the one it was on
  // went away with e2.
  EXPECT_TRUE(focus->is_ancestor(*list.rowForIndex(1)));
  EXPECT_EQ(list.cursor(), std::optional<std::size_t>(1));
}

TEST_F(PlaylistScreensTest, AFailedMoveWithNoLaterMoveBringsTheServicesOrderBack) {
  start();
  serveList({playlistWire("p1")});
  serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two")});
  // The service refuses the move, and its list goes on giving e1, e2.
  server_.on("PUT", api("/playlists/p1/items/e1/position"), ScriptedResponse::json(500, "{}"));
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, privatePlaylist(2));
  screen->moveEntry(0, 1);
  // The new order shows before the failure is known; the waits below then expect the old order and
  // a message.
  EXPECT_EQ(shownIdsOf(*screen), (std::vector<std::string>{"e2", "e1"}));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownIdsOf(*screen) == std::vector<std::string>{"e1", "e2"}; }));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackTexts(*screen).empty(); }));
}

TEST_F(PlaylistScreensTest, OnlyAPrivatePlaylistsRemovalOffersUndoWhichAddsTheMediaAgain) {
  struct Case {
    const char* name;
    std::string wire;
    PlaylistType type;
    bool undo;
  };
  start();
  // The same removal is made in both kinds of playlist, and the type decides whether it can be
  // taken back.
  for (const Case& c : {Case{"private", playlistWire("p1"), PlaylistType::private_, true},
                        Case{"partner", playlistWire("p1", R"(,"type":"partner","partner_status":"active")"),
                             PlaylistType::partner, false}}) {
    serveList({c.wire});
    // The list is read again as well as the entries, because the playlist's type comes with it.
    container_->invalidate(playlistsControllerProvider);
    serveEntries("p1", {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two")});
    container_->invalidate(playlistItemsProvider("p1"));
    server_.on("DELETE", api("/playlists/p1/items/e1"), ScriptedResponse::json(200, "{}"));
    server_.on("POST", api("/playlists/p1/items"), ScriptedResponse::json(200, "{}"));
    LibraryGalleryRoot* root = nullptr;
    auto* screen = openDetail(root, Playlist({.id = "p1", .name = "Duo", .type = c.type}));
    screen->removeEntry("e1");
    ASSERT_TRUE(corvanta::test::runUntil([&] { return hasText(root->root(), "Removed from playlist"); })) << c.name;
    const auto texts = snackTexts(*screen);
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Undo") != texts.end(), c.undo) << c.name;
    if (c.undo) {
      auto* messenger = widgets::MessengerRef::of(*screen).get();
      auto* undo = corvanta::test::findButton(*messenger->currentView(), "Undo");
      ASSERT_NE(undo, nullptr);
      undo->clicked();
      // Undo adds the media of the removed entry, me1, through the normal adding request, so the
      // body names the media and not the entry e1.
      ASSERT_TRUE(corvanta::test::runUntil([&] {
        for (const auto& r : server_.requests())
          if (r.method == "POST" && r.path == api("/playlists/p1/items") && r.body.find("me1") != std::string::npos) return true;
        return false;
      }));
    }
    root_.reset();
    // Requests of this case are forgotten, so that the next one starts with none.
    server_.clearRequests();
  }
}

TEST_F(PlaylistScreensTest, TheEmptyStateSpeaksOfThePartnerWhileTheyHaveNotJoined) {
  struct Case {
    const char* name;
    std::string wire;
    Playlist opened;
    const char* title;
    const char* body;
  };
  start();
  // The opened partner playlists carry no status, so what tells waiting from joined comes from the
  // served list. A null title stands for the partner's status text, which is worked out from the
  // screen's summary later.
  const std::vector<Case> cases{
      {"private", playlistWire("p1"), privatePlaylist(), "This playlist is empty", "Add a track to get started."},
      {"partner waiting", playlistWire("p1", R"(,"type":"partner","partner_status":"pending","partner_display_name":"Sara")"),
       Playlist({.id = "p1", .name = "Duo", .type = PlaylistType::partner}), nullptr,
       "Only you can see this playlist until they open the invite."},
      {"partner joined", playlistWire("p1", R"(,"type":"partner","partner_status":"active","partner_display_name":"Sara")"),
       Playlist({.id = "p1", .name = "Duo", .type = PlaylistType::partner}), "This playlist is empty",
       "Add a track to get started."},
  };
  for (const Case& c : cases) {
    serveList({c.wire});
    container_->invalidate(playlistsControllerProvider);
    serveEntries("p1", {});
    container_->invalidate(playlistItemsProvider("p1"));
    int browsed = 0;
    LibraryGalleryRoot* root = nullptr;
    auto* screen = openDetail(root, c.opened, PlaylistShellCallbacks{.onBrowseChats = [&] { ++browsed; }});
    // The body text is waited for, because the screen can be empty before the partner's status has
    // arrived.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return hasText(*screen, c.body); })) << c.name;
    EXPECT_EQ(screen->shownBlock(), "empty") << c.name;
    const auto localizations = l10n::lookupAppLocalizations("en");
    const auto& t = *localizations;
    // The summary is read after that wait, so the label is built from the served status and name.
    const std::string title = c.title ? c.title : partnerStatusLabel(t, screen->summary());
    EXPECT_TRUE(hasText(*screen->shownStateBlock(), title)) << c.name;
    EXPECT_TRUE(hasIcon(*screen->shownStateBlock(), "corvanta-playlist-add-symbolic")) << c.name;
    EXPECT_FALSE(screen->playButton().get_visible()) << c.name;
    // The page is as narrow as what it shows: the loading rows it showed first no longer widen it
    // (they pushed the app bar's menu out of a narrow page).
    int minimum = 0, natural = 0, shownMinimum = 0, barMinimum = 0;
    // The page may need as much width as the wider of its state block and its app bar, and no
    // more. `natural` is just a place for the second result and is overwritten by each call.
    screen->get_preferred_width(minimum, natural);
    screen->shownStateBlock()->get_preferred_width(shownMinimum, natural);
    screen->menuButton().get_parent()->get_preferred_width(barMinimum, natural);
    EXPECT_LE(minimum, std::max(shownMinimum, barMinimum)) << c.name;
    // The button must lead to the callback the screen was opened with; the counter starts at 0 for
    // each case.
    static_cast<library::ChatsEmptyState*>(screen->shownStateBlock())->actionButton()->clicked();
    EXPECT_TRUE(corvanta::test::runUntil([&] { return browsed == 1; })) << c.name;
    root_.reset();
  }
}

TEST_F(PlaylistScreensTest, TheMenuShowsIconsAndItsDeleteOrLeaveInTheDangerColour) {
  struct Case {
    const char* name;
    std::string wire;
    PlaylistType type;
    const char* last;
  };
  start();
  for (const Case& c : {Case{"own playlist", playlistWire("p1"), PlaylistType::private_, "Delete playlist"},
                        Case{"someone else's partner playlist",
                             playlistWire("p1", R"(,"type":"partner","partner_status":"active","viewer_is_owner":false)"),
                             PlaylistType::partner, "Leave playlist"}}) {
    SCOPED_TRACE(c.name);
    serveList({c.wire});
    container_->invalidate(playlistsControllerProvider);
    serveEntries("p1", {screenEntryWire("e1", "One")});
    container_->invalidate(playlistItemsProvider("p1"));
    LibraryGalleryRoot* root = nullptr;
    // Both cases open as a private playlist, so the second has to take its type from the served
    // list before the menu is opened.
    auto* screen = openDetail(root, privatePlaylist(1));
    ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->summary().type() == c.type; }));
    Gtk::Popover& menu = screen->openMenu();
    corvanta::test::settle();
    std::vector<Gtk::ModelButton*> entries;
    // Gathered in the order of the menu, which makes `entries.back()` the delete or leave entry.
    for (auto* w : corvanta::test::descendants(menu))
      if (auto* entry = dynamic_cast<Gtk::ModelButton*>(w)) entries.push_back(entry);
    ASSERT_FALSE(entries.empty());
    for (auto* entry : entries) {
      const std::string text = entry->property_text().get_value();
      // A check entry shows a box where the others show an icon, so exactly the entries without
      // the check role must have one.
      const bool checkBox = entry->property_role().get_value() == Gtk::BUTTON_ROLE_CHECK;
      EXPECT_EQ(corvanta::test::findByName(*entry, "anchored-menu-icon") != nullptr, !checkBox) << text;
      // Compares with the last entry, so the test fails both when that one lacks the colour and
      // when another has it.
      EXPECT_EQ(entry->get_style_context()->has_class("fg-danger"), entry == entries.back()) << text;
    }
    EXPECT_EQ(entries.back()->property_text().get_value(), c.last);
    menu.popdown();
    root_.reset();
  }
}

TEST_F(PlaylistScreensTest, TheActivityButtonAndTheInviteAgainFollowThePartnerAndTheConnection) {
  struct Case {
    const char* name;
    const char* extra;
    bool activity;
    bool badge;
    bool inviteAgain;
  };
  start();
  // The badge needs unseen events on top of a partner who has joined; the invite is offered again
  // while the partner is still pending.
  for (const Case& c : {Case{"joined with 3 unseen", R"(,"partner_status":"active","unseen_event_count":3)", true, true, false},
                        Case{"joined, all seen", R"(,"partner_status":"active")", true, false, false},
                        Case{"waiting, owner", R"(,"partner_status":"pending")", false, false, true}}) {
    serveList({playlistWire("p1", std::string(R"(,"type":"partner","partner_display_name":"Sara")") + c.extra)});
    container_->invalidate(playlistsControllerProvider);
    serveEntries("p1", numberedEntries(1, 1));
    LibraryGalleryRoot* root = nullptr;
    auto* screen = openDetail(root, Playlist({.id = "p1", .name = "Duo", .type = PlaylistType::partner}));
    // The screen may first show the list as the case before served it: wait for this case's.
    const std::int64_t unseen = c.badge ? 3 : 0;
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      const Playlist shown = screen->summary();
      return shown.partnerDisplayName().has_value() && shown.unseenEventCount() == unseen &&
             shown.partnerStatus() == std::optional(c.activity ? PartnerStatus::active : PartnerStatus::pending);
    })) << c.name;
    corvanta::test::settle();
    EXPECT_EQ(screen->activityButton().get_visible(), c.activity) << c.name;
    EXPECT_EQ(screen->activityBadge().get_visible(), c.badge) << c.name;
    if (c.badge) {
      EXPECT_EQ(screen->activityBadge().get_text(), "3");
    }
    EXPECT_EQ(screen->inviteAgainButton() != nullptr, c.inviteAgain) << c.name;
    // The buttons are checked again on the same open screen, which shows that they follow the
    // connection without being rebuilt.
    goOffline();
    // The activity button is hidden while the partner is pending, so its state is checked just
    // where it shows.
    if (c.activity) {
      EXPECT_FALSE(screen->activityButton().get_sensitive()) << c.name;
    }
    if (c.inviteAgain) {
      EXPECT_FALSE(screen->inviteAgainButton()->get_sensitive()) << c.name;
    }
    EXPECT_FALSE(screen->keepOfflineButton().get_sensitive()) << c.name;
    // The connection comes back before the next case, which would otherwise start offline.
    connectivity_->report({network::LinkTransport::wifi});
    corvanta::test::drainMainLoop();
    root_.reset();
  }
}

// ---- the settings sheet ----

TEST_F(PlaylistScreensTest, TheCopyRowCountsOnlyAvailableEntriesWithoutACopy) {
  struct Case {
    const char* name;
    bool archiveOn;
    std::vector<std::string> entries;
    bool copyRow;
  };
  // An entry that already has its copy. It says nothing about availability, and the second case
  // counts it as an available one.
  auto archived = [](const std::string& id) {
    return R"({"id":")" + id + R"(","is_archived":true,"media":{"id":"m)" + id + R"(","chat_id":1,"title":"t"}})";
  };
  start();
  // In the first case e1 alone is counted: e2 is unavailable and e3 already has its copy, which
  // gives "1 track". With the switch off the row stays hidden although e1 has no copy.
  const std::vector<Case> cases{
      {"one pending, one unavailable, one copied", true,
       {screenEntryWire("e1", "One"), screenEntryWire("e2", "Two", "", false), archived("e3")}, true},
      {"every available entry copied", true, {archived("e1"), screenEntryWire("e2", "Two", "", false)}, false},
      {"switch off", false, {screenEntryWire("e1", "One")}, false},
  };
  for (const Case& c : cases) {
    serveList({playlistWire("p1", c.archiveOn ? R"(,"archive_to_saved":true)" : "")});
    container_->invalidate(playlistsControllerProvider);
    serveEntries("p1", c.entries);
    container_->invalidate(playlistItemsProvider("p1"));
    PlaylistSettingsSheet* sheet = openSettings("p1");
    // The switch depends on the playlist and the copy row on its entries, which are read
    // separately, so both must have arrived before either is checked.
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      return sheet->archiveSwitch().get_sensitive() && !container_->read(playlistItemsProvider("p1")).isLoading();
    })) << c.name;
    corvanta::test::settle();
    EXPECT_EQ(sheet->archiveSwitch().get_state(), c.archiveOn) << c.name;
    EXPECT_EQ(sheet->copyRow().get_visible(), c.copyRow) << c.name;
    if (c.copyRow) {
      EXPECT_EQ(sheet->copySubtitle().get_text(), "1 track added earlier has no copy yet");
    }
    EXPECT_EQ(sheet->archiveSubtitle().get_text(),
              c.archiveOn ? "From now on, every track you add is copied to your Saved Messages. Tracks already in the list are not."
                          : "New tracks are not copied. Copies already made stay in your Saved Messages.")
        << c.name;
    // The switch reads the line under its title.
    EXPECT_EQ(corvanta::test::readingOf(sheet->archiveSwitch()),
              "toggle button 'Keep in Saved Messages' " + sheet->archiveSubtitle().get_text() +
                  (c.archiveOn ? " [checked]" : ""))
        << c.name;
    root_.reset();
  }
}

TEST_F(PlaylistScreensTest, TurningTheCopyOffWaitsForTheServiceAndAFailedListShowsItsError) {
  start();
  serveList({playlistWire("p1", R"(,"archive_to_saved":true)")});
  serveEntries("p1", {});
  PlaylistSettingsSheet* sheet = openSettings("p1");
  // Waits for the switch to be on first; the later check that it is still on would mean nothing
  // otherwise.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return sheet->archiveSwitch().get_state(); }));
  EXPECT_FALSE(sheet->headerSubtitle().get_visible());

  server_.on("PATCH", api("/playlists/p1"), ScriptedResponse::json(200, playlistWire("p1")));
  server_.on("PUT", api("/playlists/p1/archive"), ScriptedResponse::json(200, "{}"));
  // Held before the switch is used, so that the time between the request and the answer can be
  // looked at.
  resolver_->hold = true;
  sheet->archiveSwitch().set_active(false);
  corvanta::test::settle();
  // A GTK switch keeps its position and its state apart, and both must still be on while the
  // service has not answered.
  EXPECT_TRUE(sheet->archiveSwitch().get_state()) << "not moved ahead of the service";
  EXPECT_TRUE(sheet->archiveSwitch().get_active());
  // The list is changed before the release, so that the reread after the request finds copying
  // turned off.
  serveList({playlistWire("p1")});
  resolver_->hold = false;
  resolver_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !sheet->archiveSwitch().get_state(); }));
  const auto requests = sent();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "PATCH /playlists/p1"), requests.end());
  root_.reset();

  // The list fails, and nothing cached holds the playlist.
  server_.on("GET", api("/playlists"), ScriptedResponse::json(500, "{}"));
  // The playlists kept on disk are removed, because with them a failed request could still be
  // answered from the cache and no error would show.
  std::filesystem::remove_all(dir_.file("data/playlists"));
  container_->invalidate(playlistsControllerProvider);
  // An id the service never gave, so there is no playlist to take the switch's state from: it
  // stays off and cannot be used.
  sheet = openSettings("p-unknown");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return container_->read(playlistsControllerProvider).hasError(); }));
  corvanta::test::settle();
  EXPECT_TRUE(sheet->headerSubtitle().get_visible());
  EXPECT_FALSE(sheet->headerSubtitle().get_text().empty());
  EXPECT_FALSE(sheet->archiveSwitch().get_state());
  EXPECT_FALSE(sheet->archiveSwitch().get_sensitive());
}

// ---- the playlists view ----

TEST_F(PlaylistScreensTest, EmptyViewsOfferCreationAndNoFloatingButton) {
  struct Case {
    const char* name;
    std::optional<PlaylistType> filter;
    std::vector<std::string> playlists;
    const char* title;
    const char* action;
  };
  start();
  // The second case has a playlist, but the filter hides it, so an empty view depends on what is
  // left after filtering. The title and the action follow the filter as well.
  const std::vector<Case> cases{
      {"no playlists", std::nullopt, {}, "No playlists yet", "New playlist"},
      {"partner filter over private playlists", PlaylistType::partner, {playlistWire("p1")}, "No shared playlists yet",
       "With someone"},
  };
  for (const Case& c : cases) {
    serveList(c.playlists);
    container_->invalidate(playlistsControllerProvider);
    PlaylistsView* view = nullptr;
    // Built here and not through a helper, because the filter differs between the cases.
    root_ = std::make_unique<LibraryGalleryRoot>("en", widgets::ThemeMode::light, [&]() -> Gtk::Widget* {
      return view = Gtk::make_managed<PlaylistsView>(*container_, "u1", PlaylistShellCallbacks{}, c.filter);
    }, 480, 700);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return view->shownBlock() == "empty"; })) << c.name;
    EXPECT_TRUE(hasText(*view->shownStateBlock(), c.title)) << c.name;
    auto* block = static_cast<library::ChatsEmptyState*>(view->shownStateBlock());
    ASSERT_NE(block->actionButton(), nullptr);
    EXPECT_TRUE(hasText(*block->actionButton(), c.action)) << c.name;
    // The empty block already offers creation, so the floating button would offer the same thing
    // twice.
    EXPECT_FALSE(view->createButton().get_visible()) << c.name;
    root_.reset();
  }
}

TEST_F(PlaylistScreensTest, LineZeroIsTheChipWithAFilterAndTheFriendsRowWithout) {
  start();
  // One shared playlist with 3 unseen events and one private playlist with 4 tracks and a duration
  // of 0; the two halves of the test use them in turn.
  serveList({playlistWire("p1", R"(,"type":"partner","partner_status":"active","unseen_event_count":3)"),
             playlistWire("p2", R"(,"total_duration_seconds":0,"item_count":4)")});
  int showAll = 0;
  PlaylistsView* view = nullptr;
  root_ = std::make_unique<LibraryGalleryRoot>("en", widgets::ThemeMode::light, [&]() -> Gtk::Widget* {
    return view = Gtk::make_managed<PlaylistsView>(*container_, "u1", PlaylistShellCallbacks{}, PlaylistType::partner,
                                                   [&] { ++showAll; });
  }, 480, 700);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view->shownBlock() == "list"; }));
  // The filter leaves p1 and hides the private p2.
  EXPECT_EQ(view->shownPlaylists().size(), 1u);
  EXPECT_EQ(view->friendsRow(), nullptr);
  ASSERT_NE(view->chipDelete(), nullptr);
  EXPECT_TRUE(hasText(*view->lineZero(), "Shared playlists"));
  EXPECT_EQ(view->chipDelete()->get_tooltip_text(), "Show all playlists");
  // The chip does not remove the filter itself; it reports to the callback given to the view.
  view->chipDelete()->clicked();
  EXPECT_EQ(showAll, 1);
  corvanta::test::settle();
  auto* row = view->list().rowForIndex(0);
  ASSERT_NE(row, nullptr);
  auto* badge = corvanta::test::findByName(*row, "playlist-row-unseen");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(static_cast<Gtk::Label*>(badge)->get_text(), "3");
  root_.reset();

  // Without a filter: the chat list cannot be read, so the friends row stays hidden.
  root_ = std::make_unique<LibraryGalleryRoot>("en", widgets::ThemeMode::light, [&]() -> Gtk::Widget* {
    return view = Gtk::make_managed<PlaylistsView>(*container_, "u1", PlaylistShellCallbacks{});
  }, 480, 700);
  // The friends row has no count until it has finished reading, so waiting for one makes its being
  // hidden a result and not just a state before loading.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view->shownBlock() == "list" && view->friendsRow()->count(); }));
  EXPECT_EQ(view->lineZero(), view->friendsRow());
  EXPECT_FALSE(view->friendsRow()->get_visible());
  EXPECT_TRUE(view->createButton().get_visible());
  corvanta::test::settle();
  // Without the filter p2 is listed second. It has no unseen events, so it gets no badge.
  auto* second = view->list().rowForIndex(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(corvanta::test::findByName(*second, "playlist-row-unseen"), nullptr);
  // A duration of 0 is left out, so the line holds the track count alone.
  EXPECT_EQ(static_cast<Gtk::Label*>(corvanta::test::findByName(*second, "playlist-row-counts"))->get_text(), "4 tracks");

  // Losing the connection does not replace the list by an error, but creating a playlist needs the
  // service and is switched off.
  goOffline();
  EXPECT_EQ(view->shownBlock(), "list") << "the cached list stays";
  EXPECT_FALSE(view->createButton().get_sensitive());
}

TEST_F(PlaylistScreensTest, AddingToAShelfThatHoldsThePlaylistDoesNothingAndAnAddSaysWhere) {
  start();
  serveList({playlistWire("p1"), playlistWire("p2")});
  // The shelf holds p1 from the start, which makes adding p1 the case without effect and adding p2
  // the one that changes something.
  server_.on("GET", api("/account/home-layout"),
             ScriptedResponse::json(200, R"({"shelves":[{"key":"playlist_merge","enabled":true,"position":0,"playlist_ids":["p1"]}],"max_enabled":10})"));
  server_.on("PUT", api("/account/home-layout"),
             ScriptedResponse::json(200, R"({"shelves":[{"key":"playlist_merge","enabled":true,"position":0,"playlist_ids":["p1","p2"]}],"max_enabled":10})"));
  PlaylistsView* view = nullptr;
  root_ = std::make_unique<LibraryGalleryRoot>("en", widgets::ThemeMode::light, [&]() -> Gtk::Widget* {
    return view = Gtk::make_managed<PlaylistsView>(*container_, "u1", PlaylistShellCallbacks{});
  }, 480, 700);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view->shownPlaylists().size() == 2; }));
  for (const std::string id : {"p1", "p2"}) {
    view->runRowAction(view->shownPlaylists()[id == "p1" ? 0 : 1], PlaylistRowAction::addToShelf);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return corvanta::test::findByName(root_->root(), "playlist-shelf-choice"); })) << id;
    auto* choice = static_cast<Gtk::Button*>(corvanta::test::findByName(root_->root(), "playlist-shelf-choice"));
    EXPECT_TRUE(hasText(*choice, "From your playlists"));
    // The check mark tells the user beforehand that the shelf already holds this playlist.
    EXPECT_EQ(corvanta::test::findByName(*choice, "playlist-shelf-check") != nullptr, id == "p1") << id;
    // Still one playlist when p2 is added, which also shows that choosing the shelf for p1 left it
    // unchanged.
    EXPECT_TRUE(hasText(*choice, "1 playlist")) << id;
    choice->clicked();
    corvanta::test::settle();
    if (id == "p1") {
      // Nothing is expected to happen here, so there is no event to wait for; settling again gives
      // a wrongly sent request time to appear.
      corvanta::test::settle();
      const auto requests = sent();
      EXPECT_EQ(std::count(requests.begin(), requests.end(), "PUT /account/home-layout"), 0);
      EXPECT_TRUE(snackTexts(*view).empty());
    } else {
      // The shelf's name is wrapped in direction marks so that it keeps its own direction inside
      // the sentence; the expected text has to contain them too.
      const std::string added = "Added to \u201c" + localization::bidiIsolate("From your playlists") + "\u201d";
      ASSERT_TRUE(corvanta::test::runUntil([&] { return hasText(root_->root(), added); }));
      const auto requests = sent();
      // Counts over both rounds, so a single request means that p1 sent none.
      EXPECT_EQ(std::count(requests.begin(), requests.end(), "PUT /account/home-layout"), 1);
    }
  }
}

TEST_F(PlaylistScreensTest, AReactionIsChosenFromThePickerAndTakenBackWithItsOwnChip) {
  start();
  serveList({playlistWire("p1", R"(,"type":"partner","partner_status":"active")")});
  // The entry starts with the viewer's own fire reaction, and the service goes on giving it after
  // both requests.
  serveEntries("p1", {R"({"id":"e1","media":{"id":"m1","chat_id":1,"title":"One"},"reactions":[{"emoji":"🔥","mine":true}]})"});
  server_.on("PUT", api("/playlists/p1/items/e1/reaction"), ScriptedResponse::json(200, "{}"));
  LibraryGalleryRoot* root = nullptr;
  auto* screen = openDetail(root, Playlist({.id = "p1", .name = "Duo", .type = PlaylistType::partner}));
  auto* row = screen->list().rowForIndex(0);
  ASSERT_NE(row, nullptr);
  auto* react = static_cast<PlaylistEntryRow*>(corvanta::test::findByName(*row, "playlist-entry-row"))->reactionButton();
  ASSERT_NE(react, nullptr);
  // The first round chooses another reaction and the second takes the reaction back, so both ways
  // of the picker are used on one open screen.
  for (const bool takeBack : {false, true}) {
    react->clicked();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return corvanta::test::findByName(root->root(), "playlist-reaction-picker"); }));
    auto* picker = corvanta::test::findByName(root->root(), "playlist-reaction-picker");
    std::vector<Gtk::ToggleButton*> chips;
    for (auto* w : corvanta::test::descendants(*picker)) {
      if (w->get_name() == "playlist-reaction-chip") chips.push_back(static_cast<Gtk::ToggleButton*>(w));
    }
    ASSERT_EQ(chips.size(), 6u);
    // The fire chip is active in the second round too, because the service's entry has not
    // changed.
    EXPECT_TRUE(chips[1]->get_active()) << "the viewer's own reaction";
    auto* remove = static_cast<Gtk::Button*>(corvanta::test::findByName(*picker, "playlist-reaction-remove"));
    ASSERT_NE(remove, nullptr);
    if (takeBack) {
      remove->clicked();
    } else {
      chips[4]->clicked();
    }
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      // Counts over both rounds: one request after the first and two after the second.
      return std::count_if(server_.requests().begin(), server_.requests().end(),
                           [](const auto& r) { return r.method == "PUT"; }) == (takeBack ? 2 : 1);
    }));
    corvanta::test::settle();
    // The entries may have been read again and the rows rebuilt, so the button is fetched anew
    // before it is clicked in the next round.
    row = screen->list().rowForIndex(0);
    react = static_cast<PlaylistEntryRow*>(corvanta::test::findByName(*row, "playlist-entry-row"))->reactionButton();
  }
  std::vector<std::string> bodies;
  for (const auto& r : server_.requests()) {
    if (r.method == "PUT") bodies.push_back(r.body);
  }
  ASSERT_EQ(bodies.size(), 2u);
  // The fifth chip is the clap, so its emoji has to be in the first body. Taking the reaction back
  // uses the same request with null in place of an emoji.
  EXPECT_NE(bodies[0].find("\U0001F44F"), std::string::npos) << bodies[0];
  EXPECT_NE(bodies[1].find("null"), std::string::npos) << bodies[1];
}

GALLERY_TEST_F(PlaylistScreensTest, Gallery) {
  start();
  for (const std::string language : {"en", "fa"}) {
    const bool persian = language == "fa";
    const std::string sara = persian ? "سارا" : "Sara";
    // The partner's name is written in the language of the picture, so the playlists are served
    // again for each language.
    serveList({playlistWire("p1", R"(,"type":"partner","partner_status":"active","unseen_event_count":2,"item_count":3,"total_duration_seconds":700,"partner_display_name":")" + sara + "\"")});
    container_->invalidate(playlistsControllerProvider);
    serveEntries("p1", {screenEntryWire("e1", persian ? "نوای شب" : "Morning Light", persian ? "گروه" : "The Band"),
                        screenEntryWire("e2", persian ? "باران" : "Rain", "", false),
                        screenEntryWire("e3", "Mixed نام name", "Artist")});
    container_->invalidate(playlistItemsProvider("p1"));
    for (const auto mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      PlaylistDetailScreen* screen = nullptr;
      // Built directly, because `openDetail` uses the light theme and the pictures need both.
      root_ = std::make_unique<LibraryGalleryRoot>(language, mode, [&]() -> Gtk::Widget* {
        return screen = Gtk::make_managed<PlaylistDetailScreen>(*container_, Playlist({.id = "p1", .name = "Duo", .type = PlaylistType::partner}), "u1", PlaylistShellCallbacks{});
      }, corvanta::test::screenWidth(480), corvanta::test::screenHeight(800));
      // The opened playlist has no partner name, so having one shows that the served list has
      // arrived and the header is complete.
      ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() == "list" && screen->summary().partnerDisplayName(); }));
      // The title is the service's "Name p1" and no longer the "Duo" the screen was opened with.
      EXPECT_EQ(screen->titleLabel().get_text(), localization::bidiIsolate("Name p1"));
      EXPECT_TRUE(root_->capture("playlist-detail-partner"));
      root_.reset();
      // Searching, selecting and offline, on a private playlist of eight.
      serveList({playlistWire("p2", R"(,"item_count":8,"archive_to_saved":true)")});
      container_->invalidate(playlistsControllerProvider);
      // Six playable entries, one that is not, and an eighth with a title too long for the row.
      // Eight entries are also what the search field needs.
      std::vector<std::string> eight = numberedEntries(7, 6);
      eight.push_back(screenEntryWire("e8", persian ? "آهنگ بلند و بسیار طولانی با نامی که کوتاه می‌شود" : "A very long title that has to be cut short at the end", "B"));
      serveEntries("p2", eight);
      root_ = std::make_unique<LibraryGalleryRoot>(language, mode, [&]() -> Gtk::Widget* {
        return screen = Gtk::make_managed<PlaylistDetailScreen>(*container_, Playlist({.id = "p2", .name = "Mix"}), "u1",
                                                                PlaylistShellCallbacks{});
      }, corvanta::test::screenWidth(480), corvanta::test::screenHeight(800));
      ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() == "list"; }));
      EXPECT_TRUE(root_->capture("playlist-detail-private"));
      // The word occurs in the eighth title alone, in either language, so the picture shows a
      // single match.
      screen->setQuery(persian ? "آهنگ" : "long");
      EXPECT_TRUE(root_->capture("playlist-detail-searching"));
      screen->setQuery("");
      // Selecting one media is enough to put the screen into its selecting state. It is cleared
      // before the next picture, which would otherwise show both states.
      screen->selectionHost().selection().select(screen->shownEntries().front().media());
      EXPECT_TRUE(root_->capture("playlist-detail-selecting"));
      screen->selectionHost().selection().clear();
      goOffline();
      EXPECT_TRUE(root_->capture("playlist-detail-offline"));
      // The connection is restored before the view is built, since the remaining pictures are
      // taken online.
      connectivity_->report({network::LinkTransport::wifi});
      corvanta::test::drainMainLoop();
      root_.reset();
      // Both playlists are served again: the view shows the two of them, and the settings sheet
      // and the next theme's first picture need p1.
      serveList({playlistWire("p1", R"(,"type":"partner","partner_status":"active","unseen_event_count":2,"item_count":3,"total_duration_seconds":700,"partner_display_name":")" + sara + "\""),
                 playlistWire("p2", R"(,"item_count":8,"archive_to_saved":true)")});
      container_->invalidate(playlistsControllerProvider);
      PlaylistsView* view = nullptr;
      root_ = std::make_unique<LibraryGalleryRoot>(language, mode, [&]() -> Gtk::Widget* {
        return view = Gtk::make_managed<PlaylistsView>(*container_, "u1", PlaylistShellCallbacks{});
      }, corvanta::test::screenWidth(480), corvanta::test::screenHeight(700));
      ASSERT_TRUE(corvanta::test::runUntil([&] { return view->shownBlock() == "list" && view->shownPlaylists().size() == 2; }));
      corvanta::test::settle();
      auto* row = view->list().rowForIndex(0);
      ASSERT_NE(row, nullptr);
      // The badge writes its number in the digits of the language, so the expected text goes
      // through the same formatting.
      EXPECT_EQ(static_cast<Gtk::Label*>(corvanta::test::findByName(*row, "playlist-row-unseen"))->get_text(),
                localization::formatLocalizedNumber(2, language));
      EXPECT_TRUE(root_->capture("playlists-view"));
      root_.reset();
      // Opening the sheet replaces the page by an empty one in a new root, so the view's root is
      // reset just before.
      ASSERT_NE(openSettings("p1", language, mode), nullptr);
      corvanta::test::settle();
      EXPECT_TRUE(root_->capture("playlist-settings-sheet"));
      root_.reset();
    }
  }
}

}  // namespace
}  // namespace corvanta::playlists::test
