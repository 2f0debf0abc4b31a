/*
 * Holds one UserData for each user id, reached both by the overridden calls and by a test's own
 * user(). What a test plants there is what the next call reads, and what a call stored can be
 * checked there without another call. Nothing locks the map, so calls and direct access must not
 * overlap on different threads.
 */
#pragma once

// The offline library store kept in memory, for tests of the library and the player: what the store
// on disk keeps, with direct access to each user's records and counts of the writes.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "features/offline_library/data/offline_library_store.h"

namespace corvanta::library::test {

class MemoryOfflineLibraryStore final : public offline_library::OfflineLibraryStore {
 public:
  static constexpr std::size_t kCachedMediaLimit = 500;

  async::Task<std::vector<MediaItem>> read(std::string userId) override;
  async::Task<void> upsert(std::string userId, MediaItem item) override;
  async::Task<void> upsertAll(std::string userId, std::vector<MediaItem> items) override;
  async::Task<void> remove(std::string userId, offline_library::MediaIds mediaIds) override;
  async::Task<offline_library::MediaIds> pinned(std::string userId) override;
  async::Task<void> pin(std::string userId, offline_library::MediaIds mediaIds) override;
  async::Task<void> unpin(std::string userId, offline_library::MediaIds mediaIds) override;
  async::Task<std::vector<MediaItem>> readCachedMedia(std::string userId) override;
  async::Task<void> writeCachedMedia(std::string userId, std::vector<MediaItem> items) override;
  async::Task<void> refreshCachedMedia(std::string userId, std::vector<MediaItem> items) override;
  async::Task<bool> cachedMediaWasTruncated(std::string userId) override;
  async::Task<std::optional<OfflineLibrarySnapshot>> readSnapshot(std::string userId) override;
  async::Task<void> writeSnapshot(std::string userId, OfflineLibrarySnapshot snapshot) override;
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

  struct UserData {
    std::vector<MediaItem> downloaded;
    offline_library::MediaIds pins;
    std::vector<MediaItem> cachedMedia;
    std::optional<OfflineLibrarySnapshot> snapshot;
    // Empty until writeCachedMedia runs or a test sets it; until then cachedMediaWasTruncated
    // judges by the list's size.
    std::optional<bool> truncated;
    int snapshotWrites = 0;
    // Counts calls of writeCachedMedia alone, even with an empty list; refreshCachedMedia leaves
    // it as it is.
    int cachedMediaWrites = 0;
  };
  // The reference stays valid while other users are added, as std::map does not move its entries,
  // but it dangles once eraseExcept drops this user.
  UserData& user(const std::string& userId) { return users_[userId]; }

 private:
  std::map<std::string, UserData> users_;
};

}  // namespace corvanta::library::test
