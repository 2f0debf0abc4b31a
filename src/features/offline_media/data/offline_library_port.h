#pragma once

// What the offline media cache needs of the offline library store: the user's pins (which eviction
// never removes), the offline items (the order of verified downloads), and removing items and pins
// of media the cache deleted. The offline library store implements it over its per-user write
// chains (offline_library::OfflineLibraryStorePort).

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace corvanta::offline_media {

class OfflineLibraryPort {
 public:
  virtual ~OfflineLibraryPort() = default;
  // The pinned media ids; none when "pinned.json" exists but cannot be read, so that callers can
  // refuse to act on a guess (a prune then evicts nothing).
  virtual async::Task<std::optional<std::set<std::string>>> readPins(std::string userId) = 0;
  // The offline items, newest first; an unreadable file gives no items.
  virtual async::Task<std::vector<library::MediaItem>> readItems(std::string userId) = 0;
  virtual async::Task<void> removeItems(std::string userId, std::set<std::string> mediaIds) = 0;
  // Leaves an unreadable "pinned.json" as it is.
  virtual async::Task<void> unpin(std::string userId, std::set<std::string> mediaIds) = 0;
};

// The offline library store's port: what a cache built without one uses.
std::shared_ptr<OfflineLibraryPort> defaultOfflineLibraryPort();

}  // namespace corvanta::offline_media
