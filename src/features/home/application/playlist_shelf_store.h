#pragma once

// The shelves of Home that gather the media of several playlists ("playlist_merge"): which playlists
// belong to a shelf (the layout's ids, of the first one's kind) and the first 12 media of all of
// them, network first, cached per account in the playlist cache so that the shelf shows offline.

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist.h"

namespace corvanta::home {

inline constexpr std::int64_t kPlaylistShelfLimit = 12;

struct PlaylistShelfArgs {
  std::string accountId;
  std::string shelfKey = "playlist_merge";
  auto operator<=>(const PlaylistShelfArgs&) const = default;
};

// The shelf's playlists in the layout's order, all of the kind of the first one found.
extern const state::Family<state::FutureProvider<std::vector<playlists::Playlist>>, PlaylistShelfArgs>
    playlistShelfSourcesProvider;

// Audio when the first playlist is an audio playlist, video otherwise; none for no playlists.
std::optional<library::MediaKind> playlistShelfKind(const std::vector<playlists::Playlist>& playlists);

// The first media of the shelf's playlists, merged as the service orders them.
extern const state::Family<state::FutureProvider<std::vector<library::MediaItem>>, PlaylistShelfArgs>
    playlistShelfMediaProvider;

// The shelf's merged media from `offset` on, a page of 50, for the lists that page on from the
// shelf; an empty page when the shelf has no playlists.
async::Task<std::vector<library::MediaItem>> morePlaylistShelfMedia(state::ProviderContainer* container,
                                                                    PlaylistShelfArgs args, std::int64_t offset);

}  // namespace corvanta::home
