#pragma once

// The account's Home layout as the service keeps it: the ordered shelves, which of them are on, how
// many may be on at once, the playlists gathered on playlist shelves and the chats chosen for
// discovery. Shelf keys: a system key or "custom:" + a source group id, optionally followed by
// ":video" for the video variant of the same shelf.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/library/domain/media_item.h"

namespace corvanta::home {

// The system shelf keys.
inline constexpr std::string_view kRecentShelf = "recent";
inline constexpr std::string_view kFavoritesShelf = "favorites";
inline constexpr std::string_view kMostPlayedShelf = "most_played";
inline constexpr std::string_view kLongPlaysShelf = "long_plays";
inline constexpr std::string_view kRediscoverShelf = "rediscover";
inline constexpr std::string_view kNewFromChannelsShelf = "new_from_channels";
inline constexpr std::string_view kSavedShelf = "saved";
inline constexpr std::string_view kOfflineShelf = "offline";
inline constexpr std::string_view kPrivatePlaylistsShelf = "private_playlists";
inline constexpr std::string_view kPartnerPlaylistsShelf = "partner_playlists";
// Compared as a whole key: its video variant is not a playlist shelf.
inline constexpr std::string_view kPlaylistMergeShelf = "playlist_merge";
inline constexpr std::string_view kChannelsShelf = "channels";
inline constexpr std::string_view kGroupsShelf = "groups";
inline constexpr std::string_view kPrivateShelf = "private";

inline constexpr std::string_view kVideoSuffix = ":video";
inline constexpr std::string_view kPersonalPrefix = "custom:";

struct HomeShelf {
  std::string key;
  bool enabled = false;
  // The service's position; after a local edit, the index in the new order.
  std::int64_t position = 0;
  std::vector<std::string> playlistIds;

  // `key` without a trailing ":video".
  std::string_view baseKey() const;
  library::MediaKind kind() const;
  bool isPersonal() const;
  // The source group of a personal shelf; none for a system shelf.
  std::optional<std::string> groupId() const;

  bool operator==(const HomeShelf&) const = default;
};

struct HomeLayout {
  static constexpr std::string_view kNoVersion = "0";

  // In display order.
  std::vector<HomeShelf> shelves;
  std::int64_t maxEnabled = 0;
  std::string version{kNoVersion};
  std::optional<std::vector<std::int64_t>> discoveryChatIds;

  // The shelves that are on, in order.
  std::vector<HomeShelf> enabled() const;
  std::int64_t enabledCount() const;
  // The playlists of every shelf with exactly this key, in shelf order.
  std::vector<std::string> playlistIdsFor(std::string_view key) const;

  bool operator==(const HomeLayout&) const = default;
};

// Reads the service's layout body; json::JsonFormatError when it is not a JSON object of the
// expected shape.
HomeLayout parseHomeLayout(std::string_view body);

// The body of a save: "version", "discovery_chat_ids" (only when given) and "shelves" with "key",
// "enabled" and "playlist_ids" each, in that order. The array order is the display order.
std::string encodeHomeLayoutSave(const std::vector<HomeShelf>& shelves, std::string_view version,
                                 const std::optional<std::vector<std::int64_t>>& discoveryChatIds);

}  // namespace corvanta::home
