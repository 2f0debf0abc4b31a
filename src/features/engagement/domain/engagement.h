#pragma once

// What the engagement service speaks about: the user's feedback requests, the roadmap, comments, the
// notification inbox, announcements and the notification preferences. Records are immutable values;
// the service client reads them (http_engagement_repository.h) and every engagement screen shows them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/time/date_time.h"

namespace corvanta::engagement {

enum class FeedbackKind { feedback, bug, feature };
enum class FeedbackStatus { received, reviewing, planned, inDevelopment, beta, released, declined, duplicate };
enum class FeedbackCategory {
  playback,
  playlists,
  offline,
  search,
  telegram,
  desktop,
  mobile,
  appearance,
  sharing,
  performance,
  other
};
enum class RoadmapSort { updated, top, newest, trending };
enum class AppNotificationKind { announcement, requestStatus, roadmapUpdate, broadcast, partnerPlaylist, newMedia, teamReply };
enum class AnnouncementCategory { release, feature, notice };
enum class AnnouncementReaction { loved, good, problem };
enum class TelegramMessagesStatus { off, waiting, on, unreachable };
enum class CommentTarget { roadmap, releaseNote };

inline constexpr FeedbackCategory kAllFeedbackCategories[] = {
    FeedbackCategory::playback,   FeedbackCategory::playlists, FeedbackCategory::offline,
    FeedbackCategory::search,     FeedbackCategory::telegram,  FeedbackCategory::desktop,
    FeedbackCategory::mobile,     FeedbackCategory::appearance, FeedbackCategory::sharing,
    FeedbackCategory::performance, FeedbackCategory::other};

// The value names, which are also what the service is sent ("inDevelopment", "releaseNote", ...).
std::string_view nameOf(FeedbackKind kind);
std::string_view nameOf(FeedbackStatus status);
std::string_view nameOf(FeedbackCategory category);
std::string_view nameOf(RoadmapSort sort);
std::string_view nameOf(AppNotificationKind kind);
std::string_view nameOf(AnnouncementCategory category);
std::string_view nameOf(AnnouncementReaction reaction);
std::string_view nameOf(TelegramMessagesStatus status);

// The path segment of a target's comment endpoints: "roadmap" or "announcements".
std::string_view segmentOf(CommentTarget target);

// The category whose name equals `text` exactly; none for any other text.
std::optional<FeedbackCategory> feedbackCategoryFrom(const std::optional<std::string>& text);
// "loved", "good", "problem"; none for any other text.
std::optional<AnnouncementReaction> announcementReactionFrom(std::string_view text);

// One of the user's own feedback requests.
struct FeedbackItem {
  FeedbackKind kind = FeedbackKind::feedback;
  std::string body;
  FeedbackStatus status = FeedbackStatus::received;
  std::optional<std::string> statusNote;
  bool isMerged = false;
  std::optional<std::string> roadmapId;  // the roadmap item it was merged into or became
  std::optional<std::string> roadmapTitle;
  friend bool operator==(const FeedbackItem&, const FeedbackItem&) = default;
};

// The user's impact counters.
struct FeedbackImpact {
  std::int64_t total = 0;
  std::int64_t inReview = 0;
  std::int64_t released = 0;
  std::int64_t published = 0;
  std::int64_t votes = 0;
  friend bool operator==(const FeedbackImpact&, const FeedbackImpact&) = default;
};

struct RoadmapItem {
  std::string id;
  std::string title;
  FeedbackStatus status = FeedbackStatus::received;
  std::optional<FeedbackCategory> category;
  std::int64_t voteCount = 0;
  bool hasVoted = false;
  bool isFollowing = false;

  // Voting also follows; withdrawing a vote leaves the follow as it is. The count is not clamped.
  RoadmapItem withVote(bool voted) const;
  RoadmapItem copyWith(bool following, std::optional<bool> voted = std::nullopt,
                       std::optional<std::int64_t> votes = std::nullopt) const;
  friend bool operator==(const RoadmapItem&, const RoadmapItem&) = default;
};

// One entry of the notification inbox.
struct AppNotification {
  std::string id;
  AppNotificationKind kind = AppNotificationKind::announcement;
  std::string title;
  std::string body;
  time::DateTime createdAt = time::DateTime::local({});
  bool isUnread = false;
  bool isBanner = false;
  std::optional<AnnouncementCategory> category;
  std::optional<std::string> feedbackId;
  std::optional<FeedbackStatus> status;
  std::optional<std::string> announcementId;
  std::optional<std::string> playlistId;
  std::optional<std::int64_t> count;       // partner playlists: how many changes it groups
  std::optional<std::string> eventType;    // partner playlists: the kind of change
  std::optional<std::int64_t> chatId;      // new media: the chat

  // For a broadcast, the part of the id after its last ":" (the whole id without one); none for
  // every other kind. The read-marking calls name the broadcast by it.
  std::optional<std::string> broadcastId() const;
  friend bool operator==(const AppNotification&, const AppNotification&) = default;
};

// One announcement or release note.
struct Announcement {
  std::string id;
  std::string title;
  std::string body;
  AnnouncementCategory category = AnnouncementCategory::release;
  time::DateTime publishedAt = time::DateTime::local({});
  std::optional<std::string> version;
  std::optional<std::string> featureKey;
  // In the order the service listed them.
  std::vector<std::pair<AnnouncementReaction, std::int64_t>> reactionCounts;
  std::optional<AnnouncementReaction> myReaction;

  // The count of a reaction; 0 when the map lacks it.
  std::int64_t countOf(AnnouncementReaction reaction) const;
  // A copy holding `reaction` (none withdraws) with the counts moved from the old one to it.
  Announcement withReaction(std::optional<AnnouncementReaction> reaction) const;
  friend bool operator==(const Announcement&, const Announcement&) = default;
};

struct RoadmapComment {
  std::string id;
  std::string author;
  std::string body;
  bool isMine = false;
  time::DateTime createdAt = time::DateTime::local({});
  bool fromTeam = false;
  friend bool operator==(const RoadmapComment&, const RoadmapComment&) = default;
};

// The account's notification choices as the service holds them.
struct NotificationPreferences {
  bool productUpdates = true;
  bool requestUpdates = true;
  bool telegramMessages = false;
  std::optional<std::string> telegramBotUsername;
  TelegramMessagesStatus telegramStatus = TelegramMessagesStatus::off;
  std::optional<std::string> whatsNewSeenId;  // the last announcement the what's-new sheet showed
  friend bool operator==(const NotificationPreferences&, const NotificationPreferences&) = default;
};

// The feedback list reply.
struct FeedbackList {
  FeedbackImpact impact;
  std::vector<FeedbackItem> items;
  friend bool operator==(const FeedbackList&, const FeedbackList&) = default;
};

// The notification list reply.
struct NotificationList {
  std::optional<time::DateTime> fetchedAt;
  std::vector<AppNotification> items;
  std::int64_t unreadCount = 0;
  friend bool operator==(const NotificationList&, const NotificationList&) = default;
};

}  // namespace corvanta::engagement
