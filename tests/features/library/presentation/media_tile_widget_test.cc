/*
 * Exercises media rows inside a real GTK window: recycling during scrolling, selection,
 * now-playing and offline state, accessibility, focus order, theming and buttons that are made
 * late. The fixture's registry feeds state in, showList() builds model, list, scroller and
 * selection host around it, and tileAt() reaches the row bound to an index. A typical test changes
 * a source, lets the main loop run, then reads the row's getters or its painted pixels. That wait
 * matters, because layout, restyling and several notifications arrive through the loop. The last
 * tests check the row's text widget and the kind selector on their own, without the fixture.
 */
#include "features/library/presentation/media_tile.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>

#include "app/domain/theme/favorite_icons.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "core/glib/signal_connection.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/media_selection_host.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/media_tile_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"
#include "tests/support/widget_render.h"

namespace corvanta::library {
namespace {

using namespace std::chrono_literals;

// Every third item from 0 on is a video, so 0, 3, 6 and 1503 (3 * 501) are videos while 1, 4 and 7
// are audio. Tests that remember a resume position pick their indices by this rule. The 181
// seconds read as 3:01.
std::vector<MediaItem> tileTestItems(std::size_t n) {
  std::vector<MediaItem> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(MediaItem({.id = "m" + std::to_string(i),
                             .title = "Title " + std::to_string(i),
                             .artist = "Artist " + std::to_string(i),
                             .kind = i % 3 == 0 ? MediaKind::video : MediaKind::audio,
                             .durationSeconds = 181}));
  }
  return out;
}

// Holds what the list callbacks point at, so the callbacks may capture this and an index. The
// widgets are managed by GTK and belong to the window; the fixture keeps plain pointers to them,
// which are valid until window_ is reset.
class MediaTileTest : public ::testing::Test {
 protected:
  ~MediaTileTest() override {
    // The window is taken down by hand so that the loop can be drained afterwards while registry_
    // and the recorded vectors still exist. Left to the member destructors, work queued by closing
    // widgets would find no loop run before its targets were gone.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  state::ProviderContainer& container() { return registry_.container(); }

  // A list of `items` in a selection host, `width` wide.
  void showList(std::vector<MediaItem> items, int width = 480) {
    // Rows read items_ by index when they are bound, while the list takes its length from model_.
    // Both must therefore hold the same items in the same order.
    items_ = std::move(items);
    model_ = std::make_shared<widgets::VectorListModel<MediaItem>>(items_);
    list_ = Gtk::make_managed<widgets::VirtualList>();
    list_->setModel(model_);
    useMediaTiles(*list_, container(), [this](std::size_t i) {
      // The callbacks record the index they were bound with, so a recycled row that kept an old
      // callback would show up as a wrong number in taps_ or favorites_.
      return MediaTileInputs{.item = items_[i], .userId = "u1", .onTap = [this, i] { taps_.push_back(i); },
                             .onToggleFavorite = [this, i] { favorites_.push_back(i); }};
    });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->add(*list_);
    host_ = Gtk::make_managed<MediaSelectionHost>(container(), "u1",
                                                  MediaSelectionHostOptions{.items = [this] { return items_; }});
    host_->setChild(*scroller);
    // at() throws on an index outside items_, so a wrong index from the list fails loudly here.
    host_->attachList(*list_, [this](std::size_t i) { return std::optional<MediaItem>(items_.at(i)); });
    window_ = corvanta::test::showInWindow(*host_, width, 640);
    corvanta::test::settle();
  }
  // Null when no row is bound to the index or the row is of another type. Callers that dereference
  // the result directly depend on the index being on screen.
  MediaTile* tileAt(std::size_t index) { return dynamic_cast<MediaTile*>(list_->rowForIndex(index)); }

  test::MediaTileRegistry registry_;
  std::vector<MediaItem> items_;
  std::shared_ptr<widgets::VectorListModel<MediaItem>> model_;
  widgets::VirtualList* list_ = nullptr;
  MediaSelectionHost* host_ = nullptr;
  std::vector<std::size_t> taps_;
  std::vector<std::size_t> favorites_;
  std::unique_ptr<Gtk::Window> window_;
};

// Scrolls far and back so that a few rows serve many items, then compares each bound row with the
// item it should show. The three marked items sit in two places: 3 and 7 on the first screen, 1503
// near offset 96000.
TEST_F(MediaTileTest, AfterFastScrollingNoRowShowsAnotherItemsState) {
  // Item 7 downloaded for real; items 3 and 1503 (videos) have resume positions.
  corvanta::test::TestHttpServer server;
  corvanta::test::ScriptedResponse body;
  body.body = offline_media::test::bytesOf(1000);
  server.on("GET", "/m7", body);
  bool downloaded = false;
  async::TaskScope scope;
  // The callback fires for a failed download as well, so the flag means finished, not stored. That
  // the file arrived is proved later, when row 7 shows its offline mark. The flag is declared
  // before the scope and so outlives it.
  async::spawn(scope, registry_.cache()->download("tok", {"u1", "m7"}, server.url("/m7")),
               [&](async::Outcome<void>) { downloaded = true; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return downloaded; }));
  auto items = tileTestItems(3000);
  registry_.positions().remember(items[3], 90500ms);
  registry_.positions().remember(items[1503], 40000ms);
  showList(items);
  // The baseline is the number of rows one screen needed, taken before any scrolling.
  const std::size_t created = list_->rowsCreated();

  auto adjustment = list_->get_vadjustment();
  // Rows are 64 high at this width, so 3000 items make 192000 and the last offset a 640 high view
  // can reach is about 191360; 191000 is near the end. These jumps drain the loop without
  // settling, so that rows are rebound while earlier work may still be under way.
  for (double to : {50000.0, 120.0, 96000.0, 0.0, 191000.0, 300.0, 96100.0}) {
    adjustment->set_value(to);
    corvanta::test::drainMainLoop();
  }
  // 96000 / 64 = 1500, which puts item 1500 at the top and 1503 in view. At 0 the first ten rows
  // include items 3 and 7.
  for (double to : {0.0, 96000.0}) {
    adjustment->set_value(to);
    corvanta::test::settle();
    // The offline mark may come after the row is bound, so at 0 the wait is for the mark itself.
    // At 96000 it is enough that row 1503 exists.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return tileAt(to == 0 ? 7 : 1503) && (to == 0 ? tileAt(7)->offlineMark().has_value() : true); }));
    for (std::size_t index : list_->boundIndices()) {
      MediaTile* tile = tileAt(index);
      ASSERT_NE(tile, nullptr);
      const auto& item = items_[index];
      SCOPED_TRACE(item.id());
      EXPECT_EQ(tile->inputs()->item.id(), item.id());
      EXPECT_NE(tile->text().title().find(item.title()), std::string::npos);
      EXPECT_EQ(tile->artwork().mediaId(), item.id());
      // Checked on each bound row, so a mark left behind by recycling fails just as a missing one
      // does.
      EXPECT_EQ(tile->offlineMark().has_value(), index == 7);
      const bool resumes = index == 3 || index == 1503;
      EXPECT_EQ(tile->text().showsResume(), resumes);
      EXPECT_EQ(tile->text().facts().find("Continue") != std::string::npos, resumes);
    }
    if (to == 0) {
      // The texts read the offline mark's tooltip, though nothing asked for them while rows were
      // recycled; the mark sits inside the row, before the favourite button.
      MediaTile& tile = *tileAt(7);
      ASSERT_TRUE(tile.offlineMark());
      EXPECT_FALSE(tile.offlineMark()->text.empty());
      // ATK may return null for a missing description, hence the fallback to an empty string
      // below.
      const char* description = atk_object_get_description(gtk_widget_get_accessible(GTK_WIDGET(tile.text().gobj())));
      EXPECT_NE(std::string(description ? description : "").find(tile.offlineMark()->text), std::string::npos);
      // The mark's area is in the row's own coordinates, while allocations are not; subtracting
      // the row's x brings the text and the button into the same system.
      const Gdk::Rectangle area = tile.offlineMarkArea();
      EXPECT_GT(area.get_x(), tile.text().get_allocation().get_x() - tile.get_allocation().get_x());
      EXPECT_LE(area.get_x() + area.get_width(),
                tile.favoriteButton().get_allocation().get_x() - tile.get_allocation().get_x());
    }
  }
  // Rows were recycled, never made per item.
  EXPECT_LT(list_->rowsCreated(), 2 * created);

  // One position change touches only its own row's facts.
  adjustment->set_value(0);
  corvanta::test::settle();
  ASSERT_NE(tileAt(3), nullptr);
  // 90500 ms counts as 90 whole seconds, giving 90 / 181. The -1 makes a missing fraction fail the
  // comparison instead of passing as zero.
  EXPECT_DOUBLE_EQ(tileAt(3)->resumeFraction().value_or(-1), 90.0 / 181.0);
  const auto before = tileAt(4)->text().facts();
  // Item 6 is a video, so it keeps a position; row 4 is on the same screen and serves as the
  // untouched neighbour.
  registry_.positions().remember(items[6], 60000ms);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(tileAt(6)->resumeMs(), 60000);
  EXPECT_EQ(tileAt(4)->text().facts(), before);
}

// Once a reader has read a row, it hears of a change only when the words it reads changed: the row
// turning into the one playing (its title turns bold) is no news, a new resume point is.
TEST_F(MediaTileTest, AReaderIsToldOfARowsChangeOnlyWhenItsWordsChanged) {
  auto items = tileTestItems(5);
  showList(items);
  MediaTile* tile = tileAt(3);  // a video: it keeps a resume point
  ASSERT_NE(tile, nullptr);
  AtkObject* row = gtk_widget_get_accessible(GTK_WIDGET(tile->gobj()));
  // These two calls are the reader's first reading and must come before the watches are connected.
  // The strings are copied because ATK owns the returned text and may replace it.
  const std::string name = atk_object_get_name(row), description = atk_object_get_description(row);
  int names = 0, descriptions = 0;
  const auto nameWatch = glib::SignalConnection::connect(row, "property-change::accessible-name", [&] { ++names; });
  const auto descriptionWatch =
      glib::SignalConnection::connect(row, "property-change::accessible-description", [&] { ++descriptions; });

  registry_.play("m3");
  corvanta::test::settle();
  // Shows that the change did reach the row, so the zero counts below are not just the result of
  // nothing having happened.
  ASSERT_TRUE(tile->current());
  EXPECT_EQ(names, 0);
  EXPECT_EQ(descriptions, 0);

  registry_.positions().remember(items[3], 61000ms);
  corvanta::test::settle();
  ASSERT_EQ(tile->resumeMs(), 61000);
  EXPECT_EQ(names, 0);
  // Exactly one signal: the new position changes the description once, and the name stays as it
  // was.
  EXPECT_EQ(descriptions, 1);
  EXPECT_EQ(atk_object_get_name(row), name);
  EXPECT_NE(atk_object_get_description(row), description);
}

// Follows one selection from start to end. With nothing selected an activation reaches onTap; a
// long press selects its row, and from then on activations toggle rows until none is left.
TEST_F(MediaTileTest, ASelectionHidesTrailingControlsAndTurnsTapsIntoToggles) {
  showList(tileTestItems(20));
  list_->signalActivated().emit(2);
  EXPECT_EQ(taps_, std::vector<std::size_t>{2});
  for (std::size_t i : list_->boundIndices()) EXPECT_TRUE(tileAt(i)->trailingShown());

  list_->signalLongPressed().emit(1);
  corvanta::test::drainMainLoop();
  for (std::size_t i : list_->boundIndices()) {
    EXPECT_FALSE(tileAt(i)->trailingShown()) << i;
    // moreButton() makes the button when the row has none, so this also covers a button that first
    // comes into being during a selection.
    EXPECT_FALSE(tileAt(i)->moreButton().get_child_visible()) << i;
    EXPECT_EQ(tileAt(i)->selected(), i == 1);
  }
  list_->signalActivated().emit(4);
  corvanta::test::drainMainLoop();
  // The single entry is the tap on row 2 from before the selection; the activation of row 4 must
  // not have been added.
  EXPECT_EQ(taps_.size(), 1u);
  EXPECT_TRUE(host_->selection().contains("m4"));
  EXPECT_TRUE(tileAt(4)->selectionCheck().selected());
  // Rows 1 and 4 are selected at this point. Toggling both off empties the selection, and that
  // alone ends the selection mode and brings the trailing controls back.
  list_->signalActivated().emit(4);
  list_->signalActivated().emit(1);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(host_->selection().isActive());
  EXPECT_TRUE(tileAt(0)->trailingShown());
  EXPECT_TRUE(tileAt(0)->moreButton().get_child_visible());
  EXPECT_FALSE(tileAt(4)->selectionCheck().selected());
}

// Binds one tile three times and drives it through the registry in between. The order matters: the
// network goes down before the second bind and stays down to the end.
TEST_F(MediaTileTest, TheCurrentItemIsBoldAndTheFavouriteWaitsForTheNetwork) {
  auto* tile = Gtk::make_managed<MediaTile>(container());
  int toggles = 0;
  const auto catalogue = l10n::lookupAppLocalizations("en");
  // A reference into what catalogue holds, so catalogue has to stay in scope as long as texts is
  // used.
  const auto& texts = *catalogue;
  tile->bind({.item = MediaItem({.id = "a", .title = "Song", .sourceTitle = "Jazz", .isFavorite = true}),
              .userId = "u1",
              .onToggleFavorite = [&] { ++toggles; },
              .showKind = true,
              .showSource = true});
  window_ = corvanta::test::showInWindow(*tile, 480, 80);
  EXPECT_FALSE(tile->current());
  registry_.play("a");
  // Read without running the main loop: the now-playing index reaches the row within the update
  // itself. The connectivity change further down is given a drain first.
  EXPECT_TRUE(tile->current());
  EXPECT_TRUE(tile->text().titleAccented());
  // The marker wraps the artwork as its parent. The pointer is used again after the rebinds, which
  // must reset this same marker's mark.
  auto* marker = dynamic_cast<playback::NowPlayingMarker*>(tile->artwork().get_parent());
  ASSERT_NE(marker, nullptr);
  EXPECT_NE(marker->mark(), playback::NowPlayingMark::none);
  EXPECT_TRUE(tile->text().showsBadge());
  EXPECT_TRUE(tile->text().showsSource());
  EXPECT_EQ(tile->favoriteButton().get_tooltip_text(), texts.removeFromFavorites());
  EXPECT_EQ(tile->favoriteButton().icon(), theme::favoriteIcon(true));
  EXPECT_EQ(tile->favoriteButton().tint(), "accent");
  // The buttons' accessible objects come when first asked for, named after the binds before.
  const auto accessibleNameOf = [](Gtk::Widget& widget) -> std::string {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
    return name ? name : "";
  };
  EXPECT_EQ(accessibleNameOf(tile->favoriteButton()), texts.removeFromFavorites());
  EXPECT_EQ(accessibleNameOf(tile->moreButton()), texts.moreActions());
  tile->favoriteButton().clicked();
  EXPECT_EQ(toggles, 1);

  registry_.goOffline();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(tile->favoriteButton().get_sensitive());
  EXPECT_EQ(tile->favoriteButton().get_tooltip_text(), texts.offlineActionUnavailable());
  EXPECT_EQ(accessibleNameOf(tile->favoriteButton()), texts.offlineActionUnavailable());
  // Clicked directly although insensitive; the count has to stay at 1.
  tile->favoriteButton().clicked();
  EXPECT_EQ(toggles, 1);

  // A recycled row shows the next item's mark: an outlined heart in the muted colour.
  tile->bind({.item = MediaItem({.id = "c", .title = "Other"}), .userId = "u1", .onToggleFavorite = [] {}});
  EXPECT_EQ(tile->favoriteButton().icon(), theme::favoriteIcon(false));
  EXPECT_EQ(tile->favoriteButton().tint(), "textMuted");

  // Another item without the options: no badge, chip, favourite, and not current.
  tile->bind({.item = MediaItem({.id = "b", .sourceTitle = "Jazz"}), .userId = "u1"});
  EXPECT_FALSE(tile->current());
  EXPECT_EQ(marker->mark(), playback::NowPlayingMark::none);
  EXPECT_FALSE(tile->text().showsBadge());
  EXPECT_FALSE(tile->text().showsSource());
  EXPECT_FALSE(tile->favoriteButton().get_visible());
  // The two negations cancel out: the facts must be empty, since this item has neither artist nor
  // duration and its source is not to be shown.
  EXPECT_FALSE(!tile->text().facts().empty());
}

TEST_F(MediaTileTest, TheRowMirrorsInRightToLeftAndTabReachesItsButtonsInsideTheRing) {
  auto* tile = Gtk::make_managed<MediaTile>(container());
  tile->bind({.item = MediaItem({.id = "a", .title = "Song"}), .userId = "u1", .onToggleFavorite = [] {}});
  window_ = corvanta::test::showInWindow(*tile, 480, 64);
  corvanta::test::settle();
  // Xvfb runs no window manager: the window is told it has the focus, as a desktop would, so that
  // Tab moves on from a focused control.
  corvanta::test::tellWindowItHasFocus(*window_);
  // Positions are compared with one another and not with fixed numbers, so the checks hold
  // whatever the theme's spacing is.
  const auto x = [](Gtk::Widget& w) { return w.get_allocation().get_x(); };
  EXPECT_LT(x(tile->artwork()), x(tile->text()));
  EXPECT_LT(x(tile->text()), x(tile->favoriteButton()));
  EXPECT_LT(x(tile->favoriteButton()), x(tile->moreButton()));

  // Clears the focus showing the window may have set, so that the first Tab enters the row from
  // outside and lands on the favourite.
  window_->unset_focus();
  EXPECT_FALSE(tile->ringShown());
  EXPECT_TRUE(tile->child_focus(Gtk::DIR_TAB_FORWARD));
  EXPECT_TRUE(tile->favoriteButton().is_focus());
  EXPECT_TRUE(tile->ringShown());
  EXPECT_TRUE(tile->child_focus(Gtk::DIR_TAB_FORWARD));
  EXPECT_TRUE(tile->moreButton().is_focus());
  window_->unset_focus();
  EXPECT_FALSE(tile->ringShown());

  // The direction is set on the tile alone, and the comparisons below are the earlier ones turned
  // round.
  tile->set_direction(Gtk::TEXT_DIR_RTL);
  corvanta::test::settle();
  EXPECT_GT(x(tile->artwork()), x(tile->text()));
  EXPECT_GT(x(tile->text()), x(tile->favoriteButton()));
  EXPECT_GT(x(tile->favoriteButton()), x(tile->moreButton()));
}

// The colour of the most opaque pixel in a row's more-button place.
std::uint32_t moreButtonInk(MediaTile& tile) {
  const int width = tile.get_allocated_width(), height = tile.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  gtk_widget_draw(GTK_WIDGET(tile.gobj()), Cairo::Context::create(surface)->cobj());
  surface->flush();
  std::uint32_t best = 0;
  for (int y = 0; y < height; ++y) {
    // The button is 48 wide and ends 4 before the right edge: in a row 480 wide these are columns
    // 428 to 475. This holds for left-to-right rows.
    for (int x = width - 4 - 48; x < width - 4; ++x) {
      // ARGB32 keeps a pixel as one native 32-bit word with alpha in the top byte, so shifting by
      // 24 gives the opacity. Edge pixels of an icon are partly transparent and would give a
      // weakened colour; the strict comparison keeps the first of equally opaque ones.
      const auto pixel = *reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride() + 4 * x);
      if ((pixel >> 24) > (best >> 24)) best = pixel;
    }
  }
  return best;
}

// The icons a row paints before its buttons exist are the buttons' own: the app's theme gives icon
// buttons a muted colour that the row's text does not have.
TEST_F(MediaTileTest, PaintedButtonIconsTakeTheColourOfTheButtonsMadeLater) {
  showList(tileTestItems(4));
  host_->get_style_context()->add_class("corvanta-root");
  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::lightFor("en"), host_);
  corvanta::test::settle();
  MediaTile& tile = *tileAt(1);
  const auto ink = [&tile] { return moreButtonInk(tile); };
  const std::uint32_t painted = ink();
  // Asserted after the first drawing, which proves both that painted came from the row's own icon
  // and that drawing makes no buttons.
  ASSERT_FALSE(tile.buttonsMade());
  // The colour parts are stored multiplied by alpha, so two readings compare exactly as colours
  // once the pixel is fully opaque.
  EXPECT_EQ(painted >> 24, 0xFFu);
  tile.moreButton();
  corvanta::test::settle();
  ASSERT_TRUE(tile.buttonsMade());
  EXPECT_EQ(ink(), painted);
}

// Rows share the colour of their painted icons: a new theme must reach rows that never made their
// buttons, in the colour the made buttons take.
TEST_F(MediaTileTest, PaintedButtonIconsFollowAThemeChange) {
  showList(tileTestItems(4));
  host_->get_style_context()->add_class("corvanta-root");
  theme::ThemeApplier applier;
  const auto ink = [](MediaTile& tile) { return moreButtonInk(tile); };
  applier.apply(theme::CorvantaTheme::lightFor("en"));
  corvanta::test::settle();
  // Row 1 is read under the light theme and again under the dark one, row 2 under the dark one
  // first. A colour remembered from the earlier theme would show in row 1.
  const std::uint32_t light = ink(*tileAt(1));
  applier.apply(theme::CorvantaTheme::darkFor("en"));
  corvanta::test::settle();
  const std::uint32_t dark = ink(*tileAt(2));
  EXPECT_NE(dark, light);
  EXPECT_EQ(ink(*tileAt(1)), dark);
  // Row 2 must still be without buttons here, or the comparison after moreButton() would set the
  // button's ink against itself.
  ASSERT_FALSE(tileAt(2)->buttonsMade());
  tileAt(2)->moreButton();
  corvanta::test::settle();
  EXPECT_EQ(ink(*tileAt(2)), dark);
}

// Texts keep their shaping through restyles: one that changes the font must still measure them again.
TEST_F(MediaTileTest, ARestyleThatChangesTheFontMeasuresTheTextsAgain) {
  showList(tileTestItems(4));
  MediaTileText& text = tileAt(1)->text();
  const auto naturalWidth = [&text] {
    int minimum = 0, natural = 0;
    text.get_preferred_width(minimum, natural);
    return natural;
  };
  const int before = naturalWidth();
  // Adding a class forces a restyle that leaves the font alone, so the measured width must not
  // move.
  host_->get_style_context()->add_class("restyled");
  corvanta::test::settle();
  EXPECT_EQ(naturalWidth(), before);

  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("#media-tile-text { font-size: 30px; }");
  auto screen = Gdk::Screen::get_default();
  // The provider applies to the whole screen, not just this window, at a priority above the
  // application's own styles. It is removed before the expectations, so it cannot carry over into
  // later tests.
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 5);
  corvanta::test::settle();
  const int bigger = naturalWidth();
  // Taken while the large font is in force, for comparison with the height after the provider is
  // gone.
  const int height = text.get_allocated_height();
  Gtk::StyleContext::remove_provider_for_screen(screen, provider);
  corvanta::test::settle();
  // The bound is one and a half times the old width: a text that measured 100 would have to exceed
  // 150.
  EXPECT_GT(bigger, before * 3 / 2);
  EXPECT_GT(height, text.get_allocated_height());
  EXPECT_EQ(naturalWidth(), before);
}

// Goes through the ways a row gets its buttons: pointer, press, assistive technology and Tab. Each
// part uses a row the earlier parts left without buttons, so the order of the parts and the row
// numbers belong together.
TEST_F(MediaTileTest, TheButtonsComeWithThePointerOrTheFocusAndArePaintedUntilThen) {
  showList(tileTestItems(40));
  for (std::size_t index : list_->boundIndices()) EXPECT_FALSE(tileAt(index)->buttonsMade()) << index;

  // The row paints the more button's icon where the button will be.
  MediaTile& painted = *tileAt(1);
  const int width = painted.get_allocated_width(), height = painted.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  gtk_widget_draw(GTK_WIDGET(painted.gobj()), Cairo::Context::create(surface)->cobj());
  surface->flush();
  int inked = 0;
  for (int y = 0; y < height; ++y) {
    // Counts pixels with any alpha in the more button's place. The offset 3 picks the alpha byte
    // of a pixel as it lies in memory on a little-endian machine.
    for (int x = width - 4 - 48; x < width - 4; ++x) inked += surface->get_data()[y * surface->get_stride() + 4 * x + 3] > 0;
  }
  // Asks for more than 20 pixels, so a stray edge or a separator's few dots do not pass for an
  // icon.
  EXPECT_GT(inked, 20);
  EXPECT_FALSE(painted.buttonsMade());

  // The pointer moving over a row makes that row's buttons only.
  const Gtk::Allocation row = tileAt(2)->get_allocation();
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  // gdk_event_free() drops a reference to the event's window, so the event must be given one of
  // its own.
  motion->motion.window = GDK_WINDOW(g_object_ref(list_->get_window()->gobj()));
  motion->motion.x = row.get_x() + 10;
  motion->motion.y = row.get_y() + row.get_height() / 2.0;
  gdk_event_set_device(motion, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  // Dispatches the event within the call, which is why the buttons can be checked without running
  // the loop.
  gtk_main_do_event(motion);
  gdk_event_free(motion);
  EXPECT_TRUE(tileAt(2)->buttonsMade());
  EXPECT_FALSE(tileAt(3)->buttonsMade());
  EXPECT_FALSE(tileAt(1)->buttonsMade());

  // A press with no pointer before it (a touch) on a painted favourite is the favourite's click,
  // not a tap on the row.
  const Gtk::Allocation row4 = tileAt(4)->get_allocation();
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* press = gdk_event_new(type);
    press->button.window = GDK_WINDOW(g_object_ref(list_->get_window()->gobj()));
    press->button.button = 1;
    // Aims at the middle of the favourite, left of the more button: 4 margin, 48 for the more
    // button, then half of the favourite's 48. In a row 480 wide that is x = 404, inside 380 to
    // 428.
    press->button.x = row4.get_x() + row4.get_width() - 4 - 48 - 24;
    press->button.y = row4.get_y() + row4.get_height() / 2.0;
    gdk_event_set_device(press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(press);
    gdk_event_free(press);
  }
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(tileAt(4)->buttonsMade());
  EXPECT_EQ(favorites_, std::vector<std::size_t>{4});
  EXPECT_TRUE(taps_.empty());

  // Assistive technology asking for a row's children finds its buttons, with their names.
  AtkObject* row3 = gtk_widget_get_accessible(GTK_WIDGET(tileAt(3)->gobj()));
  EXPECT_FALSE(tileAt(3)->buttonsMade());
  // Asking for the count is what makes the buttons, so the count already includes them.
  const int children = atk_object_get_n_accessible_children(row3);
  EXPECT_TRUE(tileAt(3)->buttonsMade());
  std::vector<std::string> names;
  for (int i = 0; i < children; ++i) {
    // Returns a new reference, given back below. A child may be null or have no name, and both
    // cases are skipped.
    AtkObject* child = atk_object_ref_accessible_child(row3, i);
    if (const char* name = child ? atk_object_get_name(child) : nullptr) names.emplace_back(name);
    if (child) g_object_unref(child);
  }
  const auto catalogue = l10n::lookupAppLocalizations("en");
  const auto& texts = *catalogue;
  EXPECT_NE(std::find(names.begin(), names.end(), texts.moreActions()), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), texts.addToFavorites()), names.end());

  // Tab from the list goes into the cursor row's favourite, then its more button.
  corvanta::test::tellWindowItHasFocus(*window_);
  list_->grab_focus();
  // Row 0 has been left alone so far, so the buttons found after the next Tab were made by that
  // Tab.
  ASSERT_FALSE(tileAt(0)->buttonsMade());
  EXPECT_TRUE(list_->child_focus(Gtk::DIR_TAB_FORWARD));
  MediaTile& first = *tileAt(0);
  ASSERT_TRUE(first.buttonsMade());
  EXPECT_TRUE(first.favoriteButton().is_focus());
  EXPECT_TRUE(first.ringShown());
  EXPECT_TRUE(list_->child_focus(Gtk::DIR_TAB_FORWARD));
  EXPECT_TRUE(first.moreButton().is_focus());
  EXPECT_EQ(first.moreButton().item()->id(), items_[0].id());
  EXPECT_LT(first.favoriteButton().get_allocation().get_x(), first.moreButton().get_allocation().get_x());

  // A row made once keeps its buttons through rebinds, with the new item's state.
  list_->get_vadjustment()->set_value(64 * 20);
  corvanta::test::settle();
  for (std::size_t i : list_->boundIndices()) {
    MediaTile* tile = tileAt(i);
    // Rows that still paint their icons are passed over; calling moreButton() on them would make
    // the buttons.
    if (!tile->buttonsMade()) continue;
    EXPECT_EQ(tile->moreButton().item()->id(), items_[i].id()) << i;
    EXPECT_TRUE(tile->favoriteButton().get_visible());
  }
}

// A snack bar keeps clear of the buttons a row only paints as of made ones: a list at the page's
// start, its row ends under the middle of the window, where a bar would come (Library's tracks beside
// the queue column); the bar moves to the other side. Its place is read before the buttons are made.
TEST_F(MediaTileTest, ASnackBarKeepsClearOfTheButtonsTheRowsOnlyPaint) {
  for (const Gtk::TextDirection direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    SCOPED_TRACE(direction == Gtk::TEXT_DIR_RTL ? "right to left" : "left to right");
    Gtk::Widget::set_default_direction(direction);
    items_ = tileTestItems(30);
    model_ = std::make_shared<widgets::VectorListModel<MediaItem>>(items_);
    list_ = Gtk::make_managed<widgets::VirtualList>();
    list_->setModel(model_);
    useMediaTiles(*list_, container(), [this](std::size_t i) {
      return MediaTileInputs{.item = items_[i], .userId = "u1", .onToggleFavorite = [] {}};
    });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_size_request(400, -1);
    scroller->add(*list_);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->pack_start(*scroller, Gtk::PACK_SHRINK);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(""), Gtk::PACK_EXPAND_WIDGET);
    auto* root = Gtk::make_managed<widgets::OverlayHost>();
    root->add(*row);
    window_ = corvanta::test::showInWindow(*root, 1000, 640);
    corvanta::test::settle();
    corvanta::test::FakeTimer timer;
    widgets::SnackBarContent content;
    content.message = "Queue replaced";
    content.persist = true;
    root->messenger().show(content, timer);
    Gtk::Widget& area = root->messenger().area();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return corvanta::test::snackBarLaidOut(area); }));
    corvanta::test::settle();
    int barX = 0, barY = 0;
    // Puts the bar's corner into root's coordinates; the buttons below are translated into the
    // same ones, so the rectangles can be compared.
    ASSERT_TRUE(area.translate_coordinates(*root, 0, 0, barX, barY));
    const Gdk::Rectangle bar(barX, barY, area.get_allocated_width(), area.get_allocated_height());
    // The bar has its place by now, and this shows that it was chosen while the rows had no button
    // widgets to avoid.
    for (std::size_t index : list_->boundIndices()) EXPECT_FALSE(tileAt(index)->buttonsMade()) << index;
    for (std::size_t index : list_->boundIndices()) tileAt(index)->moreButton();
    corvanta::test::settle();
    for (std::size_t index : list_->boundIndices()) {
      MediaTile& tile = *tileAt(index);
      for (Gtk::Widget* button : {static_cast<Gtk::Widget*>(&tile.favoriteButton()),
                                  static_cast<Gtk::Widget*>(&tile.moreButton())}) {
        int x = 0, y = 0;
        ASSERT_TRUE(button->translate_coordinates(*root, 0, 0, x, y));
        bool meets = false;
        // intersect() changes the rectangle it is called on, so it works on a copy and bar stays
        // whole for the next button.
        Gdk::Rectangle(bar).intersect(
            Gdk::Rectangle(x, y, button->get_allocated_width(), button->get_allocated_height()), meets);
        EXPECT_FALSE(meets) << "row " << index << "'s " << button->get_name() << " is under the bar";
      }
    }
    // Closed inside the loop, while timer and content are still in scope and before the next pass
    // replaces model_ and list_.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
}

// Checks both sides of the limit: 600 itself still gets the low rows, 599 the high ones.
TEST_F(MediaTileTest, RowsAre56HighFromAWindowOf600And64Below) {
  showList(tileTestItems(5), 600);
  EXPECT_EQ(list_->rowHeight(), 56);
  window_->resize(599, 640);
  // A resize takes effect through the main loop, so the new height is waited for.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return list_->rowHeight() == 64; }));
}

// One row is rebound over and over and compared, pixel for pixel, with a new row given the same
// texts. Anything left over from an earlier chat shows as a difference.
TEST(MediaTileTextTest, AChipBoundAgainToAChatItShowedPaintsAsAFreshOne) {
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* row = Gtk::make_managed<MediaTileText>();
  row->setTitle("Track", false);
  row->setFacts("3:01");
  frame->pack_start(*row, false, false);
  auto window = corvanta::test::showInWindow(*frame, 360, 400);
  const auto pixels = [](Gtk::Widget& widget) {
    auto picture = corvanta::test::renderWidget(widget);
    return std::string(reinterpret_cast<const char*>(picture->get_pixels()),
                       static_cast<std::size_t>(picture->get_rowstride()) * picture->get_height());
  };
  // Chats of short and long, left-to-right and Persian titles, no chat between, more chats than a
  // row keeps texts for, and back.
  const std::vector<std::optional<std::string>> chats = {
      "Jazz", "موسیقی سنتی", std::nullopt, "A chat with a much longer title", "Radio", "Club", "Z"};
  // The steps index chats: 0 and 1 alternate to reuse recent ones, 2 clears the chip, 3 to 6 bring
  // in four new titles, and the later 1 and 0 return to titles shown before those.
  for (std::size_t step : {0, 1, 0, 1, 2, 0, 3, 4, 5, 6, 1, 0, 6, 3}) {
    row->setSource(chats[step]);
    auto* fresh = Gtk::make_managed<MediaTileText>();
    fresh->setTitle("Track", false);
    fresh->setFacts("3:01");
    fresh->setSource(chats[step]);
    frame->pack_start(*fresh, false, false);
    // The window is already on screen, and a child added later stays hidden until it is shown
    // itself.
    fresh->show();
    corvanta::test::settle();
    // Both rows must be equally wide, or the text could be cut at different places and the pixels
    // would say nothing about the chip.
    ASSERT_EQ(row->get_allocated_width(), fresh->get_allocated_width());
    EXPECT_EQ(pixels(*row), pixels(*fresh)) << step;
    // Deleting the widget also takes it out of the frame, so each step lays out just the reused
    // row and one fresh row.
    delete fresh;
  }
}

// choose() acts as the user's choice and reports a change, while setValue() moves the selection
// silently. Choosing what is already chosen reports nothing.
TEST(MediaKindSelectorTest, ExactlyOneSegmentIsActiveAndOnlyAChangeIsReported) {
  std::vector<MediaKind> reported;
  MediaKindSelector selector(MediaKind::audio, [&](MediaKind k) { reported.push_back(k); });
  selector.choose(MediaKind::audio);
  selector.segment(MediaKind::audio).set_active(false);  // a click on the active segment
  // Switching the active segment off is undone, since one segment has to stay active.
  EXPECT_TRUE(selector.segment(MediaKind::audio).get_active());
  EXPECT_TRUE(reported.empty());
  selector.choose(MediaKind::video);
  EXPECT_EQ(reported, std::vector<MediaKind>{MediaKind::video});
  EXPECT_FALSE(selector.segment(MediaKind::audio).get_active());
  EXPECT_TRUE(selector.segment(MediaKind::video).get_active());
  // The selection goes back to audio, yet the count of reports stays at 1.
  selector.setValue(MediaKind::audio);
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_TRUE(selector.segment(MediaKind::audio).get_active());
}

// A segment paints its own text: it takes the size a button holding a label of that text took,
// with the icon's room before the text, in both languages and reading directions, selected or not.
TEST(MediaKindSelectorTest, ASegmentTakesTheSizeOfAButtonWithALabelOfItsText) {
  for (const std::string language : {"en", "fa"}) {
    Gtk::Widget::set_default_direction(language == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    l10n::LocalizationScope scope;
    scope.setLocale(language);
    Gtk::Box root(Gtk::ORIENTATION_VERTICAL, 0);
    // Done before the selector is made, because its texts are looked up through the widgets above
    // it.
    widgets::provideLocalizationScope(root, scope);
    auto* selector = Gtk::make_managed<MediaKindSelector>(MediaKind::video, [](MediaKind) {});
    auto* reference = Gtk::make_managed<Gtk::Box>();
    // The same style classes as the selector's look needs, so that padding and borders do not
    // account for a difference in size.
    reference->get_style_context()->add_class("linked");
    reference->get_style_context()->add_class("segmented");
    root.pack_start(*selector, false, false);
    root.pack_start(*reference, false, false);
    auto window = corvanta::test::showInWindow(root, 600, 200);
    const auto& texts = widgets::localizationsFor(*selector);
    std::map<MediaKind, Gtk::ToggleButton*> labelled;
    for (auto [kind, text] : {std::pair{MediaKind::audio, texts.mediaTypeMusic()}, std::pair{MediaKind::video, texts.video()}}) {
      auto* label = Gtk::make_managed<Gtk::Label>(text);
      // The start margin leaves the icon's room before the text and changes sides with the reading
      // direction. The request below keeps the label at least 20 high.
      label->set_margin_start(28);
      label->set_size_request(-1, 20);
      label->set_xalign(0);
      auto* button = Gtk::make_managed<Gtk::ToggleButton>();
      button->add(*label);
      // Video is active here as in the selector, so the selected state is compared like with like.
      button->set_active(kind == MediaKind::video);
      reference->pack_start(*button, false, false);
      labelled[kind] = button;
    }
    reference->show_all();
    corvanta::test::settle();
    for (auto kind : {MediaKind::audio, MediaKind::video}) {
      EXPECT_EQ(selector->segment(kind).get_allocated_width(), labelled[kind]->get_allocated_width()) << language;
      EXPECT_EQ(selector->segment(kind).get_allocated_height(), labelled[kind]->get_allocated_height()) << language;
    }
  }
  // The default direction applies to the whole process; it is put back so that later tests start
  // left to right.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::library
