#pragma once

// Per-user local data. Preference keys of one user end with the user's id ("appearance.locale.42"),
// and per-user folders hold one sub-folder per user id ("<support>/playlists/42"). Every store that
// keeps such data is a LocalUserData; most only declare their prefixes and folders:
//
//   class SearchHistoryStore : public storage::DeclaredUserData {
//    public:
//     SearchHistoryStore() : DeclaredUserData({.keyPrefixes = {"search_history_v1_"}}) {}
//   };
//   class PlaylistCacheStore : public storage::DeclaredUserData {
//    public:
//     PlaylistCacheStore() : DeclaredUserData({.folders = {{BaseDirectory::support, "playlists"}}}) {}
//   };

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/async/task.h"

namespace corvanta::storage {

class Preferences;

// The ids of the users whose data stays; empty: nobody's.
using KeptUsers = std::set<std::string>;

class LocalUserData {
 public:
  virtual ~LocalUserData() = default;
  // Removes this store's data of every user not in `kept`. May fail; the data already removed stays
  // removed.
  virtual async::Task<void> eraseExcept(KeptUsers kept) = 0;
};

// Removes every key of `store` (default: the process-wide preferences) that starts with `prefix` and
// whose remainder is not a kept id. Exact, case-sensitive comparisons. A storage error ends it and
// reaches the caller.
async::Task<void> erasePrefixedKeys(std::string prefix, KeptUsers kept, std::shared_ptr<Preferences> store = nullptr);

// Deletes every sub-folder of "<baseDir>/<folder>" whose name is not a kept id, with everything in it.
// Plain files and symbolic links there stay; a missing folder is no error. Runs on the thread pool;
// the first error (StorageError) ends it and reaches the caller. When the waiting task is cancelled
// (a time limit that cut it off), the work stops before its next entry.
async::Task<void> eraseUserDirectories(std::string baseDir, std::string folder, KeptUsers kept);

// Completes once no folder erase is at work any more, including erases whose wait was given up: a
// new session waits for it before it writes.
async::Task<void> erasesSettled();

enum class BaseDirectory { support, cache };

struct UserFolder {
  BaseDirectory base = BaseDirectory::support;
  std::string name;
};

// What a store keeps per user: keys made of a prefix and the user id, and per-user folders.
struct UserDataLayout {
  std::vector<std::string> keyPrefixes;
  std::vector<UserFolder> folders;
};

// Erases the layout: the prefixes in order, then the folders in order (below AppDirectories::current()).
async::Task<void> eraseUserData(UserDataLayout layout, KeptUsers kept, std::shared_ptr<Preferences> store = nullptr);

// A store whose per-user data is exactly its declared layout.
class DeclaredUserData : public LocalUserData {
 public:
  explicit DeclaredUserData(UserDataLayout layout, std::shared_ptr<Preferences> store = nullptr)
      : layout_(std::move(layout)), store_(std::move(store)) {}
  async::Task<void> eraseExcept(KeptUsers kept) override { return eraseUserData(layout_, std::move(kept), store_); }
  const UserDataLayout& layout() const { return layout_; }

 private:
  UserDataLayout layout_;
  std::shared_ptr<Preferences> store_;
};

}  // namespace corvanta::storage
