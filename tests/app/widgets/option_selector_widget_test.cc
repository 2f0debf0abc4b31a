/*
 * Opens the option selector dialog in a real window and checks its size, the row that gets the
 * check and the focus, the value handed back and where the focus goes afterwards. Each test first
 * calls show(), which builds the host with two buttons and focuses one of them. Then open(), or a
 * direct call where a test needs its own choices, puts the dialog over them. Tests find the
 * dialog's parts by name or label, and results gather in one list that the tests read after the
 * dialog has closed.
 */
#include "app/widgets/option_selector.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

class OptionSelectorTest : public ::testing::Test {
 protected:
  // The focus is put on the opener so that a closing dialog has a known place to return it to.
  // Calling this again replaces every pointer, so the earlier window has to be gone first.
  void show(int width, int height) {
    host = Gtk::make_managed<OverlayHost>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    opener = Gtk::make_managed<Gtk::Button>("choose");
    other = Gtk::make_managed<Gtk::Button>("other");
    box->pack_start(*opener, Gtk::PACK_SHRINK);
    box->pack_start(*other, Gtk::PACK_SHRINK);
    host->add(*box);
    window = test::showInWindow(*host, width, height);
    opener->grab_focus();
  }
  // The selected value need not match a choice. Settling before the return lets callers look at
  // the dialog and its focus straight away.
  std::shared_ptr<ModalRoute> open(std::optional<int> selected) {
    const std::vector<AppOption<int>> options{{1, "One", ""}, {2, "Two", "weather-clear-symbolic"}, {3, "Three", ""}};
    auto route = showAppOptionSelector<int>(*opener, "Pick", options, selected, "Close", [this](std::optional<int> v) {
      answers.push_back(v);
    });
    test::settle();
    return route;
  }
  // Valid only while a selector is open, as the lookup's result is dereferenced unchecked.
  Gtk::Widget& dialog() { return *test::findByName(*host, "app-option-selector-dialog"); }
  Gtk::Widget* focused() { return window->get_focus(); }

  OverlayHost* host = nullptr;
  Gtk::Button* opener = nullptr;
  Gtk::Button* other = nullptr;
  std::unique_ptr<Gtk::Window> window;
  // One entry for each call of the callback; an empty one means the dialog closed without a
  // choice.
  std::vector<std::optional<int>> answers;
};

// The width follows the window; the height is the choices' up to min(window height × 0.8, 480):
// three choices leave no empty band under the close button, twelve fill the cap and scroll.
TEST_F(OptionSelectorTest, DialogSizeFollowsTheWindowAndTheChoices) {
  struct Case {
    int width, height, choices, dialogWidth, cap;
  };
  // The caps worked out: heights 700 and 800 give 560 and 640, both cut to 480, while 500 gives
  // 400.
  for (const Case c : {Case{400, 700, 12, 352, 480}, Case{1200, 800, 12, 480, 480}, Case{900, 500, 12, 480, 400},
                       Case{400, 700, 3, 352, 480}, Case{900, 500, 3, 480, 400}}) {
    show(c.width, c.height);
    std::vector<AppOption<int>> options;
    for (int i = 0; i < c.choices; ++i) options.push_back({i, "Choice " + std::to_string(i), ""});
    auto route = showAppOptionSelector<int>(*opener, "Pick", options, std::nullopt, "Close", [](std::optional<int>) {});
    test::settle();
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.choices));
    EXPECT_EQ(dialog().get_allocated_width(), c.dialogWidth);
    if (c.choices == 12) {
      EXPECT_EQ(dialog().get_allocated_height(), c.cap);
    } else {
      EXPECT_LT(dialog().get_allocated_height(), c.cap);
      // The close button ends 16 above the dialog's bottom.
      auto* close = test::findButton(dialog(), "Close");
      ASSERT_NE(close, nullptr);
      int x = 0, y = 0;
      // Maps the button's bottom edge into the dialog's coordinates, so the height less y is the
      // room beneath it.
      close->translate_coordinates(dialog(), 0, close->get_allocated_height(), x, y);
      EXPECT_EQ(dialog().get_allocated_height() - y, 16);
    }
    // The route is closed while its host still exists; then the window goes, before the next case
    // builds another.
    route->close();
    window.reset();
  }
}

// Six choices (the language chooser's) fit the dialog of a 1280 × 720 window in the app's theme:
// nothing to scroll to.
TEST_F(OptionSelectorTest, SixChoicesFitWithoutScrolling) {
  // At this height the cap is 480, since 720 × 0.8 is 576.
  show(1280, 720);
  host->get_style_context()->add_class("corvanta-root");
  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::lightFor("en"), host);
  std::vector<AppOption<int>> options;
  for (int i = 0; i < 6; ++i) options.push_back({i, "Language " + std::to_string(i), ""});
  auto route = showAppOptionSelector<int>(*opener, "Language", options, 0, "Close", [](std::optional<int>) {});
  test::settle();
  Gtk::ScrolledWindow* scroller = nullptr;
  for (auto* w : test::descendants(dialog()))
    if (auto* s = dynamic_cast<Gtk::ScrolledWindow*>(w)) scroller = s;
  ASSERT_NE(scroller, nullptr);
  const auto adjustment = scroller->get_vadjustment();
  // The upper bound is the content's full height and the page size the visible part, so a larger
  // upper would mean scrolling.
  EXPECT_LE(adjustment->get_upper(), adjustment->get_page_size());
  route->close();
}

TEST_F(OptionSelectorTest, SelectedRowHasTheCheckAndTheFocus) {
  show(800, 600);
  open(2);
  auto* row = test::findButton(dialog(), "Two");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(focused(), row);
  EXPECT_NE(test::findByName(*row, "option-check"), nullptr);
  EXPECT_EQ(test::findByName(*test::findButton(dialog(), "One"), "option-check"), nullptr);
  auto* heading = test::findLabel(dialog(), "Pick");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(heading->gobj()))), ATK_ROLE_HEADING);
}

TEST_F(OptionSelectorTest, UnknownSelectionFocusesFirstRowWithoutCheck) {
  show(800, 600);
  // No choice has the value 42.
  open(42);
  EXPECT_EQ(focused(), test::findButton(dialog(), "One"));
  EXPECT_EQ(test::findByName(dialog(), "option-check"), nullptr);
}

TEST_F(OptionSelectorTest, ChoosingARowReturnsItsValue) {
  show(800, 600);
  open(1);
  test::findButton(dialog(), "Three")->clicked();
  test::settle();
  ASSERT_EQ(answers.size(), 1u);
  // The choice's value, not its position, which would be 2.
  EXPECT_EQ(answers[0], 3);
  EXPECT_EQ(focused(), opener);
}

TEST_F(OptionSelectorTest, CloseAndEscapeReturnNothingAndFocusGoesBack) {
  show(800, 600);
  open(1);
  test::findButton(dialog(), "Close")->clicked();
  test::settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::nullopt);
  EXPECT_EQ(focused(), opener);

  // The selector is still opened with the opener as its argument, so the focus coming back to this
  // button shows that it returns to whatever held it before.
  other->grab_focus();
  open(1);
  test::sendKey(*window, GDK_KEY_Escape);
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(focused(), other);
}

TEST_F(OptionSelectorTest, FocusIsNotForcedOntoAnOpenerThatCannotTakeIt) {
  show(800, 600);
  open(1);
  opener->set_sensitive(false);  // stays insensitive after the modal lifts
  opener->set_can_focus(false);
  test::findButton(dialog(), "Close")->clicked();
  test::settle();
  // Only the opener is ruled out; where the focus lands instead is left open.
  EXPECT_NE(focused(), opener);
}

}  // namespace
}  // namespace corvanta::widgets
