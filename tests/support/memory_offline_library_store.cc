/*
 * Keeps each user's records in a map and reaches them through user(), which makes an empty record
 * on first use, even for a read. Downloads, pins, cached media and the snapshot are stored apart,
 * so changing one leaves the others as they were. The arguments come by value, so each coroutine
 * holds its own copies for as long as it runs.
 */
#include "tests/support/memory_offline_library_store.h"

#include <set>

namespace corvanta::library::test {

async::Task<std::vector<MediaItem>> MemoryOfflineLibraryStore::read(std::string userId) {
  co_return user(userId).downloaded;
}

async::Task<void> MemoryOfflineLibraryStore::upsert(std::string userId, MediaItem item) {
  std::vector<MediaItem> items;
  items.push_back(std::move(item));
  co_await upsertAll(std::move(userId), std::move(items));
}

async::Task<void> MemoryOfflineLibraryStore::upsertAll(std::string userId, std::vector<MediaItem> items) {
  // Returns before user() is called, so an empty list does not even create the user's record.
  if (items.empty()) co_return;
  UserData& data = user(userId);
  std::set<std::string> ids;
  for (const auto& item : items) ids.insert(item.id());
  for (auto& stored : data.downloaded) {
    // New items come first and stored ones follow unless replaced: [a, b] with [b2, c] arriving,
    // b2 having b's id, becomes [b2, c, a]. The ids were gathered beforehand because `items` grows
    // here.
    if (!ids.count(stored.id())) items.push_back(stored);
  }
  data.downloaded = std::move(items);
  co_return;
}

async::Task<void> MemoryOfflineLibraryStore::remove(std::string userId, offline_library::MediaIds mediaIds) {
  std::erase_if(user(userId).downloaded, [&mediaIds](const MediaItem& item) { return mediaIds.count(item.id()) > 0; });
  co_return;
}

async::Task<offline_library::MediaIds> MemoryOfflineLibraryStore::pinned(std::string userId) {
  co_return user(userId).pins;
}

async::Task<void> MemoryOfflineLibraryStore::pin(std::string userId, offline_library::MediaIds mediaIds) {
  user(userId).pins.merge(mediaIds);
  co_return;
}

async::Task<void> MemoryOfflineLibraryStore::unpin(std::string userId, offline_library::MediaIds mediaIds) {
  for (const auto& id : mediaIds) user(userId).pins.erase(id);
  co_return;
}

async::Task<std::vector<MediaItem>> MemoryOfflineLibraryStore::readCachedMedia(std::string userId) {
  co_return user(userId).cachedMedia;
}

async::Task<void> MemoryOfflineLibraryStore::writeCachedMedia(std::string userId, std::vector<MediaItem> items) {
  UserData& data = user(userId);
  // Noted before the cut, which hides the true size: 501 items store 500 and give true, exactly
  // 500 give false.
  data.truncated = items.size() > kCachedMediaLimit;
  if (items.size() > kCachedMediaLimit) items.erase(items.begin() + kCachedMediaLimit, items.end());
  data.cachedMedia = std::move(items);
  ++data.cachedMediaWrites;
  co_return;
}

async::Task<void> MemoryOfflineLibraryStore::refreshCachedMedia(std::string userId, std::vector<MediaItem> items) {
  if (items.empty()) co_return;
  UserData& data = user(userId);
  for (auto& stored : data.cachedMedia) {
    for (const auto& item : items) {
      // Replaces in place, so order and length stay, and an item whose id is not cached is
      // ignored. The write count and the truncation flag do not change.
      if (item.id() == stored.id()) stored = item;
    }
  }
  co_return;
}

async::Task<bool> MemoryOfflineLibraryStore::cachedMediaWasTruncated(std::string userId) {
  const UserData& data = user(userId);
  // With no flag set, the size has to answer, so 500 items planted directly count as truncated.
  co_return data.truncated.value_or(data.cachedMedia.size() >= kCachedMediaLimit);
}

async::Task<std::optional<OfflineLibrarySnapshot>> MemoryOfflineLibraryStore::readSnapshot(std::string userId) {
  co_return user(userId).snapshot;
}

async::Task<void> MemoryOfflineLibraryStore::writeSnapshot(std::string userId, OfflineLibrarySnapshot snapshot) {
  UserData& data = user(userId);
  data.snapshot = std::move(snapshot);
  ++data.snapshotWrites;
  co_return;
}

async::Task<void> MemoryOfflineLibraryStore::eraseExcept(storage::KeptUsers kept) {
  std::erase_if(users_, [&kept](const auto& entry) { return kept.count(entry.first) == 0; });
  co_return;
}

}  // namespace corvanta::library::test
