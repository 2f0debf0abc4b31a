#include "app/widgets/draft_pop_scope.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/finalized_flag.h"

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

// gtkmm keeps a removed managed widget alive: a discarded one goes once the turn is over, unless it
// was added somewhere again by then.
TEST(WidgetLifeTest, DiscardedChildrenGoAfterTheTurnUnlessAddedAgain) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto window = test::showInWindow(*box, 300, 200);
  auto* dropped = Gtk::make_managed<Gtk::Label>("dropped");
  auto* moved = Gtk::make_managed<Gtk::Label>("moved");
  box->pack_start(*dropped);
  box->pack_start(*moved);
  const auto droppedFinalized = test::finalizedFlag(*dropped);
  const auto movedFinalized = test::finalizedFlag(*moved);
  discardChildren(*box);
  EXPECT_TRUE(box->get_children().empty());
  EXPECT_EQ(dropped->get_text(), "dropped");  // still readable by the caller in this turn
  auto* other = Gtk::make_managed<Gtk::Box>();
  box->pack_start(*other);
  other->pack_start(*moved);
  ASSERT_TRUE(test::runUntil([&] { return *droppedFinalized; }));
  test::settle();
  EXPECT_FALSE(*movedFinalized);
  EXPECT_EQ(moved->get_parent(), other);
}

// A bin's child, the content of a scrolled window (held by a viewport of the window's own, which
// removing drops) and a child its C++ owner holds: the first two go, the last is only taken out.
TEST(WidgetLifeTest, DiscardingABinsChildAScrolledContentAndAnOwnedChild) {
  Gtk::Frame frame;
  auto* framed = Gtk::make_managed<Gtk::Label>("framed");
  frame.add(*framed);
  Gtk::ScrolledWindow scroller;
  auto* content = Gtk::make_managed<Gtk::Box>();
  scroller.add(*content);
  ASSERT_NE(scroller.get_child(), content);  // the viewport
  Gtk::Box box;
  Gtk::Label owned("owned");
  box.pack_start(owned);
  const auto framedFinalized = test::finalizedFlag(*framed);
  const auto contentFinalized = test::finalizedFlag(*content);
  const auto ownedFinalized = test::finalizedFlag(owned);
  discardChild(frame);
  discardChild(scroller);
  discardChild(box, owned);
  EXPECT_EQ(frame.get_child(), nullptr);
  EXPECT_EQ(scroller.get_child(), nullptr);
  EXPECT_TRUE(box.get_children().empty());
  ASSERT_TRUE(test::runUntil([&] { return *framedFinalized && *contentFinalized; }));
  test::settle();
  EXPECT_FALSE(*ownedFinalized);
  EXPECT_EQ(owned.get_text(), "owned");
  box.pack_start(owned);  // still usable by its owner
  EXPECT_EQ(owned.get_parent(), &box);
}

// A widget its owner referenced to move it in and out of its parts is freed with that reference
// wherever it sits: shown, taken out (gtkmm then holds it too), or in a parent destroyed already.
TEST(WidgetLifeTest, AKeptWidgetIsFreedWhereverItSits) {
  enum class Where { shown, takenOut, parentGone };
  for (Where where : {Where::shown, Where::takenOut, Where::parentGone}) {
    Gtk::Box holder;
    auto* parent = Gtk::make_managed<Gtk::Box>();
    holder.pack_start(*parent);
    auto* kept = Gtk::make_managed<Gtk::Label>("kept");
    kept->reference();
    parent->pack_start(*kept);
    if (where == Where::takenOut) parent->remove(*kept);
    if (where == Where::parentGone) gtk_widget_destroy(GTK_WIDGET(parent->gobj()));
    const auto freed = test::finalizedFlag(*kept);
    releaseKept(*kept);
    EXPECT_TRUE(*freed) << static_cast<int>(where);
    if (where != Where::parentGone) {
      EXPECT_TRUE(parent->get_children().empty());
    }
  }
}

}  // namespace
}  // namespace corvanta::widgets
