#pragma once

// The playlists view's decisions, free of any view: which playlists a filter keeps, the row menu,
// and the Home shelves a playlist can be added to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/playlists/domain/playlist.h"
#include "features/telegram_sources/domain/source_group.h"

namespace corvanta::home {
struct HomeLayout;
}

namespace corvanta::playlists {

// The playlists of `type` in the controller's order; all of them without a filter.
std::vector<Playlist> filterPlaylists(const std::vector<Playlist>& playlists, std::optional<PlaylistType> type);

enum class PlaylistRowAction { addToShelf, share, copyLink, rename, deletePlaylist, leavePlaylist };

struct PlaylistRowMenuEntry {
  PlaylistRowAction action;
  bool enabled = true;
  friend bool operator==(const PlaylistRowMenuEntry&, const PlaylistRowMenuEntry&) = default;
};

// Add to a shelf (always), share and copy link, rename (own playlists), then delete or leave; all
// but the first need the network.
std::vector<PlaylistRowMenuEntry> playlistRowMenu(const Playlist& playlist, bool online);

// One Home shelf a playlist can be added to.
struct PlaylistShelfChoice {
  std::string key;    // "playlist_merge" or "custom:" + the group's id
  std::string title;  // empty for "playlist_merge": the caller's "From your playlists"
  std::int64_t playlistCount = 0;
  bool holdsPlaylist = false;
  friend bool operator==(const PlaylistShelfChoice&, const PlaylistShelfChoice&) = default;
};

// "playlist_merge" first, then the playlist groups in their order, each with what the layout holds.
std::vector<PlaylistShelfChoice> playlistShelfChoices(const home::HomeLayout& layout,
                                                      const std::vector<telegram_sources::TelegramSourceGroup>& groups,
                                                      const std::string& playlistId);

}  // namespace corvanta::playlists
