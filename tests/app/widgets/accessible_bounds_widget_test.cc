// What a screen reader is told of where widgets are and whether they show, on a scrolled page with
// a bar laid over its foot, as the shell lays the mini player over the pages.

#include "app/widgets/accessible_bounds.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 600;
constexpr int kRow = 50;
constexpr int kBar = 100;  // the bar over the page's foot: 500 to 600
constexpr int kShelfRow = 40;

struct Read {
  bool showing = false;
  int x = 0, y = 0, width = 0, height = 0;
};

Read readOf(Gtk::Widget& widget) {
  AtkObject* accessible = gtk_widget_get_accessible(widget.gobj());
  Read read;
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  read.showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
  g_object_unref(states);
  atk_component_get_extents(ATK_COMPONENT(accessible), &read.x, &read.y, &read.width, &read.height, ATK_XY_WINDOW);
  return read;
}

class AccessibleBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keepAccessibleBoundsToWhatShows();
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
      auto* row = Gtk::make_managed<Gtk::Button>("Row " + std::to_string(i));
      row->set_size_request(-1, kRow);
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
    // Any other overlay (a scrim dimming the page, a mark) leaves what it lies over showing.
    badge = Gtk::make_managed<Gtk::Label>("badge");
    badge->set_size_request(-1, kRow);
    badge->set_valign(Gtk::ALIGN_START);
    overlay->add_overlay(*badge);
    window = test::showInWindow(*overlay, kWidth, kHeight);
  }

  void scrollTo(double value) {
    scroller->get_vadjustment()->set_value(value);
    test::settle();
  }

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
    EXPECT_EQ(read.height, kHeight - kBar);
    const Read top = readOf(*rows[static_cast<std::size_t>(value) / kRow]);
    EXPECT_TRUE(top.showing);
    EXPECT_EQ(top.y, 0);
  }
}

// Rows scrolled under the bar do not show; a row half under it reports only the part above it, so
// a press at the middle of what it reports lands on the row and not on the bar's button.
TEST_F(AccessibleBoundsTest, RowsUnderTheBarOrScrolledAwayDoNotShow) {
  scrollTo(1020);  // row k spans 50 k − 1020 to 50 k − 970
  struct Case {
    int row;
    bool showing;
    int y, height;
  };
  for (const Case& c : {Case{10, false, 0, 0},         // scrolled away above
                        Case{20, true, 0, 30},          // cut by the top
                        Case{25, true, 230, 50},        // in full
                        Case{30, true, 480, 20},        // half under the bar
                        Case{31, false, 0, 0},          // under the bar
                        Case{55, false, 0, 0}}) {       // below the window
    SCOPED_TRACE(c.row);
    const Read read = readOf(*rows[static_cast<std::size_t>(c.row)]);
    EXPECT_EQ(read.showing, c.showing);
    if (!c.showing) {
      EXPECT_EQ(read.y, G_MININT);
      continue;
    }
    EXPECT_EQ(read.y, c.y);
    EXPECT_EQ(read.height, c.height);
    EXPECT_LT(read.y + read.height / 2, kHeight - kBar);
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

}  // namespace
}  // namespace corvanta::widgets
