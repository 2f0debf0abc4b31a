#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "features/library/application/library_ports.h"

namespace corvanta::library {

// The offline library store kept in memory: what a store on disk keeps, for the life of the
// process. Stands in until the store on disk is in place, and serves tests.
class MemoryOfflineLibraryStore final : public OfflineLibraryStore {
 public:
  static constexpr std::size_t kCachedMediaLimit = 500;

  async::Task<std::vector<MediaItem>> read(std::string userId) override;
  async::Task<std::vector<MediaItem>> readCachedMedia(std::string userId) override;
  async::Task<std::optional<OfflineLibrarySnapshot>> readSnapshot(std::string userId) override;
  async::Task<bool> cachedMediaWasTruncated(std::string userId) override;
  async::Task<void> writeSnapshot(std::string userId, OfflineLibrarySnapshot snapshot) override;
  async::Task<void> writeCachedMedia(std::string userId, std::vector<MediaItem> items) override;
  async::Task<void> refreshCachedMedia(std::string userId, std::vector<MediaItem> items) override;
  async::Task<void> upsertAll(std::string userId, std::vector<MediaItem> items) override;

  // Direct access for tests and start-up seeding.
  struct UserData {
    std::vector<MediaItem> downloaded;
    std::vector<MediaItem> cachedMedia;
    std::optional<OfflineLibrarySnapshot> snapshot;
    std::optional<bool> truncated;
    int snapshotWrites = 0;
    int cachedMediaWrites = 0;
  };
  UserData& user(const std::string& userId) { return users_[userId]; }

 private:
  std::map<std::string, UserData> users_;
};

}  // namespace corvanta::library
