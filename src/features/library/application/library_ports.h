#pragma once

// What the library controller needs of its neighbours, behind small interfaces: the offline library
// store and the media cache (offline media), the end of a session (sign-in), the user's minimum track
// duration (playback preferences) and the discovery shelf of the Home layout. Each has a provider;
// the neighbours put their real objects behind these providers, and tests override them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/authentication/application/auth_state.h"
#include "features/library/domain/library_state.h"

namespace corvanta::library {

// The per-user offline library records: downloaded items, the cached media list and the structure
// snapshot. Reads that fail give nothing; writes of one user never overlap.
class OfflineLibraryStore {
 public:
  virtual ~OfflineLibraryStore() = default;
  // The downloaded items.
  virtual async::Task<std::vector<MediaItem>> read(std::string userId) = 0;
  virtual async::Task<std::vector<MediaItem>> readCachedMedia(std::string userId) = 0;
  virtual async::Task<std::optional<OfflineLibrarySnapshot>> readSnapshot(std::string userId) = 0;
  virtual async::Task<bool> cachedMediaWasTruncated(std::string userId) = 0;
  virtual async::Task<void> writeSnapshot(std::string userId, OfflineLibrarySnapshot snapshot) = 0;
  // Replaces the cached media list (the store keeps the first 500).
  virtual async::Task<void> writeCachedMedia(std::string userId, std::vector<MediaItem> items) = 0;
  // Renews the stored entries that have the same ids.
  virtual async::Task<void> refreshCachedMedia(std::string userId, std::vector<MediaItem> items) = 0;
  // Stores the items first, followed by the stored items with other ids.
  virtual async::Task<void> upsertAll(std::string userId, std::vector<MediaItem> items) = 0;
};

// The offline media cache, as far as the library asks it: the path of a complete cached file.
class OfflineMediaCacheLookup {
 public:
  virtual ~OfflineMediaCacheLookup() = default;
  virtual async::Task<std::optional<std::string>> cachedFile(std::string userId, std::string mediaId,
                                                             bool touch) = 0;
};

// Ends the signed-in session after the service said it is over; the root view then shows sign-in.
class SessionEnder {
 public:
  virtual ~SessionEnder() = default;
  virtual async::Task<void> endSession(authentication::AuthFailure failure) = 0;
};

// The user's minimum track duration in seconds; none when the filter is off.
class MinimumDurationSource {
 public:
  virtual ~MinimumDurationSource() = default;
  virtual async::Task<std::optional<std::int64_t>> minimumDurationSeconds() = 0;
};

// The chats of the Home discovery shelf, saved with the account's Home layout.
class DiscoveryChatsSaver {
 public:
  virtual ~DiscoveryChatsSaver() = default;
  virtual async::Task<void> setDiscoveryChatIds(std::vector<std::int64_t> chatIds) = 0;
};

// The offline library store. Until the store on disk is in place, one in-memory store per process.
extern const state::Provider<std::shared_ptr<OfflineLibraryStore>> offlineLibraryStoreProvider;
// The media cache lookup. Until the cache is in place, no file is ever complete.
extern const state::Provider<std::shared_ptr<OfflineMediaCacheLookup>> offlineMediaCacheLookupProvider;
// The end of a session. Until the sign-in controller takes this over, only a warning is logged.
extern const state::Provider<std::shared_ptr<SessionEnder>> sessionEnderProvider;
// The minimum duration, read from the playback preference holder.
extern const state::Provider<std::shared_ptr<MinimumDurationSource>> minimumDurationSourceProvider;
// The Home layout's discovery chats. Until the Home layout is in place, every save is refused.
extern const state::Provider<std::shared_ptr<DiscoveryChatsSaver>> discoveryChatsSaverProvider;

}  // namespace corvanta::library
