#pragma once

// The read paths beside the playlist list: one playlist's entries (the service first, the cache
// while offline or when the network fails), one media item's memberships, and the media of several
// playlists merged into one list (Home's playlist shelves).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/data/playlists_repository.h"
#include "features/playlists/domain/playlist_item.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::playlists {

// At most 5 pages of 200 entries are loaded.
inline constexpr std::int64_t kLoadedItemsLimit = 1000;

// The entries of one playlist, in the service's order. Disposed when unwatched; no retry by itself.
extern const state::Family<state::FutureProvider<std::vector<PlaylistItem>>, std::string> playlistItemsProvider;
// The entries that hold one media item, one per playlist. Disposed when unwatched; no retry by itself.
extern const state::Family<state::FutureProvider<std::vector<PlaylistMembership>>, std::string>
    mediaMembershipsProvider;

// The user id of the signed-in session, which names the user's cache folder; none while signed out.
std::optional<std::string> playlistCacheUserId(state::Ref& ref);

using PlaylistTokenSource = std::function<async::Task<std::string>()>;

// The media of the playlists' merged entries, in the service's order. No playlist ids: an empty list,
// without a token or a request. Home's shelves ask for 12, the lists opened from them for pages of 50.
async::Task<std::vector<library::MediaItem>> loadMergedPlaylistMedia(PlaylistTokenSource tokenSource, std::int64_t limit,
                                                                     std::vector<std::string> playlistIds,
                                                                     std::shared_ptr<PlaylistsRepository> repository,
                                                                     std::int64_t offset = 0);

}  // namespace corvanta::playlists
