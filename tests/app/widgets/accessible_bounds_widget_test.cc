// What a screen reader is told of where widgets are and whether they show, on a scrolled page with
// a bar laid over its foot, as the shell lays the mini player over the pages, and under a modal's
// dimming layer. The extents are always the widget's whole rectangle; "showing" says what is seen.

#include "app/widgets/accessible_bounds.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/accessibility.h"
#include "app/widgets/toolkit_accessibles.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::widgets {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 600;
constexpr int kRow = 50;
constexpr int kBar = 100;  // the bar over the page's foot: 500 to 600
constexpr int kShelfRow = 40;
constexpr int kPaintedRow = 15;  // 750 to 800 down the page
constexpr int kMoreX = 300;  // the painted control's place in its row
constexpr int kMoreWidth = 48;

// A row that paints a control of its own at its end, as the queue's rows paint their "more" icon.
class PaintedRow : public Gtk::Box {
 public:
  PaintedRow() { set_size_request(-1, kRow); }

 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    return accessible_.get([this] {
      PaintedControl more{[] { return std::string("More actions"); },
                          [] { return Gdk::Rectangle(kMoreX, 0, kMoreWidth, kRow); }, [] { return true; }};
      return createActionAccessible(*this, {}, {std::move(more)});
    });
  }

 private:
  OwnedAccessible accessible_;
};

// The painted control of `row`, as a reader finds it (held by the row's accessible).
AtkObject* paintedControlOf(Gtk::Widget& row) {
  AtkObject* accessible = gtk_widget_get_accessible(row.gobj());
  AtkObject* control = atk_object_ref_accessible_child(accessible, atk_object_get_n_accessible_children(accessible) - 1);
  g_object_unref(control);
  return control;
}

struct Read {
  bool showing = false;
  int x = 0, y = 0, width = 0, height = 0;
};

Read readOf(AtkObject* accessible) {
  Read read;
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  read.showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
  g_object_unref(states);
  atk_component_get_extents(ATK_COMPONENT(accessible), &read.x, &read.y, &read.width, &read.height, ATK_XY_WINDOW);
  return read;
}

Read readOf(Gtk::Widget& widget) { return readOf(gtk_widget_get_accessible(widget.gobj())); }

class AccessibleBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    patchToolkitAccessibles();
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    scroller->set_overlay_scrolling(true);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    for (int i = 0; i < 60; ++i) {
      if (i == kShelfRow) {
        // A row that scrolls sideways, as Home's shelves do.
        shelf = Gtk::make_managed<Gtk::ScrolledWindow>();
        shelf->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
        shelf->set_size_request(-1, kRow);
        auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
        tile = Gtk::make_managed<Gtk::Button>("Tile");
        tile->set_size_request(100, kRow);
        tiles->pack_start(*tile, false, false);
        for (int t = 0; t < 9; ++t) {
          auto* other = Gtk::make_managed<Gtk::Button>("Tile " + std::to_string(t));
          other->set_size_request(100, kRow);
          tiles->pack_start(*other, false, false);
        }
        shelf->add(*tiles);
        page->pack_start(*shelf, false, false);
        rows.push_back(shelf);
        continue;
      }
      Gtk::Widget* row = nullptr;
      if (i == kPaintedRow) {
        row = Gtk::make_managed<PaintedRow>();
      } else {
        row = Gtk::make_managed<Gtk::Button>("Row " + std::to_string(i));
        row->set_size_request(-1, kRow);
      }
      page->pack_start(*row, false, false);
      rows.push_back(row);
    }
    scroller->add(*page);
    overlay->add(*scroller);
    bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    bar->set_size_request(-1, kBar);
    bar->set_valign(Gtk::ALIGN_END);
    shuffle = Gtk::make_managed<Gtk::Button>("Shuffle");
    bar->pack_start(*shuffle, true, true);
    overlay->add_overlay(*bar);
    coversWhatLiesBeneath(*bar);
    // Any other overlay (a mark) leaves what it lies over showing.
    badge = Gtk::make_managed<Gtk::Label>("badge");
    badge->set_size_request(-1, kRow);
    badge->set_valign(Gtk::ALIGN_START);
    overlay->add_overlay(*badge);
    this->overlay = overlay;
    window = test::showInWindow(*overlay, kWidth, kHeight);
  }

  void scrollTo(double value) {
    scroller->get_vadjustment()->set_value(value);
    test::settle();
  }

  Gtk::Overlay* overlay = nullptr;
  Gtk::ScrolledWindow* scroller = nullptr;
  Gtk::ScrolledWindow* shelf = nullptr;
  Gtk::Button* tile = nullptr;
  Gtk::Box* bar = nullptr;
  Gtk::Button* shuffle = nullptr;
  Gtk::Label* badge = nullptr;
  std::vector<Gtk::Widget*> rows;
  std::unique_ptr<Gtk::Window> window;
};

// Scrolled down more than a page, the page's viewport still shows, over the part of the window the
// bar leaves free, and so does what it holds.
TEST_F(AccessibleBoundsTest, AViewportScrolledPastAPageStillShows) {
  for (double value : {0.0, 700.0, 1300.0, 2400.0}) {
    SCOPED_TRACE(value);
    scrollTo(value);
    Gtk::Widget* viewport = scroller->get_child();
    ASSERT_TRUE(dynamic_cast<Gtk::Viewport*>(viewport));
    const Read read = readOf(*viewport);
    EXPECT_TRUE(read.showing);
    EXPECT_EQ(read.x, 0);
    EXPECT_EQ(read.y, 0);
    EXPECT_EQ(read.width, viewport->get_allocated_width());
    EXPECT_EQ(read.height, viewport->get_allocated_height());
    const Read top = readOf(*rows[static_cast<std::size_t>(value) / kRow]);
    EXPECT_TRUE(top.showing);
    EXPECT_EQ(top.y, 0);
  }
}

// Rows scrolled under the bar or out of the window do not show; a row cut by the window's edge or
// half under the bar shows. Each reports its whole rectangle, where it lies, shown or not.
TEST_F(AccessibleBoundsTest, RowsUnderTheBarOrScrolledAwayDoNotShow) {
  scrollTo(1020);  // row k spans 50 k − 1020 to 50 k − 970
  struct Case {
    int row;
    bool showing;
  };
  for (const Case& c : {Case{10, false},    // scrolled away above
                        Case{20, true},     // cut by the top
                        Case{25, true},     // in full
                        Case{30, true},     // half under the bar
                        Case{31, false},    // under the bar
                        Case{55, false}}) { // below the window
    SCOPED_TRACE(c.row);
    const Read read = readOf(*rows[static_cast<std::size_t>(c.row)]);
    EXPECT_EQ(read.showing, c.showing);
    EXPECT_EQ(read.y, kRow * c.row - 1020);
    EXPECT_EQ(read.height, kRow);
    EXPECT_EQ(read.width, rows[static_cast<std::size_t>(c.row)]->get_allocated_width());
  }
  // The bar's own button shows in full.
  const Read button = readOf(*shuffle);
  EXPECT_TRUE(button.showing);
  EXPECT_EQ(button.y, kHeight - kBar);
  EXPECT_EQ(button.height, kBar);
}

// A tile of a row that scrolls sideways shows only while the page shows its row.
TEST_F(AccessibleBoundsTest, ATileInASidewaysRowFollowsThePagesScroll) {
  const double shelfTop = kShelfRow * kRow;
  struct Case {
    double value;
    bool showing;
  };
  for (const Case& c : {Case{0, false}, Case{shelfTop - 400, true}, Case{shelfTop - 520, false},
                        Case{shelfTop + 60, false}}) {
    SCOPED_TRACE(c.value);
    scrollTo(c.value);
    EXPECT_EQ(readOf(*tile).showing, c.showing);
    EXPECT_EQ(readOf(*shelf).showing, c.showing);
  }
}

// A control a row paints shows where its row shows, by the same rule; its extents are whole too.
TEST_F(AccessibleBoundsTest, APaintedControlShowsOnlyWhereItsRowShows) {
  Gtk::Widget& row = *rows[kPaintedRow];
  struct Case {
    double value;
    bool showing;
  };
  for (const Case& c : {Case{0, false},      // below the window
                        Case{200, false},    // under the bar
                        Case{300, true},     // in full
                        Case{770, true},     // cut by the top
                        Case{800, false}}) { // scrolled away above
    SCOPED_TRACE(c.value);
    scrollTo(c.value);
    const Read read = readOf(paintedControlOf(row));
    EXPECT_EQ(read.showing, c.showing);
    EXPECT_EQ(readOf(row).showing, c.showing);
    int x = 0, y = 0;
    ASSERT_TRUE(row.translate_coordinates(*window, 0, 0, x, y));
    EXPECT_EQ(read.x, x + kMoreX);
    EXPECT_EQ(read.y, y);
    EXPECT_EQ(read.width, kMoreWidth);
    EXPECT_EQ(read.height, kRow);
  }
}

// Under a modal's dimming layer nothing shows: the page, the bar over its foot, a control painted
// on a row; what the modal shows above the layer does. All keep their whole extents, and show
// again once the layer goes.
TEST_F(AccessibleBoundsTest, NothingUnderAModalsDimmingLayerShows) {
  scrollTo(300);  // row 8 at 100, the painted row at 450
  auto* scrim = Gtk::make_managed<Gtk::EventBox>();
  auto* dialog = Gtk::make_managed<Gtk::Button>("Cancel");
  dialog->set_halign(Gtk::ALIGN_CENTER);
  dialog->set_valign(Gtk::ALIGN_CENTER);
  coversAllBeneath(*scrim);
  overlay->add_overlay(*scrim);
  overlay->add_overlay(*dialog);
  scrim->show();
  dialog->show();
  // Known in the same turn, before the layer has a size: a reader told of it then reads it so.
  for (Gtk::Widget* under : std::vector<Gtk::Widget*>{rows[8], shuffle, scroller->get_child()})
    EXPECT_FALSE(readOf(*under).showing);
  EXPECT_FALSE(readOf(paintedControlOf(*rows[kPaintedRow])).showing);
  test::settle();
  const Read row = readOf(*rows[8]);
  EXPECT_FALSE(row.showing);
  EXPECT_EQ(row.y, 8 * kRow - 300);
  EXPECT_EQ(row.height, kRow);
  EXPECT_FALSE(readOf(*shuffle).showing);
  EXPECT_FALSE(readOf(paintedControlOf(*rows[kPaintedRow])).showing);
  EXPECT_TRUE(readOf(*dialog).showing);

  static_cast<Gtk::Container*>(overlay)->remove(*scrim);
  static_cast<Gtk::Container*>(overlay)->remove(*dialog);
  EXPECT_TRUE(readOf(*rows[8]).showing);
  EXPECT_TRUE(readOf(*shuffle).showing);
  EXPECT_TRUE(readOf(paintedControlOf(*rows[kPaintedRow])).showing);
}

// A layer marked as covering once it is already shown covers from then on, with no layout
// change needed first.
TEST_F(AccessibleBoundsTest, ALayerMarkedOnceShownCoversAtOnce) {
  scrollTo(300);
  auto* scrim = Gtk::make_managed<Gtk::EventBox>();
  overlay->add_overlay(*scrim);
  scrim->show();
  test::settle();
  ASSERT_TRUE(readOf(*rows[8]).showing);  // a layer not marked covers nothing
  coversAllBeneath(*scrim);
  EXPECT_FALSE(readOf(*rows[8]).showing);
  EXPECT_FALSE(readOf(paintedControlOf(*rows[kPaintedRow])).showing);
}

// The "showing" changes a reader hears of one accessible, in order, while this lives.
struct ShowingHeard {
  explicit ShowingHeard(AtkObject* accessible) : accessible(accessible) {
    g_signal_connect(accessible, "state-change", G_CALLBACK(heard), this);
  }
  ~ShowingHeard() { g_signal_handlers_disconnect_by_data(accessible, this); }
  static void heard(AtkObject*, const gchar* state, gboolean value, gpointer self) {
    if (std::string(state) == "showing") static_cast<ShowingHeard*>(self)->changes.push_back(value);
  }
  AtkObject* accessible;
  std::vector<bool> changes;
};

// A reader that read a control is told when a scroll brings it into view or takes it away, and
// only then: a scroll that leaves it out of view says nothing. So is a control a row paints.
TEST_F(AccessibleBoundsTest, AScrollTellsAReaderWhatItBringsIntoViewOrTakesAway) {
  scrollTo(0);  // row 20 at 1000, the painted control at 750: both out of view
  Gtk::Widget& row = *rows[20];
  AtkObject* painted = paintedControlOf(*rows[kPaintedRow]);
  ASSERT_FALSE(readOf(row).showing);
  ASSERT_FALSE(readOf(painted).showing);
  ShowingHeard rowHeard(gtk_widget_get_accessible(row.gobj()));
  ShowingHeard paintedHeard(painted);

  scrollTo(200);  // row 20 at 800, the painted control at 550: still out of view
  scrollTo(600);  // row 20 at 400, the painted control at 150
  ASSERT_TRUE(test::runUntil([&] { return !rowHeard.changes.empty() && !paintedHeard.changes.empty(); }));
  EXPECT_EQ(rowHeard.changes, std::vector<bool>{true});
  EXPECT_EQ(paintedHeard.changes, std::vector<bool>{true});

  scrollTo(0);
  ASSERT_TRUE(test::runUntil([&] { return rowHeard.changes.size() == 2 && paintedHeard.changes.size() == 2; }));
  EXPECT_EQ(rowHeard.changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(paintedHeard.changes, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace corvanta::widgets
