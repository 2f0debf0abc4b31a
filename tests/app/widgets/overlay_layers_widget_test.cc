// How modals of a page body and snack bars stack on a window's root host, and where the bars sit.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/real_pointer.h"

namespace corvanta::widgets {
namespace {

// A window like the shell's: a root host over an app bar and a page body with its own host.
struct LayeredWindow {
  LayeredWindow() {
    root = Gtk::make_managed<OverlayHost>();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    appBar = Gtk::make_managed<Gtk::Button>("app bar");
    appBar->set_size_request(-1, 60);
    body = Gtk::make_managed<OverlayHost>();
    body->setModalsCoverWindow(true);
    page = Gtk::make_managed<Gtk::Label>("page");
    body->add(*page);
    column->pack_start(*appBar, Gtk::PACK_SHRINK);
    column->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);
    root->add(*column);
    window = test::showInWindow(*root, 800, 500);
  }
  int indexOf(Gtk::Widget& child) {
    int index = -1;
    gtk_container_child_get(GTK_CONTAINER(root->gobj()), child.gobj(), "index", &index, nullptr);
    return index;
  }
  // Where an overlay child's window stacks among the host's, 0 on top: the pointer and the drawing
  // follow this order, not the children's.
  int stackingOf(Gtk::Widget& child) {
    GdkWindow* own = gtk_widget_get_parent_window(child.gobj());
    int rank = 0;
    for (GList* l = gdk_window_peek_children(root->get_window()->gobj()); l; l = l->next, ++rank)
      if (l->data == own) return rank;
    return -1;
  }
  std::shared_ptr<SnackBarController> snack(const std::string& message) {
    SnackBarContent content;
    content.message = message;
    content.actionLabel = "Go";
    content.action = [] {};
    content.persist = true;
    auto c = root->messenger().show(content, timer);
    test::settle();
    return c;
  }

  test::FakeTimer timer;
  OverlayHost* root = nullptr;
  OverlayHost* body = nullptr;
  Gtk::Button* appBar = nullptr;
  Gtk::Label* page = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST(OverlayLayersTest, APageBodysModalDarkensTheWholeWindowAndStaysTheBodysToCountAndClose) {
  LayeredWindow w;
  std::vector<int> counts;
  w.body->signalModalCountChanged().connect([&] { counts.push_back(w.body->modalCount()); });
  auto* sheet = Gtk::make_managed<Gtk::Label>("sheet");
  auto route = OverlayHost::of(*w.page)->pushModal(*sheet, {});
  test::settle();

  EXPECT_TRUE(sheet->is_ancestor(*w.root));
  EXPECT_FALSE(sheet->is_ancestor(*w.body));
  EXPECT_FALSE(w.appBar->is_sensitive());
  EXPECT_EQ(w.body->modalCount(), 1);
  EXPECT_EQ(w.body->topModal(), route.get());
  // The scrim spans the window, app bar included.
  Gtk::Widget* scrim = nullptr;
  for (auto* child : test::descendants(*w.root))
    if (child->get_style_context()->has_class("scrim")) scrim = child;
  ASSERT_NE(scrim, nullptr);
  EXPECT_EQ(scrim->get_allocated_height(), w.root->get_allocated_height());
  EXPECT_EQ(scrim->get_allocated_width(), w.root->get_allocated_width());

  // Closing from the body (a tab change pops to the first page) ends it like any other.
  bool closed = false;
  route->onClosed([&](const std::any&) { closed = true; });
  w.body->closeAllModals();
  EXPECT_TRUE(closed);
  EXPECT_EQ(w.root->modalCount(), 0);
  EXPECT_TRUE(w.appBar->is_sensitive());
  EXPECT_EQ(counts, (std::vector<int>{1, 0}));
}

TEST(OverlayLayersTest, ABodysModalGoesSilentlyWithTheBody) {
  LayeredWindow w;
  auto* sheet = Gtk::make_managed<Gtk::Label>("sheet");
  auto route = w.body->pushModal(*sheet, {});
  bool ran = false;
  route->onClosed([&](const std::any&) { ran = true; });
  gtk_widget_destroy(GTK_WIDGET(w.body->gobj()));
  test::settle();
  EXPECT_EQ(w.root->modalCount(), 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(route->isOpen());
}

// A press where the user would press: the pointer goes to the middle of `target` on the screen, and
// the press and release go to whatever window is under it there, as the display would send them.
// False when something else is on top at that point.
bool pressWherePointed(Gtk::Widget& target) {
  int wx = 0, wy = 0;
  target.translate_coordinates(*target.get_toplevel(), target.get_allocated_width() / 2,
                               target.get_allocated_height() / 2, wx, wy);
  int ox = 0, oy = 0;
  target.get_toplevel()->get_window()->get_origin(ox, oy);
  GdkDevice* pointer = test::pointerDevice();
  const int sx = ox + wx, sy = oy + wy;
  gdk_device_warp(pointer, target.get_screen()->gobj(), sx, sy);
  if (!test::runUntil([&] {
        int px = 0, py = 0;
        gdk_device_get_position(pointer, nullptr, &px, &py);
        return px == sx && py == sy;
      }))
    return false;
  GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
  double x = 0, y = 0;
  if (under) {
    int px = 0, py = 0;
    gdk_window_get_origin(under, &px, &py);
    x = sx - px;
    y = sy - py;
  }
  if (!under) return false;
  gpointer owner = nullptr;
  gdk_window_get_user_data(under, &owner);
  if (!owner || !(GTK_WIDGET(owner) == target.gobj() || gtk_widget_is_ancestor(target.gobj(), GTK_WIDGET(owner))))
    return false;
  test::deliver(test::pointerEvent(GDK_BUTTON_PRESS, under, x, y));
  test::deliver(test::pointerEvent(GDK_BUTTON_RELEASE, under, x, y));
  test::settle();
  return true;
}

Gdk::Rectangle placeOf(Gtk::Widget& widget, Gtk::Widget& in) {
  int x = 0, y = 0;
  widget.translate_coordinates(in, 0, 0, x, y);
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

// Presses with the display's one pointer: on a display of its own, where no other test's window
// can be on top.
TEST(OverlayLayersRealPointerTest, ASnackBarShownBeforeModalsOpenStaysAboveThemClearOfTheSheetAndCanBePressed) {
  if (!test::realPointerAvailable()) GTEST_SKIP() << "needs a display of its own";
  LayeredWindow w;
  bool pressed = false;
  SnackBarContent content;
  content.message = "Removed from the queue";
  content.actionLabel = "Undo";
  content.action = [&] { pressed = true; };
  content.persist = true;
  w.root->messenger().show(content, w.timer);
  test::settle();
  Gtk::Widget& area = w.root->messenger().area();

  // A sheet of the page body opens after it, as the page's actions sheet does: a surface with a
  // window of its own.
  auto* sheet = Gtk::make_managed<Gtk::EventBox>();
  sheet->add(*Gtk::make_managed<Gtk::Button>("sheet"));
  sheet->set_size_request(-1, 200);
  sheet->show_all();
  ModalOptions bottom;
  bottom.placement = ModalPlacement::bottomSheet;
  auto route = w.body->pushModal(*sheet, bottom);
  test::settle();
  EXPECT_GT(w.indexOf(area), w.indexOf(*sheet));
  EXPECT_LT(w.stackingOf(area), w.stackingOf(*sheet)) << "its window is on top, so it takes the pointer";
  EXPECT_TRUE(area.is_sensitive());
  ASSERT_TRUE(test::runUntil([&] { return test::snackBarLaidOut(area); }));
  EXPECT_LE(placeOf(area, *w.root).get_y() + area.get_allocated_height(), placeOf(*sheet, *w.root).get_y())
      << "it does not cover the sheet's controls";
  auto* undo = test::findButton(*w.root->messenger().currentView(), "Undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(pressWherePointed(*undo));
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(route->isOpen()) << "the press reached the bar, not the scrim";

  // A dialog's column (no window of its own) is drawn under anything windowed that follows it, so
  // a bar shown before stays under the dialog.
  w.snack("Link copied");
  auto* dialog = Gtk::make_managed<Gtk::Label>("dialog");
  w.root->pushModal(*dialog, {});
  test::settle();
  EXPECT_LT(w.indexOf(area), w.indexOf(*dialog));
}

TEST(OverlayLayersTest, ASnackBarKeepsAboveTheMarkedControlsWhileTheyAreDrawn) {
  auto* root = Gtk::make_managed<OverlayHost>();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*Gtk::make_managed<Gtk::Label>("page"), Gtk::PACK_EXPAND_WIDGET);
  // A player bar over a page's bottom, and its play button at the bar's middle.
  auto* bar = Gtk::make_managed<Gtk::Box>();
  bar->set_size_request(-1, 72);
  bar->pack_start(*Gtk::make_managed<Gtk::Button>("play"), Gtk::PACK_EXPAND_WIDGET);
  OverlayHost::keepSnackBarsClearOf(*bar);
  column->pack_start(*bar, Gtk::PACK_SHRINK);
  root->add(*column);
  test::FakeTimer timer;
  auto window = test::showInWindow(*root, 800, 500);
  SnackBarContent content;
  content.message = "Link copied";
  content.persist = true;
  root->messenger().show(content, timer);
  Gtk::Widget& area = root->messenger().area();
  auto bottomOfBar = [&] { return placeOf(area, *root).get_y() + area.get_allocated_height(); };
  ASSERT_TRUE(test::runUntil([&] { return test::snackBarLaidOut(area); }));
  EXPECT_LE(bottomOfBar(), placeOf(*bar, *root).get_y());
  EXPECT_GE(bottomOfBar(), placeOf(*bar, *root).get_y() - 16) << "just above it, not far off";

  // When the controls go, the bar comes down to the window's edge; back up when they return.
  bar->hide();
  EXPECT_TRUE(test::runUntil([&] { return bottomOfBar() > 500 - 16; }));
  bar->show();
  EXPECT_TRUE(test::runUntil([&] { return bottomOfBar() <= placeOf(*bar, *root).get_y(); }));
}

// Nor does it cover a control of the page under it: it moves to a side where it covers none, or, in
// a window too narrow for that, up past it.
TEST(OverlayLayersTest, ASnackBarKeepsClearOfThePagesControlsUnderIt) {
  for (const int width : {1280, 400}) {
    SCOPED_TRACE(width);
    auto* root = Gtk::make_managed<OverlayHost>();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->pack_start(*Gtk::make_managed<Gtk::Label>("page"), Gtk::PACK_EXPAND_WIDGET);
    // A card's button at the bottom of the page, in the middle, where a bar would come.
    auto* accept = Gtk::make_managed<Gtk::Button>("Accept");
    accept->set_size_request(96, 40);
    accept->set_halign(Gtk::ALIGN_CENTER);
    accept->set_margin_bottom(12);
    column->pack_start(*accept, Gtk::PACK_SHRINK);
    root->add(*column);
    test::FakeTimer timer;
    auto window = test::showInWindow(*root, width, 500);
    SnackBarContent content;
    content.message = "14 duplicates skipped";
    content.persist = true;
    root->messenger().show(content, timer);
    Gtk::Widget& area = root->messenger().area();
    ASSERT_TRUE(test::runUntil([&] { return test::snackBarLaidOut(area); }));
    test::settle();
    const Gdk::Rectangle bar = placeOf(area, *root);
    const Gdk::Rectangle button = placeOf(*accept, *root);
    bool meets = false;
    Gdk::Rectangle(bar).intersect(button, meets);
    EXPECT_FALSE(meets) << "the bar covers the button";
    if (width == 1280) {
      EXPECT_GT(bar.get_y() + bar.get_height(), 500 - 24) << "the bar stays at the bottom, to a side";
    } else {
      EXPECT_LE(bar.get_y() + bar.get_height(), button.get_y()) << "the bar goes up past the button";
    }
    window.reset();
  }
}

}  // namespace
}  // namespace corvanta::widgets
