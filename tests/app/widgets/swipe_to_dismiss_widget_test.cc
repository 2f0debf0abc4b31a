// A swipeable row under Xvfb, driven by synthetic pointer events on the window that receives them.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/widgets/swipe_to_dismiss.h"
#include "tests/app/widgets/swipe_row_events.h"
#include "tests/support/main_loop.h"
#include "tests/support/widget_render.h"

namespace corvanta::widgets {
namespace {

// Drags a 300 px wide row with synthetic pointer events and checks how far its content moves and
// whether it reports a dismissal. The fixture puts the row in a shown window and counts the row's
// reports. Each test drags, lets the main loop settle, and then reads the offset, the content's
// place and the count. Offset and allocation are checked separately, so an offset that changes
// without the content moving fails too.
struct SwipeRowFixture {
  SwipeRowFixture() {
    content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    content->pack_start(*Gtk::make_managed<Gtk::Label>("Row"), true, true);
    row = Gtk::make_managed<SwipeToDismiss>(*content);
    row->set_size_request(300, 60);
    row->signalDismissed().connect([this] { ++dismissed; });
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->pack_start(*row, false, false);
    window = corvanta::test::showInWindow(*column, 300, 200);
  }
  // The window goes first, and the loop is drained while the counter still exists, because the
  // row's handler writes to it through `this`.
  ~SwipeRowFixture() {
    window.reset();
    corvanta::test::drainMainLoop();
  }
  Gtk::Box* content = nullptr;
  SwipeToDismiss* row = nullptr;
  int dismissed = 0;
  std::unique_ptr<Gtk::Window> window;
};

TEST(SwipeToDismissTest, DismissesPastFortyPercentOrOnAFlingEitherWay) {
  struct Case {
    const char* what;
    double startX;
    int step, steps;
    bool dismisses;
  };
  // Steps of 10 px every 20 ms are slow (500 px/s); of 30 px, a fling (1,500 px/s).
  for (const auto& c : {Case{"right, half the width", 20, 10, 15, true},
                        Case{"left, half the width", 280, -10, 15, true},
                        Case{"right, a third, slowly", 20, 10, 10, false},
                        Case{"left, a fifth, flung", 280, -30, 2, true}}) {
    SwipeRowFixture f;
    // On a 300 px row, 15 steps of 10 px make 150 px, half the width; 10 steps make 100 px, under
    // forty percent; 2 steps of -30 px make 60 px, so there the speed has to dismiss.
    corvanta::test::swipeRowDrag(*f.row, c.startX, c.step, c.steps);
    corvanta::test::settle();
    EXPECT_EQ(f.dismissed, c.dismisses ? 1 : 0) << c.what;
    EXPECT_EQ(f.row->offset(), 0) << c.what;
    EXPECT_EQ(f.content->get_allocation().get_x(), f.row->get_allocation().get_x()) << c.what;
  }
}

TEST(SwipeToDismissTest, TheContentFollowsTheDragOverTheRevealedAreaUntilReset) {
  SwipeRowFixture f;
  const auto rest = corvanta::test::renderWidget(*f.row);
  // Without the release the drag stays held, so 8 steps of 10 px leave the offset at 80.
  corvanta::test::swipeRowDrag(*f.row, 20, 10, 8, false);
  corvanta::test::settle();
  EXPECT_EQ(f.row->offset(), 80);
  EXPECT_EQ(f.content->get_allocation().get_x(), f.row->get_allocation().get_x() + 80);
  // The uncovered start of the row shows the danger tint.
  const auto swiped = corvanta::test::renderWidget(*f.row);
  const auto pixelAt = [](const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y) {
    const guint8* p = picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_NE(pixelAt(swiped, 4, 4), pixelAt(rest, 4, 4));

  // A recycled row's new item: back at rest, without a report.
  f.row->reset();
  corvanta::test::settle();
  EXPECT_EQ(f.row->offset(), 0);
  EXPECT_EQ(f.content->get_allocation().get_x(), f.row->get_allocation().get_x());
  EXPECT_EQ(f.dismissed, 0);
}

TEST(SwipeToDismissTest, ADisabledRowLetsTheDragPassToItsParent) {
  SwipeRowFixture f;
  auto* column = f.row->get_parent();
  auto parentDrag = Gtk::GestureDrag::create(*column);
  // In the bubble phase the column gets the events after the row, so a drag that the row claimed
  // would not reach it.
  parentDrag->set_propagation_phase(Gtk::PHASE_BUBBLE);
  double parentDx = 0;
  parentDrag->signal_drag_update().connect([&](double dx, double) { parentDx = dx; });
  f.row->setEnabled(false);
  corvanta::test::swipeRowDrag(*f.row, 20, 10, 15);
  corvanta::test::settle();
  EXPECT_EQ(f.dismissed, 0);
  EXPECT_EQ(f.row->offset(), 0);
  EXPECT_EQ(parentDx, 150);
}

}  // namespace
}  // namespace corvanta::widgets
