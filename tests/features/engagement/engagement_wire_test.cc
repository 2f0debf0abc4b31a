/*
 * Feeds small JSON texts to the engagement readers and checks the records that come out. Each text
 * is parsed, its root object goes to one reader, and the test compares fields or expects a
 * JsonFormatError. The cases fix where a reader is lenient, falling back on an absent, null or
 * unknown value, and where it is strict, throwing on a wrong type; the line differs from field to
 * field. The last test needs no JSON and checks how votes and reactions change a record's counts.
 */
#include "features/engagement/data/engagement_wire.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/async/fake_clock.h"
#include "core/json/json_format_error.h"

namespace corvanta::engagement {
namespace {

using json::JsonDocument;

// The parsed document lives only during this call, so the record returned must own its data and
// keep nothing that points into the JSON.
template <typename R>
R readWire(const std::string& text, R (*read)(const json::JsonObject&)) {
  auto document = JsonDocument::parse(text);
  return read(document.root().asObject());
}

// The members text is either empty or starts with a comma, as it is pasted after the id:
// ,"count":3 becomes {"id":"n1","count":3}.
AppNotification wireNotification(const std::string& members) {
  return readWire<AppNotification>(R"({"id":"n1")" + members + "}", wire::notificationFrom);
}

// A kind that is missing, unknown or not a string reads as an announcement. Severity makes a
// banner only as the exact lower-case string, so "Banner" and true do not. A category that is
// absent or null stays empty, while an unknown word such as "gossip" becomes release.
TEST(EngagementWireTest, NotificationKindsSeverityAndCategories) {
  struct Case {
    std::string members;
    AppNotificationKind kind;
    bool banner;
    std::optional<AnnouncementCategory> category;
  };
  const std::vector<Case> cases = {
      {R"(,"kind":"new_media")", AppNotificationKind::newMedia, false, std::nullopt},
      {R"(,"kind":"team_reply","severity":"banner")", AppNotificationKind::teamReply, true, std::nullopt},
      {"", AppNotificationKind::announcement, false, std::nullopt},
      {R"(,"kind":7,"severity":"Banner")", AppNotificationKind::announcement, false, std::nullopt},
      {R"(,"kind":"announcement","severity":true,"category":null)", AppNotificationKind::announcement, false, std::nullopt},
      {R"(,"kind":"Broadcast","category":"gossip")", AppNotificationKind::announcement, false, AnnouncementCategory::release},
      {R"(,"kind":"partner_playlist","category":"notice")", AppNotificationKind::partnerPlaylist, false, AnnouncementCategory::notice},
  };
  for (const auto& c : cases) {
    auto n = wireNotification(c.members);
    EXPECT_EQ(n.kind, c.kind) << c.members;
    EXPECT_EQ(n.isBanner, c.banner) << c.members;
    EXPECT_EQ(n.category, c.category) << c.members;
  }
}

TEST(EngagementWireTest, NotificationFieldsAndBroadcastIds) {
  auto n = wireNotification(R"(,"kind":"partner_playlist","title":"T","count":3,"event_type":"item_added","chat_id":12.9,"status":"beta","is_unread":true)");
  EXPECT_EQ(n.count, 3);
  // The two numbers follow different rules: a chat id of 12.9 is cut to 12, but a count must be
  // written as an integer, so even 3.0 throws below.
  EXPECT_EQ(n.chatId, 12);
  EXPECT_EQ(n.status, FeedbackStatus::beta);
  EXPECT_TRUE(n.isUnread);
  EXPECT_EQ(n.broadcastId(), std::nullopt);
  EXPECT_THROW(wireNotification(R"(,"count":3.0)"), json::JsonFormatError);
  EXPECT_THROW(wireNotification(R"(,"category":5)"), json::JsonFormatError);

  // The broadcast id is what follows the last colon of the notification's id, or the whole id when
  // it has no colon. A colon at the very end gives an empty string, which is not the same as the
  // missing id of the partner playlist above.
  auto withId = [](const std::string& id) {
    return readWire<AppNotification>(R"({"id":")" + id + R"(","kind":"broadcast"})", wire::notificationFrom).broadcastId();
  };
  EXPECT_EQ(withId("broadcast:2026:spring"), "spring");
  EXPECT_EQ(withId("plain"), "plain");
  EXPECT_EQ(withId("a:b:"), "");
}

TEST(EngagementWireTest, FeedbackImpactFallbacks) {
  // This reader takes an optional object, so it cannot go through readWire. The document is a
  // local of the lambda and stays alive until the reader has returned.
  auto impactOf = [](const std::string& text) {
    auto document = JsonDocument::parse(text);
    return wire::impactFrom(document.root().asObject().optionalObject("impact"));
  };
  EXPECT_EQ(impactOf(R"({"impact":{"inReview":3}})").inReview, 3);
  // The snake_case name wins when both are there, but a null under it counts as absent and lets
  // the camelCase value through: 2 in this case, 5 in the next.
  EXPECT_EQ(impactOf(R"({"impact":{"in_review":2,"inReview":5}})").inReview, 2);
  EXPECT_EQ(impactOf(R"({"impact":{"in_review":null,"inReview":5}})").inReview, 5);
  EXPECT_EQ(impactOf(R"({"impact":{"total":4.9}})").total, 4);
  EXPECT_EQ(impactOf(R"({})"), FeedbackImpact{});
  EXPECT_EQ(impactOf(R"({"impact":null})"), FeedbackImpact{});
  // Absent and null both give an empty impact; a value of another type is an error and is not
  // treated as absent.
  EXPECT_THROW(impactOf(R"({"impact":[]})"), json::JsonFormatError);
  EXPECT_THROW(impactOf(R"({"impact":{"votes":"2"}})"), json::JsonFormatError);
}

TEST(EngagementWireTest, FeedbackItemsAndStatuses) {
  auto item = readWire<FeedbackItem>(
      R"({"id":"f1","kind":"bug","body":"b","status":"in_development","is_merged":true,"roadmap_id":"r1","created_at":"x"})",
      wire::feedbackFrom);
  EXPECT_EQ(item.kind, FeedbackKind::bug);
  EXPECT_EQ(item.status, FeedbackStatus::inDevelopment);
  EXPECT_TRUE(item.isMerged);
  EXPECT_EQ(item.roadmapId, "r1");
  // Unknown words fall back without an error: "idea" becomes plain feedback, and "inDevelopment"
  // is not the wire spelling in_development, so the status becomes received. The id has no such
  // fallback.
  auto plain = readWire<FeedbackItem>(R"({"id":"f2","kind":"idea","status":"inDevelopment"})", wire::feedbackFrom);
  EXPECT_EQ(plain.kind, FeedbackKind::feedback);
  EXPECT_EQ(plain.status, FeedbackStatus::received);
  EXPECT_EQ(plain.body, "");
  EXPECT_THROW(readWire<FeedbackItem>(R"({"kind":"bug"})", wire::feedbackFrom), json::JsonFormatError);
  EXPECT_THROW(readWire<FeedbackItem>(R"({"id":"f3","is_merged":"yes"})", wire::feedbackFrom), json::JsonFormatError);
}

TEST(EngagementWireTest, RoadmapItemCountsAndCategories) {
  auto item = readWire<RoadmapItem>(R"({"id":"r1","vote_count":null,"category":"Playback"})", wire::roadmapItemFrom);
  EXPECT_EQ(item.voteCount, 0);
  // An unknown roadmap category is dropped, unlike an announcement's, which falls back to release.
  // The match is case-sensitive, so "Playback" is unknown.
  EXPECT_EQ(item.category, std::nullopt);
  EXPECT_EQ(readWire<RoadmapItem>(R"({"id":"r1","category":"offline","vote_count":3})", wire::roadmapItemFrom).category,
            FeedbackCategory::offline);
  EXPECT_THROW(readWire<RoadmapItem>(R"({"id":"r1","vote_count":3.0})", wire::roadmapItemFrom), json::JsonFormatError);
  EXPECT_THROW(readWire<RoadmapItem>(R"({"id":7})", wire::roadmapItemFrom), json::JsonFormatError);
}

TEST(EngagementWireTest, AnnouncementReactionsAndTitles) {
  auto a = readWire<Announcement>(
      R"({"id":"a1","title":"T","reactions":{"loved":2,"wow":9,"good":null},"my_reaction":"meh","category":null})",
      wire::announcementFrom);
  using R = AnnouncementReaction;
  // The unknown reaction "wow" is left out, while a known one with a null count is kept at 0.
  EXPECT_EQ(a.reactionCounts, (std::vector<std::pair<R, std::int64_t>>{{R::loved, 2}, {R::good, 0}}));
  EXPECT_EQ(a.myReaction, std::nullopt);
  // Null means release for an announcement, whereas a notification with a null category has none.
  EXPECT_EQ(a.category, AnnouncementCategory::release);
  EXPECT_THROW(readWire<Announcement>(R"({"id":"a1"})", wire::announcementFrom), json::JsonFormatError);
  EXPECT_THROW(readWire<Announcement>(R"({"id":"a1","title":"T","reactions":{"good":"1"}})", wire::announcementFrom),
               json::JsonFormatError);
}

TEST(EngagementWireTest, UnparsableTimesAreTheTimeOfReading) {
  // The fake clock makes the time of reading a known value, so the fallback can be compared
  // exactly.
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  auto comment = readWire<RoadmapComment>(R"({"id":"c1","created_at":"yesterday"})", wire::commentFrom);
  // The clock's time is cut to microseconds to match the precision of the stored instant.
  EXPECT_EQ(comment.createdAt.instant(), std::chrono::time_point_cast<std::chrono::microseconds>(clock.now()));
  EXPECT_FALSE(comment.createdAt.isUtc());
  auto dated = readWire<RoadmapComment>(R"({"id":"c1","created_at":"2026-03-05T07:08:09Z"})", wire::commentFrom);
  // The expected time is converted to local time as well, so the check does not depend on the
  // machine's time zone.
  EXPECT_EQ(dated.createdAt, time::DateTime::utcFromFields(2026, 3, 5, 7, 8, 9).toLocal());
  EXPECT_THROW(readWire<RoadmapComment>(R"({"id":"c1","created_at":5})", wire::commentFrom), json::JsonFormatError);
}

TEST(EngagementWireTest, PreferencesDefaultsAndStatuses) {
  EXPECT_EQ(readWire<NotificationPreferences>("{}", wire::preferencesFrom), NotificationPreferences{});
  auto p = readWire<NotificationPreferences>(
      R"({"product_updates":false,"telegram_messages":true,"telegram_status":"waiting","telegram_bot_username":"bot","channel_updates":null})",
      wire::preferencesFrom);
  EXPECT_FALSE(p.productUpdates);
  EXPECT_TRUE(p.requestUpdates);
  EXPECT_EQ(p.telegramStatus, TelegramMessagesStatus::waiting);
  EXPECT_EQ(p.telegramBotUsername, "bot");
  // A telegram status of the wrong type reads as off, while a switch of the wrong type, as below,
  // throws.
  EXPECT_EQ(readWire<NotificationPreferences>(R"({"telegram_status":1})", wire::preferencesFrom).telegramStatus,
            TelegramMessagesStatus::off);
  EXPECT_THROW(readWire<NotificationPreferences>(R"({"channel_updates":"on"})", wire::preferencesFrom),
               json::JsonFormatError);
}

TEST(EngagementRecordsTest, VotesAndReactionsMoveCounts) {
  RoadmapItem item{"r1", "T", FeedbackStatus::planned, std::nullopt, 0, false, false};
  auto voted = item.withVote(true);
  EXPECT_EQ(voted.voteCount, 1);
  EXPECT_TRUE(voted.hasVoted && voted.isFollowing);
  auto withdrawn = voted.withVote(false);
  // Withdrawing the vote takes the count from 1 back to 0 but leaves the item followed, as
  // following is not undone with the vote.
  EXPECT_EQ(withdrawn.voteCount, 0);
  EXPECT_FALSE(withdrawn.hasVoted);
  EXPECT_TRUE(withdrawn.isFollowing);
  EXPECT_EQ(item.copyWith(true).isFollowing, true);

  using R = AnnouncementReaction;
  Announcement a;
  a.reactionCounts = {{R::loved, 1}, {R::good, 2}};
  a.myReaction = R::loved;
  auto good = a.withReaction(R::good);
  // The reaction moves from loved to good: loved falls from 1 to 0 and its entry disappears, good
  // rises from 2 to 3. The original record keeps both entries, and choosing good a second time
  // changes no count.
  EXPECT_EQ(good.reactionCounts, (std::vector<std::pair<R, std::int64_t>>{{R::good, 3}}));
  EXPECT_EQ(good.myReaction, R::good);
  EXPECT_EQ(a.reactionCounts.size(), 2u);
  EXPECT_EQ(good.withReaction(R::good).reactionCounts, good.reactionCounts);
  Announcement bare;
  // The reader's own reaction has no matching count here; taking it back must not create an entry
  // or a negative number.
  bare.myReaction = R::loved;
  auto none = bare.withReaction(std::nullopt);
  EXPECT_TRUE(none.reactionCounts.empty());
  EXPECT_EQ(none.myReaction, std::nullopt);
}

}  // namespace
}  // namespace corvanta::engagement
