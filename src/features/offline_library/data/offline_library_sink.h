#pragma once

// The audio handler's records of media it played from complete cached files, kept in the offline
// library store (on the user's write chain like every other change of the offline items).

#include <memory>

#include "features/playback/data/audio_handler_ports.h"

namespace corvanta::offline_library {

class OfflineLibraryStore;

class OfflineLibraryStoreSink final : public playback::OfflineLibrarySink {
 public:
  explicit OfflineLibraryStoreSink(std::shared_ptr<OfflineLibraryStore> store);
  async::Task<void> upsert(std::string userId, library::MediaItem item) override;

 private:
  std::shared_ptr<OfflineLibraryStore> store_;
};

// The handler's sink over a store of its own; the write chains are the process's, so its upserts
// still wait their turn behind the library's and the cache's changes.
std::shared_ptr<playback::OfflineLibrarySink> makeOfflineLibrarySink();

}  // namespace corvanta::offline_library
