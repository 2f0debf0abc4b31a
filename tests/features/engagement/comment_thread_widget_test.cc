// The comment thread as real widgets; its owner's actions are scripted here, since the thread
// knows no service.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/snack_bar.h"
#include "core/async/shared_result.h"
#include "features/engagement/application/comment_rules.h"
#include "features/engagement/presentation/comment_thread.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/features/engagement/engagement_widget_lookup.h"

namespace corvanta::engagement {
namespace {

// The author is fixed to Ali, the name the tile test expects to read back between isolate marks.
RoadmapComment commentOf(std::string id, std::string body, bool mine, bool team) {
  RoadmapComment c;
  c.id = std::move(id);
  c.author = "Ali";
  c.body = std::move(body);
  c.isMine = mine;
  c.fromTeam = team;
  return c;
}

// Members are destroyed in reverse order, so the window goes first, while the container, theme and
// localization scope declared above it still exist for the widgets it shows. A new member that the
// widgets depend on belongs before window_.
class CommentThreadTest : public testing::Test {
 protected:
  // Builds the tree from the inside out: the container must exist before the thread that takes it,
  // and the locale is English because the tests compare English text. An empty author stands for
  // nobody signed in.
  void show(CommentList comments, std::string author = "Sara") {
    container_ = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{commentAuthorNameProvider.overrideWithValue(author)});
    themed_.apply(theme::CorvantaTheme::lightFor("en"));
    scope_.setLocale("en");
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->get_style_context()->add_class("corvanta-root");
    CommentThreadCopy copy{"Why people want this", "Nobody has said why yet.",
                           [](const std::string& name) { return "Posted publicly as " + name + "."; },
                           "Not a forum.", "What would you do with this?"};
    thread_ = Gtk::make_managed<CommentThread>(
        *container_, std::move(comments),
        [this](std::string text) -> async::Task<void> {
          // The text is recorded before the coroutine waits, so a test can check sent_ straight
          // after a click. Each post gets a fresh result that stays open until the test calls
          // settle or fail on pendingSend_; before the first post that pointer is null.
          sent_.push_back(text);
          pendingSend_ = std::make_shared<async::SharedResult<void>>();
          co_await async::SharedResult<void>::wait(pendingSend_);
        },
        [this](RoadmapComment c) -> async::Task<void> {
          // Deleting finishes at once, so a test needs no second step to complete it.
          deleted_.push_back(c.id);
          co_return;
        },
        [this] { ++retries_; }, copy);
    host_->add(*thread_);
    widgets::provideLocalizationScope(*host_, scope_);
    window_ = corvanta::test::showInWindow(*host_, 640, 800);
  }

  std::unique_ptr<state::ProviderContainer> container_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  widgets::OverlayHost* host_ = nullptr;
  CommentThread* thread_ = nullptr;
  std::vector<std::string> sent_;
  std::vector<std::string> deleted_;
  int retries_ = 0;
  std::shared_ptr<async::SharedResult<void>> pendingSend_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(CommentThreadTest, TooShortIsNotPostedAndAPostBlocksTheComposerUntilItEnds) {
  show(CommentList::data({}));
  // One character is left after trimming, below the minimum of two, so the click ends in the
  // notice and the send callback is not reached.
  thread_->composer().setText(" a ");
  thread_->postButton().clicked();
  EXPECT_EQ(thread_->notice().get_text(), "Write a little more so it says something.");
  EXPECT_TRUE(sent_.empty());
  thread_->composer().setText("  ok  ");
  EXPECT_FALSE(thread_->notice().get_visible());  // typing clears it
  thread_->postButton().clicked();
  ASSERT_EQ(sent_, std::vector<std::string>{"ok"});
  // The result is still open here, so this is the state during a post: button and text field are
  // both locked against a second post or an edit.
  EXPECT_FALSE(thread_->postButton().get_sensitive());
  EXPECT_FALSE(thread_->composer().view().get_sensitive());
  // Settling ends the callback's wait, but the thread leaves its sending state while the main loop
  // runs, so the loop is pumped before the composer is checked.
  pendingSend_->settle({});
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !thread_->sending(); }));
  EXPECT_EQ(thread_->composer().text(), "");
  EXPECT_TRUE(thread_->postButton().get_sensitive());
}

TEST_F(CommentThreadTest, RefusedPostKeepsTheTextAndShowsTheNotice) {
  show(CommentList::data({}));
  thread_->composer().setText("Because of my commute");
  thread_->postButton().clicked();
  // This makes the co_await in the send callback throw, so the thread meets the failure as an
  // exception. Its message must stay out of the notice.
  pendingSend_->fail(std::make_exception_ptr(std::runtime_error("detail from the service")));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !thread_->sending(); }));
  EXPECT_TRUE(thread_->notice().get_visible());
  EXPECT_EQ(std::string(thread_->notice().get_text()).find("detail from the service"), std::string::npos);
  // A successful post empties the composer; a refused one keeps the text so that the writer can
  // send it again.
  EXPECT_EQ(thread_->composer().text(), "Because of my commute");
}

TEST_F(CommentThreadTest, TeamOwnAndOthersCommentsCarryTheirOwnActions) {
  // The first comment is both from the team and the user's own. The team mark wins: it gets no
  // button at all, not even delete, and its author label replaces the name Ali.
  show(CommentList::data({commentOf("t", "We are on it", true, true), commentOf("m", "Mine", true, false),
                          commentOf("o", "\u0628\u0631\u0627\u06cc \u0645\u0646", false, false)}));
  auto tiles = testing_support::engagementWidgetsOf<Gtk::Box>(thread_->list(), "comment-tile");
  ASSERT_EQ(tiles.size(), 3u);
  auto& team = *tiles[0];
  auto& mine = *tiles[1];
  auto& other = *tiles[2];
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::Button>(team).empty());
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Label>(team, "comment-author")[0]->get_text(), "Corvanta team");
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Button>(mine, "comment-delete").size(), 1u);
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Button>(other, "comment-more").size(), 1u);
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Label>(other, "comment-author")[0]->get_text(), "\u2068Ali\u2069");
  // A Persian comment on an English page reads right to left (its own isolate) but starts at the
  // page's left edge (a left-to-right mark before it).
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Label>(other, "comment-body")[0]->get_text(),
            "\u200E\u2067\u0628\u0631\u0627\u06cc \u0645\u0646\u2069");
  EXPECT_EQ(thread_->publicNotice().get_text(), "Posted publicly as \u2068Sara\u2069.");

  testing_support::engagementWidgetsOf<Gtk::Button>(mine, "comment-delete")[0]->clicked();
  // The snack bar with Undo appears after the delete callback has run, so waiting for the bar also
  // covers the check of deleted_.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return host_->messenger().current() != nullptr; }));
  EXPECT_EQ(deleted_, std::vector<std::string>{"m"});
  // Undo posts the same body again.
  auto buttons = testing_support::engagementWidgetsOf<Gtk::Button>(*host_->messenger().currentView());
  Gtk::Button* undo = nullptr;
  for (auto* b : buttons)
    if (b->get_label() == "Undo") undo = b;
  ASSERT_NE(undo, nullptr);
  undo->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !sent_.empty(); }));
  EXPECT_EQ(sent_, std::vector<std::string>{"Mine"});
}

TEST_F(CommentThreadTest, EmptyListShowsItsTextAndNobodySignedInLeavesNoIsolateMarks) {
  show(CommentList::data({}), "");
  ASSERT_EQ(testing_support::engagementWidgetsOf<Gtk::Label>(thread_->list(), "comment-thread-empty").size(), 1u);
  // The tile test sees Sara wrapped in U+2068 and U+2069. An empty name is inserted bare, so
  // nothing invisible stands between the space and the full stop.
  EXPECT_EQ(thread_->publicNotice().get_text(), "Posted publicly as .");
  // A failed load must not read as a thread without comments, so the empty text has to go when the
  // error arrives.
  thread_->setComments(CommentList::error(std::make_exception_ptr(std::runtime_error("x"))));
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::Label>(thread_->list(), "comment-thread-empty").empty());
}

TEST_F(CommentThreadTest, ComposerTakesAtMostSixHundredCharacters) {
  show(CommentList::data({}));
  // The limit also holds for text set from code: 700 characters are cut to 600 instead of being
  // refused, and the counter shows the cut length.
  thread_->composer().setText(std::string(700, 'x'));
  EXPECT_EQ(thread_->composer().text().size(), 600u);
  EXPECT_EQ(thread_->composer().counter()->get_text(), "600/600");
}

}  // namespace
}  // namespace corvanta::engagement
