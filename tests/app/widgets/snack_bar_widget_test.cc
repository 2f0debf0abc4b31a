/*
 * Checks undo snack bars shown through an overlay host: their contents and colours, the ways they
 * end, how they queue and how wide they are. The fixture puts a host with one page in a window; a
 * bar is requested from the page and then found through the host's messenger. Time is a fake
 * timer, so a bar times out only when a test advances it. show() must run before a bar is
 * requested.
 */
#include "app/widgets/snack_bar.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <atk/atk.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

using namespace std::chrono_literals;

class SnackBarTest : public ::testing::Test {
 protected:
  // Can be called again for another width once the old window is reset; `host` and `page` then
  // point into the new one.
  void show(int width = 800) {
    host = Gtk::make_managed<OverlayHost>();
    page = Gtk::make_managed<Gtk::Label>("page");
    host->add(*page);
    window = test::showInWindow(*host, width, 500);
  }
  // Both callbacks copy the message because they run after this returns, and the records carry it
  // so that tests with several bars can tell which one ended. The bar may be queued rather than
  // showing on return.
  std::shared_ptr<SnackBarController> undoBar(const std::string& message, bool persist, bool replace = false) {
    UndoSnackBarOptions o;
    o.persist = persist;
    o.replaceCurrent = replace;
    o.timer = &timer;
    o.texts = &texts;
    auto c = showUndoSnackBar(*page, message, [this, message] { undone.push_back(message); }, o);
    c->onClosed([this, message](SnackBarClosedReason r) { closed.emplace_back(message, r); });
    test::settle();
    return c;
  }
  // Call it only while a bar is showing, as the current view is dereferenced. It is looked up on
  // each call, so after a replacement it gives the new bar.
  Gtk::Widget& view() { return *host->messenger().currentView(); }

  // The bars' options point at the timer and the texts. Members are destroyed in reverse order, so
  // the window goes before either of them.
  test::FakeTimer timer;
  test::KeyTexts texts;
  OverlayHost* host = nullptr;
  Gtk::Label* page = nullptr;
  std::unique_ptr<Gtk::Window> window;
  std::vector<std::string> undone;
  std::vector<std::pair<std::string, SnackBarClosedReason>> closed;
};

TEST_F(SnackBarTest, ShowsMessageUndoActionAndCloseIcon) {
  show();
  auto c = undoBar("Removed 3 tracks", false);
  ASSERT_TRUE(c->isShowing());
  EXPECT_NE(test::findLabel(view(), "Removed 3 tracks"), nullptr);
  // The test texts come out as a key in brackets, so buttons are found without depending on a
  // language.
  EXPECT_NE(test::findButton(view(), "[undo]"), nullptr);
  bool closeIcon = false;
  for (auto* w : test::descendants(view()))
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_tooltip_text() == "[close]") closeIcon = true;
  EXPECT_TRUE(closeIcon);
  EXPECT_TRUE(view().get_style_context()->has_class("snack-bar"));
}

// Tells the close icon from Undo by its tooltip: the first button that has one is taken, and null
// is returned if none has.
Gtk::Button* closeButtonOf(Gtk::Widget& bar) {
  for (auto* w : test::descendants(bar))
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && !b->get_tooltip_text().empty()) return b;
  return nullptr;
}

// Read as a reader does: every node's name, state set and children.
void readAsAReader(AtkObject* node) {
  // ATK may give null for a child, which ends the recursion here.
  if (!node) return;
  atk_object_get_name(node);
  // The state set comes with a reference the caller owns, and so does each child below, which is
  // released once its subtree has been read.
  if (AtkStateSet* states = atk_object_ref_state_set(node)) g_object_unref(states);
  for (int i = 0; i < atk_object_get_n_accessible_children(node); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(node, i);
    readAsAReader(child);
    if (child) g_object_unref(child);
  }
}

// An undo bar waits for the user however long they take: it ends only by its Undo, its close icon
// or a bar that replaces it. One that is not kept leaves after its 8 s, also while a reader has read
// it and the keyboard is on its action.
TEST_F(SnackBarTest, AnUndoBarWaitsForTheUserUnlessItIsNotKept) {
  const struct {
    const char* how;
    // Run only after the round's bar is up, so view() finds that bar and not one from an earlier
    // round.
    std::function<void()> end;
    SnackBarClosedReason reason;
  } endings[] = {
      {"Undo", [this] { test::findButton(view(), "[undo]")->clicked(); }, SnackBarClosedReason::action},
      {"close icon", [this] { closeButtonOf(view())->clicked(); }, SnackBarClosedReason::dismiss},
      {"a bar that replaces it", [this] { undoBar("replacing", true, /*replace=*/true); },
       SnackBarClosedReason::hide},
  };
  show();
  for (const auto& e : endings) {
    SCOPED_TRACE(e.how);
    host->messenger().hideCurrent();
    // Drops the records of earlier rounds, so that the front one below belongs to this round's
    // bar.
    closed.clear();
    UndoSnackBarOptions o;  // as the callers leave it
    o.timer = &timer;
    o.texts = &texts;
    auto c = showUndoSnackBar(*page, "Removed from the queue", [] {}, o);
    c->onClosed([this](SnackBarClosedReason r) { closed.emplace_back("kept", r); });
    test::settle();
    // No timeout is even scheduled for a kept bar, which is why ten minutes change nothing.
    EXPECT_EQ(timer.pending(), 0);
    timer.advance(10min);
    ASSERT_TRUE(c->isShowing());
    e.end();
    EXPECT_TRUE(c->isClosed());
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed.front(), std::make_pair(std::string("kept"), e.reason));
  }

  // The last round leaves its replacing bar up; it has to go before the next bar is requested.
  host->messenger().hideCurrent();
  UndoSnackBarOptions o;
  o.persist = false;
  o.timer = &timer;
  o.texts = &texts;
  auto c = showUndoSnackBar(*page, "Queue replaced", [] {}, o);
  test::settle();
  readAsAReader(gtk_widget_get_accessible(GTK_WIDGET(host->gobj())));
  Gtk::Button* undo = test::findButton(view(), "[undo]");
  ASSERT_NE(undo, nullptr);
  undo->grab_focus();
  test::settle();
  // Settling does not move the fake timer, so the bar's full 8000 ms are still ahead: it must
  // stand at 7999 and be gone 1 ms later, whatever was read or focused.
  timer.advance(7999ms);
  EXPECT_TRUE(c->isShowing());
  timer.advance(1ms);
  EXPECT_TRUE(c->isClosed());
}

// The close icon is named for what it does and drawn in the bar's own text colour, which stands out
// on the bar in every theme (the page's icon colour does not on a light page).
TEST_F(SnackBarTest, TheCloseIconIsNamedAndStandsOutOnTheBarInEveryTheme) {
  const struct {
    const char* name;
    const theme::CorvantaTheme& theme;
  } themes[] = {
      {"light", theme::CorvantaTheme::lightFor("en")},
      {"light, higher contrast", theme::CorvantaTheme::lightFor("en", true)},
      {"dark", theme::CorvantaTheme::darkFor("en")},
      {"dark, higher contrast", theme::CorvantaTheme::darkFor("en", true)},
  };
  show();
  host->get_style_context()->add_class("corvanta-root");
  // One kept bar stays up through all the themes, so each theme has to recolour an icon that is
  // already there.
  undoBar("Removed from the queue", true);
  Gtk::Button* close = closeButtonOf(view());
  ASSERT_NE(close, nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(close->gobj()));
  EXPECT_STREQ(atk_object_get_name(accessible), "[close]");
  theme::ThemeApplier applier;
  for (const auto& t : themes) {
    SCOPED_TRACE(t.name);
    applier.apply(t.theme, host);
    test::settle();
    Gtk::Widget* icon = close->get_image();
    ASSERT_NE(icon, nullptr);
    // GTK style colours depend on the widget's state, so the colour is asked for in the state the
    // icon is in.
    const Gdk::RGBA drawn = icon->get_style_context()->get_color(icon->get_style_context()->get_state());
    const theme::Argb expected = t.theme.snackBarText();
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. A red byte of 0x80 gives 128
    // / 255, about 0.502; the tolerance of 0.01 allows about two and a half steps of 255.
    EXPECT_NEAR(drawn.get_red(), ((expected >> 16) & 0xFF) / 255.0, 0.01);
    EXPECT_NEAR(drawn.get_green(), ((expected >> 8) & 0xFF) / 255.0, 0.01);
    EXPECT_NEAR(drawn.get_blue(), (expected & 0xFF) / 255.0, 0.01);
  }
}

TEST_F(SnackBarTest, WithoutTextsOfItsOwnTheBarSpeaksTheLanguageOfItsContext) {
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  show();
  // Set on the host before the bar is requested from the page inside it; `texts` stays unset in
  // the options, so the words have to come from this scope.
  provideLocalizationScope(*host, scope);
  UndoSnackBarOptions o;
  o.timer = &timer;
  showUndoSnackBar(*page, "removed", [] {}, o);
  test::settle();
  EXPECT_NE(test::findButton(view(), "\u0648\u0627\u06af\u0631\u062f"), nullptr);  // "undo" in Persian
}

TEST_F(SnackBarTest, TimesOutAfterEightSecondsUnlessItPersists) {
  show();
  auto c = undoBar("gone soon", false);
  timer.advance(7999ms);
  EXPECT_TRUE(c->isShowing());
  timer.advance(1ms);
  EXPECT_TRUE(c->isClosed());
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].second, SnackBarClosedReason::timeout);
  // Running out of time closes the bar but must not undo anything.
  EXPECT_TRUE(undone.empty());

  auto stays = undoBar("stays", true);
  EXPECT_EQ(timer.pending(), 0);
  timer.advance(60s);
  EXPECT_TRUE(stays->isShowing());
}

TEST_F(SnackBarTest, UndoRunsTheActionOnceAndCloses) {
  show();
  auto c = undoBar("moved", true);
  test::findButton(view(), "[undo]")->clicked();
  // Comparing the whole list shows both that the action ran and that it ran just once.
  EXPECT_EQ(undone, std::vector<std::string>{"moved"});
  EXPECT_TRUE(c->isClosed());
  EXPECT_EQ(closed.at(0).second, SnackBarClosedReason::action);
  EXPECT_EQ(host->messenger().current(), nullptr);
}

TEST_F(SnackBarTest, CloseIconDismissesWithoutUndoAndCancelsTheTimer) {
  show();
  auto c = undoBar("x", false);
  for (auto* w : test::descendants(view()))
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_tooltip_text() == "[close]") {
      b->clicked();
      // The click closes the bar, so the remaining widgets in the list may be gone and must not be
      // touched.
      break;
    }
  EXPECT_TRUE(c->isClosed());
  EXPECT_EQ(closed.at(0).second, SnackBarClosedReason::dismiss);
  // The 8 s timeout was scheduled for this bar, so closing it early has to remove it from the
  // timer.
  EXPECT_EQ(timer.pending(), 0);
  EXPECT_TRUE(undone.empty());
}

TEST_F(SnackBarTest, QueuesBehindTheCurrentUnlessReplacing) {
  show();
  // These bars are kept ones, so no timeout can move the queue; only close() and the replacement
  // do.
  auto first = undoBar("first", true);
  auto second = undoBar("second", true);
  EXPECT_TRUE(first->isShowing());
  EXPECT_FALSE(second->isShowing());
  EXPECT_EQ(host->messenger().queued(), 1);
  first->close();
  EXPECT_TRUE(second->isShowing());

  auto third = undoBar("third", true, /*replace=*/true);
  EXPECT_TRUE(third->isShowing());
  EXPECT_TRUE(second->isClosed());
  // The first bar closed earlier, so the record of the second is the latest one.
  EXPECT_EQ(closed.back(), std::make_pair(std::string("second"), SnackBarClosedReason::hide));
}

TEST_F(SnackBarTest, FixedWidthOnWideWindowsSpansNarrowOnes) {
  show(1000);
  undoBar("wide", true);
  test::settle();
  EXPECT_EQ(host->messenger().area().get_allocated_width(), SnackBarMessenger::kFixedWidth);
  // Destroys the wide window with its host and page before show() points the fixture at new ones.
  window.reset();

  show(500);
  undoBar("narrow", true);
  test::settle();
  // The narrow window leaves 30 beside the bar: 470 of 500, where the wide one gave the fixed
  // width.
  EXPECT_EQ(host->messenger().area().get_allocated_width(), 500 - 30);
}

}  // namespace
}  // namespace corvanta::widgets
