// The feedback form's rules on the fake clock, and the resemblance lookup over a loopback service.

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "features/engagement/application/feedback_form.h"
#include "tests/features/engagement/engagement_test_support.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using testing_support::EngagementHarness;

// Checks the feedback form model in two ways: its static helpers are called straight with plain
// values, and its pause before a lookup is driven by a fake clock that the test moves by hand. A
// body is trimmed and refused below three characters, while the lookup query is taken separately
// from the first line. The last test leaves the model and reads the suggestions provider through a
// harness container, counting what reaches the loopback server. In the clock tests the override is
// installed before the model is built, so that its timers are created on the fake clock.
TEST(FeedbackFormModelTest, ShortestBodyIsThreeCharactersAfterTrimming) {
  struct Case {
    std::string body;
    std::optional<std::string> sent;
  } cases[] = {{"ab", std::nullopt},     {"  ab \n", std::nullopt}, {"   ", std::nullopt},
               {"abc", "abc"},           {"  abc\n ", "abc"},       {"\u0633\u0644\u0627", "\u0633\u0644\u0627"}};
  for (const auto& c : cases) EXPECT_EQ(FeedbackFormModel::sendableBody(c.body), c.sent) << c.body;
}

TEST(FeedbackFormModelTest, QueryComesFromTheFirstLineOnly) {
  EXPECT_EQ(FeedbackFormModel::queryOf("Dark Mode please\nand more"), "dark mode please");
  // Words of one or two letters only: nothing to look up, however long the rest.
  EXPECT_EQ(FeedbackFormModel::queryOf("it is ok\nlyrics lyrics lyrics equaliser"), "");
  EXPECT_EQ(FeedbackFormModel::queryOf(""), "");
}

// The pause is 400 and restarts with an edit that changes the query. The first edit's pause would
// have ended at 400 from the start, but the second edit comes at 300, so the query stays empty
// until 700.
TEST(FeedbackFormModelTest, QueryFollowsThePauseAndNotEveryKeystroke) {
  async::FakeClock clock;
  async::ScopedClockOverride installed(clock);
  int changes = 0;
  FeedbackFormModel model(FeedbackKind::feedback, [&] { ++changes; });

  model.bodyChanged("lyr");
  clock.advance(async::Duration(300));
  model.bodyChanged("lyrics");
  // Reaches 699 in total, well past the end of the first pause; a timer left over from "lyr" would
  // have set the query by now.
  clock.advance(async::Duration(399));
  EXPECT_EQ(model.query(), "");
  clock.advance(async::Duration(1));
  EXPECT_EQ(model.query(), "lyrics");

  // An edit that leaves the first line's query the same starts no timer.
  model.bodyChanged("lyrics\nwith more words");
  EXPECT_FALSE(model.queryPending());
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_GT(changes, 0);
}

TEST(FeedbackFormModelTest, KindChangeAndTypingClearTheNotice) {
  async::FakeClock clock;
  async::ScopedClockOverride installed(clock);
  FeedbackFormModel model(FeedbackKind::feature);
  EXPECT_EQ(model.kind(), FeedbackKind::feature);
  model.setNotice("Too short");
  model.chooseKind(FeedbackKind::bug, "ab");
  EXPECT_EQ(model.kind(), FeedbackKind::bug);
  EXPECT_FALSE(model.notice());
  model.setNotice("Too short");
  model.bodyChanged("abc");
  EXPECT_FALSE(model.notice());
}

// The model dies with its pause still running, so the advance reaches the moment at which its
// timer was due.
TEST(FeedbackFormModelTest, TimerFiringAfterTheFormIsGoneDoesNothing) {
  async::FakeClock clock;
  async::ScopedClockOverride installed(clock);
  {
    FeedbackFormModel model(FeedbackKind::feedback);
    model.bodyChanged("equaliser presets");
  }
  clock.advance(async::Duration(400));  // would crash on a dangling form
  SUCCEED();
}

TEST(FeedbackFormModelTest, ReleasedResemblingItemsAreNotShown) {
  std::vector<RoadmapItem> items(3);
  items[0].id = "a";
  items[0].status = FeedbackStatus::released;
  items[1].id = "b";
  items[1].status = FeedbackStatus::planned;
  items[2].id = "c";
  items[2].status = FeedbackStatus::released;
  auto shown = FeedbackFormModel::shownSuggestions(items);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, "b");
  // Takes out the planned item "b", leaving two released ones, so the result must be empty
  // although the input is not.
  items.erase(items.begin() + 1);
  EXPECT_TRUE(FeedbackFormModel::shownSuggestions(items).empty());
}

TEST(RoadmapSuggestionsTest, ShortQueriesAskNothingAndOthersAskInTheAppLanguage) {
  EngagementHarness h;
  h.server.on("GET", h.at("/roadmap/search"),
              ScriptedResponse::json(200, R"({"items":[{"id":"r1","title":"Lyrics","status":"planned"}]})"));
  {
    // One character is left after trimming, which is too short to ask about. The block ends this
    // watch before the language changes.
    auto watching = testing_support::watchLoaded(*h.container, roadmapSuggestionsProvider(" a "));
    EXPECT_TRUE(h.container->read(roadmapSuggestionsProvider(" a ")).valueOrNull()->empty());
  }
  h.setLanguage("fa");
  auto watching = testing_support::watchLoaded(*h.container, roadmapSuggestionsProvider(" lyrics "));
  const auto* items = h.container->read(roadmapSuggestionsProvider(" lyrics ")).valueOrNull();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 1u);
  // Counts both lookups of this test: a total of one proves that " a " sent nothing.
  ASSERT_EQ(h.server.count("GET", h.at("/roadmap/search")), 1u);
  const auto& sent = h.server.requests().back();
  EXPECT_NE(sent.query.find("q=lyrics"), std::string::npos) << sent.query;
  EXPECT_NE(sent.query.find("locale=fa"), std::string::npos) << sent.query;
}

}  // namespace
}  // namespace corvanta::engagement
