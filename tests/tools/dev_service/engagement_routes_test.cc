// The stand-in's engagement endpoints, read through the program's own engagement client.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <optional>
#include <set>

#include "core/config/build_constants.h"
#include "features/engagement/application/app_update.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "features/playlists/data/http_playlists_repository.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using engagement::AppNotificationKind;
using engagement::EngagementException;
using engagement::EngagementFailure;

class DevEngagementRoutesTest : public ::testing::Test {
 protected:
  // Unwraps a task that is expected to succeed. An error is recorded with its message and a
  // default T is returned, so the test goes on and T must be default constructible. Callers that
  // index into a result should keep in mind that it is then empty.
  template <typename T>
  T ok(async::Task<T> task) {
    auto outcome = test::runTask(std::move(task));
    if (outcome.error) {
      try {
        std::rethrow_exception(outcome.error);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      return T{};
    }
    return std::move(*outcome.value);
  }
  // A Task<void> has no value to hand back, so only its success is checked.
  void done(async::Task<void> task) { EXPECT_TRUE(test::runTask(std::move(task)).ok()); }
  // Returns the reason for which a task was refused. A task that succeeds and one that fails with
  // another exception type both end at ADD_FAILURE, and the value returned after that serves only
  // to complete the function.
  template <typename T>
  EngagementFailure failureOf(async::Task<T> task) {
    auto outcome = test::runTask(std::move(task));
    try {
      if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const EngagementException& e) {
      return e.failure();
    } catch (...) {
    }
    ADD_FAILURE() << "no refusal";
    return EngagementFailure::unexpected;
  }

  test::DevServiceHost host_;
  // Declared after host_, because the initialiser signs in through it; client_ likewise needs its
  // base URL.
  std::string token_ = host_.signIn();
  engagement::HttpEngagementRepository client_{host_.service.baseUrl()};
};

TEST_F(DevEngagementRoutesTest, RoadmapVotesFollowsAndSearch) {
  auto all = ok(client_.listRoadmap(token_));
  ASSERT_GE(all.size(), 20u);
  std::set<engagement::FeedbackStatus> statuses;
  for (const auto& item : all) statuses.insert(item.status);
  // Collecting the statuses in a set counts the distinct ones, so the demo items must cover eight
  // of them between them.
  EXPECT_EQ(statuses.size(), 8u);
  auto playback = ok(client_.listRoadmap(token_, engagement::RoadmapSort::top, "en", engagement::FeedbackCategory::playback));
  ASSERT_FALSE(playback.empty());
  for (const auto& item : playback) EXPECT_EQ(item.category, engagement::FeedbackCategory::playback);

  // A copy, so that voteCount keeps the number from before the vote. The item must also be the one
  // that the search for "crossfade" finds, as the result is compared with it.
  const auto target = all[1];
  ASSERT_FALSE(target.hasVoted);
  done(client_.setRoadmapVote(token_, target.id, true));
  // Written in capitals here and in small letters further down; both must find the item, so the
  // search ignores case.
  auto found = ok(client_.searchRoadmap(token_, "en", "CROSSFADE"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].voteCount, target.voteCount + 1);
  // Only a vote was sent, yet the item is followed too: voting also starts following.
  EXPECT_TRUE(found[0].hasVoted && found[0].isFollowing);
  // Ends the following without touching the vote, so the two can be changed separately.
  done(client_.setRoadmapFollow(token_, false, target.id));
  EXPECT_FALSE(ok(client_.searchRoadmap(token_, "en", "crossfade"))[0].isFollowing);
  // A typical first line finds both released and open requests.
  auto mixed = ok(client_.searchRoadmap(token_, "en", "gapless playlists please"));
  EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), [](const auto& i) { return i.status == engagement::FeedbackStatus::released; }));
  EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), [](const auto& i) { return i.status != engagement::FeedbackStatus::released; }));
  EXPECT_EQ(failureOf(client_.setRoadmapVote(token_, "no-such-item", true)), EngagementFailure::notFound);
}

TEST_F(DevEngagementRoutesTest, CommentsOnItemsAndAnnouncementsWithAnHourlyLimit) {
  auto comments = ok(client_.listComments(token_, "rm-lyrics"));
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_TRUE(comments[0].fromTeam);
  EXPECT_TRUE(comments[1].isMine);
  auto announcements = ok(client_.listAnnouncements(token_, "en"));
  ASSERT_EQ(announcements.size(), 3u);
  // Release notes take comments through the same call; the target argument tells the service which
  // kind of thing the id belongs to.
  EXPECT_FALSE(ok(client_.listComments(token_, announcements[0].id, engagement::CommentTarget::releaseNote)).empty());

  auto added = ok(client_.addComment(token_, "More please", "rm-lyrics"));
  EXPECT_TRUE(added.isMine);
  done(client_.deleteComment(token_, added.id, "rm-lyrics"));
  // With the comment added and deleted above, these four make five accepted posts. The sixth, just
  // below, is the one refused.
  for (int i = 0; i < 4; ++i) ok(client_.addComment(token_, "Note " + std::to_string(i), "rm-eq"));
  auto limited = test::runTask(client_.addComment(token_, "One more", "rm-eq"));
  try {
    std::rethrow_exception(limited.error);
  } catch (const EngagementException& e) {
    EXPECT_EQ(e.failure(), EngagementFailure::rateLimited);
    // The refusal must also say how long to wait; a missing value becomes 0 and fails the check.
    EXPECT_GT(e.retryAfterSeconds().value_or(0), 0);
  }
}

TEST_F(DevEngagementRoutesTest, InboxPreferencesReactionsFeedbackAndRelease) {
  auto inbox = ok(client_.listNotifications(token_, "en"));
  EXPECT_TRUE(inbox.fetchedAt.has_value());
  std::set<AppNotificationKind> kinds;
  std::optional<std::string> banner;
  for (const auto& n : inbox.items) {
    kinds.insert(n.kind);
    if (n.isBanner) banner = n.broadcastId();
  }
  EXPECT_EQ(kinds.count(AppNotificationKind::newMedia), 0u);  // the client drops them
  // The set counts kinds and not entries, so several notifications of one kind add only one.
  EXPECT_EQ(kinds.size(), 6u);
  // Partner events are titled with a playlist of the account's partner, which the playlists know.
  std::set<std::string> playlistIds;
  for (const auto& playlist : ok(playlists::HttpPlaylistsRepository(host_.service.baseUrl()).listPlaylists(token_)))
    playlistIds.insert(playlist.id());
  for (const auto& n : inbox.items) {
    if (n.kind != AppNotificationKind::partnerPlaylist) continue;
    EXPECT_EQ(n.title, "Us two") << n.id;
    ASSERT_TRUE(n.playlistId.has_value()) << n.id;
    EXPECT_EQ(playlistIds.count(*n.playlistId), 1u) << *n.playlistId;
  }
  // An assertion, because banner is dereferenced on the next line and would be empty if no item
  // were marked as a banner.
  ASSERT_EQ(banner, "spring");
  // The broadcast is marked through its own call and the rest through the one below, with the
  // current time. Both come before the unread count is expected to be 0.
  done(client_.markBroadcastRead(token_, *banner));
  done(client_.markNotificationsRead(token_, {}, time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()))));
  EXPECT_EQ(ok(client_.listNotifications(token_, "en")).unreadCount, 0);

  auto preferences = ok(client_.preferences(token_));
  EXPECT_EQ(preferences.telegramBotUsername, "CorvantaDemoBot");
  // Only this one field is set. Switching the messages on does not connect them at once: the
  // status goes to waiting.
  auto changed = ok(client_.updatePreferences(token_, {.telegramMessages = true}));
  EXPECT_EQ(changed.telegramStatus, engagement::TelegramMessagesStatus::waiting);

  auto announcement = ok(client_.listAnnouncements(token_, "en"))[1];
  done(client_.setAnnouncementReaction(token_, announcement.id, engagement::AnnouncementReaction::loved));
  auto reacted = ok(client_.listAnnouncements(token_, "en"))[1];
  // Compares whole records. The expected one is worked out by withReaction from the copy taken
  // earlier, so the service has to arrive at the same result as the client's own calculation.
  EXPECT_EQ(reacted, announcement.withReaction(engagement::AnnouncementReaction::loved));

  auto feedback = ok(client_.listMyFeedback(token_));
  EXPECT_EQ(feedback.items.size(), 3u);
  EXPECT_GT(feedback.impact.total, 0);
  ok(client_.submitFeedback(token_, "An idea", "hub", std::nullopt, engagement::FeedbackKind::feature));
  // The submission just before was accepted, and this one is refused although it is of a different
  // kind, so the limit on open feedback is not kept separately for each kind.
  EXPECT_EQ(failureOf(client_.submitFeedback(token_, "Another", "hub", std::nullopt, engagement::FeedbackKind::bug)),
            EngagementFailure::openLimit);

  EXPECT_EQ(ok(client_.latestRelease(std::nullopt, "en", "linux")), std::nullopt);
}

}  // namespace
}  // namespace corvanta::dev

namespace corvanta::dev {
namespace {

// Uses plain requests and compares the bodies as text, so the order and spacing of the JSON matter
// as well as its content.
TEST(DevEngagementInterestsTest, RegistersKnownPlatformsForTheAccount) {
  test::DevServiceHost host;
  const std::string token = host.signIn();
  EXPECT_EQ(host.send("GET", "/engagement/interests", token).body, "[]");
  EXPECT_EQ(host.send("POST", "/engagement/interests", token, R"({"feature_key":"ios"})").status, 204);
  // An unknown key is refused and must leave nothing behind: the list read next holds "ios" alone.
  EXPECT_EQ(host.send("POST", "/engagement/interests", token, R"({"feature_key":"android"})").status, 422);
  EXPECT_EQ(host.send("GET", "/engagement/interests", token).body, R"(["ios"])");
  // Signed in as another account, which must not see the interest registered by the first.
  EXPECT_EQ(host.send("GET", "/engagement/interests", host.signIn("+15550000002")).body, "[]");
  EXPECT_EQ(host.send("GET", "/engagement/interests", "").status, 401);
}

}  // namespace
}  // namespace corvanta::dev

namespace corvanta::dev {
namespace {

// Sets the release switch to one value after another and asks the client's own release logic what
// it makes of the answer for the version now running. The versions are not written into the test,
// so it keeps working when the build's version changes.
TEST(DevLatestReleaseTest, TheSwitchChoosesTheReleaseRelativeToTheBuild) {
  const std::string running(config::BuildConstants::clientVersion());
  // What is expected for one value of the switch: whether there is a release at all, whether it
  // forces an update, whether it is offered, and whether it gives somewhere to get it.
  struct Case {
    const char* choice;
    bool present, forced, offered, link;
  };
  // The forced-no-link row differs from forced only in its last column: the update is still
  // required and offered, but updateDestinations has nothing to return. An unrecognised value
  // behaves like no release.
  const Case cases[] = {
      {nullptr, false, false, false, false},        {"offered", true, false, true, true},
      {"forced", true, true, true, true},          {"forced-no-link", true, true, true, false},
      {"something else", false, false, false, false},
  };
  for (const Case& c : cases) {
    // Adds the switch value to failure messages, since all rows share the same checks.
    SCOPED_TRACE(c.choice ? c.choice : "(unset)");
    // A new host for each row, so no row sees the switch or state of the one before.
    test::DevServiceHost host;
    host.state.switches.latestRelease = c.choice ? c.choice : "";
    engagement::HttpEngagementRepository client(host.service.baseUrl());
    auto outcome = test::runTask(client.latestRelease(std::nullopt, "en", "linux"));
    ASSERT_TRUE(outcome.ok());
    ASSERT_EQ(outcome.value->has_value(), c.present);
    if (!c.present) continue;
    // Two steps: the first reaches the task's value, which is itself optional, and the second the
    // release in it. The check above has made sure that it is there.
    const engagement::AppRelease& release = **outcome.value;
    EXPECT_EQ(release.leavesBehind(running), c.forced);
    EXPECT_EQ(release.shouldOfferTo(running), c.offered);
    EXPECT_EQ(!engagement::updateDestinations(release).empty(), c.link);
  }
}

TEST(DevWhatsNewTest, ANewDemoUserHasOneAnnouncementPendingUntilItIsMarkedSeen) {
  test::DevServiceHost host;
  const std::string token = host.signIn("+15550000003");
  engagement::HttpEngagementRepository client(host.service.baseUrl());
  auto announcements = test::runTask(client.listAnnouncements(token, "en"));
  auto preferences = test::runTask(client.preferences(token));
  ASSERT_TRUE(announcements.ok() && preferences.ok());
  // What is pending is worked out on the client from the list of announcements and the id last
  // marked as seen; the service supplies just those two.
  auto pending = engagement::pendingWhatsNewOf(*announcements.value, preferences.value->whatsNewSeenId);
  ASSERT_TRUE(pending);
  engagement::PreferencesUpdate seen;
  seen.whatsNewSeenId = pending->id;
  ASSERT_TRUE(test::runTask(client.updatePreferences(token, seen)).ok());
  // Read again from the service, so that the final check proves the id was stored and not merely
  // accepted.
  preferences = test::runTask(client.preferences(token));
  ASSERT_TRUE(preferences.ok());
  EXPECT_EQ(engagement::pendingWhatsNewOf(*announcements.value, preferences.value->whatsNewSeenId), std::nullopt);
}

}  // namespace
}  // namespace corvanta::dev
