#pragma once

// The one place that knows every store of per-user data on this machine. A new session erases the
// other users' data before it is stored; sign-out and account deletion erase everyone's.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/local_user_data.h"

namespace corvanta::authentication {

class LocalDataWipe {
 public:
  struct Entry {
    std::string name;  // for the log: a store's name, never its data
    std::shared_ptr<storage::LocalUserData> store;
  };

  // `temporaries`: also, after the stores, remove what cut-off writes of the application's files left
  // in its folders (leftoverPlaces of AppDirectories::current()); such a copy may hold anybody's data.
  explicit LocalDataWipe(std::vector<Entry> stores, bool temporaries = false)
      : stores_(std::move(stores)), temporaries_(temporaries) {}
  virtual ~LocalDataWipe() = default;

  // Every store runs even when one before it failed. Erasing the other users' data at a sign-in
  // never fails; erasing everyone's (sign-out, deletion) passes the first store's failure on once
  // all have run, so that the user hears that something stayed.
  virtual async::Task<void> exceptFor(std::string userId);
  virtual async::Task<void> everything();

  const std::vector<Entry>& stores() const { return stores_; }

 private:
  // One store after the other; a store that fails is logged by name and the next one follows. Gives
  // the first failure.
  static async::Task<std::exception_ptr> eraseExcept(std::vector<Entry> stores, storage::KeptUsers keep,
                                                     bool temporaries);

  std::vector<Entry> stores_;
  bool temporaries_ = false;
};

// The stores in the order they are erased, each the erase on disk of the user part of that name.
const std::vector<std::string>& localDataWipeStoreNames();

extern const state::Provider<std::shared_ptr<LocalDataWipe>> localDataWipeProvider;

}  // namespace corvanta::authentication
