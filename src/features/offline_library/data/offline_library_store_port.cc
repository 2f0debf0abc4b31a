/*
 * Forwards the media cache's reads and removals to the shared offline library store, moving the
 * arguments on and handing back the store's own task, so nothing is awaited or caught here.
 */
#include "features/offline_library/data/offline_library_store_port.h"

#include "features/offline_library/data/offline_library_store.h"

namespace corvanta::offline_library {

// A null argument is replaced by a new store object here, so the methods below can call through
// store_ without a check.
OfflineLibraryStorePort::OfflineLibraryStorePort(std::shared_ptr<SharedOfflineLibraryStore> store)
    : store_(store ? std::move(store) : std::make_shared<SharedOfflineLibraryStore>()) {}

async::Task<std::optional<std::set<std::string>>> OfflineLibraryStorePort::readPins(std::string userId) {
  return store_->readPinsOrNone(std::move(userId));
}

async::Task<std::vector<library::MediaItem>> OfflineLibraryStorePort::readItems(std::string userId) {
  return store_->read(std::move(userId));
}

async::Task<void> OfflineLibraryStorePort::removeItems(std::string userId, std::set<std::string> mediaIds) {
  return store_->remove(std::move(userId), std::move(mediaIds));
}

async::Task<void> OfflineLibraryStorePort::unpin(std::string userId, std::set<std::string> mediaIds) {
  return store_->unpinUnlessUnreadable(std::move(userId), std::move(mediaIds));
}

}  // namespace corvanta::offline_library
