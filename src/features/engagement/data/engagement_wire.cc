/*
 * Turns the service's JSON objects into the engagement domain's records, one function per record.
 * Each reads its keys through JsonObject, whose accessors decide whether a key is required,
 * optional or has a default. Enumeration texts are matched against small tables or comparisons,
 * and an unknown text ends in a fallback or is skipped, so new values from the service do not
 * break reading. Times go through one shared helper. The functions keep no state, though the time
 * helper reads the current clock when it has no usable text.
 */
#include "features/engagement/data/engagement_wire.h"

#include <chrono>

#include "core/async/clock.h"

namespace corvanta::engagement::wire {

namespace {

// Any text other than the two named gives release, the empty one included; announcementFrom counts
// on this when it passes "" for an absent category.
AnnouncementCategory announcementCategoryOf(std::string_view text) {
  if (text == "feature") return AnnouncementCategory::feature;
  if (text == "notice") return AnnouncementCategory::notice;
  return AnnouncementCategory::release;
}

}  // namespace

// "received" has no entry in the table because the fallback yields it already.
FeedbackStatus feedbackStatusFrom(const std::optional<std::string>& text) {
  if (!text) return FeedbackStatus::received;
  static constexpr std::pair<std::string_view, FeedbackStatus> kStatuses[] = {
      {"reviewing", FeedbackStatus::reviewing}, {"planned", FeedbackStatus::planned},
      {"in_development", FeedbackStatus::inDevelopment}, {"beta", FeedbackStatus::beta},
      {"released", FeedbackStatus::released}, {"declined", FeedbackStatus::declined},
      {"duplicate", FeedbackStatus::duplicate}};
  for (const auto& [wire, status] : kStatuses) {
    if (wire == *text) return status;
  }
  return FeedbackStatus::received;
}

// Absent and unparsable texts both end at the current clock, so the caller gets a time in either
// case and cannot tell it from one that was sent.
time::DateTime localTimeOf(const json::JsonObject& o, std::string_view key) {
  if (auto text = o.optionalString(key)) {
    if (auto parsed = time::parseIso8601(*text)) return parsed->toLocal();
  }
  return time::DateTime::local(std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
}

FeedbackItem feedbackFrom(const json::JsonObject& o) {
  // Called for its check alone: a record without an id raises, although FeedbackItem is not given
  // the id.
  o.requiredString("id");
  FeedbackItem item;
  const auto kind = o.optionalString("kind");
  // An absent kind equals neither text and so becomes plain feedback, as does an unknown one.
  item.kind = kind == "bug" ? FeedbackKind::bug : kind == "feature" ? FeedbackKind::feature : FeedbackKind::feedback;
  item.body = o.stringOr("body", "");
  item.status = feedbackStatusFrom(o.optionalString("status"));
  item.statusNote = o.optionalString("status_note");
  item.isMerged = o.boolOr("is_merged", false);
  item.roadmapId = o.optionalString("roadmap_id");
  item.roadmapTitle = o.optionalString("roadmap_title");
  return item;
}

FeedbackImpact impactFrom(const std::optional<json::JsonObject>& o) {
  FeedbackImpact impact;
  if (!o) return impact;
  impact.total = o->truncatedIntOr("total", 0);
  // Two spellings of the key are accepted and the one with the underscore wins: {"in_review": 2,
  // "inReview": 5} gives 2.
  impact.inReview = o->has("in_review") ? o->truncatedIntOr("in_review", 0) : o->truncatedIntOr("inReview", 0);
  impact.released = o->truncatedIntOr("released", 0);
  impact.published = o->truncatedIntOr("published", 0);
  impact.votes = o->truncatedIntOr("votes", 0);
  return impact;
}

// The id alone is required, as votes, follows and comments are addressed by it; a missing title
// becomes an empty text.
RoadmapItem roadmapItemFrom(const json::JsonObject& o) {
  RoadmapItem item;
  item.id = o.requiredString("id");
  item.title = o.stringOr("title", "");
  item.status = feedbackStatusFrom(o.optionalString("status"));
  item.category = feedbackCategoryFrom(o.optionalString("category"));
  item.voteCount = o.intOr("vote_count", 0);
  item.hasVoted = o.boolOr("has_voted", false);
  item.isFollowing = o.boolOr("is_following", false);
  return item;
}

AppNotification notificationFrom(const json::JsonObject& o) {
  static constexpr std::pair<std::string_view, AppNotificationKind> kKinds[] = {
      {"request_status", AppNotificationKind::requestStatus}, {"roadmap_update", AppNotificationKind::roadmapUpdate},
      {"team_reply", AppNotificationKind::teamReply},         {"broadcast", AppNotificationKind::broadcast},
      {"partner_playlist", AppNotificationKind::partnerPlaylist}, {"new_media", AppNotificationKind::newMedia}};
  AppNotification n;
  n.id = o.requiredString("id");
  // An absent or unknown kind leaves the default that AppNotification gives the field.
  if (auto kind = o.tryString("kind")) {
    for (const auto& [wire, value] : kKinds) {
      if (wire == *kind) n.kind = value;
    }
  }
  n.title = o.stringOr("title", "");
  n.body = o.stringOr("body", "");
  n.createdAt = localTimeOf(o, "created_at");
  n.isUnread = o.boolOr("is_unread", false);
  n.isBanner = o.tryString("severity") == "banner";
  // Without a category the field keeps its default, whereas an announcement without one becomes a
  // release.
  if (auto category = o.optionalString("category")) n.category = announcementCategoryOf(*category);
  n.feedbackId = o.optionalString("feedback_id");
  // Tested first because feedbackStatusFrom turns an absent text into received, which would give a
  // status to notifications that carry none.
  if (auto status = o.optionalString("status")) n.status = feedbackStatusFrom(status);
  n.announcementId = o.optionalString("announcement_id");
  n.playlistId = o.optionalString("playlist_id");
  n.count = o.optionalInt("count");
  n.eventType = o.optionalString("event_type");
  n.chatId = o.optionalTruncatedInt("chat_id");
  return n;
}

Announcement announcementFrom(const json::JsonObject& o) {
  Announcement a;
  a.id = o.requiredString("id");
  // The title is required here, unlike in roadmap items and notifications, where it may be empty.
  a.title = o.requiredString("title");
  a.body = o.stringOr("body", "");
  a.category = announcementCategoryOf(o.optionalString("category").value_or(""));
  a.publishedAt = localTimeOf(o, "published_at");
  a.version = o.optionalString("version");
  a.featureKey = o.optionalString("feature_key");
  if (auto reactions = o.optionalObject("reactions")) {
    // The object maps reaction names to counts. Unknown names are skipped before their value is
    // looked at, so even an odd value under a new name does no harm, and a null count is taken as
    // 0.
    for (const auto& [name, value] : reactions->fields()) {
      auto reaction = announcementReactionFrom(name);
      if (!reaction) continue;
      a.reactionCounts.emplace_back(*reaction, value.isNull() ? 0 : value.asTruncatedInt());
    }
  }
  // An unknown name gives no reaction, as if the user had not reacted.
  if (auto mine = o.optionalString("my_reaction")) a.myReaction = announcementReactionFrom(*mine);
  return a;
}

RoadmapComment commentFrom(const json::JsonObject& o) {
  RoadmapComment c;
  c.id = o.requiredString("id");
  c.author = o.stringOr("author", "");
  c.body = o.stringOr("body", "");
  c.isMine = o.boolOr("is_mine", false);
  c.createdAt = localTimeOf(o, "created_at");
  c.fromTeam = o.boolOr("from_team", false);
  return c;
}

// Absent switches count as on for product and request updates but as off for Telegram messages.
NotificationPreferences preferencesFrom(const json::JsonObject& o) {
  static constexpr std::pair<std::string_view, TelegramMessagesStatus> kStatuses[] = {
      {"waiting", TelegramMessagesStatus::waiting}, {"on", TelegramMessagesStatus::on},
      {"unreachable", TelegramMessagesStatus::unreachable}};
  NotificationPreferences p;
  p.productUpdates = o.boolOr("product_updates", true);
  p.requestUpdates = o.boolOr("request_updates", true);
  p.telegramMessages = o.boolOr("telegram_messages", false);
  // Read for its type check alone, and the value is dropped: a non-boolean under this key still
  // raises.
  o.optionalBool("channel_updates");
  p.telegramBotUsername = o.optionalString("telegram_bot_username");
  // A status outside the table leaves telegramStatus at its default.
  if (auto status = o.tryString("telegram_status")) {
    for (const auto& [wire, value] : kStatuses) {
      if (wire == *status) p.telegramStatus = value;
    }
  }
  p.whatsNewSeenId = o.optionalString("whats_new_seen_id");
  return p;
}

// No key is required, so an empty object still gives a release, with empty version, title and
// body.
AppRelease releaseFrom(const json::JsonObject& o) {
  AppRelease r;
  r.version = o.stringOr("version", "");
  r.title = o.stringOr("title", "");
  r.body = o.stringOr("body", "");
  r.downloadUrl = o.optionalString("download_url");
  r.minSupportedVersion = o.optionalString("min_supported_version");
  r.nudgeBelow = o.optionalString("nudge_below");
  // The platform is checked for its type and not kept.
  o.optionalString("platform");
  return r;
}

}  // namespace corvanta::engagement::wire
