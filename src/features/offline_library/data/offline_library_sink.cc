/*
 * Passes each record on to the store and returns the store's own task. That task uses a plain
 * pointer to the store, so the sink or another owner must outlive it.
 */
#include "features/offline_library/data/offline_library_sink.h"

#include "features/offline_library/data/offline_library_store.h"

namespace corvanta::offline_library {

OfflineLibraryStoreSink::OfflineLibraryStoreSink(std::shared_ptr<OfflineLibraryStore> store)
    : store_(std::move(store)) {}

async::Task<void> OfflineLibraryStoreSink::upsert(std::string userId, library::MediaItem item) {
  return store_->upsert(std::move(userId), std::move(item));
}

std::shared_ptr<playback::OfflineLibrarySink> makeOfflineLibrarySink() {
  return std::make_shared<OfflineLibraryStoreSink>(std::make_shared<SharedOfflineLibraryStore>());
}

}  // namespace corvanta::offline_library
