// How modals of a page body and snack bars stack on a window's root host.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/design_test_support.h"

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

TEST(OverlayLayersTest, ASnackBarBelongsToTheLayerOnTopWhenItShows) {
  LayeredWindow w;
  // Shown on the page, then a sheet opens: the sheet covers it.
  w.snack("Joined");
  Gtk::Widget& area = w.root->messenger().area();
  auto* sheet = Gtk::make_managed<Gtk::Label>("sheet");
  auto route = w.body->pushModal(*sheet, {});
  test::settle();
  EXPECT_LT(w.indexOf(area), w.indexOf(*sheet));
  EXPECT_GT(w.stackingOf(area), w.stackingOf(*sheet));
  EXPECT_FALSE(area.is_sensitive());

  // Shown from the sheet: above it, and usable.
  w.root->messenger().hideCurrent();
  w.snack("Link copied");
  EXPECT_GT(w.indexOf(area), w.indexOf(*sheet));
  // Its window too, so that its text takes the pointer (a selectable address) instead of the scrim.
  EXPECT_LT(w.stackingOf(area), w.stackingOf(*sheet));
  EXPECT_TRUE(area.is_sensitive());
  // A dialog over the sheet covers it again; when both go, it is usable on the page.
  auto* dialog = Gtk::make_managed<Gtk::Label>("dialog");
  auto second = w.root->pushModal(*dialog, {});
  EXPECT_FALSE(area.is_sensitive());
  second->close();
  EXPECT_TRUE(area.is_sensitive());
  route->close();
  EXPECT_TRUE(area.is_sensitive());
}

}  // namespace
}  // namespace corvanta::widgets
