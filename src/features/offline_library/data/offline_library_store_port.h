#pragma once

// The offline media cache's view of the offline library store: its reads and its removals of items
// and pins run through the store's per-user write chains, so they never overwrite a change of the
// library or the player that runs at the same time.

#include <memory>

#include "features/offline_media/data/offline_library_port.h"

namespace corvanta::offline_library {

class SharedOfflineLibraryStore;

class OfflineLibraryStorePort final : public offline_media::OfflineLibraryPort {
 public:
  // No store: a store object of its own (the chains are the process's either way).
  explicit OfflineLibraryStorePort(std::shared_ptr<SharedOfflineLibraryStore> store = nullptr);

  async::Task<std::optional<std::set<std::string>>> readPins(std::string userId) override;
  async::Task<std::vector<library::MediaItem>> readItems(std::string userId) override;
  async::Task<void> removeItems(std::string userId, std::set<std::string> mediaIds) override;
  async::Task<void> unpin(std::string userId, std::set<std::string> mediaIds) override;

 private:
  std::shared_ptr<SharedOfflineLibraryStore> store_;
};

}  // namespace corvanta::offline_library
