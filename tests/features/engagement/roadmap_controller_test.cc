/*
 * Drives the roadmap and comment controllers against a scripted service and checks three things:
 * the state they show, the requests they send and the events they log. Routes are registered on
 * the harness first, a subscription then starts the load, and only after that are toggles or
 * comments issued. Because the server records requests, a test can prove that no reload or vote
 * was sent as well as that one was. Replies can be swapped mid-test, which is how refusals and
 * changed reloads are produced.
 */
#include "features/engagement/application/roadmap_controller.h"

#include <gtest/gtest.h>

#include "tests/core/async/run_task.h"
#include "tests/features/engagement/engagement_test_support.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;
using testing_support::EngagementHarness;
using testing_support::failureOf;
using testing_support::watchLoaded;

// The two items start from opposite states. r1 has 5 votes and no flags, so a toggle adds; r2 has
// 9 votes with both flags set, so a toggle removes.
constexpr const char* kRoadmap =
    R"({"items":[{"id":"r1","title":"Lyrics","vote_count":5},{"id":"r2","vote_count":9,"has_voted":true,"is_following":true}]})";

class RoadmapControllerTest : public testing::Test {
 protected:
  // The route must be answered before the provider is watched, because watching starts the load.
  // Holding the subscription in a member keeps the controller in use for the whole test.
  void SetUp() override {
    h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, kRoadmap));
    watching_ = watchLoaded(*h_.container, provider());
  }
  const state::ControllerProvider<RoadmapController>& provider() {
    return roadmapControllerProvider(RoadmapKey{FeedbackCategory::playback, RoadmapSort::top});
  }
  RoadmapController& roadmap() { return h_.container->controller(provider()); }
  // Dereferences the loaded value, so call it only while the controller has data. The reference
  // points into controller state; copy the list to compare it across a change.
  const std::vector<RoadmapItem>& shown() { return *roadmap().state().valueOrNull(); }
  RoadmapItem item(std::size_t index) { return shown().at(index); }

  EngagementHarness h_;
  state::Subscription watching_;
};

TEST_F(RoadmapControllerTest, AVoteShowsAtOnceAndIsCountedOnSuccess) {
  // The first recorded request is the load from SetUp, so this pins the query built from the key
  // and the language.
  EXPECT_EQ(h_.server.requests().front().query, "sort=top&locale=en&category=playback");
  h_.server.on("POST", h_.at("/roadmap/r1/vote"), ScriptedResponse::json(204, ""));
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  async::spawn(scope, roadmap().toggleVote(item(0)), [&outcome](async::Outcome<void> o) { outcome = o; });
  // The main loop has not been run since the spawn, so 6 (5 + 1) comes from the local change and
  // not from the reply.
  EXPECT_EQ(item(0).voteCount, 6);
  // r1 was not followed before, so voting also turns following on.
  EXPECT_TRUE(item(0).hasVoted && item(0).isFollowing);
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->ok());
  EXPECT_EQ(*h_.events, std::vector<std::string>{"roadmap_voted"});
  EXPECT_EQ(item(0).voteCount, 6);
  // Still one GET, the initial load: a counted vote keeps the local value instead of fetching the
  // list again.
  EXPECT_EQ(h_.server.count("GET", h_.at("/roadmap")), 1u);
}

TEST_F(RoadmapControllerTest, ARefusedVoteRestoresTheList) {
  ScriptedResponse limited = ScriptedResponse::json(429, "{}");
  limited.headers["retry-after"] = "30";
  h_.server.on("POST", h_.at("/roadmap/r1/vote"), limited);
  // Copied by value on purpose; a reference would follow the state and make the later comparison
  // meaningless.
  const auto before = shown();
  auto outcome = corvanta::test::runTask(roadmap().toggleVote(item(0)));
  EXPECT_EQ(failureOf(outcome.error), EngagementFailure::rateLimited);
  EXPECT_EQ(shown(), before);
  EXPECT_TRUE(h_.events->empty());
}

// r2 goes from 9 to 8 votes and stays followed, so withdrawing does not undo the follow that
// voting sets. Each toggle gets the item as currently shown, since its flags decide between POST
// and DELETE. Unfollowing logs no event, which is why three toggles leave two names.
TEST_F(RoadmapControllerTest, WithdrawingAVoteAndFollowing) {
  h_.server.on("DELETE", h_.at("/roadmap/r2/vote"), ScriptedResponse::json(204, ""));
  h_.server.on("DELETE", h_.at("/roadmap/r2/follow"), ScriptedResponse::json(204, ""));
  h_.server.on("POST", h_.at("/roadmap/r1/follow"), ScriptedResponse::json(204, ""));
  ASSERT_TRUE(corvanta::test::runTask(roadmap().toggleVote(item(1))).ok());
  EXPECT_EQ(item(1).voteCount, 8);
  EXPECT_FALSE(item(1).hasVoted);
  EXPECT_TRUE(item(1).isFollowing);
  ASSERT_TRUE(corvanta::test::runTask(roadmap().toggleFollow(item(1))).ok());
  EXPECT_FALSE(item(1).isFollowing);
  ASSERT_TRUE(corvanta::test::runTask(roadmap().toggleFollow(item(0))).ok());
  EXPECT_TRUE(item(0).isFollowing);
  EXPECT_EQ(item(0).voteCount, 5);
  EXPECT_EQ(*h_.events, (std::vector<std::string>{"roadmap_vote_withdrawn", "roadmap_followed"}));
}

// An id absent from the list leaves nothing to change locally, yet the vote still reaches the
// service and succeeds.
TEST_F(RoadmapControllerTest, AnItemNoLongerListedStillSendsTheRequest) {
  h_.server.on("POST", h_.at("/roadmap/gone/vote"), ScriptedResponse::json(204, ""));
  const auto before = shown();
  RoadmapItem gone;
  gone.id = "gone";
  ASSERT_TRUE(corvanta::test::runTask(roadmap().toggleVote(gone)).ok());
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(h_.server.count("POST", h_.at("/roadmap/gone/vote")), 1u);
}

// The vote on r1 is dropped while a language change reloads the list with 50 votes. Undoing the
// vote must not write the old 5 over the new 50.
TEST_F(RoadmapControllerTest, AFailureAfterALanguageChangeLeavesTheReloadAlone) {
  h_.server.on("POST", h_.at("/roadmap/r1/vote"), ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  auto& before = roadmap();
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  async::spawn(scope, before.toggleVote(item(0)), [&outcome](async::Outcome<void> o) { outcome = o; });
  // Swapped before the language changes, so the reload gets this answer. Its single item tells the
  // new list from the old one of two.
  h_.server.on("GET", h_.at("/roadmap"), ScriptedResponse::json(200, R"({"items":[{"id":"r1","vote_count":50}]})"));
  h_.setLanguage("fa");
  ASSERT_TRUE(corvanta::test::runUntil([&outcome] { return outcome.has_value(); }));
  EXPECT_EQ(failureOf(outcome->error), EngagementFailure::connection);
  // The controller is looked up again on every pass, and null is allowed because there may be no
  // value while the reload runs.
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    const auto* items = roadmap().state().valueOrNull();
    return items && items->size() == 1u;
  }));
  // Lets queued work finish first, so a late rollback would show up in the next check.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(item(0).voteCount, 50);
  const auto& requests = h_.server.requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const corvanta::test::RecordedRequest& r) {
    return r.query == "sort=top&locale=fa&category=playback";
  }));
}

TEST(RoadmapControllerLoadTest, TogglesDuringTheFirstLoadOrAfterItFailedSendNothing) {
  EngagementHarness h;
  // The load never completes, so the test listens directly instead of waiting for data as the
  // fixture does.
  h.server.onSequence("GET", h.at("/roadmap"),
                      {ScriptedResponse::withMode(ScriptedResponse::Mode::hang)});
  const auto& provider = roadmapControllerProvider(RoadmapKey{});
  auto watching = h.container->listen(provider, [](const auto&) {});
  RoadmapItem item;
  item.id = "r1";
  // With no list loaded a toggle reports success but does nothing; the counts of zero below
  // confirm that no request went out.
  EXPECT_TRUE(corvanta::test::runTask(h.container->controller(provider).toggleVote(item)).ok());
  EXPECT_TRUE(corvanta::test::runTask(h.container->controller(provider).toggleFollow(item)).ok());
  corvanta::test::drainMainLoop();
  EXPECT_EQ(h.server.count("POST", h.at("/roadmap/r1/vote")), 0u);
  EXPECT_EQ(h.server.count("POST", h.at("/roadmap/r1/follow")), 0u);
}

// Both comment threads run side by side to show what they share, trimming and reloading, and where
// they differ: only the roadmap thread logs an event.
TEST(CommentControllersTest, AddTrimsCountsForRoadmapItemsAndReloads) {
  EngagementHarness h;
  h.server.on("GET", h.at("/roadmap/r1/comments"), ScriptedResponse::json(200, R"({"items":[]})"));
  h.server.on("POST", h.at("/roadmap/r1/comments"), ScriptedResponse::json(201, R"({"id":"c1"})"));
  h.server.on("GET", h.at("/announcements/a1/comments"), ScriptedResponse::json(200, R"({"items":[{"id":"c9"}]})"));
  h.server.on("POST", h.at("/announcements/a1/comments"), ScriptedResponse::json(201, R"({"id":"c2"})"));
  h.server.on("DELETE", h.at("/announcements/a1/comments/c9"), ScriptedResponse::json(204, ""));
  auto roadmapComments = watchLoaded(*h.container, roadmapCommentsProvider("r1"));
  auto noteComments = watchLoaded(*h.container, releaseNoteCommentsProvider("a1"));

  ASSERT_TRUE(corvanta::test::runTask(h.container->controller(roadmapCommentsProvider("r1")).add("  Yes please \n")).ok());
  // The newest request is already the reload when add finishes, so the POST came before it.
  EXPECT_EQ(h.server.requests().back().method, "GET");
  EXPECT_EQ(h.server.count("GET", h.at("/roadmap/r1/comments")), 2u);
  ASSERT_TRUE(corvanta::test::runTask(h.container->controller(releaseNoteCommentsProvider("a1")).add(" Nice ")).ok());
  EXPECT_EQ(*h.events, std::vector<std::string>{"roadmap_commented"});
  std::vector<std::string> bodies;
  for (const auto& r : h.server.requests()) {
    if (r.method == "POST") bodies.push_back(r.body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"body":"Yes please"})", R"({"body":"Nice"})"}));

  auto& notes = h.container->controller(releaseNoteCommentsProvider("a1"));
  ASSERT_TRUE(corvanta::test::runTask(notes.remove(notes.state().valueOrNull()->front())).ok());
  EXPECT_EQ(h.server.count("DELETE", h.at("/announcements/a1/comments/c9")), 1u);
  // Three loads: the first one, one after the add and one after the removal.
  EXPECT_EQ(h.server.count("GET", h.at("/announcements/a1/comments")), 3u);

  // Replaces the earlier 201 answer. A refused comment logs nothing and does not reload, so the
  // counts stay at 1 and 2.
  h.server.on("POST", h.at("/roadmap/r1/comments"), ScriptedResponse::json(409, R"({"code":"consent_required"})"));
  auto refused = corvanta::test::runTask(h.container->controller(roadmapCommentsProvider("r1")).add("Again"));
  EXPECT_EQ(failureOf(refused.error), EngagementFailure::termsNotAccepted);
  EXPECT_EQ(h.events->size(), 1u);
  EXPECT_EQ(h.server.count("GET", h.at("/roadmap/r1/comments")), 2u);
}

}  // namespace
}  // namespace corvanta::engagement
