// The celebration's claim store on a fake clock, the choice of its moments and the inbox card's head.

#include "features/engagement/application/released_vote_prompt.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/async/fake_clock.h"
#include "core/storage/preferences.h"
#include "features/engagement/application/product_inbox.h"
#include "features/engagement/application/weekly_listening.h"
#include "tests/core/async/run_task.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::engagement {
namespace {

using namespace std::chrono_literals;
using corvanta::test::ScriptedResponse;

// Runs the claim store over a real preferences file and a clock that moves only when told. Each
// user has one JSON record, with `last` as the time of the latest granted claim and `seen` as the
// keys already granted.
class ReleasedVoteStoreTest : public testing::Test {
 protected:
  std::string prefKey(const std::string& user) { return std::string(ReleasedVotePromptStore::kKeyPrefix) + user; }
  // The time `by` before the fake now, in the text form kept in `last`; `ago(0s)` is now itself.
  // The cast brings the clock's time to the microseconds that the UTC time is built from.
  std::string ago(std::chrono::seconds by) {
    return time::toIso8601String(
        time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(clock_.now() - by)));
  }
  async::Outcome<bool> claim(const std::string& user, const std::string& key) {
    return corvanta::test::runTask(store_.claim(user, key));
  }
  // An absent record is parsed from the text "null" and gives a JSON null, not a parse error.
  nlohmann::json record(const std::string& user) {
    return nlohmann::json::parse(prefs_->getString(prefKey(user)).value_or("null"));
  }

  async::FakeClock clock_;
  // Must follow `clock_`, which it refers to; the store then measures its thirty days on that
  // clock.
  async::ScopedClockOverride useClock_{clock_};
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  ReleasedVotePromptStore store_{prefs_};
};

TEST_F(ReleasedVoteStoreTest, ThirtyDaysApartAndEachKeyOnce) {
  // Ten days are fewer than thirty, so K is refused although `seen` is empty.
  prefs_->setString(prefKey("u1"), nlohmann::json{{"last", ago(10 * 24h)}, {"seen", nlohmann::json::array()}}.dump());
  EXPECT_FALSE(claim("u1", "K").get());
  EXPECT_EQ(record("u1")["seen"], nlohmann::json::array());  // nothing written

  // 31 days are enough. The granted claim adds K behind "old" and moves `last` to now.
  prefs_->setString(prefKey("u1"), nlohmann::json{{"last", ago(31 * 24h)}, {"seen", {"old"}}}.dump());
  EXPECT_TRUE(claim("u1", "K").get());
  // A braced list of plain strings becomes a JSON array; only a list made up of pairs that begin
  // with a string becomes an object.
  EXPECT_EQ(record("u1")["seen"], (nlohmann::json{"old", "K"}));
  EXPECT_EQ(record("u1")["last"], ago(0s));

  // After 400 days the interval no longer stands in the way, so K is refused because of `seen`,
  // which does not expire. The refusal must leave `last` alone, or "other" would be refused at the
  // same moment.
  clock_.advance(400 * 24h);
  EXPECT_FALSE(claim("u1", "K").get());
  EXPECT_TRUE(claim("u1", "other").get());
}

TEST_F(ReleasedVoteStoreTest, AbsentOrUnparsableLastAllowsAndAnotherUserIsApart) {
  EXPECT_TRUE(claim("u1", "K").get());
  // Same key and same moment as u1, yet granted: both the interval and the seen keys are kept per
  // user.
  EXPECT_TRUE(claim("u2", "K").get());
  // "yesterday" is no readable time and counts as no `last` at all, but the rest of the record
  // still holds: "A" stays in `seen`.
  prefs_->setString(prefKey("u3"), R"({"last":"yesterday","seen":["A"]})");
  EXPECT_TRUE(claim("u3", "K").get());
  EXPECT_EQ(record("u3")["seen"], (nlohmann::json{"A", "K"}));
}

TEST_F(ReleasedVoteStoreTest, ARecordThatIsNotAnObjectFailsAndTheChainGoesOn) {
  // Two kinds of broken record: valid JSON that is an array, and a stored bool where a string is
  // expected. Both claims end in an error, not in a plain false.
  prefs_->setString(prefKey("u1"), R"(["K"])");
  prefs_->setBool(prefKey("u2"), true);
  auto first = store_.claim("u1", "K");
  auto second = store_.claim("u2", "K");
  // Created while the two failing claims are still unawaited, so their errors must not keep a
  // later claim from being granted.
  auto third = store_.claim("u4", "K");
  EXPECT_FALSE(corvanta::test::runTask(std::move(first)).ok());
  EXPECT_FALSE(corvanta::test::runTask(std::move(second)).ok());
  EXPECT_TRUE(corvanta::test::runTask(std::move(third)).get());
}

TEST_F(ReleasedVoteStoreTest, OverlappingClaimsOfTheSameKeyLetOnlyTheFirstThrough) {
  // The first claim records K at the current time. The second then finds K in `seen`; the third
  // has a new key but comes zero days after `last`, so it is refused as well.
  auto a = store_.claim("u1", "K");
  auto b = store_.claim("u1", "K");
  auto c = store_.claim("u1", "L");
  EXPECT_TRUE(corvanta::test::runTask(std::move(a)).get());
  EXPECT_FALSE(corvanta::test::runTask(std::move(b)).get());
  EXPECT_FALSE(corvanta::test::runTask(std::move(c)).get());
}

// `day` counts from a fixed start, so only the order matters: a higher day is a newer update.
AppNotification releasedUpdate(const std::string& feedbackId, int day, bool unread = true) {
  AppNotification n;
  n.id = "n-" + feedbackId;
  n.kind = AppNotificationKind::roadmapUpdate;
  n.status = FeedbackStatus::released;
  n.feedbackId = feedbackId;
  n.isUnread = unread;
  n.createdAt = time::DateTime::utc(time::Instant{} + std::chrono::hours(24 * day));
  return n;
}

RoadmapItem roadmapEntry(const std::string& id, FeedbackStatus status, bool voted) {
  RoadmapItem item;
  item.id = id;
  item.status = status;
  item.hasVoted = voted;
  return item;
}

TEST(ReleasedVoteCandidateTest, NewestUnreadReleasedUpdateOfAVotedReleasedItem) {
  // Only "a" and "c" can be celebrated: "b" was not voted for, and "d" is voted for but still in
  // beta.
  const std::vector<RoadmapItem> roadmap = {roadmapEntry("a", FeedbackStatus::released, true),
                                            roadmapEntry("b", FeedbackStatus::released, false),
                                            roadmapEntry("c", FeedbackStatus::released, true),
                                            roadmapEntry("d", FeedbackStatus::beta, true)};
  // The roadmap has "c" as released, but this update speaks of beta; the update's own status has
  // to be released too.
  auto moved = releasedUpdate("c", 9);
  moved.status = FeedbackStatus::beta;
  // Where a newer update is unfit, the older "a" is expected, so the search must go on past it. In
  // the first case "c" of day 5 beats "a" of day 1 though it is listed second.
  struct Case {
    const char* what;
    std::vector<AppNotification> inbox;
    std::optional<std::string> expected;
  } cases[] = {
      {"newest first", {releasedUpdate("a", 1), releasedUpdate("c", 5)}, "c"},
      {"not voted for is skipped", {releasedUpdate("b", 9), releasedUpdate("a", 1)}, "a"},
      {"read ones do not count", {releasedUpdate("c", 9, false), releasedUpdate("a", 1)}, "a"},
      {"item not released on the roadmap", {releasedUpdate("d", 9)}, std::nullopt},
      {"item gone from the roadmap", {releasedUpdate("gone", 9)}, std::nullopt},
      {"update of another status", {moved}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = releasedVoteCandidate(c.inbox, roadmap);
    EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.expected);
  }
}

TEST(VoteCandidatesTest, OrderAndWaitingForTheEarlierMoments) {
  const RoadmapItem item = roadmapEntry("r1", FeedbackStatus::released, true);
  // Reduces the candidates to their keys in the order offered; a release goes by the id of its
  // roadmap item.
  auto keys = [](const VoteMoments& m) {
    std::vector<std::string> out;
    for (const auto& c : voteCandidatesOf(m)) out.push_back(c.key);
    return out;
  };
  using V = std::vector<std::string>;
  // With nothing left to wait for, the order is release, partner, weekly listening.
  EXPECT_EQ(keys({item, false, true, false, true}), (V{"r1", "partner-joined-v1", "weekly-listening-v1"}));
  // The first flag marks the release as still undecided. It holds back both later moments, though
  // each of them is ready.
  EXPECT_EQ(keys({std::nullopt, true, true, false, true}), V{});
  // The third flag does the same for the partner moment, so weekly listening waits although its
  // own flag, the fourth, is set.
  EXPECT_EQ(keys({std::nullopt, false, false, true, true}), V{});
  EXPECT_EQ(keys({std::nullopt, false, false, false, true}), V{"weekly-listening-v1"});
  // A partner moment that is ready, by the second flag, is offered even while the third flag is
  // set; that flag holds back only what comes after it.
  EXPECT_EQ(keys({std::nullopt, false, true, true, false}), V{"partner-joined-v1"});
  EXPECT_EQ(voteCandidatesOf({item, false, false, false, false}).front().release, item);
}

TEST(InboxHeadTest, FirstUnreadAndTheRestKeptWhileReloadingOrFailed) {
  NotificationList list;
  list.items = {releasedUpdate("a", 1, false), releasedUpdate("b", 2), releasedUpdate("c", 3)};
  // "a" is read, so "b" is the head, and "c" is the 1 other unread update.
  const InboxHead two{list.items[1], 1};
  EXPECT_EQ(inboxHeadOf(state::AsyncValue<NotificationList>::data(list)), two);
  EXPECT_EQ(inboxHeadOf(state::AsyncValue<NotificationList>::data(list).reloading()), two);
  // An error that still carries the earlier list gives the same head, so a failed reload does not
  // empty the card.
  EXPECT_EQ(inboxHeadOf(state::AsyncValue<NotificationList>::error(std::make_exception_ptr(std::runtime_error("x")), list)), two);
  EXPECT_EQ(inboxHeadOf(state::AsyncValue<NotificationList>::loading()), InboxHead{});
  // Only the read "a" is left. Having nothing unread gives the same empty head as a first load
  // with no list yet.
  list.items.resize(1);
  EXPECT_EQ(inboxHeadOf(state::AsyncValue<NotificationList>::data(list)), InboxHead{});
}

TEST(ReleasedVotePromptProviderTest, ReadsTheRoadmapOnlyForTheSignedInUserWithAnUnreadRelease) {
  testing_support::EngagementHarness h({weeklyListeningAccountProvider.overrideWithValue(std::optional<std::string>("u1"))});
  h.server.on("GET", h.at("/notifications"),
              ScriptedResponse::json(200, R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":1,"items":[)"
                                          R"({"id":"n1","kind":"roadmap_update","status":"released","feedback_id":"r3","is_unread":true}]})"));
  h.server.on("GET", h.at("/roadmap"),
              ScriptedResponse::json(200, R"({"items":[{"id":"r3","title":"Dark mode","status":"released","has_voted":true}]})"));
  // Loaded before the prompts are read, since they look in this inbox for an unread release.
  auto inbox = testing_support::watchLoaded(*h.container, notificationsControllerProvider);

  auto other = testing_support::watchLoaded(*h.container, releasedVotePromptProvider("u2"));
  // Two layers: the dereference needs a loaded value, and that value is an empty optional, meaning
  // no release to celebrate.
  EXPECT_EQ(*h.container->read(releasedVotePromptProvider("u2")).valueOrNull(), std::nullopt);
  EXPECT_EQ(h.server.count("GET", h.at("/roadmap")), 0u);

  // For the signed-in user, the unread update for "r3" leads to the roadmap read, where the item
  // is released and voted for.
  auto mine = testing_support::watchLoaded(*h.container, releasedVotePromptProvider("u1"));
  const auto& value = h.container->read(releasedVotePromptProvider("u1"));
  ASSERT_TRUE(value.valueOrNull() && value.valueOrNull()->has_value());
  EXPECT_EQ((*value.valueOrNull())->title, "Dark mode");

  // Replaced before the invalidation, so that the read it causes meets the 500.
  h.server.on("GET", h.at("/roadmap"), ScriptedResponse::json(500, R"({"detail":"down"})"));
  // Given without a user, this covers the prompts of both. The failed roadmap read must then show
  // as an error and not pass for having no release.
  h.container->invalidate(releasedVotePromptProvider);
  corvanta::test::runUntil([&] { return !h.container->read(releasedVotePromptProvider("u1")).isLoading(); });
  EXPECT_TRUE(h.container->read(releasedVotePromptProvider("u1")).hasError());
}

}  // namespace
}  // namespace corvanta::engagement
