// How modals of a page body and snack bars stack on a window's root host, and where the bars sit.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <atk/atk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/widgets/accessibility.h"
#include "app/widgets/accessible_bounds.h"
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
TEST(OverlayLayersRealPointerTest, ASheetOpenedOverASnackBarCoversItWhereItIsUntilItCloses) {
  if (!test::realPointerAvailable()) GTEST_SKIP() << "needs a display of its own";
  LayeredWindow w;
  bool pressed = false;
  SnackBarContent content;
  content.message = "Removed from the queue";
  content.actionLabel = "Undo";
  content.action = [&] { pressed = true; };
  content.persist = true;
  w.root->messenger().show(content, w.timer);
  Gtk::Widget& area = w.root->messenger().area();
  ASSERT_TRUE(test::runUntil([&] { return test::snackBarLaidOut(area); }));
  const Gdk::Rectangle place = placeOf(area, *w.root);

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
  EXPECT_GT(w.stackingOf(area), w.stackingOf(*sheet)) << "the sheet and its scrim are drawn over the bar";
  EXPECT_FALSE(area.is_sensitive()) << "its Undo is out of the keyboard's reach too";
  EXPECT_EQ(placeOf(area, *w.root), place);
  // The pointer over its Undo finds the sheet or its scrim on top, never the bar.
  auto* undo = test::findButton(*w.root->messenger().currentView(), "Undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(pressWherePointed(*undo));
  EXPECT_FALSE(pressed);

  // Closed, the sheet leaves the bar where it was, usable again.
  route->close();
  test::settle();
  EXPECT_EQ(placeOf(area, *w.root), place);
  EXPECT_TRUE(area.is_sensitive());
  undo = test::findButton(*w.root->messenger().currentView(), "Undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(pressWherePointed(*undo));
  EXPECT_TRUE(pressed);
}

// Every accessible at or below `node`, as a reader that keeps the whole tree finds them.
void collectAccessibles(AtkObject* node, std::vector<AtkObject*>& out) {
  if (!node) return;
  out.push_back(node);
  for (int i = 0; i < atk_object_get_n_accessible_children(node); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(node, i);
    collectAccessibles(child, out);
    if (child) g_object_unref(child);  // the widget holds it
  }
}

bool showing(AtkObject* accessible) {
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  const bool on = states && atk_state_set_contains_state(states, ATK_STATE_SHOWING);
  if (states) g_object_unref(states);
  return on;
}

// While a sheet covers a snack bar, a reader finds none of its parts showing (its message, Undo,
// close icon) and hears so; they show again when the sheet closes. A bar shown over the open sheet
// is showing.
TEST(OverlayLayersTest, ACoveredSnackBarIsNotShowingToAReader) {
  keepIconNamesOutOfAccessibleNames();  // as the program names icons
  keepAccessibleBoundsToWhatShows();    // and decides what shows, at its start
  LayeredWindow w;
  UndoSnackBarOptions options;
  options.messenger = &w.root->messenger();
  options.timer = &w.timer;
  test::KeyTexts texts;
  options.texts = &texts;
  showUndoSnackBar(*w.page, "Removed from the queue", [] {}, options);
  Gtk::Widget& area = w.root->messenger().area();
  ASSERT_TRUE(test::runUntil([&] { return test::snackBarLaidOut(area); }));
  std::vector<AtkObject*> parts;
  collectAccessibles(gtk_widget_get_accessible(area.gobj()), parts);
  std::vector<std::string> names;
  for (AtkObject* part : parts)
    if (const char* name = atk_object_get_name(part); name && *name) names.emplace_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Removed from the queue", "[undo]", "[close]"}));
  for (AtkObject* part : parts) EXPECT_TRUE(showing(part)) << atk_object_get_name(part);
  using Heard = std::vector<std::pair<AtkObject*, bool>>;
  Heard heard;
  const auto onShowing = +[](AtkObject* source, const char*, gboolean value, gpointer data) {
    static_cast<Heard*>(data)->emplace_back(source, value);
  };
  for (AtkObject* part : parts) g_signal_connect(part, "state-change::showing", G_CALLBACK(onShowing), &heard);

  auto* sheet = Gtk::make_managed<Gtk::EventBox>();
  sheet->add(*Gtk::make_managed<Gtk::Button>("sheet"));
  sheet->show_all();
  ModalOptions bottom;
  bottom.placement = ModalPlacement::bottomSheet;
  auto route = w.body->pushModal(*sheet, bottom);
  test::settle();
  for (AtkObject* part : parts) EXPECT_FALSE(showing(part)) << atk_object_get_name(part);
  for (AtkObject* part : parts)
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(part, false)), heard.end()) << atk_object_get_name(part);

  heard.clear();
  route->close();
  test::settle();
  for (AtkObject* part : parts) EXPECT_TRUE(showing(part)) << atk_object_get_name(part);
  for (AtkObject* part : parts)
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(part, true)), heard.end()) << atk_object_get_name(part);
  for (AtkObject* part : parts) g_signal_handlers_disconnect_by_data(part, &heard);

  // Over an open sheet, a new bar is above it and showing.
  route = w.body->pushModal(*Gtk::make_managed<Gtk::Label>("another sheet"), bottom);
  options.replaceCurrent = true;
  showUndoSnackBar(*w.page, "Added to the playlist", [] {}, options);
  test::settle();
  auto* message = test::findLabel(*w.root->messenger().currentView(), "Added to the playlist");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(showing(gtk_widget_get_accessible(GTK_WIDGET(message->gobj()))));
  route->close();
}

// A window like the shell's wide one: a rail at the start, the page column of rows in a list, and a
// player bar across the foot.
struct RailWindow {
  explicit RailWindow(Gtk::TextDirection direction) {
    Gtk::Widget::set_default_direction(direction);
    root = Gtk::make_managed<OverlayHost>();
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    rail = Gtk::make_managed<Gtk::Button>("rail");
    rail->set_size_request(96, -1);
    row->pack_start(*rail, Gtk::PACK_SHRINK);
    column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    list = Gtk::make_managed<Gtk::ScrolledWindow>();
    list->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    for (int i = 0; i < 30; ++i) {
      auto* r = Gtk::make_managed<Gtk::Button>("row " + std::to_string(i));
      r->set_size_request(-1, 56);
      rows->pack_start(*r, Gtk::PACK_SHRINK);
    }
    list->add(*rows);
    column->pack_start(*list, Gtk::PACK_EXPAND_WIDGET);
    OverlayHost::setSnackBarColumn(*column);
    row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    outer->pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
    player = Gtk::make_managed<Gtk::Button>("player");
    player->set_size_request(-1, 72);
    OverlayHost::keepSnackBarsClearOf(*player);
    outer->pack_start(*player, Gtk::PACK_SHRINK);
    root->add(*outer);
    window = test::showInWindow(*root, 1280, 720);
  }
  ~RailWindow() {
    window.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  test::FakeTimer timer;
  OverlayHost* root = nullptr;
  Gtk::Button* rail = nullptr;
  Gtk::Box* column = nullptr;
  Gtk::ScrolledWindow* list = nullptr;
  Gtk::Button* player = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

// A snack bar has one place: centred across the page column at its foot, above the player bar, in
// either direction. The column gives up the room for it while it shows, so no row of the list and
// no part of the rail is under it; the room comes back when it goes.
TEST(OverlayLayersTest, ASnackBarSitsAtTheFootOfThePageColumnAndCoversNoneOfItsRows) {
  for (const auto direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    SCOPED_TRACE(direction == Gtk::TEXT_DIR_RTL ? "right to left" : "left to right");
    RailWindow w(direction);
    const int listFoot = placeOf(*w.list, *w.root).get_y() + w.list->get_allocated_height();
    SnackBarContent content;
    content.message = "Removed from the queue";
    content.actionLabel = "Undo";
    content.action = [] {};
    content.persist = true;
    auto bar = w.root->messenger().show(content, w.timer);
    Gtk::Widget& area = w.root->messenger().area();
    auto barRect = [&] { return placeOf(area, *w.root); };
    auto listBottom = [&] { return placeOf(*w.list, *w.root).get_y() + w.list->get_allocated_height(); };
    ASSERT_TRUE(test::runUntil([&] { return test::snackBarLaidOut(area) && listBottom() < barRect().get_y(); }));
    test::settle();
    const Gdk::Rectangle placed = barRect();
    const Gdk::Rectangle column = placeOf(*w.column, *w.root);
    EXPECT_NEAR(placed.get_x() + placed.get_width() / 2.0, column.get_x() + column.get_width() / 2.0, 1.0);
    bool meets = false;
    Gdk::Rectangle(placed).intersect(placeOf(*w.rail, *w.root), meets);
    EXPECT_FALSE(meets) << "the bar reaches over the rail";
    EXPECT_LE(listBottom(), placed.get_y()) << "a row of the list is under the bar";
    EXPECT_LE(placed.get_y() + placed.get_height(), placeOf(*w.player, *w.root).get_y());

    bar->close();
    EXPECT_TRUE(test::runUntil([&] { return listBottom() == listFoot; })) << "the column takes its room back";
  }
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
