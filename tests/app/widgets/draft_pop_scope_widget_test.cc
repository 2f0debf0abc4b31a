#include "app/widgets/draft_pop_scope.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::widgets {
namespace {

class DraftPopScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Gtk::make_managed<Navigator>();
    nested = Gtk::make_managed<Navigator>();
    root->push(*nested);
    nested->push(*Gtk::make_managed<Gtk::Label>("list"));
    entry = Gtk::make_managed<Gtk::Entry>();
    guard = Gtk::make_managed<DraftPopScope>(*entry, *entry, &texts);
    nested->push(*guard);
    window = test::showInWindow(*root, 600, 400);
  }
  Gtk::Widget* question() { return test::findByName(*root, "draft-discard-dialog"); }

  test::KeyTexts texts;
  Navigator* root = nullptr;
  Navigator* nested = nullptr;
  Gtk::Entry* entry = nullptr;
  DraftPopScope* guard = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(DraftPopScopeTest, EmptyOrBlankDraftLeavesFreely) {
  entry->set_text(" \t ");
  EXPECT_TRUE(nested->maybePop());
  EXPECT_EQ(nested->depth(), 1);
  EXPECT_EQ(question(), nullptr);
}

TEST_F(DraftPopScopeTest, BusyRefusesWithoutAWord) {
  entry->set_text("hello");
  guard->setBusy(true);
  EXPECT_FALSE(nested->maybePop());
  test::settle();
  EXPECT_EQ(nested->depth(), 2);
  EXPECT_EQ(question(), nullptr);
  // Busy with an empty draft still holds: the send is under way.
  entry->set_text("");
  EXPECT_FALSE(nested->maybePop());
}

TEST_F(DraftPopScopeTest, TwoQuickAttemptsAskOnceOnTheNearestNavigator) {
  entry->set_text("half a thought");
  nested->maybePop();
  nested->maybePop();
  test::settle();
  EXPECT_EQ(nested->modalCount(), 1);
  EXPECT_EQ(root->modalCount(), 0);
  ASSERT_NE(question(), nullptr);
  EXPECT_NE(test::findLabel(*question(), "[feedbackDiscardTitle]"), nullptr);
}

TEST_F(DraftPopScopeTest, KeepWritingStaysDiscardLeaves) {
  entry->set_text("draft");
  nested->maybePop();
  test::settle();
  test::findButton(*question(), "[feedbackKeepWriting]")->clicked();
  test::settle();
  EXPECT_EQ(nested->depth(), 2);
  EXPECT_EQ(entry->get_text(), "draft");
  EXPECT_FALSE(guard->questionShowing());

  nested->maybePop();
  test::settle();
  test::findButton(*question(), "[feedbackDiscard]")->clicked();
  test::settle();
  EXPECT_EQ(nested->depth(), 1);
}

TEST_F(DraftPopScopeTest, DiscardDoesNotCloseARouteThatIsNoLongerCurrent) {
  entry->set_text("draft");
  nested->maybePop();
  test::settle();
  auto* discard = test::findButton(*question(), "[feedbackDiscard]");
  // Something else came on top meanwhile.
  nested->push(*Gtk::make_managed<Gtk::Label>("on top"));
  discard->clicked();
  test::settle();
  EXPECT_EQ(nested->depth(), 3);
}

TEST(NavigatorTest, PushPopReplaceAndPopToFirst) {
  auto* nav = Gtk::make_managed<Navigator>();
  auto* first = Gtk::make_managed<Gtk::Label>("first");
  nav->push(*first);
  auto window = test::showInWindow(*nav, 300, 200);
  EXPECT_FALSE(nav->pop());  // the first route stays
  auto* a = Gtk::make_managed<Gtk::Label>("a");
  nav->push(*a);
  nav->push(*Gtk::make_managed<Gtk::Label>("b"));
  auto* c = Gtk::make_managed<Gtk::Label>("c");
  nav->replace(*c);
  EXPECT_EQ(nav->depth(), 3);
  EXPECT_TRUE(nav->isCurrent(*c));
  EXPECT_EQ(nav->pageOf(*c), c);
  EXPECT_TRUE(nav->pop());
  EXPECT_TRUE(nav->isCurrent(*a));
  nav->push(*Gtk::make_managed<Gtk::Label>("d"));
  nav->popToFirst();
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_TRUE(nav->isCurrent(*first));
  auto* home = Gtk::make_managed<Gtk::Label>("home");
  nav->push(*Gtk::make_managed<Gtk::Label>("e"));
  nav->replaceFirst(*home);
  EXPECT_EQ(nav->pageAt(0), home);
  EXPECT_EQ(nav->depth(), 2);
  EXPECT_EQ(Navigator::of(*home), nav);
}

TEST(NavigatorTest, APoppedOrReplacedPageIsDestroyedAfterTheTurnEnds) {
  auto* nav = Gtk::make_managed<Navigator>();
  nav->push(*Gtk::make_managed<Gtk::Label>("first"));
  auto window = test::showInWindow(*nav, 300, 200);
  auto* popped = Gtk::make_managed<Gtk::Label>("popped");
  auto* replaced = Gtk::make_managed<Gtk::Label>("replaced");
  const auto poppedLife = lifeOf(*popped);
  const auto replacedLife = lifeOf(*replaced);
  nav->push(*popped);
  nav->pop();
  nav->push(*replaced);
  nav->replace(*Gtk::make_managed<Gtk::Label>("new"));
  EXPECT_EQ(popped->get_text(), "popped");  // still readable by the caller in this turn
  test::settle();
  auto gone = [](const std::weak_ptr<bool>& life) {
    auto alive = life.lock();
    return !alive || !*alive;
  };
  EXPECT_TRUE(gone(poppedLife));
  EXPECT_TRUE(gone(replacedLife));
}

}  // namespace
}  // namespace corvanta::widgets
