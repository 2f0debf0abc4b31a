#include "core/storage/local_user_data.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/async/awaiters.h"
#include "core/async/cancellation.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_error.h"

namespace corvanta::storage {
namespace {

// The erases whose work is still on the thread pool, and who waits for the last one to end.
struct RunningErases {
  int count = 0;
  std::vector<async::Completion<void>> waiters;
};

RunningErases& runningErases() {
  static auto* instance = new RunningErases();  // main thread only; lives as long as the process
  return *instance;
}

// Held by an erase's frame: the frame goes only once its worker is done, also when the wait for it
// was given up, so the count holds until no file of the erase can be touched any more.
class RunningErase {
 public:
  RunningErase() { ++runningErases().count; }
  ~RunningErase() {
    auto& running = runningErases();
    if (--running.count > 0) return;
    auto waiters = std::move(running.waiters);
    running.waiters.clear();
    for (auto& waiter : waiters) waiter.resolve();
  }
  RunningErase(const RunningErase&) = delete;
  RunningErase& operator=(const RunningErase&) = delete;
};

// An erase whose wait was cut off stops before its next entry: a later session may already be
// writing where it would go on deleting.
void stopWhenCancelled(const async::CancellationToken& cancelled, const std::string& path) {
  if (cancelled.isCancelled()) throwStorageError("Stopped erasing", path, ECANCELED);
}

// Deletes `path` and everything below it without following symbolic links.
void removeTree(const std::string& path, const async::CancellationToken& cancelled) {
  stopWhenCancelled(cancelled, path);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throwStorageError("Cannot inspect", path, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (!dir) throwStorageError("Cannot list", path, errno);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    const int listError = errno;
    closedir(dir);
    if (listError != 0) throwStorageError("Cannot list", path, listError);
    for (const auto& name : names) removeTree(path + "/" + name, cancelled);
    if (rmdir(path.c_str()) != 0 && errno != ENOENT) throwStorageError("Cannot delete", path, errno);
  } else if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    throwStorageError("Cannot delete", path, errno);
  }
}

void eraseUserDirectoriesSync(const std::string& folder, const KeptUsers& kept,
                              const async::CancellationToken& cancelled) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOENT) return;
    throwStorageError("Cannot list", folder, errno);
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  const int listError = errno;
  closedir(dir);
  if (listError != 0) throwStorageError("Cannot list", folder, listError);
  for (const auto& name : names) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      throwStorageError("Cannot inspect", path, errno);
    }
    // Only real sub-folders are users' data; files and symbolic links beside them stay.
    if (!S_ISDIR(info.st_mode) || kept.count(name) != 0) continue;
    removeTree(path, cancelled);
  }
}

}  // namespace

async::Task<void> erasePrefixedKeys(std::string prefix, KeptUsers kept, std::shared_ptr<Preferences> store) {
  if (!store) store = Preferences::shared();
  std::optional<PreferenceWrite> last;
  for (const std::string& key : store->keys()) {
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    if (kept.count(key.substr(prefix.size())) != 0) continue;
    // Each removal is visible at once; the file write that follows the last one holds them all, so
    // awaiting it is awaiting every removal.
    last.emplace(store->remove(key));
  }
  if (last) co_await *last;
}

async::Task<void> eraseUserDirectories(std::string baseDir, std::string folder, KeptUsers kept) {
  RunningErase running;
  auto cancelled = co_await async::currentCancellation();
  auto work = [path = baseDir + "/" + folder, kept = std::move(kept), cancelled] {
    eraseUserDirectoriesSync(path, kept, cancelled);
  };
  co_await async::runInThreadPool(work);
}

async::Task<void> erasesSettled() {
  if (runningErases().count == 0) co_return;
  auto wait = [](async::Completion<void> done) { runningErases().waiters.push_back(std::move(done)); };
  co_await async::fromCallback<void>(wait);
}

async::Task<void> eraseUserData(UserDataLayout layout, KeptUsers kept, std::shared_ptr<Preferences> store) {
  for (const auto& prefix : layout.keyPrefixes) co_await erasePrefixedKeys(prefix, kept, store);
  if (layout.folders.empty()) co_return;
  const AppDirectories dirs = AppDirectories::current();
  for (const auto& folder : layout.folders) {
    const std::string& base = folder.base == BaseDirectory::support ? dirs.supportDir() : dirs.cacheDir();
    co_await eraseUserDirectories(base, folder.name, kept);
  }
}

}  // namespace corvanta::storage
