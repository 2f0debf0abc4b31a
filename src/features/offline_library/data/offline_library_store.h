#pragma once

// What lets the library work without the service, per user: the offline items (records of media the
// user downloaded or played from the cache, newest first), the pins (media ids eviction keeps), the
// cached media (the library's last unfiltered list, at most 500 records) and the library snapshot.
//
// Files: "<support>/offline-library/<user id>/{items,pinned,cached-media}.json", written compactly
// through a temporary file and a rename. The snapshot is the preference
// "offline-library.snapshot.v1.<user id>"; "offline-library.items.<user id>" is where the offline
// items used to live and is moved to "items.json" on first read.
//
// Changes of one user's files run one after another on a chain shared by every store object of the
// process. Reads never fail; writes fail with the file system's error, and so do the changes already
// waiting behind a failed one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/storage/store_places.h"
#include "features/library/domain/library_state.h"
#include "features/library/domain/media_item.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::offline_library {

using library::MediaItem;
using library::OfflineLibrarySnapshot;
using MediaIds = std::set<std::string>;

class OfflineLibraryStore : public storage::LocalUserData {
 public:
  virtual async::Task<std::vector<MediaItem>> read(std::string userId) = 0;
  virtual async::Task<void> upsert(std::string userId, MediaItem item) = 0;
  // Puts the items first, in their order, replacing stored items of the same ids.
  virtual async::Task<void> upsertAll(std::string userId, std::vector<MediaItem> items) = 0;
  virtual async::Task<void> remove(std::string userId, MediaIds mediaIds) = 0;
  virtual async::Task<MediaIds> pinned(std::string userId) = 0;
  virtual async::Task<void> pin(std::string userId, MediaIds mediaIds) = 0;
  virtual async::Task<void> unpin(std::string userId, MediaIds mediaIds) = 0;
  virtual async::Task<std::vector<MediaItem>> readCachedMedia(std::string userId) = 0;
  virtual async::Task<void> writeCachedMedia(std::string userId, std::vector<MediaItem> items) = 0;
  // Replaces cached records by newer versions of the same ids; never adds or drops records.
  virtual async::Task<void> refreshCachedMedia(std::string userId, std::vector<MediaItem> items) = 0;
  virtual async::Task<bool> cachedMediaWasTruncated(std::string userId) = 0;
  virtual async::Task<std::optional<OfflineLibrarySnapshot>> readSnapshot(std::string userId) = 0;
  virtual async::Task<void> writeSnapshot(std::string userId, OfflineLibrarySnapshot snapshot) = 0;
};

class SharedOfflineLibraryStore final : public OfflineLibraryStore {
 public:
  static constexpr const char* kFolder = storage::places::kOfflineLibraryFolder;
  static constexpr const char* kItemsFile = "items.json";
  static constexpr const char* kPinnedFile = "pinned.json";
  static constexpr const char* kCachedMediaFile = "cached-media.json";
  static constexpr const char* kSnapshotPrefix = "offline-library.snapshot.v1.";
  static constexpr const char* kLegacyItemsPrefix = "offline-library.items.";
  static constexpr std::size_t kCachedMediaLimit = 500;

  // No store: the process-wide preferences.
  explicit SharedOfflineLibraryStore(std::shared_ptr<storage::Preferences> store = nullptr);

  async::Task<std::vector<MediaItem>> read(std::string userId) override;
  async::Task<void> upsert(std::string userId, MediaItem item) override;
  async::Task<void> upsertAll(std::string userId, std::vector<MediaItem> items) override;
  async::Task<void> remove(std::string userId, MediaIds mediaIds) override;
  async::Task<MediaIds> pinned(std::string userId) override;
  async::Task<void> pin(std::string userId, MediaIds mediaIds) override;
  async::Task<void> unpin(std::string userId, MediaIds mediaIds) override;
  async::Task<std::vector<MediaItem>> readCachedMedia(std::string userId) override;
  async::Task<void> writeCachedMedia(std::string userId, std::vector<MediaItem> items) override;
  async::Task<void> refreshCachedMedia(std::string userId, std::vector<MediaItem> items) override;
  async::Task<bool> cachedMediaWasTruncated(std::string userId) override;
  async::Task<std::optional<OfflineLibrarySnapshot>> readSnapshot(std::string userId) override;
  async::Task<void> writeSnapshot(std::string userId, OfflineLibrarySnapshot snapshot) override;
  // The pins; none when "pinned.json" exists but cannot be read (callers then act on no guess).
  async::Task<std::optional<MediaIds>> readPinsOrNone(std::string userId);
  // As unpin, but an unreadable "pinned.json" is left as it is.
  async::Task<void> unpinUnlessUnreadable(std::string userId, MediaIds mediaIds);
  // Waits for the users' changes already running, drops those still waiting (and any that arrive
  // while it runs), then removes the users' preferences and folders, so nothing of theirs comes back.
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

  // The path of one of a user's files; std::invalid_argument for an unusable user id.
  static std::string userFile(const std::string& userId, const char* fileName);

 private:
  std::shared_ptr<storage::Preferences> store();

  static async::Task<std::optional<std::vector<MediaItem>>> readItemsOrNone(std::shared_ptr<storage::Preferences> prefs,
                                                                            std::string userId);
  static async::Task<void> upsertAction(SharedOfflineLibraryStore* self, std::string userId,
                                        std::vector<MediaItem> items);
  static async::Task<void> removeAction(SharedOfflineLibraryStore* self, std::string userId, MediaIds ids);
  static async::Task<void> pinAction(std::string userId, MediaIds ids, bool add, bool keepUnreadable);
  static async::Task<void> writeCachedAction(std::string userId, std::vector<MediaItem> items);
  static async::Task<void> refreshCachedAction(std::string userId, std::vector<MediaItem> items);

  std::shared_ptr<storage::Preferences> store_;
  std::map<std::string, bool> truncated_;
};

// The library's store; the local data wipe erases through it as well.
extern const state::Provider<std::shared_ptr<OfflineLibraryStore>> offlineLibraryStoreProvider;

}  // namespace corvanta::offline_library
