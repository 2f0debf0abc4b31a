#include "app/widgets/snack_bar.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

using namespace std::chrono_literals;

class SnackBarTest : public ::testing::Test {
 protected:
  void show(int width = 800) {
    host = Gtk::make_managed<OverlayHost>();
    page = Gtk::make_managed<Gtk::Label>("page");
    host->add(*page);
    window = test::showInWindow(*host, width, 500);
  }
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
  Gtk::Widget& view() { return *host->messenger().currentView(); }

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
  EXPECT_NE(test::findButton(view(), "[undo]"), nullptr);
  bool closeIcon = false;
  for (auto* w : test::descendants(view()))
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_tooltip_text() == "[close]") closeIcon = true;
  EXPECT_TRUE(closeIcon);
  EXPECT_TRUE(view().get_style_context()->has_class("snack-bar"));
}

TEST_F(SnackBarTest, WithoutTextsOfItsOwnTheBarSpeaksTheLanguageOfItsContext) {
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  show();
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
      break;
    }
  EXPECT_TRUE(c->isClosed());
  EXPECT_EQ(closed.at(0).second, SnackBarClosedReason::dismiss);
  EXPECT_EQ(timer.pending(), 0);
  EXPECT_TRUE(undone.empty());
}

TEST_F(SnackBarTest, QueuesBehindTheCurrentUnlessReplacing) {
  show();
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
  EXPECT_EQ(closed.back(), std::make_pair(std::string("second"), SnackBarClosedReason::hide));
}

TEST_F(SnackBarTest, FixedWidthOnWideWindowsSpansNarrowOnes) {
  show(1000);
  undoBar("wide", true);
  test::settle();
  EXPECT_EQ(host->messenger().area().get_allocated_width(), SnackBarMessenger::kFixedWidth);
  window.reset();

  show(500);
  undoBar("narrow", true);
  test::settle();
  EXPECT_EQ(host->messenger().area().get_allocated_width(), 500 - 30);
}

}  // namespace
}  // namespace corvanta::widgets
