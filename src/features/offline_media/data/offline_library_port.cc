/*
 * Builds the concrete store port here, so the header needs only the interface.
 */
#include "features/offline_media/data/offline_library_port.h"

#include "features/offline_library/data/offline_library_store_port.h"

namespace corvanta::offline_media {

std::shared_ptr<OfflineLibraryPort> defaultOfflineLibraryPort() {
  // Each call makes a separate port object.
  return std::make_shared<offline_library::OfflineLibraryStorePort>();
}

}  // namespace corvanta::offline_media
