/*
 * Drives a modal sheet in a real 800 by 600 window with keys, clicks and drags, and reads the
 * outcome from the route, the host and the widgets' style classes. The fixture puts one button in
 * the host, and open() shows a sheet from it whose closing is recorded in closedCount and result.
 * open() lets the main loop settle before it returns, so sizes and focus can be read at once. A
 * last test, on its own, checks a notice line: its text and what its accessible announces.
 */
#include "app/widgets/app_sheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/overlay_host.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

class AppSheetTest : public ::testing::Test {
 protected:
  // The button takes the focus last, once the host is in a shown window, so that a closing sheet
  // has a widget to give the focus back to.
  void SetUp() override {
    host = Gtk::make_managed<OverlayHost>();
    opener = Gtk::make_managed<Gtk::Button>("open");
    host->add(*opener);
    window = test::showInWindow(*host, 800, 600);
    applier.apply(theme::CorvantaTheme::darkFor("en"));
    opener->grab_focus();
  }

  std::shared_ptr<ModalRoute> open(AppSheetOptions options = {}, int contentHeight = 200) {
    auto route = showAppSheet(
        *opener,
        [&, contentHeight](ModalRoute&) {
          // Content scrolls: its natural height is its rows, its minimum small.
          auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
          scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
          // Without this the scroller would ask for little height whatever it holds, and the sheet
          // could not follow contentHeight.
          scroller->set_propagate_natural_height(true);
          auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
          content->set_size_request(-1, contentHeight);
          sheetButton = Gtk::make_managed<Gtk::Button>("inside");
          content->pack_start(*sheetButton, Gtk::PACK_SHRINK);
          scroller->add(*content);
          return scroller;
        },
        options);
    // A close without a value leaves an empty any here, which the dismissal tests read with
    // has_value(). The count is not reset between opens, so a second sheet's closing brings it to
    // 2.
    route->onClosed([this](const std::any& r) {
      ++closedCount;
      result = r;
    });
    test::settle();
    return route;
  }

  // Throws when no sheet is up, so that a test fails with a message and not on a null pointer.
  Gtk::Widget& sheetView() {
    for (auto* w : test::descendants(*host))
      if (w->get_style_context()->has_class("app-sheet")) return *w;
    throw std::runtime_error("no sheet");
  }
  Gtk::Widget& scrim() {
    for (auto* w : test::descendants(*host))
      if (w->get_style_context()->has_class("scrim")) return *w;
    throw std::runtime_error("no scrim");
  }

  theme::ThemeApplier applier;
  OverlayHost* host = nullptr;
  Gtk::Button* opener = nullptr;
  Gtk::Button* sheetButton = nullptr;
  std::unique_ptr<Gtk::Window> window;
  int closedCount = 0;
  std::any result;
};

TEST_F(AppSheetTest, OpensAtTheBottomWithinItsMaximumsAndTakesFocus) {
  // Checks who holds the keyboard, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  ASSERT_TRUE(test::holdKeyboard(*window));
  auto route = open({.maxWidth = 500, .maxHeight = std::nullopt, .showDragHandle = true});
  ASSERT_TRUE(route->isOpen());
  EXPECT_EQ(host->modalCount(), 1);
  Gtk::Widget& sheet = sheetView();
  EXPECT_TRUE(sheet.get_style_context()->has_class("app-sheet"));
  int x = 0, y = 0;
  sheet.translate_coordinates(*host, 0, 0, x, y);
  EXPECT_EQ(sheet.get_allocated_width(), 500);
  // Centred: (800 − 500) / 2 = 150. The next check adds the sheet's height to its top, which must
  // land on the window's foot.
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y + sheet.get_allocated_height(), 600);
  EXPECT_TRUE(sheetButton->has_focus());
  // What lies below is out of reach while the sheet is up.
  EXPECT_FALSE(opener->is_sensitive());
  bool handle = false;
  for (auto* w : test::descendants(sheet)) handle |= w->get_style_context()->has_class("drag-handle");
  EXPECT_TRUE(handle);
}

// A row of a sheet runs from edge to edge: its focus ring is drawn inside it, where the sheet's
// edges do not cut it; a button elsewhere keeps its ring around it.
TEST_F(AppSheetTest, ARowsFocusRingRunsInsideItsEdges) {
  host->get_style_context()->add_class("corvanta-root");
  // The focused state is set between save and restore, so the widget's own state is left as it
  // was. An outline's offset runs outwards from the edge and its width adds to it: an offset of −2
  // with a width of 2 gives 0, a ring that just touches the edge from inside.
  auto ringReach = [](Gtk::Widget& widget) {
    GtkStyleContext* style = widget.get_style_context()->gobj();
    gtk_style_context_save(style);
    gtk_style_context_set_state(style, GtkStateFlags(gtk_style_context_get_state(style) | GTK_STATE_FLAG_FOCUSED));
    int offset = 0, width = 0;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "outline-offset", &offset, "outline-width", &width,
                          nullptr);
    gtk_style_context_restore(style);
    return offset + width;  // how far the ring reaches out of the widget
  };
  open();
  sheetButton->set_relief(Gtk::RELIEF_NONE);
  sheetButton->set_hexpand(true);
  test::settle();
  EXPECT_LE(ringReach(*sheetButton), 0);
  EXPECT_GT(ringReach(*opener), 0);
}

TEST_F(AppSheetTest, ATallSheetTakesAtMostTheFullHeightAndDefaultWidth) {
  open({}, 2000);
  EXPECT_EQ(sheetView().get_allocated_height(), 600);
  EXPECT_EQ(sheetView().get_allocated_width(), 640);
}

TEST_F(AppSheetTest, ClosesWithAResultAndGivesFocusBack) {
  // Checks who holds the keyboard, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  ASSERT_TRUE(test::holdKeyboard(*window));
  auto route = open();
  // The any_cast below asks for exactly std::string, so the value is passed as one and not as a
  // bare literal.
  route->close(std::string("picked"));
  test::settle();
  EXPECT_EQ(closedCount, 1);
  EXPECT_EQ(std::any_cast<std::string>(result), "picked");
  EXPECT_EQ(host->modalCount(), 0);
  EXPECT_TRUE(opener->is_sensitive());
  EXPECT_TRUE(opener->has_focus());
  route->close();  // a second close does nothing
  EXPECT_EQ(closedCount, 1);
}

TEST_F(AppSheetTest, EscapeAndScrimDismissWithoutResult) {
  open();
  test::sendKey(*window, GDK_KEY_Escape);
  EXPECT_EQ(closedCount, 1);
  EXPECT_FALSE(result.has_value());

  open();
  // A sheet of the default width, 640 in 800, starts at x = 80, so a click at 20 misses it.
  test::clickAt(scrim(), 20, 20);
  EXPECT_EQ(closedCount, 2);
  EXPECT_FALSE(result.has_value());
}

TEST_F(AppSheetTest, NotDismissibleIgnoresEscapeScrimAndDrag) {
  auto route = open({.maxWidth = std::nullopt, .maxHeight = std::nullopt, .isDismissible = false});
  test::sendKey(*window, GDK_KEY_Escape);
  test::clickAt(scrim(), 20, 20);
  // With 200 of content, 190 is well past half the sheet, far enough to dismiss one that allows
  // it.
  test::dragOn(sheetView(), 50, 100, 190);
  EXPECT_TRUE(route->isOpen());
  EXPECT_EQ(host->sheetOffset(*route), 0);
  EXPECT_EQ(closedCount, 0);
}

TEST_F(AppSheetTest, DraggingDownPastHalfDismissesAShortDragSnapsBack) {
  auto route = open();
  const int height = host->sheetHeight(*route);
  // A height of 0 would make both drags empty. At a height of 200 they would be 60 and 140, either
  // side of the half at 100.
  ASSERT_GT(height, 0);
  test::dragOn(sheetView(), 50, 100, height * 0.3);
  test::settle();
  EXPECT_TRUE(route->isOpen());
  EXPECT_EQ(host->sheetOffset(*route), 0);

  test::dragOn(sheetView(), 50, 100, height * 0.7);
  // The wait's own result is not looked at: if it runs out with the sheet still up, the count
  // below fails.
  corvanta::test::runUntil([&] { return !route->isOpen(); });
  EXPECT_EQ(closedCount, 1);
  EXPECT_FALSE(result.has_value());
}

TEST_F(AppSheetTest, DragIsOffWhenDisabled) {
  // Dismissal stays at its default here, so enableDrag alone has to stop the drag.
  auto route = open({.maxWidth = std::nullopt, .maxHeight = std::nullopt, .enableDrag = false});
  test::dragOn(sheetView(), 50, 100, 190);
  test::settle();
  EXPECT_TRUE(route->isOpen());
}

}  // namespace
}  // namespace corvanta::widgets

#include "app/widgets/sheet_notice.h"

namespace corvanta::widgets {
namespace {

TEST(SheetNoticeTest, ErrorLineAnnouncedOnChange) {
  SheetNotice notice("first");
  EXPECT_TRUE(notice.get_style_context()->has_class("sheet-notice"));
  EXPECT_EQ(notice.get_margin_top(), 8);
  AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(notice.gobj()));
  EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_STATUSBAR);
  int announced = 0;
  const gulong id = g_signal_connect_swapped(acc, "visible-data-changed", G_CALLBACK(+[](int* n) { ++*n; }), &announced);
  notice.setMessage("second");
  // The same text again is no change and must not be announced, so the count stays at 1.
  notice.setMessage("second");
  EXPECT_EQ(notice.get_text(), "second");
  EXPECT_EQ(announced, 1);
  // Disconnected by hand because announced is destroyed before the notice, and the handler writes
  // to it.
  g_signal_handler_disconnect(acc, id);
}

}  // namespace
}  // namespace corvanta::widgets
