#pragma once

// The smaller records of the playlist calls: activity events, invites, listening, memberships and
// the answers of batch operations. Plain values; those that hold no media compare by value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist_item.h"

namespace corvanta::json {
class JsonObject;
}

namespace corvanta::playlists {

enum class PlaylistEventType {
  playlistCreated,
  playlistRenamed,
  itemAdded,
  itemRemoved,
  itemsReordered,
  partnerJoined,
  partnerLeft,
  itemReacted,
  unknown
};
PlaylistEventType parsePlaylistEventType(std::optional<std::string_view> text);

enum class ForwardSkipReason {
  protected_,
  notAllowed,
  messageGone,
  alreadyInPlaylist,
  noFileId,
  notFound,
  kindMismatch,
  outsideSharedChat,
  unknown
};
ForwardSkipReason parseForwardSkipReason(std::optional<std::string_view> text);

// One entry of a playlist's activity feed. Holds media, so it has no equality.
struct PlaylistEvent {
  std::int64_t seq = 0;
  PlaylistEventType type = PlaylistEventType::unknown;
  std::string actorDisplayName{};
  bool actorIsViewer = false;
  time::DateTime createdAt = time::DateTime::utc({});
  bool unseen = false;
  std::optional<library::MediaItem> media{};
  // For renames.
  std::optional<std::string> newName{};
  std::optional<std::int64_t> seedCount{};
  // For reactions.
  std::optional<std::string> emoji{};

  // `readAt` stands in for a missing or unreadable "created_at". The object must carry a text "id".
  static PlaylistEvent fromJson(const json::JsonObject& object, time::DateTime readAt);
};

struct PlaylistEventPage {
  // Newest first, as the service sends them.
  std::vector<PlaylistEvent> events{};
  // Every event of the playlist.
  std::int64_t total = 0;
  std::int64_t unseenCount = 0;
  std::optional<std::int64_t> latestSeq{};

  static PlaylistEventPage fromJson(const json::JsonObject& object, time::DateTime readAt);
};

// An invite to join another account's partner playlist.
struct PartnerInvite {
  std::string id{};
  std::string playlistId{};
  // The playlist's name.
  std::string name{};
  std::string ownerDisplayName{};
  std::int64_t ownerTelegramId = 0;

  static PartnerInvite fromJson(const json::JsonObject& object);
  friend bool operator==(const PartnerInvite&, const PartnerInvite&) = default;
};

// The two partners' opt-in to see each other's listening.
struct PartnerListening {
  // The viewer has opted in.
  bool mine = false;
  // Both opted in and the service shows the plays.
  bool visible = false;
  std::optional<std::int64_t> yesterdayPlays{};

  static PartnerListening fromJson(const json::JsonObject& object);
  friend bool operator==(const PartnerListening&, const PartnerListening&) = default;
};

// One entry that holds a given media item.
struct PlaylistMembership {
  std::string playlistId{};
  std::string itemId{};

  static PlaylistMembership fromJson(const json::JsonObject& object);
  friend bool operator==(const PlaylistMembership&, const PlaylistMembership&) = default;
};

struct ForwardSkip {
  std::string mediaId{};
  ForwardSkipReason reason = ForwardSkipReason::unknown;

  static ForwardSkip fromJson(const json::JsonObject& object);
  friend bool operator==(const ForwardSkip&, const ForwardSkip&) = default;
};

// The entries one filing request created, and the media it refused.
struct ForwardResult {
  std::vector<PlaylistItem> items;
  std::vector<ForwardSkip> skipped;

  static ForwardResult fromJson(const json::JsonObject& object);
};

struct ArchiveResult {
  std::int64_t archived = 0;
  std::vector<ForwardSkipReason> skipped{};

  static ArchiveResult fromJson(const json::JsonObject& object);
  friend bool operator==(const ArchiveResult&, const ArchiveResult&) = default;
};

// The counts summed, the left refusals followed by the right ones.
ArchiveResult operator+(const ArchiveResult& left, const ArchiveResult& right);

// The answer to adding the media of a query.
struct PlaylistQueryAddResult {
  std::int64_t added = 0;
  std::int64_t skipped = 0;

  static PlaylistQueryAddResult fromJson(const json::JsonObject& object);
  friend bool operator==(const PlaylistQueryAddResult&, const PlaylistQueryAddResult&) = default;
};

// The answer to sending a playlist to a chat; `refused` sums the service's refusals by reason.
struct PlaylistSendResult {
  std::int64_t notAttempted = 0;
  std::int64_t refused = 0;
  std::int64_t sent = 0;
  std::int64_t skipped = 0;

  static PlaylistSendResult fromJson(const json::JsonObject& object);
  friend bool operator==(const PlaylistSendResult&, const PlaylistSendResult&) = default;
};

// Media id to the number of playlists that hold it.
using MembershipCounts = std::map<std::string, std::int64_t>;
MembershipCounts membershipCountsFromJson(const json::JsonObject& object);

// The query whose media `addItemsFromQuery` files; `sort` is "oldest", "title", "artist" or "recent".
struct PlaylistMediaQuery {
  std::optional<std::int64_t> chatId{};
  std::optional<std::vector<std::int64_t>> chatIds{};
  std::optional<std::string> query{};
  std::optional<std::string> artist{};
  std::string sort = "recent";
  friend bool operator==(const PlaylistMediaQuery&, const PlaylistMediaQuery&) = default;
};

}  // namespace corvanta::playlists
