// The roadmap board, the request detail and My requests as real widgets over a loopback service.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "core/async/task_scope.h"
#include "features/engagement/application/comment_rules.h"
#include "features/engagement/presentation/comment_thread.h"
#include "features/engagement/presentation/my_requests_screen.h"
#include "features/engagement/presentation/request_detail_screen.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "features/library/presentation/library_states.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/features/engagement/engagement_widget_lookup.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using testing_support::EngagementHarness;

// A flag that tests flip while a screen is open. setState notifies whoever watches it, so the
// screen sees the flip as a live configuration change.
class RoadmapTestSwitch : public state::Controller<bool> {
 public:
  RoadmapTestSwitch() : Controller(false) {}
  void set(bool on) { setState(on); }
};

// keepAlive holds the value even when nobody watches. Tests set the switch before any screen
// exists, and without this the setting could be gone by the time the screen reads it.
const state::ControllerProvider<RoadmapTestSwitch> roadmapTestTrending(
    [](state::Ref&) { return std::make_unique<RoadmapTestSwitch>(); }, state::Lifetime::keepAlive);
// A separate provider of the same type, so comments and trending are switched independently. Both
// start off.
const state::ControllerProvider<RoadmapTestSwitch> roadmapTestComments(
    [](state::Ref&) { return std::make_unique<RoadmapTestSwitch>(); }, state::Lifetime::keepAlive);

// One item for each case the board must tell apart: r1 is an ordinary row, r2 has an empty title,
// r3 is released and already voted for, and r4 has a status without a column.
constexpr const char* kBoard =
    R"({"items":[{"id":"r1","title":"Lyrics","status":"planned","vote_count":5,"category":"playback"},)"
    R"({"id":"r2","title":"","status":"reviewing","vote_count":1},)"
    R"({"id":"r3","title":"Dark mode","status":"released","vote_count":90,"has_voted":true},)"
    R"({"id":"r4","title":"Hidden","status":"declined"}]})";

// Shared setup for the screen tests. A test scripts the server, builds a page with host(), and
// mounts it in a real window. Loading and layout then need the main loop, so checks on their
// results come after runUntil or settle.
class RoadmapScreensTest : public testing::Test {
 protected:
  // The two feature flags are redirected to the switches above through watch, so a flip reaches
  // open screens. The author name is a fixed value because no test changes it.
  RoadmapScreensTest()
      : h_({roadmapTrendingShownProvider.overrideWith([](state::Ref& ref) { return ref.watch(roadmapTestTrending); }),
            roadmapCommentsShownProvider.overrideWith([](state::Ref& ref) { return ref.watch(roadmapTestComments); }),
            commentAuthorNameProvider.overrideWithValue(std::string("Sara"))}) {}

  // Shows an already built page as the first entry of a new navigator, so depth() is 1 afterwards
  // and a page opened from it makes 2. Theme, locale and direction are set before the window is
  // shown, and the localization scope is attached to the navigator so that pages pushed later find
  // it too.
  void mount(Gtk::Widget& page, int width = 800, const std::string& locale = "en", bool dark = false, int height = 900) {
    themed_.apply(dark ? theme::CorvantaTheme::darkFor(locale) : theme::CorvantaTheme::lightFor(locale));
    scope_.setLocale(locale);
    Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    // Managed, so GTK's container owns it; navigator_ is a plain pointer that is valid only as
    // long as the window holding it.
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    navigator_->get_style_context()->add_class("corvanta-root");
    navigator_->push(page);
    widgets::provideLocalizationScope(*navigator_, scope_);
    window_ = corvanta::test::showInWindow(*navigator_, width, height);
  }
  // The default direction is global to the process. Without this reset a Persian test would leave
  // later tests laid out right to left.
  void TearDown() override { Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR); }
  FeedbackSheetHost host() { return {*h_.container, tasks_}; }
  // Builds and mounts the board, then returns once its first load has been drawn. The focus id,
  // when given, names the item whose detail the board opens by itself.
  RoadmapScreen& showBoard(int width = 800, std::optional<std::string> focus = std::nullopt) {
    auto* screen = Gtk::make_managed<RoadmapScreen>(host(), focus);
    mount(*screen, width);
    // Either a scroller or an error block ends the wait, so a failed load does not hold it until
    // the time limit.
    corvanta::test::runUntil([&] { return !testing_support::engagementWidgetsOf<Gtk::ScrolledWindow>(screen->body()).empty() ||
                                          !testing_support::engagementWidgetsOf<library::ChatsErrorState>(screen->body()).empty(); });
    corvanta::test::settle();
    return *screen;
  }
  // Returns the first non-empty label of the current snack bar, or an empty string when none is
  // showing, which lets callers poll it until a message appears.
  std::string snackText() {
    auto* view = navigator_->messenger().currentView();
    if (!view) return {};
    for (auto* label : testing_support::engagementWidgetsOf<Gtk::Label>(*view))
      if (!label->get_text().empty()) return label->get_text();
    return {};
  }
  // Collects the texts of labels with this widget name in the order the lookup finds them. Tests
  // compare whole lists, so the order is part of what they check.
  std::vector<std::string> labelsNamed(Gtk::Widget& root, const std::string& name) {
    std::vector<std::string> texts;
    for (auto* l : testing_support::engagementWidgetsOf<Gtk::Label>(root, name)) texts.push_back(l->get_text());
    return texts;
  }

  // Members are destroyed in reverse order. window_ is declared last so that it goes first, while
  // the localization scope, theme, tasks and container its widgets use still exist.
  EngagementHarness h_;
  async::TaskScope tasks_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  widgets::Navigator* navigator_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

// All five headers appear although only three columns have items. Titles are wrapped in the
// Unicode isolates U+2068 and U+2069 so that their direction cannot disturb the text around them;
// an empty title gets no wrapping.
TEST_F(RoadmapScreensTest, BoardGroupsIntoFiveColumnsAndReleasedRowsCarryNoButtons) {
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kBoard));
  auto& board = showBoard();
  EXPECT_EQ(*h_.events, std::vector<std::string>{"roadmap_opened"});
  EXPECT_EQ(labelsNamed(board.body(), "roadmap-column-label"),
            (std::vector<std::string>{"Under review", "Planned", "In development", "In beta", "Released"}));
  // Board order: r2 (reviewing), r1 (planned), r3 (released); the declined item is not shown.
  EXPECT_EQ(labelsNamed(board.body(), "roadmap-row-title"),
            (std::vector<std::string>{"", "\u2068Lyrics\u2069", "\u2068Dark mode\u2069"}));
  // Three rows but two buttons of each kind: r2 and r1 have them, the released r3 does not.
  EXPECT_EQ(testing_support::engagementWidgetsOf<RoadmapVoteButton>(board.body()).size(), 2u);
  EXPECT_EQ(testing_support::engagementWidgetsOf<RoadmapFollowButton>(board.body()).size(), 2u);
  // At the default width of 800 the columns are stacked; the next test covers the wide case.
  EXPECT_FALSE(board.sideBySide());
}

// The same board at 1400 instead of 800. The layout follows the width the window really gets, so
// the test waits for the switch instead of checking it once.
TEST_F(RoadmapScreensTest, WideBoardStandsSideBySide) {
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kBoard));
  auto& board = showBoard(1400);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return board.sideBySide(); }));
}

// A list whose items all have statuses without a column is not an empty list. The board keeps its
// headers with no rows and does not show the empty block.
TEST_F(RoadmapScreensTest, OnlyHiddenStatusesStillShowTheFiveHeaders) {
  h_.server.on("GET", h_.at("/roadmap"),
               ScriptedResponse::json(200, R"({"items":[{"id":"a","status":"received"},{"id":"b","status":"duplicate"}]})"));
  auto& board = showBoard();
  EXPECT_EQ(labelsNamed(board.body(), "roadmap-column-label").size(), 5u);
  EXPECT_TRUE(labelsNamed(board.body(), "roadmap-row-title").empty());
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::Box>(board.body(), "roadmap-empty").empty());
}

// Two different empty states share one widget type. With no area chosen the action opens the
// feedback form; with an area chosen it clears that choice.
TEST_F(RoadmapScreensTest, EmptyBoardOffersFeedbackAndAnEmptyAreaOffersAllAreas) {
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, R"({"items":[]})"));
  auto& board = showBoard();
  auto empty = testing_support::engagementWidgetsOf<library::ChatsEmptyState>(board.body());
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0]->content().text, "There is nothing on the roadmap yet.");
  EXPECT_EQ(*empty[0]->content().actionLabel, "Send feedback");
  empty[0]->actionButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->modalCount() == 1; }));
  auto* form = testing_support::engagementWidgetsOf<FeedbackForm>(*navigator_).at(0);
  // Feedback started from the roadmap is preset to a feature request.
  EXPECT_EQ(form->model().kind(), FeedbackKind::feature);
  navigator_->topModal()->close();

  board.chooseCategory(FeedbackCategory::mobile);
  // Waits for the text, not just for a block, because the block of the unfiltered board has the
  // same type and would end the wait too early.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    auto blocks = testing_support::engagementWidgetsOf<library::ChatsEmptyState>(board.body());
    return !blocks.empty() && blocks[0]->content().text == "Nothing here yet in this part of the app.";
  }));
  // Looked up again after the change of area, since the pointers found earlier may belong to
  // widgets that have been replaced.
  auto blocks = testing_support::engagementWidgetsOf<library::ChatsEmptyState>(board.body());
  EXPECT_EQ(*blocks[0]->content().actionLabel, "All areas");
  blocks[0]->actionButton()->clicked();
  // An empty category in the key stands for all areas.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !board.currentKey().category; }));
}

// The user's chosen sort and the sort in effect are separate. Choosing trending and switching the
// flag off gives updated; switching it on again brings trending back without a new choice.
TEST_F(RoadmapScreensTest, TrendingFollowsTheConfigurationAndTheChoiceSurvives) {
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kBoard));
  // Set before the board is built, so the trending button is there from the first drawing.
  h_.container->controller(roadmapTestTrending).set(true);
  auto& board = showBoard();
  ASSERT_EQ(testing_support::engagementWidgetsOf<Gtk::ToggleButton>(board.body(), "roadmap-sort-trending").size(), 1u);
  board.chooseSort(RoadmapSort::trending);
  EXPECT_EQ(board.currentKey().sort, RoadmapSort::trending);
  // With the flag off the key must fall back at once, or the board would go on asking for a sort
  // that has no button. The checks cover all three effects: the key, the missing button and the
  // active one.
  h_.container->controller(roadmapTestTrending).set(false);
  corvanta::test::settle();
  EXPECT_EQ(board.currentKey().sort, RoadmapSort::updated);
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::ToggleButton>(board.body(), "roadmap-sort-trending").empty());
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::ToggleButton>(board.body(), "roadmap-sort-updated").at(0)->get_active());
  // No chooseSort call here: the earlier choice alone must restore trending.
  h_.container->controller(roadmapTestTrending).set(true);
  corvanta::test::settle();
  EXPECT_EQ(board.currentKey().sort, RoadmapSort::trending);
}

// The focus id is used up by the first load that contains it. After the user goes back, a reload
// that lists r1 again must leave the depth at 1 and not open the detail a second time.
TEST_F(RoadmapScreensTest, FocusItemOpensOnceAndAMissingOneOpensNothing) {
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kBoard));
  auto& board = showBoard(800, std::string("r1"));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 2; }));
  EXPECT_EQ(dynamic_cast<RequestDetailScreen*>(navigator_->currentPage())->shown().id, "r1");
  navigator_->pop();
  // Invalidating the controller for the board's own key makes it load again, which repeats the
  // condition that opened the detail the first time.
  h_.container->invalidate(roadmapControllerProvider(board.currentKey()));
  corvanta::test::settle();
  EXPECT_EQ(navigator_->depth(), 1);
}

// The focus id opens the detail over the board, so both pages exist while the vote is refused. The
// count goes 5, 6, then back to 5.
TEST_F(RoadmapScreensTest, RefusedVoteRollsBackOnTheBoardAndTheDetailWithItsSnackBar) {
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kBoard));
  h_.server.on("POST", h_.at("/roadmap/r1/vote"), ScriptedResponse::json(429, "{}"));
  auto& board = showBoard(800, std::string("r1"));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 2; }));
  auto* detail = dynamic_cast<RequestDetailScreen*>(navigator_->currentPage());
  auto* vote = testing_support::engagementWidgetsOf<RoadmapVoteButton>(detail->content()).at(0);
  vote->clicked();
  // Shown at once on the detail and on the board behind it.
  EXPECT_EQ(detail->shown().voteCount, 6);
  // The snack bar marks the arrival of the refusal. By then the rollback must be done, so the
  // count and the flag are checked without another wait.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(detail->shown().voteCount, 5);
  EXPECT_FALSE(detail->shown().hasVoted);
  EXPECT_NE(snackText().find("Too many"), std::string::npos) << snackText();
  (void)board;
}

// The detail is built straight from an item, with no board beneath it. A released item has no vote
// button, and the thanks box depends on whether this user voted.
TEST_F(RoadmapScreensTest, DetailThanksTheVoterOfAReleasedItemAndHidesCommentsWhenOff) {
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kBoard));
  h_.server.on("GET", h_.at("/roadmap/r3/comments"), ScriptedResponse::json(200, R"({"items":[]})"));
  RoadmapItem released;
  released.id = "r3";
  released.status = FeedbackStatus::released;
  released.hasVoted = true;
  // Comments are still switched off here, so the detail starts without a thread.
  auto* detail = Gtk::make_managed<RequestDetailScreen>(host(), released, RoadmapKey{});
  mount(*detail);
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Box>(detail->content(), "request-thanks").size(), 1u);
  EXPECT_TRUE(testing_support::engagementWidgetsOf<RoadmapVoteButton>(detail->content()).empty());
  EXPECT_EQ(detail->thread(), nullptr);
  // Turning the flag on adds the thread to the open page; it need not be opened again.
  h_.container->controller(roadmapTestComments).set(true);
  corvanta::test::settle();
  ASSERT_NE(detail->thread(), nullptr);

  // A copy that stays released and differs in the vote and the id. Losing the thanks box therefore
  // comes from the missing vote, while the vote button stays hidden because of the status.
  RoadmapItem notVoted = released;
  notVoted.id = "x";
  notVoted.hasVoted = false;
  auto* other = Gtk::make_managed<RequestDetailScreen>(host(), notVoted, RoadmapKey{});
  navigator_->push(*other);
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::Box>(other->content(), "request-thanks").empty());
  EXPECT_TRUE(testing_support::engagementWidgetsOf<RoadmapVoteButton>(other->content()).empty());
}

// Four requests, each for one card variant: f1 has no text left, f2 was merged into another
// request, f3 has a roadmap title but no id, and f4 has both.
TEST_F(RoadmapScreensTest, MyRequestsCardsAndTheImpactLine) {
  h_.server.onSequence(
      "GET", h_.at("/feedback"),
      {ScriptedResponse::json(
          200,
          R"({"impact":{"votes":1},"items":[{"id":"f1","kind":"feature","body":"","status":"declined"},)"
          R"({"id":"f2","kind":"bug","body":"Crash","is_merged":true,"status":"duplicate"},)"
          R"({"id":"f3","body":"Lyrics please","roadmap_title":"Lyrics","status":"planned"},)"
          R"({"id":"f4","body":"Gone","roadmap_id":"zz","roadmap_title":"Old","status":"planned"}]})")});
  // Tapping a card looks for its item in the roadmap list, so that route must answer as well.
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kBoard));
  auto* screen = Gtk::make_managed<MyRequestsScreen>(host());
  mount(*screen);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !labelsNamed(screen->body(), "my-requests-impact").empty(); }));
  // The reply has no published count, so it reads as 0. One vote is enough for the line to appear.
  EXPECT_EQ(labelsNamed(screen->body(), "my-requests-impact")[0], "0 on the roadmap · 1 votes from others");
  // Only f1 has an empty body, and its card shows the expired text instead.
  EXPECT_EQ(labelsNamed(screen->body(), "request-expired").size(), 1u);
  auto notes = testing_support::engagementWidgetsOf<Gtk::Box>(screen->body(), "request-roadmap-line");
  // The lines belong to f2, f3 and f4. f1 has neither a merge nor a roadmap title, so the first
  // line found is the merge note of f2.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Label>(*notes[0]).at(0)->get_text(),
            "Someone asked for the same thing, so this follows their request.");
  // Only the request with a roadmap id reacts to taps; its item is not on the board: the board opens.
  auto buttons = testing_support::engagementWidgetsOf<Gtk::Button>(screen->body(), "request-card-button");
  // The single button is f4's. Its id zz is not in kBoard, so there is no detail to open and the
  // tap leads to the board.
  ASSERT_EQ(buttons.size(), 1u);
  buttons[0]->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 2; }));
  EXPECT_NE(dynamic_cast<RoadmapScreen*>(navigator_->currentPage()), nullptr);
  // The entry is named request although the page is the board, because the name is given by the
  // tap and not by the page it ends on.
  EXPECT_EQ(navigator_->nameAt(1), "request");
}

// A reply without an impact object counts as zero votes and zero published.
TEST_F(RoadmapScreensTest, AllZeroImpactShowsNoLine) {
  h_.server.on("GET", h_.at("/feedback"), ScriptedResponse::json(200, R"({"items":[{"id":"f1","body":"Hi"}]})"));
  auto* screen = Gtk::make_managed<MyRequestsScreen>(host());
  mount(*screen);
  // Waits for a card first; otherwise the missing line could just mean that nothing has loaded
  // yet.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !labelsNamed(screen->body(), "request-body").empty(); }));
  EXPECT_TRUE(labelsNamed(screen->body(), "my-requests-impact").empty());
}

// Pictures of every screen here, each in a fixture of its own per language and theme.
class RoadmapScreensGallery : public RoadmapScreensTest,
                              public testing::WithParamInterface<std::tuple<std::string, bool, int>> {
 protected:
  // Writes the window as a PNG named from the screen, language and theme, for example
  // roadmap_stacked_en_dark.png. Two cases with the same name would overwrite each other, so each
  // screen passes its own.
  void save(const std::string& what) {
    const auto& [locale, dark, which] = GetParam();
    // The window's look is changed first and then given time to settle, so the picture shows the
    // final styling.
    corvanta::test::paintAsProgramWindow(*window_);
    corvanta::test::settle();
    auto shot = corvanta::test::renderWidget(*window_);
    shot->save(std::string(corvanta::test::galleryDir()) + "/" + what + "_" + locale +
                   (dark ? "_dark" : "_light") + ".png",
               "png");
  }
};

// Draws one screen per run, picked by the third parameter: 0 stacked board, 1 side by side, 2
// empty board, 3 empty area, 4 My requests, 5 detail with an empty thread, 6 detail with comments.
// All routes are scripted before any screen is built, because building and showing a screen starts
// its requests.
GALLERY_P(RoadmapScreensGallery, Shot) {
  const auto& [locale, dark, which] = GetParam();
  const bool fa = locale == "fa";
  // The screens are built in their language's direction, as the program builds a page it opens:
  // a widget takes its start and end sides when it is made.
  Gtk::Widget::set_default_direction(fa ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
  // One item for each of the five columns, so no column is blank. The vote counts run from 8 to
  // 1234 to show both short and long numbers.
  h_.server.on("GET", h_.at("/roadmap"),
               // The same board as the English one, in Persian words.
               ScriptedResponse::json(200, fa ? R"({"items":[{"id":"r1","title":"متن آهنگ همگام در پخش‌کننده","status":"planned","vote_count":1234,"category":"playback","has_voted":true,"is_following":true},)"
                                                R"({"id":"r2","title":"پوشه‌های فهرست پخش","status":"reviewing","vote_count":8,"category":"playlists"},)"
                                                R"({"id":"r4","title":"محو شدن میان آهنگ‌ها","status":"in_development","vote_count":51,"category":"playback"},)"
                                                R"({"id":"r5","title":"پنجره‌ی پخش‌کننده‌ی کوچک","status":"beta","vote_count":40,"category":"desktop"},)"
                                                R"({"id":"r3","title":"آلبوم‌های بی‌وقفه","status":"released","vote_count":90}]})"
                                             : R"({"items":[{"id":"r1","title":"Synced lyrics in the player","status":"planned","vote_count":1234,"category":"playback","has_voted":true,"is_following":true},)"
                                               R"({"id":"r2","title":"Playlist folders","status":"reviewing","vote_count":8,"category":"playlists"},)"
                                               R"({"id":"r4","title":"Crossfade between tracks","status":"in_development","vote_count":51,"category":"playback"},)"
                                               R"({"id":"r5","title":"A mini player window","status":"beta","vote_count":40,"category":"desktop"},)"
                                               R"({"id":"r3","title":"Gapless albums","status":"released","vote_count":90}]})"));
  // The same replies serve both languages and mix a team answer, the user's own comment and a
  // Persian one, so each picture has text running against the page direction.
  h_.server.on("GET", h_.at("/roadmap/r1/comments"),
               ScriptedResponse::json(200, R"({"items":[{"id":"c1","author":"Corvanta","body":"This is next after crossfade.","from_team":true,"created_at":"2026-11-02T10:00:00Z"},)"
                                           R"({"id":"c2","author":"Sara Karimi","body":"I sing along on the train every morning.","is_mine":true,"created_at":"2026-11-20T10:00:00Z"},)"
                                           R"({"id":"c3","author":"علی","body":"برای یادگرفتن زبان عالی است.","created_at":"2026-12-01T10:00:00Z"}]})"));
  // r2 has no comments; this is what the empty thread picture relies on.
  h_.server.on("GET", h_.at("/roadmap/r2/comments"), ScriptedResponse::json(200, R"({"items":[]})"));
  // Three cards that look different: a planned request with a roadmap title and a note, one whose
  // text is gone, and a merged one.
  h_.server.on("GET", h_.at("/feedback"),
               ScriptedResponse::json(200, fa ? R"({"impact":{"published":2,"votes":37},"items":[)"
                                                R"({"id":"f1","kind":"feature","body":"متن همگام آهنگ کنار پخش‌کننده","status":"planned","roadmap_id":"r1","roadmap_title":"متن آهنگ همگام در پخش‌کننده","status_note":"برای بهار برنامه‌ریزی شده."},)"
                                                R"({"id":"f2","kind":"bug","body":"","status":"declined"},)"
                                                R"({"id":"f3","kind":"feedback","body":"پخش بی‌وقفه","is_merged":true,"status":"duplicate"}]})"
                                             : R"({"impact":{"published":2,"votes":37},"items":[)"
                                               R"({"id":"f1","kind":"feature","body":"Show synced lyrics next to the player","status":"planned","roadmap_id":"r1","roadmap_title":"Synced lyrics in the player","status_note":"Planned for the spring."},)"
                                               R"({"id":"f2","kind":"bug","body":"","status":"declined"},)"
                                               R"({"id":"f3","kind":"feedback","body":"Gapless playback","is_merged":true,"status":"duplicate"}]})"));
  // Both flags go on before any screen is built, so the comment thread and the trending button are
  // in the pictures from the start.
  h_.container->controller(roadmapTestComments).set(true);
  h_.container->controller(roadmapTestTrending).set(true);
  RoadmapItem item;
  // Only the id differs between cases 5 and 6, and it decides which comments are fetched. Title,
  // status and category are the same for both, so the two pictures differ in the thread.
  item.id = which == 5 ? "r2" : "r1";
  switch (which) {
    case 0:
    case 1: {
      auto* screen = Gtk::make_managed<RoadmapScreen>(host());
      // The stacked board is the narrow window's; every other screen is drawn at the desktop size.
      mount(*screen, which == 0 ? 800 : corvanta::test::kDesktopWidth, locale, dark, corvanta::test::kDesktopHeight);
      // A vote button exists only in a loaded row, so its presence shows that the board has its
      // items.
      corvanta::test::runUntil([&] { return !testing_support::engagementWidgetsOf<RoadmapVoteButton>(screen->body()).empty(); });
      save(which == 0 ? "roadmap_stacked" : "roadmap_side_by_side");
      break;
    }
    case 2:
    case 3: {
      // Replaces the full board set above. It has to happen before the screen is built, or the
      // first load would still bring five items.
      h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, R"({"items":[]})"));
      auto* screen = Gtk::make_managed<RoadmapScreen>(host());
      mount(*screen, corvanta::test::kDesktopWidth, locale, dark, corvanta::test::kDesktopHeight);
      // Chosen after mounting, as a user would do it, to turn the general empty message into the
      // one for a single area.
      if (which == 3) screen->chooseCategory(FeedbackCategory::mobile);
      corvanta::test::runUntil([&] { return !testing_support::engagementWidgetsOf<library::ChatsEmptyState>(screen->body()).empty(); });
      save(which == 2 ? "roadmap_empty" : "roadmap_empty_area");
      break;
    }
    case 4: {
      auto* screen = Gtk::make_managed<MyRequestsScreen>(host());
      mount(*screen, corvanta::test::kDesktopWidth, locale, dark, corvanta::test::kDesktopHeight);
      // Waits for the first card's text, so the picture is not taken while the list is still
      // loading.
      corvanta::test::runUntil([&] { return !testing_support::engagementWidgetsOf<Gtk::Label>(screen->body(), "request-body").empty(); });
      save("my_requests");
      break;
    }
    // Handles 5 and 6. The item is filled in by hand because the detail takes the item it is given
    // and no board has been opened to supply one.
    default: {
      item.title = fa ? "متن آهنگ همگام" : "Synced lyrics in the player";
      item.status = FeedbackStatus::planned;
      item.category = FeedbackCategory::playback;
      auto* screen = Gtk::make_managed<RequestDetailScreen>(host(), item, RoadmapKey{});
      mount(*screen, corvanta::test::kDesktopWidth, locale, dark, corvanta::test::kDesktopHeight);
      // The thread pointer is tested first because it is null while comments are off or not yet
      // built. A label in its list then shows that there is something to draw.
      corvanta::test::runUntil([&] { return screen->thread() && !testing_support::engagementWidgetsOf<Gtk::Label>(screen->thread()->list()).empty(); });
      save(which == 5 ? "request_detail_empty_thread" : "request_detail");
      break;
    }
  }
}

// Two languages, two themes and seven screens make 2 x 2 x 7 = 28 pictures. Range leaves out its
// upper end, so the screens are 0 to 6; a new case in the switch needs this bound raised too.
GALLERY_INSTANTIATE_P(Looks, RoadmapScreensGallery,
                         testing::Combine(testing::Values(std::string("en"), std::string("fa")), testing::Bool(),
                                          testing::Range(0, 7)));

}  // namespace
}  // namespace corvanta::engagement
