// Home's shelf blocks as real GTK widgets: tiles, rows, the playlists shelf, error rows and
// placeholders, with the artwork cache on a loopback service.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <stdexcept>

#include "app/theme/theme_applier.h"
#include "app/widgets/default_direction.h"
#include "app/widgets/localizations.h"
#include "core/localization/text_direction.h"
#include "core/network/access_token_source.h"
#include "core/network/network_errors.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "features/home/presentation/media_shelf.h"
#include "features/home/presentation/playlists_shelf.h"
#include "features/home/presentation/shelf_media_actions.h"
#include "features/home/presentation/shelf_parts.h"
#include "features/home/presentation/shelf_row.h"
#include "features/home/presentation/shelf_tile.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widget_render.h"
#include "tests/support/test_http_server.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/gallery.h"

namespace corvanta::home {
namespace {

// Contains no wait of any kind: a call for a token yields the same fixed string, so the artwork
// requests need no sign-in.
async::Task<std::string> shelfBlocksToken() { co_return std::string("tok"); }

// Only the id and title are required. A blank `artist` lets the line under the title fall back to
// `source`, and leaving `source` unset as well gives an item with nothing under its title. The
// chat id is the same for every item, so items differ only in what a test passes.
library::MediaItem shelfMedia(const std::string& id, const std::string& title, const std::string& artist = {},
                              library::MediaKind kind = library::MediaKind::audio,
                              std::optional<std::string> source = std::nullopt) {
  return library::MediaItem(
      {.id = id, .chatId = 5, .title = title, .artist = artist, .kind = kind, .sourceTitle = std::move(source)});
}

// The item count stays at 4 however many covers are given. `partner` decides the type, and only a
// partner playlist gets a status and a display name; a private one keeps the defaults of those
// fields.
playlists::Playlist shelfPlaylist(const std::string& id, const std::string& name, bool partner, std::int64_t unseen,
                                  std::vector<std::string> covers = {}) {
  playlists::Playlist::Fields fields{.id = id, .name = name, .itemCount = 4, .coverMediaIds = std::move(covers)};
  fields.type = partner ? playlists::PlaylistType::partner : playlists::PlaylistType::private_;
  if (partner) {
    fields.partnerStatus = playlists::PartnerStatus::active;
    fields.partnerDisplayName = "Sara";
  }
  // Set for private playlists too, so a test can give one unseen events and show that its tile
  // still has no badge.
  fields.unseenEventCount = unseen;
  return playlists::Playlist(std::move(fields));
}

// The blocks on a page of a real window; the artwork service and the actions sheet are the test's.
class ShelfBlocksFixture {
 public:
  // The overrides read `server_` for its address and hand over `index_`, so both must already
  // exist when `container_` is built. The storage root is set in the body, before a test makes its
  // first block.
  ShelfBlocksFixture()
      : container_({network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
                    network::accessTokenSourceProvider.overrideWithValue(network::AccessTokenSource(shelfBlocksToken)),
                    playback::nowPlayingIndexProvider.overrideWithValue(index_),
                    shelfMediaActionsProvider.overrideWithValue(ShelfMediaActions{
                        .open = [this](Gtk::Widget&, const library::MediaItem& item,
                                       const std::string& userId) { opened_.push_back(userId + ":" + item.id()); },
                        .moreButton = [](const library::MediaItem&, const std::string&) -> Gtk::Widget* {
                          // A stand-alone button with no click handler. Its name is how the tests
                          // find it inside a tile, and being managed it belongs to whichever
                          // container the tile puts it in.
                          auto* button = Gtk::make_managed<Gtk::Button>();
                          button->set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
                          button->set_name("media-more-button");
                          return button;
                        },
                    })}) {
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
  }
  // Runs before the members are destroyed, so the process-wide directories stop pointing into
  // `dir_` before `dir_` goes.
  ~ShelfBlocksFixture() { storage::AppDirectories::resetCurrent(); }

  // Serves a square picture of `rgba` as the item's artwork.
  void artwork(const std::string& mediaId, guint32 rgba) {
    // `json` is used only to get a 200 response with a body; the content type is then replaced,
    // because the body is PNG bytes. Script the artwork before building the tile that asks for it,
    // as the gallery does.
    corvanta::test::ScriptedResponse picture = corvanta::test::ScriptedResponse::json(200, corvanta::test::pngBytes(64, rgba));
    picture.contentType = "image/png";
    server_.on("GET", "/api/v1/telegram/media/" + mediaId + "/artwork", picture);
  }

  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so `container_` comes last: it uses the server's address and the index while it is
  // built, and it is gone before either of them.
  corvanta::test::TempDir dir_;
  corvanta::test::TestHttpServer server_;
  // The same object that the blocks reach through `container_`. A test changes what is playing by
  // calling `update` on it.
  std::shared_ptr<playback::NowPlayingIndex> index_ = playback::NowPlayingIndex::create();
  // One entry for each opening of the actions sheet, as user id, colon, item id: a right click on
  // item "a" for user "u1" adds "u1:a".
  std::vector<std::string> opened_;
  state::ProviderContainer container_;
};

// Adds a window, a page and input helpers to the fixture. The fixture is a separate base because
// the gallery uses it without this class, in a window of its own.
class ShelfBlocksTest : public ::testing::Test, public ShelfBlocksFixture {
 protected:
  ShelfBlocksTest() {
    // `page_` is managed, so the window it is shown in owns it, and the pointer is valid only as
    // long as `window_` is.
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    window_ = corvanta::test::showInWindow(*page_, 400, 600);
    applier_.apply(theme::CorvantaTheme::darkFor("en"));
  }
  ~ShelfBlocksTest() override {
    // The widgets go here, while the fixture's container, index and server still exist, since a
    // base class is destroyed after this body. Draining the main loop then runs what the closing
    // window left pending before those objects disappear.
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  template <typename W>
  W& show(W* widget) {
    // Packed without expanding, so a widget keeps its natural height instead of sharing out the
    // window's. Settling before the return gives the caller a widget that already has its windows
    // and allocation. The reference holds until the widget is removed or the window closes.
    page_->pack_start(*widget, false, false);
    page_->show_all();
    corvanta::test::settle();
    return *widget;
  }

  // Delivers a crossing of the area's window.
  void cross(Gtk::Widget& area, GdkEventType type, GdkNotifyType detail) {
    // The event is handed straight to the widget, not queued, so its handlers have run when
    // `cross` returns and a test can check the result on the next line. It does not move the real
    // pointer; that takes `warpPointer`.
    GdkEvent* e = gdk_event_new(type);
    // The event owns a reference to its window and `gdk_event_free` releases it. Without the extra
    // reference here, the area's window would lose one that belongs to the widget.
    e->crossing.window = GDK_WINDOW(g_object_ref(area.get_window()->gobj()));
    e->crossing.detail = detail;
    e->crossing.send_event = TRUE;
    gdk_event_set_device(e, corvanta::test::design_detail::pointerDevice());
    gtk_widget_event(area.gobj(), e);
    gdk_event_free(e);
  }

  // Puts the real pointer at (x, y) of `widget`: a tile that is left asks where the pointer is.
  void warpPointer(Gtk::Widget& widget, int x, int y) {
    // Adds the window's origin on the screen to the point's place in the window. With the window
    // at (100, 50) and the widget at (10, 200) inside it, the point (2, 2) becomes (12, 202) in
    // the window and (112, 252) on the screen. The crossing events this causes arrive later,
    // through the main loop.
    int ox = 0, oy = 0, wx = 0, wy = 0;
    widget.get_toplevel()->get_window()->get_origin(ox, oy);
    ASSERT_TRUE(widget.translate_coordinates(*widget.get_toplevel(), x, y, wx, wy));
    gdk_device_warp(corvanta::test::design_detail::pointerDevice(), widget.get_screen()->gobj(), ox + wx, oy + wy);
  }

  // Presses and releases `button` in the middle of the area's own (input-only) window.
  void press(Gtk::EventBox& area, guint button) {
    GdkWindow* own = nullptr;
    // An event box without a visible window of its own reports its parent's window from
    // `get_window`, and its input window is one of that window's children. GTK stores the owning
    // widget as a window's user data, which is how the right child is recognised. The peeked list
    // belongs to GDK and must not be freed.
    for (GList* l = gdk_window_peek_children(area.get_window()->gobj()); l; l = l->next) {
      gpointer data = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(l->data), &data);
      if (data == area.gobj()) own = GDK_WINDOW(l->data);
    }
    // A failed assertion leaves only this helper, not the test that called it, so the checks after
    // the call still run.
    ASSERT_NE(own, nullptr);
    const double x = area.get_allocated_width() / 2.0, y = area.get_allocated_height() / 2.0;
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* e = corvanta::test::design_detail::pointerEvent(type, area, x, y);
      // The event holds one reference to its window. The old window's reference is dropped and a
      // new one taken on `own`, which keeps both counts right when the event is freed.
      g_object_unref(e->button.window);
      e->button.window = GDK_WINDOW(g_object_ref(own));
      e->button.button = button;
      // GDK's state describes the moment just before the event, so a release carries the mask of
      // the button still held down. The choice covers buttons 1 and 3, the two that the tests use.
      if (type == GDK_BUTTON_RELEASE) e->button.state = button == 3 ? GDK_BUTTON3_MASK : GDK_BUTTON1_MASK;
      corvanta::test::design_detail::deliver(e);
    }
    corvanta::test::settle();
  }

  theme::ThemeApplier applier_;
  Gtk::Box* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(ShelfBlocksTest, TheMoreButtonShowsWhileHoveredOrFocused) {
  // The test moves the display's real pointer and takes the keyboard focus, so it runs only when
  // the environment variable says the display is its own.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  auto& tile = show(Gtk::make_managed<ShelfTile>(container_, "u1", shelfMedia("a", "Song", "Artist"),
                                                 shelfTileSize(ShelfGrammar::tiles), nullptr));
  // Somewhere outside the tile for both the pointer and the focus to go.
  auto* other = Gtk::make_managed<Gtk::Button>("elsewhere");
  show(other);
  EXPECT_FALSE(tile.showsMoreButton());

  cross(tile.pressArea(), GDK_ENTER_NOTIFY, GDK_NOTIFY_NONLINEAR);
  EXPECT_TRUE(tile.hoverHighlight());
  EXPECT_TRUE(tile.showsMoreButton());
  cross(tile.pressArea(), GDK_LEAVE_NOTIFY, GDK_NOTIFY_INFERIOR);  // onto the button itself
  EXPECT_TRUE(tile.showsMoreButton());
  // The pointer has to move before the leave is delivered. On a leave the tile looks up the real
  // pointer, and the button goes only if that is no longer over the tile.
  warpPointer(*other, 2, 2);
  cross(tile.pressArea(), GDK_LEAVE_NOTIFY, GDK_NOTIFY_NONLINEAR);
  EXPECT_FALSE(tile.showsMoreButton());

  // The hover has ended by now, so it is the focus alone that brings the button back.
  tile.pressArea().grab_focus();
  EXPECT_TRUE(tile.focusHighlight());
  EXPECT_TRUE(tile.showsMoreButton());
  // Tabbing onto the button keeps it.
  corvanta::test::findByName(tile, "media-more-button")->grab_focus();
  EXPECT_TRUE(tile.showsMoreButton());
  // The focus leaves the tile altogether, neither on its press area nor on its button, and with no
  // hover left nothing keeps the button shown.
  other->grab_focus();
  EXPECT_FALSE(tile.focusHighlight());
  EXPECT_FALSE(tile.showsMoreButton());
}

// With the real pointer: the more button's window sits beside the tile's input window, so moving
// onto the button is a plain leave of the tile. Taking that for leaving hid the button, which put
// the pointer back on the tile, which showed it again, without end (the window froze).
TEST_F(ShelfBlocksTest, TheMoreButtonStaysUnderThePointerAndGoesWhenThePointerLeaves) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  auto& tile = show(Gtk::make_managed<ShelfTile>(container_, "u1", shelfMedia("a", "Song", "Artist"),
                                                 shelfTileSize(ShelfGrammar::tiles), nullptr));
  int flips = 0;
  // The tile's own handler is copied before it is replaced, and the wrapper holds that copy by
  // value. Calling `onHover` from inside the wrapper instead would make it call itself.
  auto follow = tile.pressArea().onHover;
  tile.pressArea().onHover = [&flips, follow](bool hovered) {
    ++flips;
    follow(hovered);
  };
  GdkDevice* pointer = corvanta::test::design_detail::pointerDevice();
  GdkScreen* screen = nullptr;
  int homeX = 0, homeY = 0;
  // Remembered so that the pointer can be put back at the end.
  gdk_device_get_position(pointer, &screen, &homeX, &homeY);

  // First onto the tile's face. Real crossings come from the display through the main loop, so the
  // test has to wait for the button rather than check at once.
  warpPointer(tile.face(), 20, tile.face().get_allocated_height() / 2);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return tile.showsMoreButton(); }));
  corvanta::test::settle();
  auto* more = corvanta::test::findByName(tile, "media-more-button");
  ASSERT_NE(more, nullptr);
  // The button exists and has a size only after the step above, so its middle is worked out now.
  // The prelight flag shows that GTK itself sees the pointer on the button, not merely that the
  // warp was requested.
  warpPointer(*more, more->get_allocated_width() / 2, more->get_allocated_height() / 2);
  ASSERT_TRUE(corvanta::test::runUntil(
      [&] { return (more->get_state_flags() & Gtk::STATE_FLAG_PRELIGHT) == Gtk::STATE_FLAG_PRELIGHT; }))
      << flips << " hover changes";
  corvanta::test::settle();
  EXPECT_TRUE(tile.showsMoreButton());
  // The one change is the first entry into the tile. If the button were hidden and shown again
  // under the pointer, each round would add to the count.
  EXPECT_EQ(flips, 1) << "the hover came and stayed";

  // Straight off the button, out of the tile: the button goes.
  warpPointer(*window_, window_->get_allocated_width() - 2, window_->get_allocated_height() - 2);
  EXPECT_TRUE(corvanta::test::runUntil([&] { return !tile.showsMoreButton(); }));
  EXPECT_FALSE(tile.hoverHighlight());
  // Puts the pointer back where it was, then lets the resulting events through while the tile
  // still exists.
  gdk_device_warp(pointer, screen, homeX, homeY);
  corvanta::test::drainMainLoop();
}

TEST_F(ShelfBlocksTest, ClicksAndKeysPlayOrOpenTheActionsSheet) {
  int taps = 0;
  auto& tile = show(Gtk::make_managed<ShelfTile>(container_, "u1", shelfMedia("a", "Song"),
                                                 shelfTileSize(ShelfGrammar::tiles), [&] { ++taps; }));
  // The primary button plays and leaves the actions sheet alone; the secondary one below opens the
  // sheet and must not play, so `taps` stays at 1.
  press(tile.pressArea(), 1);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(opened_.empty());
  press(tile.pressArea(), 3);
  EXPECT_EQ(opened_, std::vector<std::string>{"u1:a"});
  EXPECT_EQ(taps, 1);

  // The keys below are sent to the window, so they reach the tile only because its press area has
  // the focus.
  tile.pressArea().grab_focus();
  struct Key {
    guint keyval;
    guint state;
    int taps;
    std::size_t opened;
  };
  // The expected numbers are running totals, not changes. The right click has already opened the
  // sheet once, so Menu brings it to 2 and Shift+F10 to 3. F10 without Shift changes nothing, and
  // Return raises the taps from 1 to 2.
  for (const auto& k : std::vector<Key>{{GDK_KEY_Menu, 0, 1, 2},
                                        {GDK_KEY_F10, GDK_SHIFT_MASK, 1, 3},
                                        {GDK_KEY_F10, 0, 1, 3},
                                        {GDK_KEY_Return, 0, 2, 3}}) {
    corvanta::test::sendKey(*window_, k.keyval, k.state);
    EXPECT_EQ(taps, k.taps) << k.keyval;
    EXPECT_EQ(opened_.size(), k.opened) << k.keyval;
  }
}

TEST_F(ShelfBlocksTest, TheTileTitleFollowsTheCurrentItemAndItsCaption) {
  // No title, artist or source: the face falls back to the localized word for a video, has no
  // caption, and so leaves the title two lines.
  auto& plain = show(Gtk::make_managed<ShelfTile>(container_, "u1", shelfMedia("v", "", "", library::MediaKind::video),
                                                  shelfTileSize(ShelfGrammar::wide), nullptr));
  // The artist is only spaces, which counts as none, so the caption comes from the source, with
  // its outer spaces trimmed: " Radio " reads "Radio".
  auto& captioned = show(Gtk::make_managed<ShelfTile>(container_, "u1", shelfMedia("a", "Song", "  ", library::MediaKind::audio, " Radio "),
                                                      shelfTileSize(ShelfGrammar::tiles), nullptr));
  EXPECT_EQ(plain.face().titleText(), localization::bidiIsolate("Video"));
  EXPECT_EQ(plain.face().titleLines(), 2);
  EXPECT_EQ(plain.face().captionText(), std::nullopt);
  EXPECT_EQ(captioned.face().captionText(), localization::bidiIsolate("Radio"));
  EXPECT_EQ(captioned.face().titleLines(), 1);

  // The tiles follow the index at once: the checks come straight after `update`, without running
  // the main loop.
  index_->update(playback::NowPlayingReading{.currentId = "a", .playing = true});
  EXPECT_TRUE(captioned.current());
  EXPECT_FALSE(plain.current());
  EXPECT_TRUE(captioned.face().titleAccented());
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(captioned.pressArea().gobj()));
  EXPECT_STREQ(atk_object_get_name(accessible), localization::bidiIsolate("Song").c_str());
  // The caption and the playing state are each wrapped in direction isolates (U+2068 to U+2069),
  // with a middle dot between them, so that mixed scripts do not reorder one another.
  EXPECT_STREQ(atk_object_get_description(accessible), "\u2068Radio\u2069 \u00b7 \u2068Now playing\u2069");
  // An empty reading means that nothing is current, and the title drops its accent again.
  index_->update(playback::NowPlayingReading{});
  EXPECT_FALSE(captioned.face().titleAccented());

  // The wide tile shows the middle 176 × 99 of its square artwork, on the row's bottom line.
  Gtk::Widget* marker = corvanta::test::findByName(plain, "now-playing-marker");
  ASSERT_NE(marker, nullptr);
  // The marker covers just the visible part of the picture: 176 × 99 is 16:9, where the whole
  // square would be 176 × 176.
  EXPECT_EQ(marker->get_allocated_width(), 176);
  EXPECT_EQ(marker->get_allocated_height(), 99);

  // A long title wraps onto a second line without a caption, and never onto a third; with a
  // caption it keeps to one line.
  auto height = [&](const library::MediaItem& item) {
    auto& tile = show(Gtk::make_managed<ShelfTile>(container_, "u1", item, shelfTileSize(ShelfGrammar::tiles), nullptr));
    int minimum = 0, natural = 0;
    tile.face().get_preferred_height(minimum, natural);
    return natural;
  };
  const std::string longTitle = "A very long title that runs over two lines and more";
  const int oneLine = height(shelfMedia("t1", "Song"));
  const int twoLines = height(shelfMedia("t2", longTitle));
  EXPECT_GT(twoLines, oneLine);
  // Three times the text needs no more height than once, which shows that the title is cut off
  // after its second line.
  EXPECT_EQ(height(shelfMedia("t3", longTitle + " " + longTitle + " " + longTitle)), twoLines);
  // Once an artist takes the line below, a long title and a short one must ask for the same
  // height.
  EXPECT_EQ(height(shelfMedia("t4", longTitle, "Artist")), height(shelfMedia("t5", "Song", "Artist")));
}

// Tiles and the recent rows read as they show: the title, then the line under it (the artist),
// then whether it plays.
TEST_F(ShelfBlocksTest, TilesAndRecentRowsReadTheArtistUnderTheTitle) {
  auto& tile = show(Gtk::make_managed<ShelfTile>(container_, "u1", shelfMedia("a", "Song", "Singer"),
                                                 shelfTileSize(ShelfGrammar::tiles), nullptr));
  auto& row = show(Gtk::make_managed<RecentRow>(container_, "u1", shelfMedia("b", "Tune", "Band"), nullptr));
  auto& bare = show(Gtk::make_managed<RecentRow>(container_, "u1", shelfMedia("c", "Alone"), nullptr));
  const std::string dot = " \u00b7 ";
  struct Case {
    const char* id;
    Gtk::Widget* area;
    std::string idle, playing;
  };
  // Each reading has the role, the name in quotes and then the description. Item "c" has no
  // artist, so its playing state follows directly, without the dot that joins two parts.
  for (const Case& c :
       {Case{"a", &tile.pressArea(), "push button '\u2068Song\u2069' \u2068Singer\u2069",
             "push button '\u2068Song\u2069' \u2068Singer\u2069" + dot + "\u2068Now playing\u2069"},
        Case{"b", &row.pressArea(), "push button '\u2068Tune\u2069' \u2068Band\u2069",
             "push button '\u2068Tune\u2069' \u2068Band\u2069" + dot + "\u2068Now playing\u2069"},
        Case{"c", &bare.pressArea(), "push button '\u2068Alone\u2069'",
             "push button '\u2068Alone\u2069' \u2068Now playing\u2069"}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(corvanta::test::readingOf(*c.area), c.idle);
    // Makes this case's item the current one. The empty reading at the end of the round clears it,
    // so that the next case starts idle.
    index_->update(playback::NowPlayingReading{.currentId = c.id, .playing = true});
    EXPECT_EQ(corvanta::test::readingOf(*c.area), c.playing);
    index_->update(playback::NowPlayingReading{});
  }
}

TEST_F(ShelfBlocksTest, TheRowTakesSidewaysWheelsAndLeavesTheRestToThePage) {
  for (Gtk::TextDirection direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    SCOPED_TRACE(direction);
    // Set before the row is made, so the row and its buttons are built in this direction from the
    // start.
    Gtk::Widget::set_default_direction(direction);
    // Twelve items of 104 pixels need at least 1248, far more than the 400 pixel window, so there
    // is always something to scroll.
    auto& row = show(Gtk::make_managed<ShelfRow>(12, [](int i) -> Gtk::Widget* {
      auto* tile = Gtk::make_managed<Gtk::Button>(std::to_string(i));
      tile->set_size_request(104, 100);
      tile->set_name("row-item-" + std::to_string(i));
      return tile;
    }));
    ASSERT_GT(row.maxOffset(), 0);
    EXPECT_EQ(row.offset(), 0);
    // The row starts at its start edge: the first item is in view.
    Gtk::Widget* first = corvanta::test::findByName(row, "row-item-0");
    // The coordinates are the row's own, counted from its left in either direction. Right to left,
    // the first item sits at the far right, so the check is only that it lies wholly in view, not
    // that `x` is 0.
    int x = 0, y = 0;
    first->translate_coordinates(row, 0, 0, x, y);
    EXPECT_TRUE(x >= 0 && x + 104 <= row.get_allocated_width()) << x;

    // The result says whether the row took the movement; false leaves it to the page. A vertical
    // movement is refused, unless the last argument is true, as further down.
    EXPECT_FALSE(row.wheel(0, 1, false));
    EXPECT_EQ(row.offset(), 0);
    EXPECT_FALSE(row.wheel(-1, 0, false));  // already at the start
    ASSERT_TRUE(row.wheel(0, 1, true));
    // The distance for one unit of movement. It is measured rather than written as a number, and
    // the later checks are multiples of it.
    const double step = row.offset();
    EXPECT_GT(step, 0);
    ASSERT_TRUE(row.wheel(1, 0, false));
    EXPECT_DOUBLE_EQ(row.offset(), 2 * step);
    // Wheel events as GDK gives them: a click of a vertical wheel, and a sideways touchpad stroke.
    auto scroll = [&](GdkScrollDirection direction, double dx, double dy) {
      GdkEvent* e = gdk_event_new(GDK_SCROLL);
      e->scroll.window = GDK_WINDOW(g_object_ref(row.get_window()->gobj()));
      e->scroll.direction = direction;
      e->scroll.delta_x = dx;
      e->scroll.delta_y = dy;
      gdk_event_set_device(e, corvanta::test::design_detail::pointerDevice());
      const bool taken = gtk_widget_event(GTK_WIDGET(row.gobj()), e);
      gdk_event_free(e);
      return taken;
    };
    const double before = row.offset();
    // A wheel click carries its direction and no deltas, so the row has to read the direction
    // itself to see that this one is vertical.
    EXPECT_FALSE(scroll(GDK_SCROLL_DOWN, 0, 0));
    EXPECT_DOUBLE_EQ(row.offset(), before);
    EXPECT_TRUE(scroll(GDK_SCROLL_SMOOTH, 0.5, 0));
    // Half a unit sideways moves half a step, so fractions from a touchpad are neither rounded nor
    // dropped: the offset goes from 2 steps to 2.5.
    EXPECT_DOUBLE_EQ(row.offset(), before + step / 2);
    // At the far end a further push is refused, as it was at the start, and the offset stays
    // within its limit.
    row.jumpTo(row.maxOffset());
    EXPECT_FALSE(row.wheel(1, 0, false));
    EXPECT_DOUBLE_EQ(row.offset(), row.maxOffset());
    // Each direction gets a new row, and the old one must not stay above it on the page.
    page_->remove(row);
  }
  // The default direction belongs to the whole process, so later tests would otherwise be laid out
  // right to left.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

TEST_F(ShelfBlocksTest, PlaylistTilesBadgeOnlyPartnerPlaylistsInTheLanguagesDigits) {
  l10n::LocalizationScope scope;
  widgets::provideLocalizationScope(*page_, scope);
  for (const char* language : {"en", "fa"}) {
    scope.setLocale(language);
    // New tiles are made for each language after the locale is set; this test does not cover
    // changing the language under an existing tile.
    auto& partner = show(Gtk::make_managed<PlaylistShelfTile>(container_, "u1", shelfPlaylist("p", "Ours", true, 3),
                                                              nullptr, nullptr, true));
    auto& own = show(Gtk::make_managed<PlaylistShelfTile>(container_, "u1", shelfPlaylist("q", "Mine", false, 5),
                                                          nullptr, nullptr, false));
    ASSERT_NE(partner.unseenBadge(), nullptr);
    // The count 3 is written with the digit of the page's language. The private tile has 5 unseen
    // events and must still have neither a badge nor a partner's face.
    EXPECT_EQ(partner.unseenBadge()->get_text(), std::string(language) == "fa" ? "۳" : "3");
    EXPECT_NE(partner.partnerFace(), nullptr);
    EXPECT_EQ(own.unseenBadge(), nullptr);
    EXPECT_EQ(own.partnerFace(), nullptr);
    page_->remove(partner);
    page_->remove(own);
  }
}

// Shelves are made before they are placed on the page: their empty note still speaks the page's
// language, and follows it when it changes.
TEST_F(ShelfBlocksTest, AnEmptyShelfsNoteSpeaksThePagesLanguage) {
  l10n::LocalizationScope scope;
  widgets::provideLocalizationScope(*page_, scope);
  scope.setLocale("fa");
  using Playlists = state::AsyncValue<std::vector<playlists::Playlist>>;
  // Both shelves are built before they have a parent, when they cannot yet find the page's scope,
  // and only then shown.
  auto* media = Gtk::make_managed<MediaShelf>(container_, MediaShelfOptions{.title = "t", .userId = "u1"},
                                              ShelfItems::data({}));
  auto* lists = Gtk::make_managed<PlaylistsShelf>(container_, "u1", "p", false, PlaylistsShelf::Callbacks{},
                                                  Playlists::data({}));
  show(media);
  show(lists);
  // Asks each shelf for its body anew on every call, so it holds even if a shelf replaces its note
  // when the language changes. A body of another kind gives "<no note>", which makes a failure
  // readable instead of reading through a null pointer.
  const auto notes = [&] {
    std::vector<std::string> texts;
    for (Gtk::Widget* body : {media->body(), lists->body()}) {
      auto* note = dynamic_cast<ShelfNote*>(body);
      texts.push_back(note ? std::string(note->label().get_text()) : "<no note>");
    }
    return texts;
  };
  const std::string persian = l10n::lookupAppLocalizations("fa")->shelfEmptyForNow();
  EXPECT_EQ(notes(), (std::vector<std::string>{persian, persian}));
  scope.setLocale("en");
  // The notes are read only after the main loop has settled, once the new language has reached
  // both shelves.
  corvanta::test::settle();
  EXPECT_EQ(notes(), (std::vector<std::string>{"Nothing in it yet", "Nothing in it yet"}));
  page_->remove(*media);  // before the scope goes
  page_->remove(*lists);
}

TEST_F(ShelfBlocksTest, ThePlaylistsShelfKeepsItsCardsThroughAFailure) {
  int retries = 0;
  // Made without a value, the shelf is still loading: it shows the skeleton, and its header offers
  // no open button even though `seeAll` is set.
  auto& shelf = show(Gtk::make_managed<PlaylistsShelf>(container_, "u1", "Playlists", false,
                                                       PlaylistsShelf::Callbacks{.retry = [&] { ++retries; },
                                                                                 .seeAll = [] {}}));
  EXPECT_NE(dynamic_cast<ShelfTilesSkeleton*>(shelf.body()), nullptr);
  EXPECT_EQ(shelf.header().openButton(), nullptr);

  using Value = state::AsyncValue<std::vector<playlists::Playlist>>;
  const auto failure = std::make_exception_ptr(network::SocketException("refused", "http://x"));
  // An error with nothing loaded before it: there are no cards to keep, so the error row takes the
  // whole body.
  shelf.setPlaylists(Value::error(failure));
  auto* error = dynamic_cast<ShelfErrorRow*>(shelf.body());
  ASSERT_NE(error, nullptr);
  error->retryButton().clicked();
  EXPECT_EQ(retries, 1);

  // A value that carries both the loaded list and the failure. The shelf keeps showing the list,
  // and since this is not the partner shelf, "p" is left out and "q" is the only tile.
  const Value loaded = Value::data({shelfPlaylist("p", "Ours", true, 1), shelfPlaylist("q", "Mine", false, 0)});
  shelf.setPlaylists(loaded.withError(failure));
  ASSERT_EQ(shelf.tiles().size(), 1u);
  EXPECT_EQ(shelf.tiles()[0]->playlist().id(), "q");
  EXPECT_NE(shelf.header().openButton(), nullptr);

  // The list is not empty, but its one playlist is a partner's. What counts is what remains after
  // that choice, so the shelf shows its empty note.
  shelf.setPlaylists(Value::data({shelfPlaylist("p", "Ours", true, 1)}));
  auto* note = dynamic_cast<ShelfNote*>(shelf.body());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->label().get_text(), "Nothing in it yet");
}

TEST_F(ShelfBlocksTest, ErrorRowsTellANetworkFailureFromOthers) {
  // A timeout counts as a network failure just as a refused connection does. No retry handler is
  // given, as this test reads the texts and clicks nothing.
  auto& offline = show(Gtk::make_managed<ShelfErrorRow>(
      container_, std::make_exception_ptr(network::TimeoutException(std::chrono::seconds(15))), nullptr));
  auto& broken = show(Gtk::make_managed<ShelfErrorRow>(container_, std::make_exception_ptr(std::logic_error("x")), nullptr));
  EXPECT_TRUE(offline.networkFailure());
  // Looked up through the row itself, so the expected text is in whatever language the row uses.
  EXPECT_EQ(offline.message().get_text(), widgets::localizationsFor(offline).chatsUnavailable());
  EXPECT_FALSE(broken.networkFailure());
  EXPECT_FALSE(broken.message().get_text().empty());
  EXPECT_NE(broken.message().get_text(), offline.message().get_text());
  EXPECT_EQ(broken.retryButton().get_label(), "Try again");
}

TEST_F(ShelfBlocksTest, SkeletonsHaveTheSizesOfTheirGrammar) {
  struct Case {
    ShelfGrammar grammar;
    int width, height;
  };
  // The size of the artwork for each grammar: square, 16:9 and 2:3.
  for (const auto& c : std::vector<Case>{{ShelfGrammar::tiles, 104, 104}, {ShelfGrammar::wide, 176, 99}, {ShelfGrammar::editorial, 104, 156}}) {
    auto& skeleton = show(Gtk::make_managed<ShelfTilesSkeleton>(c.grammar));
    std::vector<std::pair<int, int>> sizes;
    for (Gtk::Widget* w : corvanta::test::descendants(skeleton)) {
      if (!dynamic_cast<widgets::PulsePlaceholder*>(w)) continue;
      int width = 0, height = 0;
      // Reads the size that was asked for, not the one allotted, so the result does not depend on
      // the window's width.
      w->get_size_request(width, height);
      sizes.emplace_back(width, height);
    }
    // Four tiles with two placeholders each, the artwork and then the line for the title. Entries
    // 0 and 6 are thus the artwork of the first and fourth tiles, and entry 1 is the first tile's
    // line.
    ASSERT_EQ(sizes.size(), 8u);
    EXPECT_EQ(sizes[0], std::make_pair(c.width, c.height));
    EXPECT_EQ(sizes[1], std::make_pair(80, 12));
    EXPECT_EQ(sizes[6], std::make_pair(c.width, c.height));
    // The row's height can be a fraction once the text scale is applied, while GTK allots whole
    // pixels, so it is rounded up. The skeleton then takes the height of the real row and the page
    // does not jump when the tiles arrive.
    EXPECT_EQ(skeleton.get_allocated_height(),
              static_cast<int>(std::ceil(shelfRowHeight(c.grammar, theme::textScaleFactor()))));
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(skeleton.gobj()))), "Loading");
    page_->remove(skeleton);
  }
  auto& rows = show(Gtk::make_managed<RowsSkeleton>());
  EXPECT_EQ(rows.get_children().size(), 3u);
  EXPECT_EQ(RowsSkeleton::rowHeight(true, 1), 56);
  EXPECT_EQ(RowsSkeleton::rowHeight(false, 1), 64);
  // Doubling the text scale takes 56 to 84, not to 112: only a part of the row's height grows with
  // the text.
  EXPECT_EQ(RowsSkeleton::rowHeight(true, 2), 84);
}

TEST_F(ShelfBlocksTest, EntrancesAnimateOnlyWhenAskedAndAllowed) {
  auto settings = Gtk::Settings::get_default();
  // The setting is shared by the whole process, so its old value is kept and put back below.
  const bool before = settings->property_gtk_enable_animations().get_value();
  settings->property_gtk_enable_animations() = true;
  auto& animated = show(Gtk::make_managed<ShelfEntrance>(7, true, *Gtk::make_managed<Gtk::Label>("a")));
  auto& still = show(Gtk::make_managed<ShelfEntrance>(0, false, *Gtk::make_managed<Gtk::Label>("b")));
  // Switched off only after the first two are shown, so that the third alone is made with
  // animations disabled although it asks for one.
  settings->property_gtk_enable_animations() = false;
  auto& reduced = show(Gtk::make_managed<ShelfEntrance>(0, true, *Gtk::make_managed<Gtk::Label>("c")));
  // Restored before the checks. The answers of `animates` must therefore have been settled when
  // each entrance was made and shown, not when they are asked for.
  settings->property_gtk_enable_animations() = before;
  EXPECT_TRUE(animated.animates());
  EXPECT_FALSE(still.animates());
  EXPECT_FALSE(reduced.animates());
  EXPECT_EQ(still.value(), 1);
  EXPECT_EQ(reduced.value(), 1);
  // The animation advances only while the main loop runs. The two entrances that do not animate
  // are at their end value from the start.
  EXPECT_TRUE(corvanta::test::runUntil([&] { return animated.value() == 1; }));
}

// Every block composed into shelves, in English and Persian, light and dark. With
// CORVANTA_GALLERY_DIR set the pictures are saved there; CORVANTA_GALLERY_HOLD (seconds) keeps each
// window up that long first, for a screenshot of the running window.
void shelfGallery(const std::string& language, widgets::ThemeMode mode) {
  // Declared first, so it outlives the window below, whose blocks use its container, index and
  // artwork server.
  ShelfBlocksFixture fixture;
  const guint32 colours[] = {0xD9465FFF, 0x3A7BD5FF, 0x2E9E6AFF, 0xE3A83BFF, 0x8E5CD9FF, 0x2BB3C0FF};
  // Chosen to show the different captions: an artist in Latin or Persian script, a source title
  // with spaces around it in place of a missing artist, and a long title with no caption at all.
  std::vector<library::MediaItem> songs = {
      shelfMedia("s0", "Gol-e Sangam", "Hayedeh"), shelfMedia("s1", "Morgh-e Sahar", "شجریان"),
      shelfMedia("s2", "آهنگ بدون خواننده", "", library::MediaKind::audio, "  کانال موسیقی  "),
      shelfMedia("s3", "A very long title that runs over two lines and more"), shelfMedia("s4", "Nights", "Band"),
      shelfMedia("s5", "Sahar", "Ensemble")};
  std::vector<library::MediaItem> videos = {
      shelfMedia("v0", "Concert", "Live", library::MediaKind::video), shelfMedia("v1", "ویدیو", "", library::MediaKind::video, "Clips"),
      shelfMedia("v2", "", "", library::MediaKind::video)};
  // Each of the six songs gets its own colour. Of the videos only "v0" and "v1" get a picture, so
  // the page also has a tile without artwork.
  for (std::size_t i = 0; i < songs.size(); ++i) fixture.artwork(songs[i].id(), colours[i % 6]);
  fixture.artwork("v0", colours[1]);
  fixture.artwork("v1", colours[3]);
  // Current but paused, so the marker is drawn in its resting state.
  fixture.index_->update(playback::NowPlayingReading{.currentId = "s1", .playing = false});
  const bool fa = language == "fa";

  library::gallery::LibraryGalleryRoot root(
      language, mode,
      [&]() -> Gtk::Widget* {
        auto& c = fixture.container_;
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        column->set_margin_start(16);
        column->set_margin_end(16);
        scroller->add(*column);
        int index = 0;
        // Puts a header over a body and adds both to the column. `index` numbers the shelves in
        // the order they are added; the entrances are asked not to animate, so the picture shows
        // them at their final place.
        auto shelf = [&](const std::string& title, std::int64_t count, Gtk::Widget* body) {
          auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
          box->pack_start(*Gtk::make_managed<ShelfHeader>(title, count, [] {}, [] {}), false, false);
          box->pack_start(*body, false, false);
          column->pack_start(*Gtk::make_managed<ShelfEntrance>(index++, false, *box), false, false);
        };
        auto mediaRow = [&](const std::vector<library::MediaItem>& items, ShelfGrammar grammar,
                            std::optional<ChannelDrop> drop = std::nullopt) {
          // With a channel card, slot 0 is the card and the items move up by one: six songs make
          // seven slots, and slot 1 holds `items[0]`. The tile's size is asked for with the item's
          // position, not the slot's.
          const int lead = drop ? 1 : 0;
          auto* row = Gtk::make_managed<ShelfRow>(static_cast<int>(items.size()) + lead, [&](int i) -> Gtk::Widget* {
            if (i < lead) return Gtk::make_managed<ChannelDropTile>(*drop, [] {});
            const auto& item = items[static_cast<std::size_t>(i - lead)];
            return Gtk::make_managed<ShelfTile>(c, "u1", item, shelfTileSize(grammar, i - lead), [] {});
          });
          followShelfRowHeight(*row, grammar);
          return row;
        };
        shelf(fa ? "پخش‌های اخیر" : "Recently played", 0, mediaRow(songs, ShelfGrammar::tiles));
        shelf(fa ? "تازه از کانال‌ها" : "New from channels", 12,
              mediaRow(songs, ShelfGrammar::tiles, ChannelDrop{.chatId = 9, .newCount = 12, .title = fa ? "کانال موسیقی" : "Radio Channel"}));
        shelf(fa ? "ویدیوها" : "Videos", 0, mediaRow(videos, ShelfGrammar::wide));
        shelf(fa ? "دوباره کشف کن" : "Rediscover", 3, mediaRow(songs, ShelfGrammar::editorial));
        using Value = state::AsyncValue<std::vector<playlists::Playlist>>;
        // Both playlist shelves below get this same list, and the flag given to each decides which
        // playlists it shows. The covers differ as well: four, one and none.
        const Value playlists = Value::data({shelfPlaylist("p1", fa ? "پلی‌لیست ما" : "Our road trip", true, 3, {"s0", "s1", "s2", "s3"}),
                                             shelfPlaylist("p2", "Mine", false, 2, {"s4"}),
                                             shelfPlaylist("p3", fa ? "شب‌ها" : "Nights", false, 0)});
        column->pack_start(*Gtk::make_managed<PlaylistsShelf>(c, "u1", fa ? "پلی‌لیست‌های مشترک" : "Partner playlists", true,
                                                              PlaylistsShelf::Callbacks{.seeAll = [] {}}, playlists),
                           false, false);
        column->pack_start(*Gtk::make_managed<PlaylistsShelf>(c, "u1", fa ? "پلی‌لیست‌ها" : "Playlists", false,
                                                              PlaylistsShelf::Callbacks{.seeAll = [] {}}, playlists),
                           false, false);
        // Two failures of different kinds, one from the network and one not, to show both
        // messages.
        shelf(fa ? "خطای شبکه" : "Network failure", 0,
              Gtk::make_managed<ShelfErrorRow>(c, std::make_exception_ptr(network::SocketException("refused", "x")), [] {}));
        shelf(fa ? "خطای دیگر" : "Other failure", 0,
              Gtk::make_managed<ShelfErrorRow>(c, std::make_exception_ptr(std::logic_error("x")), [] {}));
        shelf(fa ? "خالی" : "Empty", 0, Gtk::make_managed<ShelfNote>(l10n::lookupAppLocalizations(language)->shelfEmptyForNow()));
        // The loading states come last, all on the same page as the loaded shelves.
        column->pack_start(*Gtk::make_managed<ShelfSkeleton>(), false, false);
        column->pack_start(*Gtk::make_managed<ShelfTilesSkeleton>(ShelfGrammar::wide), false, false);
        column->pack_start(*Gtk::make_managed<ShelfTilesSkeleton>(ShelfGrammar::editorial), false, false);
        column->pack_start(*Gtk::make_managed<RowsSkeleton>(), false, false);
        return scroller;
      },
      720, 2000);
  // One tile as the pointer leaves it: with its "more" button.
  for (Gtk::Widget* widget : corvanta::test::descendants(root.home())) {
    // The hover handler is called directly, so the real pointer need not move. "s4" appears in
    // several shelves; the break limits the hover to the first tile found.
    auto* tile = dynamic_cast<ShelfTile*>(widget);
    if (!tile || tile->item().id() != "s4") continue;
    tile->pressArea().onHover(true);
    break;
  }
  // The condition is never true, so the main loop simply runs for the full 300 milliseconds.
  corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(300));  // artwork arrives
  if (const char* hold = std::getenv("CORVANTA_GALLERY_HOLD")) {
    // Waits in the same way for the given number of seconds. The loop keeps running, so the window
    // goes on drawing itself meanwhile.
    corvanta::test::runUntil([] { return false; }, std::chrono::seconds(std::atoi(hold)));
  }
  EXPECT_TRUE(root.capture("home-shelf-blocks"));
}

GALLERY(ShelfBlocksGalleryTest, EnglishLight) { shelfGallery("en", widgets::ThemeMode::light); }
GALLERY(ShelfBlocksGalleryTest, EnglishDark) { shelfGallery("en", widgets::ThemeMode::dark); }
GALLERY(ShelfBlocksGalleryTest, PersianLight) { shelfGallery("fa", widgets::ThemeMode::light); }
GALLERY(ShelfBlocksGalleryTest, PersianDark) { shelfGallery("fa", widgets::ThemeMode::dark); }

// The chevron after a shelf's title points forward: to the left in right-to-left languages, the
// mirror image of its left-to-right picture.
TEST(ShelfHeaderChevronTest, PointsForwardInEitherDirection) {
  // Built in `direction`, or built in the other one and shown while the language changes to it.
  const auto picture = [](Gtk::TextDirection direction, bool switched = false) {
    const auto other = direction == Gtk::TEXT_DIR_RTL ? Gtk::TEXT_DIR_LTR : Gtk::TEXT_DIR_RTL;
    Gtk::Widget::set_default_direction(switched ? other : direction);
    auto* header = Gtk::make_managed<ShelfHeader>("Favorites", 0, [] {});
    auto window = corvanta::test::showInWindow(*header, 400, 80);
    if (switched) {
      // The application's own function, called with the header already on screen. Settling
      // afterwards lets the header draw itself the new way before the picture is taken.
      widgets::setDefaultDirection(direction);
      corvanta::test::settle();
    }
    auto* chevron = corvanta::test::findByName(*header, "shelf-header-chevron");
    // An ASSERT cannot be used in a lambda that returns a value. A missing chevron therefore gives
    // an empty picture, which the ASSERT on both pictures in the loop below catches.
    EXPECT_NE(chevron, nullptr);
    auto shot = chevron ? corvanta::test::renderWidget(*chevron) : Glib::RefPtr<Gdk::Pixbuf>();
    // Put back for every call, so that neither the next picture nor a later test inherits this
    // direction.
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    return shot;
  };
  const auto ltr = picture(Gtk::TEXT_DIR_LTR);
  for (const bool switched : {false, true}) {
    SCOPED_TRACE(switched ? "after a change of language" : "built right to left");
    const auto rtl = picture(Gtk::TEXT_DIR_RTL, switched);
    ASSERT_TRUE(ltr && rtl);
    ASSERT_EQ(ltr->get_width(), rtl->get_width());
    // `true` flips from left to right, giving the picture that the right-to-left chevron should
    // match.
    const auto mirrored = ltr->flip(true);
    int differ = 0, differMirror = 0, n = ltr->get_n_channels();
    for (int y = 0; y < ltr->get_height(); ++y) {
      for (int x = 0; x < ltr->get_width(); ++x) {
        // Rows in a pixbuf may be padded, so a row is found by the rowstride and only the step
        // within it uses the width of a pixel.
        const guint8* a = rtl->get_pixels() + y * rtl->get_rowstride() + x * n;
        const guint8* b = ltr->get_pixels() + y * ltr->get_rowstride() + x * n;
        const guint8* m = mirrored->get_pixels() + y * mirrored->get_rowstride() + x * n;
        for (int k = 0; k < n; ++k) {
          // Compares channel by channel and ignores differences up to 40, so slightly different
          // edge smoothing does not count: 200 against 170 passes, 200 against 150 is counted.
          differ += std::abs(a[k] - b[k]) > 40;
          differMirror += std::abs(a[k] - m[k]) > 40;
        }
      }
    }
    // Both checks are needed. The first shows that the picture really changed with the direction;
    // the second that it changed into the mirror image, with under a quarter of the differences
    // left: if 100 values differ from the plain picture, at most 24 may differ from the mirrored
    // one.
    EXPECT_GT(differ, 20);
    EXPECT_LT(differMirror, differ / 4);
  }
}

}  // namespace
}  // namespace corvanta::home
