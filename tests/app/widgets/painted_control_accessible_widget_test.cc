// A widget's own accessible (its actions, the controls it paints) is asked things by a reader that
// still holds it after the widget is gone, as the accessibility bridge holds what it handed out:
// none of the widget's callbacks runs then, and the answers say the widget is gone.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/accessibility.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

// What the row's callbacks saw: a call after the row's destructor ran is one into a gone widget.
struct Calls {
  bool gone = false;
  int afterGone = 0;
  int presses = 0;
};

// A row that paints a "more" icon of its own and offers its action on the row, as the queue's rows do.
class PaintedRow : public Gtk::Box {
 public:
  explicit PaintedRow(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) { set_size_request(300, 40); }
  ~PaintedRow() override { calls_->gone = true; }

 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    return accessible_.get([calls = calls_, this] {
      auto note = [calls] {
        if (calls->gone) ++calls->afterGone;
      };
      PaintedControl more{[note] {
                            note();
                            return std::string("More actions");
                          },
                          [note] {
                            note();
                            return Gdk::Rectangle(250, 0, 40, 40);
                          },
                          [note, calls] {
                            note();
                            ++calls->presses;
                            return true;
                          }};
      return createActionAccessible(*this,
                                    {[note] {
                                       note();
                                       return std::vector<std::string>{"More actions"};
                                     },
                                     [note, calls](int) {
                                       note();
                                       ++calls->presses;
                                       return true;
                                     }},
                                    {std::move(more)});
    });
  }

 private:
  std::shared_ptr<Calls> calls_;
  OwnedAccessible accessible_;
};

struct Held {
  AtkObject* row = nullptr;
  AtkObject* more = nullptr;
};

// Everything a reader asks of the row and of its painted control.
struct Answers {
  std::string moreName;
  bool moreDefunct = false, moreShowing = false, rowDefunct = false;
  int moreWidth = 0;
  bool morePressed = false, rowPressed = false;
  int rowActions = 0;
};

Answers ask(const Held& held) {
  Answers a;
  const char* name = atk_object_get_name(held.more);
  a.moreName = name ? name : "";
  AtkStateSet* states = atk_object_ref_state_set(held.more);
  a.moreDefunct = atk_state_set_contains_state(states, ATK_STATE_DEFUNCT);
  a.moreShowing = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
  g_object_unref(states);
  int x = 0, y = 0, h = 0;
  atk_component_get_extents(ATK_COMPONENT(held.more), &x, &y, &a.moreWidth, &h, ATK_XY_WINDOW);
  a.morePressed = atk_action_do_action(ATK_ACTION(held.more), 0);
  a.rowActions = atk_action_get_n_actions(ATK_ACTION(held.row));
  atk_action_get_name(ATK_ACTION(held.row), 0);
  a.rowPressed = atk_action_do_action(ATK_ACTION(held.row), 0);
  AtkStateSet* rowStates = atk_object_ref_state_set(held.row);
  a.rowDefunct = rowStates && atk_state_set_contains_state(rowStates, ATK_STATE_DEFUNCT);
  if (rowStates) g_object_unref(rowStates);
  return a;
}

TEST(PaintedControlAccessibleTest, NothingReachesTheWidgetOnceItIsGone) {
  struct Case {
    const char* how;
    // Takes the row away from the page `box` it sits on, in the window `window`.
    void (*takeAway)(Gtk::Box& box, PaintedRow& row, std::unique_ptr<Gtk::Window>& window);
  };
  const Case cases[] = {
      {"its page destroyed", [](Gtk::Box& box, PaintedRow&, std::unique_ptr<Gtk::Window>&) {
         gtk_widget_destroy(GTK_WIDGET(box.gobj()));
       }},
      {"destroyed in place", [](Gtk::Box&, PaintedRow& row, std::unique_ptr<Gtk::Window>&) {
         gtk_widget_destroy(GTK_WIDGET(row.gobj()));
       }},
      {"its window closed", [](Gtk::Box&, PaintedRow&, std::unique_ptr<Gtk::Window>& window) { window.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto calls = std::make_shared<Calls>();
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* row = Gtk::make_managed<PaintedRow>(calls);
    page->pack_start(*row, false, false);
    auto window = test::showInWindow(*page, 400, 300);
    test::settle();

    // A reader takes the row and its control, as the bridge does.
    Held held;
    held.row = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(GTK_WIDGET(row->gobj()))));
    const int children = atk_object_get_n_accessible_children(held.row);
    ASSERT_GT(children, 0);
    held.more = atk_object_ref_accessible_child(held.row, children - 1);
    const Answers before = ask(held);
    EXPECT_EQ(before.moreName, "More actions");
    EXPECT_FALSE(before.moreDefunct);
    EXPECT_TRUE(before.moreShowing);
    EXPECT_EQ(before.moreWidth, 40);
    EXPECT_TRUE(before.morePressed);
    EXPECT_EQ(before.rowActions, 1);
    EXPECT_TRUE(before.rowPressed);
    EXPECT_EQ(calls->presses, 2);

    c.takeAway(*page, *row, window);
    test::settle();
    ASSERT_TRUE(calls->gone);
    const Answers after = ask(held);
    EXPECT_EQ(calls->afterGone, 0);
    EXPECT_EQ(after.moreName, "");
    EXPECT_TRUE(after.moreDefunct);
    EXPECT_FALSE(after.moreShowing);
    EXPECT_EQ(after.moreWidth, 0);
    EXPECT_FALSE(after.morePressed);
    EXPECT_EQ(after.rowActions, 0);
    EXPECT_FALSE(after.rowPressed);
    EXPECT_TRUE(after.rowDefunct);
    EXPECT_EQ(calls->presses, 2);
    g_object_unref(held.more);
    g_object_unref(held.row);
  }
}

}  // namespace
}  // namespace corvanta::widgets
