// A slide-up route: it comes up from one height below over the page under it, goes down the same
// way when popped, tells when it has left, and takes no time without animations.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/navigator.h"
#include "app/widgets/tween.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/critical_watch.h"

namespace corvanta::widgets {
namespace {

class SlideUpRouteTest : public ::testing::Test {
 protected:
  SlideUpRouteTest() {
    root = Gtk::make_managed<Navigator>();
    root->push(*Gtk::make_managed<Gtk::Label>("frame"), "/");
    window = test::showInWindow(*root, 400, 600);
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  }
  ~SlideUpRouteTest() override {
    window.reset();
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  }
  // How far below the navigator's top the page is drawn.
  int top(Gtk::Widget& page) {
    test::settle();
    int x = 0, y = 0;
    page.translate_coordinates(*root, 0, 0, x, y);
    return y;
  }
  RouteTransition slideUp() {
    RouteTransition transition;
    transition.kind = RouteTransition::Kind::slideUp;
    transition.duration = std::chrono::milliseconds(320);
    transition.reverseDuration = std::chrono::milliseconds(260);
    return transition;
  }

  Navigator* root = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(SlideUpRouteTest, ThePageComesUpFromBelowAndGoesDownBeforeItIsClosed) {
  ManualFrames frames;
  auto* page = Gtk::make_managed<Gtk::Label>("player");
  int closed = 0;
  root->push(*page, "player", slideUp(), [&closed] { ++closed; });
  EXPECT_EQ(root->depth(), 2);
  EXPECT_EQ(root->nameAt(1), "player");
  frames.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(top(*page), 600);
  frames.advance(std::chrono::milliseconds(160));
  const int halfway = top(*page);
  // Ease-out-cubic: past the middle of the way at half the time.
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 150);
  EXPECT_TRUE(root->transitionRunning());
  frames.advance(std::chrono::milliseconds(160));
  EXPECT_EQ(top(*page), 0);
  EXPECT_FALSE(root->transitionRunning());

  EXPECT_TRUE(root->pop());
  EXPECT_EQ(root->depth(), 1);
  EXPECT_EQ(closed, 0);  // still going down
  frames.advance(std::chrono::milliseconds(0));
  frames.advance(std::chrono::milliseconds(130));
  const int down = top(*page);
  // Ease-in-cubic on the way out: still near the top at half the time.
  EXPECT_GT(down, 0);
  EXPECT_LT(down, 300);
  frames.advance(std::chrono::milliseconds(130));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(frames.active(), 0);
}

TEST_F(SlideUpRouteTest, WithoutAnimationsOrWithAnotherChangeTheRouteMovesAtOnce) {
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  auto* page = Gtk::make_managed<Gtk::Label>("player");
  int closed = 0;
  root->push(*page, "player", slideUp(), [&closed] { ++closed; });
  EXPECT_EQ(top(*page), 0);
  root->pop();
  EXPECT_EQ(closed, 1);

  // A push while the page still comes up finishes that transition first.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  ManualFrames frames;
  root->push(*Gtk::make_managed<Gtk::Label>("player"), "player", slideUp(), [&closed] { ++closed; });
  frames.advance(std::chrono::milliseconds(0));
  root->popToFirst();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(root->depth(), 1);
  EXPECT_FALSE(root->transitionRunning());
}

// A route that comes in the same turn as a change that resizes the page under it (a bar shown, a
// text grown) pictures that page only once it is laid out: the toolkit draws no widget that waits
// for its allocation, and says so.
TEST_F(SlideUpRouteTest, ThePageUnderItIsPicturedOnceLaidOut) {
  auto* under = dynamic_cast<Gtk::Label*>(root->currentPage());
  ASSERT_NE(under, nullptr);
  ManualFrames frames;
  for (const char* text : {"frame\nnow two lines", "frame"}) {
    SCOPED_TRACE(text);
    test::CriticalWatch criticals;
    under->set_text(text);
    auto* page = Gtk::make_managed<Gtk::Label>("player");
    root->push(*page, "player", slideUp());
    frames.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(top(*page), 600);
    EXPECT_TRUE(page->get_mapped());
    frames.advance(std::chrono::milliseconds(320));
    EXPECT_EQ(top(*page), 0);
    root->pop();
    frames.advance(std::chrono::milliseconds(0));
    frames.advance(std::chrono::milliseconds(260));
    test::settle();
    EXPECT_EQ(root->depth(), 1);
    EXPECT_TRUE(under->get_mapped());
    EXPECT_EQ(criticals.text(), "");
  }
}

}  // namespace
}  // namespace corvanta::widgets
