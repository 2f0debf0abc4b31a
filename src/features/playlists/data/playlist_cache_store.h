#pragma once

// The per-user file cache of the playlists: the last playlist list, the entries of the playlists
// opened most recently and the media of Home's playlist shelves, in "<support>/playlists/<user id>":
//   "list.json"                          the list, in its order
//   "items-" + safe(id) + ".json"        one playlist's entries, at most 1000; at most 20 such files
//   "shelf-" + safe(key) + "-" + kind + ".json"   one shelf's media
//
// Writes run one after another per user and report file errors; reads wait for the writes queued
// before them and never fail (nothing stands for a missing or unreadable file). A loader takes a
// generation number when it starts and passes it to its write, which writes nothing when a newer
// load, a removal or a pruning came in between.
//
// The write chains, the generation table and the record of erasures are shared by every instance
// of the process, so that the local data wipe (which erases through an instance of its own) stops
// the writes that the provider's instance has queued or has yet to queue for the erased users.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/storage/store_places.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_item.h"

namespace corvanta::playlists {

inline constexpr std::size_t kCachedItemsLimit = 1000;
inline constexpr std::size_t kCachedItemFilesLimit = 20;

class PlaylistCacheStore final : public storage::LocalUserData {
 public:
  static constexpr std::string_view kFolder = storage::places::kPlaylistCacheFolder;
  static constexpr std::string_view kListFile = "list.json";

  // Every UTF-16 code unit outside [A-Za-z0-9_-] becomes "_".
  static std::string safe(std::string_view id);
  static std::string itemsFileName(std::string_view playlistId);
  static std::string shelfFileName(std::string_view shelfKey, library::MediaKind kind);

  // Deletes the folders of every user not in `kept`; waits for their running writes first and
  // makes their queued and later-numbered writes do nothing.
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

  // Also deletes the entries of playlists no longer listed (and then every shelf file of the user).
  async::Task<void> writeList(std::string userId, std::vector<Playlist> playlists);
  async::Task<std::optional<std::vector<Playlist>>> readList(std::string userId);

  std::int64_t beginItemsRead(const std::string& userId, const std::string& playlistId);
  // Without a generation number it always writes.
  async::Task<void> writeItems(std::string userId, std::string playlistId, std::vector<PlaylistItem> items,
                               std::optional<std::int64_t> generation = std::nullopt);
  async::Task<std::optional<std::vector<PlaylistItem>>> readItems(std::string userId, std::string playlistId);
  // Deletes the playlist's entries and every shelf file of the user.
  async::Task<void> removeItems(std::string userId, std::string playlistId);

  std::int64_t beginShelfRead(const std::string& userId, const std::string& shelfKey, library::MediaKind kind);
  async::Task<void> writeShelf(std::string userId, std::string shelfKey, library::MediaKind kind,
                               std::vector<library::MediaItem> media, std::int64_t generation);
  async::Task<std::optional<std::vector<library::MediaItem>>> readShelf(std::string userId, std::string shelfKey,
                                                                        library::MediaKind kind);
};

// The process's store.
extern const state::Provider<std::shared_ptr<PlaylistCacheStore>> playlistCacheStoreProvider;

}  // namespace corvanta::playlists
