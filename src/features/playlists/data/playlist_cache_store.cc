/*
 * Keeps each user's playlist list, playlist entries and shelf media as JSON files in one folder
 * per user. A write encodes its records first, then passes through queued(), which stamps it with
 * the current erase number and puts it on the user's chain; when its turn comes, the erasure check
 * and, for entries and shelves, the generation check may end it without an error. Reads flush the
 * same chain, then load the file outside it. The shared tables have no lock: coroutines use them
 * on the main loop, and the lambdas sent to the thread pool touch only what they captured.
 */
#include "features/playlists/data/playlist_cache_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/async/awaiters.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/network/decode_json.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/domain/safe_id.h"
#include "core/storage/storage_error.h"
#include "core/storage/user_write_chains.h"
#include "features/library/domain/media_item_json.h"
#include "features/playlists/data/playlist_cache_json.h"

namespace corvanta::playlists {
namespace {

// An erasure that ran or runs in this process: a write queued before it, or while it runs, for a
// user it does not keep does nothing.
struct CacheErasure {
  // Taken from eraseEpoch just after it was raised, so it is above the number of every write
  // queued before the erasure began.
  std::uint64_t epoch = 0;
  storage::KeptUsers kept;
  // While true, writes for users outside `kept` are dropped whatever their number; afterwards only
  // the epoch comparison counts.
  bool running = true;
};

struct SharedCacheState {
  // OnPreviousError::run lets the user's next write go ahead after one that failed.
  storage::UserWriteChains chains{async::SerialChain::OnPreviousError::run};
  // (user id, bare file name) to its generation; missing counts as 0.
  std::map<std::pair<std::string, std::string>, std::int64_t> generations;
  // The number of erasures begun so far. A queued write remembers the value it saw, which places
  // it before or after an erasure.
  std::uint64_t eraseEpoch = 0;
  // Finished erasures stay in the record, because a write queued before one may get its turn only
  // after it has ended.
  std::vector<CacheErasure> erasures;
};

SharedCacheState& sharedCache() {
  static SharedCacheState state;
  return state;
}

// Looks up without inserting, so asking about a file adds no entry to the table.
std::int64_t currentGeneration(const std::string& userId, const std::string& fileName) {
  auto& table = sharedCache().generations;
  auto it = table.find({userId, fileName});
  return it == table.end() ? 0 : it->second;
}

std::int64_t raiseGeneration(const std::string& userId, const std::string& fileName) {
  // A missing entry starts at 0, so the first load of a file gets 1 and the next gets 2, after
  // which a write carrying 1 no longer matches.
  return ++sharedCache().generations[{userId, fileName}];
}

// Raises every entry of the user whose file name begins with `prefix` and passes `keep` (none: all).
bool raiseGenerations(const std::string& userId, std::string_view prefix, const std::set<std::string>* keep) {
  bool raised = false;
  // Files without an entry need no raising: a load's number comes from raiseGeneration, which
  // creates the entry, so no numbered load of such a file can be under way.
  for (auto& [key, generation] : sharedCache().generations) {
    if (key.first != userId || key.second.rfind(prefix, 0) != 0) continue;
    if (keep && keep->count(key.second)) continue;
    ++generation;
    raised = true;
  }
  return raised;
}

bool droppedByErasure(const std::string& userId, std::uint64_t queuedAt) {
  for (const auto& erasure : sharedCache().erasures) {
    if (erasure.kept.count(userId)) continue;
    // Erasure 4 drops a write numbered 3 even after it has finished, while one numbered 4 is
    // dropped only if its turn comes during the erasure.
    if (erasure.running || erasure.epoch > queuedAt) return true;
  }
  return false;
}

std::string userFolderOf(const std::string& userId) {
  // AppDirectories alone lets "\" and control characters through.
  if (!storage::isSafePathId(userId)) throw std::invalid_argument("Not a usable user id for the playlist cache");
  return storage::AppDirectories::current().userSupportDir(PlaylistCacheStore::kFolder, userId);
}

// The readers' variant: an unusable id becomes an ordinary cache miss, where userFolderOf makes a
// write fail before anything is queued.
std::optional<std::string> userFolderOrNone(const std::string& userId) {
  if (!storage::isSafePathId(userId)) return std::nullopt;
  return storage::AppDirectories::current().userSupportDir(PlaylistCacheStore::kFolder, userId);
}

// ---- blocking file work (thread pool) ------------------------------------------------------------

bool fileExists(const std::string& path) {
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The regular files of `folder` whose names begin with `prefix`; none when the folder is missing.
std::vector<std::string> regularFilesSync(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOENT) return names;
    storage::throwStorageError("Cannot list", folder, errno);
  }
  // readdir returns null both at the end and on failure, and only errno tells the two apart, so it
  // is cleared here and again after lstat, which may set it.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    struct stat info {};
    // An entry that lstat cannot read, such as one deleted in the meantime, is left out instead of
    // failing the listing.
    if (::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(std::move(name));
    errno = 0;
  }
  // Saved first, since closedir may overwrite errno.
  const int listError = errno;
  ::closedir(dir);
  if (listError != 0) storage::throwStorageError("Cannot list", folder, listError);
  return names;
}

void deleteFileSync(const std::string& path) {
  // A file that is already gone counts as deleted, so a removal can be repeated.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) storage::throwStorageError("Cannot delete", path, errno);
}

// Writes through a ".tmp" file and a rename; whether the target is new.
bool writeNowSync(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string path = folder + "/" + name;
  // Must be asked before the write, because afterwards the file is there in either case.
  const bool existed = fileExists(path);
  storage::AtomicFileWriter::writeSync(path, text);
  return !existed;
}

// Keeps the 20 newest entry files by modification time.
void evictOldestItemFilesSync(const std::string& folder) {
  std::vector<std::string> names = regularFilesSync(folder, "items-");
  if (names.size() <= kCachedItemFilesLimit) return;
  std::vector<std::pair<struct timespec, std::string>> aged;
  for (auto& name : names) {
    struct stat info {};
    if (::lstat((folder + "/" + name).c_str(), &info) != 0) continue;
    aged.emplace_back(info.st_mtim, std::move(name));
  }
  // Oldest first; the name breaks ties, so files with equal times go in a fixed order.
  std::sort(aged.begin(), aged.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec < b.first.tv_sec;
    if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec < b.first.tv_nsec;
    return a.second < b.second;
  });
  if (aged.size() <= kCachedItemFilesLimit) return;
  // With 23 files the loop runs for i = 0, 1 and 2 and leaves the 20 newest. Adding the limit to
  // i, rather than subtracting it from the size, keeps the unsigned arithmetic from wrapping.
  for (std::size_t i = 0; i + kCachedItemFilesLimit < aged.size(); ++i) deleteFileSync(folder + "/" + aged[i].second);
}

// ---- queued work (main loop, blocking parts on the thread pool) ----------------------------------

async::Task<bool> writeNow(std::string folder, std::string name, std::string text) {
  auto work = [folder = std::move(folder), name = std::move(name), text = std::move(text)] {
    return writeNowSync(folder, name, text);
  };
  co_return co_await async::runInThreadPool(work);
}

async::Task<std::vector<std::string>> listRegularFiles(std::string folder, std::string prefix) {
  auto work = [folder = std::move(folder), prefix = std::move(prefix)] { return regularFilesSync(folder, prefix); };
  co_return co_await async::runInThreadPool(work);
}

async::Task<void> deleteFiles(std::string folder, std::vector<std::string> names) {
  auto work = [folder = std::move(folder), names = std::move(names)] {
    for (const auto& name : names) deleteFileSync(folder + "/" + name);
  };
  co_await async::runInThreadPool(work);
}

async::Task<bool> folderExists(std::string folder) {
  auto work = [folder = std::move(folder)] {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
  co_return co_await async::runInThreadPool(work);
}

async::Task<void> eraseShelves(std::string userId, std::string folder) {
  // Raised before the first await: shelf loads begun earlier can no longer write, while one that
  // begins during the deletion gets a later number and stays valid.
  raiseGenerations(userId, "shelf-", nullptr);
  auto names = co_await listRegularFiles(folder, "shelf-");
  co_await deleteFiles(std::move(folder), std::move(names));
}

async::Task<void> writeListWork(std::string userId, std::string folder, std::string text, std::set<std::string> keep) {
  co_await writeNow(folder, std::string(PlaylistCacheStore::kListFile), std::move(text));
  // Reaches loads still under way for playlists that left the list, which may have no file yet.
  // One raised number is enough to make the shelves go too.
  bool removed = raiseGenerations(userId, "items-", &keep);
  std::vector<std::string> pruned;
  std::vector<std::string> itemFiles = co_await listRegularFiles(folder, "items-");
  for (auto& name : itemFiles) {
    // With only "items-a.json" in `keep`, "items-b.json" is pruned, while a name without the
    // ".json" ending, such as a temporary file's, is passed over.
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0 && !keep.count(name)) {
      pruned.push_back(std::move(name));
    }
  }
  if (!pruned.empty()) {
    removed = true;
    co_await deleteFiles(folder, std::move(pruned));
  }
  if (removed) co_await eraseShelves(std::move(userId), std::move(folder));
}

async::Task<void> writeItemsWork(std::string userId, std::string folder, std::string name, std::string text,
                                 std::optional<std::int64_t> generation) {
  // Compared when the write's turn comes, not when it is queued, so a newer load, a removal or a
  // pruning that happened while it waited still cancels it.
  if (generation && *generation != currentGeneration(userId, name)) co_return;
  const bool isNew = co_await writeNow(folder, name, std::move(text));
  // Overwriting leaves the number of files as it was; only a new file can take the folder over the
  // limit.
  if (!isNew) co_return;
  auto evict = [folder] { evictOldestItemFilesSync(folder); };
  co_await async::runInThreadPool(evict);
}

async::Task<void> removeItemsWork(std::string userId, std::string folder, std::string name) {
  // Without this, a load begun before the removal could bring the deleted entries back with its
  // later write.
  raiseGeneration(userId, name);
  std::vector<std::string> target{name};
  co_await deleteFiles(folder, std::move(target));
  // With no folder there are no shelf files to delete, and the shelf generations stay as they are.
  if (co_await folderExists(folder)) co_await eraseShelves(std::move(userId), std::move(folder));
}

async::Task<void> writeShelfWork(std::string userId, std::string folder, std::string name, std::string text,
                                 std::int64_t generation) {
  if (generation != currentGeneration(userId, name)) co_return;
  co_await writeNow(std::move(folder), std::move(name), std::move(text));
}

// Checks for an erasure when the turn on the chain comes, and ends normally if the write is
// dropped, so the caller sees no error. `work` must not start before it is awaited, or the check
// would come too late.
async::Task<void> unlessErased(std::string userId, std::uint64_t queuedAt, async::Task<void> work) {
  if (droppedByErasure(userId, queuedAt)) co_return;
  co_await std::move(work);
}

async::Task<void> queued(std::string userId, async::Task<void> work) {
  // The erase number is fixed here, before the write waits on the chain. The guard is built in its
  // own statement because it copies `userId`, which the next line moves away.
  auto guarded = unlessErased(userId, sharedCache().eraseEpoch, std::move(work));
  co_await sharedCache().chains.run(std::move(userId), std::move(guarded));
}

// The elements of a cached array read by `read`; nothing when the file is missing, unreadable, not
// an array, or holds an element that does not read. Elements that are not objects are skipped.
template <typename R>
async::Task<std::optional<std::vector<R>>> readCached(std::string userId, std::string name,
                                                      std::function<R(const json::JsonObject&)> read) {
  try {
    auto folder = userFolderOrNone(userId);
    if (!folder) co_return std::nullopt;
    // Lets a caller see the writes it queued earlier. Writes queued after this point may replace
    // the file during the read; the rename swaps in a whole file at once.
    co_await sharedCache().chains.flush(userId);
    auto text = co_await storage::readFile(*folder + "/" + name);
    if (!text) co_return std::nullopt;
    auto document = co_await network::decodeJson(std::move(*text));
    auto root = document.root();
    if (!root.isArray()) co_return std::nullopt;
    std::vector<R> records;
    for (json::JsonValue element : root.asArray()) {
      if (element.isObject()) records.push_back(read(element.asObject()));
    }
    // An empty array gives an empty vector, which callers can tell apart from nothing.
    co_return records;
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

template <typename R, typename Write>
std::string encodeArray(const std::vector<R>& records, Write write, std::size_t limit) {
  json::JsonTextWriter writer;
  writer.beginArray();
  for (std::size_t i = 0; i < records.size() && i < limit; ++i) write(writer, records[i]);
  writer.endArray();
  return writer.take();
}

}  // namespace

// Walks UTF-8 by its lead bytes: "a b" gives "a_b", a two-byte letter gives "_" and a four-byte
// emoji "__". The result holds neither "/" nor ".", so an id cannot add a path step to a file
// name. A sequence cut off at the end still ends the loop, as `i` then passes the size.
std::string PlaylistCacheStore::safe(std::string_view id) {
  std::string out;
  for (std::size_t i = 0; i < id.size();) {
    const auto c = static_cast<unsigned char>(id[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One "_" per UTF-16 code unit: two for a character beyond the Basic Multilingual Plane.
    std::size_t length = 1;
    if (c >= 0xF0) {
      length = 4;
    } else if (c >= 0xE0) {
      length = 3;
    } else if (c >= 0xC0) {
      length = 2;
    }
    out += length == 4 ? "__" : "_";
    i += length;
  }
  return out;
}

std::string PlaylistCacheStore::itemsFileName(std::string_view playlistId) { return "items-" + safe(playlistId) + ".json"; }

std::string PlaylistCacheStore::shelfFileName(std::string_view shelfKey, library::MediaKind kind) {
  return "shelf-" + safe(shelfKey) + "-" + std::string(library::mediaKindName(kind)) + ".json";
}

async::Task<void> PlaylistCacheStore::eraseExcept(storage::KeptUsers kept) {
  auto& shared = sharedCache();
  // Two barriers go up before the first await: the epoch stops writes already queued, numbered or
  // not, and the raised generations stop loads that will queue their write later.
  const std::uint64_t epoch = ++shared.eraseEpoch;
  shared.erasures.push_back(CacheErasure{epoch, kept, true});
  // Loads already running for erased users can no longer write.
  for (auto& [key, generation] : shared.generations) {
    if (!kept.count(key.first)) ++generation;
  }
  std::exception_ptr failure;
  try {
    // Queued writes see the erasure and end without writing; a running one finishes first.
    for (const auto& userId : shared.chains.busyUsers()) {
      if (!kept.count(userId)) co_await shared.chains.flush(userId);
    }
    co_await storage::eraseUserDirectories(storage::AppDirectories::current().supportDir(), std::string(kFolder), kept);
  } catch (...) {
    // Held back so that the record below is marked finished on failure too; otherwise the erased
    // users' writes would be dropped for the rest of the process.
    failure = std::current_exception();
  }
  // Found again by number, because another erasure may have grown the vector during the awaits and
  // moved its elements.
  for (auto& erasure : shared.erasures) {
    if (erasure.epoch == epoch) erasure.running = false;
  }
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> PlaylistCacheStore::writeList(std::string userId, std::vector<Playlist> playlists) {
  std::string folder = userFolderOf(userId);
  std::set<std::string> keep;
  // File names, not ids, since the pruning compares them with the folder's contents. An empty list
  // keeps nothing, so every entry file ending in ".json" goes.
  for (const auto& playlist : playlists) keep.insert(itemsFileName(playlist.id()));
  std::string text = encodeArray(playlists, &PlaylistJson::write, playlists.size());
  auto work = writeListWork(userId, std::move(folder), std::move(text), std::move(keep));
  co_await queued(std::move(userId), std::move(work));
}

async::Task<std::optional<std::vector<Playlist>>> PlaylistCacheStore::readList(std::string userId) {
  std::function<Playlist(const json::JsonObject&)> read = &PlaylistJson::fromJson;
  co_return co_await readCached<Playlist>(std::move(userId), std::string(kListFile), read);
}

// Raises the number at once, without waiting on the chain, so of two overlapping loads of a
// playlist only the one that started last can write.
std::int64_t PlaylistCacheStore::beginItemsRead(const std::string& userId, const std::string& playlistId) {
  return raiseGeneration(userId, itemsFileName(playlistId));
}

async::Task<void> PlaylistCacheStore::writeItems(std::string userId, std::string playlistId,
                                                 std::vector<PlaylistItem> items, std::optional<std::int64_t> generation) {
  std::string folder = userFolderOf(userId);
  std::string text = encodeArray(items, &PlaylistItemJson::write, kCachedItemsLimit);
  // Built before the call below, not inside it: arguments have no fixed order of evaluation, and
  // `userId` could be moved away before it is copied.
  auto work = writeItemsWork(userId, std::move(folder), itemsFileName(playlistId), std::move(text), generation);
  co_await queued(std::move(userId), std::move(work));
}

async::Task<std::optional<std::vector<PlaylistItem>>> PlaylistCacheStore::readItems(std::string userId,
                                                                                   std::string playlistId) {
  std::function<PlaylistItem(const json::JsonObject&)> read = &PlaylistItemJson::fromJson;
  co_return co_await readCached<PlaylistItem>(std::move(userId), itemsFileName(playlistId), read);
}

async::Task<void> PlaylistCacheStore::removeItems(std::string userId, std::string playlistId) {
  std::string folder = userFolderOf(userId);
  auto work = removeItemsWork(userId, std::move(folder), itemsFileName(playlistId));
  co_await queued(std::move(userId), std::move(work));
}

// Numbers are kept per file, so loads of one shelf for two kinds do not cancel each other.
std::int64_t PlaylistCacheStore::beginShelfRead(const std::string& userId, const std::string& shelfKey,
                                                library::MediaKind kind) {
  return raiseGeneration(userId, shelfFileName(shelfKey, kind));
}

async::Task<void> PlaylistCacheStore::writeShelf(std::string userId, std::string shelfKey, library::MediaKind kind,
                                                 std::vector<library::MediaItem> media, std::int64_t generation) {
  std::string folder = userFolderOf(userId);
  std::string text = library::MediaItemJson::encodeList(media);
  auto work = writeShelfWork(userId, std::move(folder), shelfFileName(shelfKey, kind), std::move(text), generation);
  co_await queued(std::move(userId), std::move(work));
}

async::Task<std::optional<std::vector<library::MediaItem>>> PlaylistCacheStore::readShelf(std::string userId,
                                                                                         std::string shelfKey,
                                                                                         library::MediaKind kind) {
  std::function<library::MediaItem(const json::JsonObject&)> read = &library::MediaItemJson::fromJson;
  co_return co_await readCached<library::MediaItem>(std::move(userId), shelfFileName(shelfKey, kind), read);
}

const state::Provider<std::shared_ptr<PlaylistCacheStore>> playlistCacheStoreProvider(
    [](state::Ref&) { return std::make_shared<PlaylistCacheStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::playlists
