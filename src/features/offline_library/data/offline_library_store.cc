/*
 * Keeps each user's offline items, pins and cached media in JSON files, and the snapshot in a
 * preference. Reads go straight to the file and turn a failure into an empty or absent result. A
 * change to a file is made as a task and handed to onChain, which gives it a turn on the user's
 * chain; changes that merge read the file inside that turn, so they build on what the previous one
 * wrote. eraseExcept announces itself in eraseRecords, and unlessErased looks there when a
 * change's turn comes.
 */
#include "features/offline_library/data/offline_library_store.h"

#include <exception>
#include <unordered_map>
#include <utility>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/network/decode_json.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/domain/safe_id.h"
#include "core/storage/preferences.h"
#include "core/storage/user_write_chains.h"
#include "features/library/domain/media_item_json.h"
#include "features/offline_library/domain/offline_library_snapshot_json.h"

namespace corvanta::offline_library {
namespace {

using library::MediaItemJson;

// Every store object of the process shares the users' chains.
storage::UserWriteChains& chains() {
  static storage::UserWriteChains instance(async::SerialChain::OnPreviousError::fail);
  return instance;
}

// Erases that ran or run in this process: a change appended before one of them, or while one runs,
// for a user it does not keep is dropped, so a wiped user's files are not written back.
struct EraseRecord {
  // The erase's number, compared with the counter value a change noted when it was queued.
  std::uint64_t epoch = 0;
  storage::KeptUsers kept;
  bool running = true;
};
// Counts the erases started so far. It is a plain static without a lock, like the records below,
// so both must be used from one thread at a time.
std::uint64_t& eraseEpoch() {
  static std::uint64_t epoch = 0;
  return epoch;
}
// A record stays here after its erase has ended, because a change queued before that erase may
// still be waiting for its turn.
std::vector<EraseRecord>& eraseRecords() {
  static std::vector<EraseRecord> records;
  return records;
}

// A change queued when the counter stood at 2 is dropped by erase 3, even a finished one, as 3 >
// 2. Erase 2 had already started by then, so it drops the change only while it is still running.
// An erase that keeps the user has no say.
bool droppedByErase(const std::string& userId, std::uint64_t appendedAt) {
  for (const auto& record : eraseRecords()) {
    if (record.kept.count(userId)) continue;
    if (record.running || record.epoch > appendedAt) return true;
  }
  return false;
}

async::Task<void> unlessErased(std::string userId, std::uint64_t appendedAt, async::Task<void> work) {
  // Checked when the turn comes and not when the change is queued, so an erase that starts during
  // the wait still counts. The work has not begun yet, and returning here drops it whole.
  if (droppedByErase(userId, appendedAt)) co_return;
  co_await std::move(work);
}

async::Task<void> onChain(std::string userId, async::Task<void> work) {
  storage::requirePathComponent(userId);
  // The counter is read now, before queueing, to mark the change's place among the erases. The
  // guarded task takes its own copy of the id, as the next line moves it away.
  auto guarded = unlessErased(userId, eraseEpoch(), std::move(work));
  co_await chains().run(std::move(userId), std::move(guarded));
}

// The records of a media list text; throws on JSON or record errors.
async::Task<std::vector<MediaItem>> decodeItems(std::string text) {
  auto doc = co_await network::decodeJson(std::move(text));
  co_return MediaItemJson::readList(doc.root());
}

// The items are held by reference, so a caller must await this task while its list is alive.
async::Task<void> writeItems(std::string path, const std::vector<MediaItem>& items) {
  co_await storage::AtomicFileWriter::write(std::move(path), MediaItemJson::encodeList(items));
}

// The pins in the order they were added; none when the text is not a JSON array of texts.
std::optional<std::vector<std::string>> pinsFromText(const std::string& text) {
  try {
    auto doc = json::JsonDocument::parse(text);
    auto root = doc.root();
    if (!root.isArray()) return std::nullopt;
    return root.asArray().strings();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The pins of "pinned.json": none pinned when the file is missing, none at all when it exists but
// cannot be read or decoded.
async::Task<std::optional<std::vector<std::string>>> readPinList(std::string path) {
  std::optional<std::string> text;
  bool unreadable = false;
  try {
    text = co_await storage::readFile(std::move(path));
  } catch (const std::exception&) {
    unreadable = true;
  }
  if (unreadable) co_return std::nullopt;
  if (!text) co_return std::vector<std::string>{};
  co_return pinsFromText(*text);
}

// None stands for a missing file as well as an unreadable one; unlike with readPinList, the caller
// cannot tell them apart.
async::Task<std::optional<std::string>> readTextOrNone(std::string path) {
  try {
    auto text = co_await storage::readFile(std::move(path));
    co_return text;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

SharedOfflineLibraryStore::SharedOfflineLibraryStore(std::shared_ptr<storage::Preferences> store)
    : store_(std::move(store)) {}

std::shared_ptr<storage::Preferences> SharedOfflineLibraryStore::store() {
  // Preferences not given to the constructor are fetched at first use, so making a store does not
  // touch them.
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

std::string SharedOfflineLibraryStore::userFile(const std::string& userId, const char* fileName) {
  return storage::AppDirectories::current().userSupportDir(kFolder, userId) + "/" + fileName;
}

// None means that "items.json" exists but cannot be read or decoded, and an empty list that there
// was nothing to read. The changes below depend on the difference: they stop on none, where an
// empty list lets them write.
async::Task<std::optional<std::vector<MediaItem>>> SharedOfflineLibraryStore::readItemsOrNone(
    std::shared_ptr<storage::Preferences> prefs, std::string userId) {
  const std::string path = userFile(userId, kItemsFile);
  std::optional<std::string> text;
  bool unreadable = false;
  try {
    text = co_await storage::readFile(path);
  } catch (const std::exception&) {
    unreadable = true;
  }
  if (unreadable) co_return std::nullopt;

  if (text) {
    std::optional<std::vector<MediaItem>> items;
    try {
      items = co_await decodeItems(std::move(*text));
    } catch (const std::exception&) {
      items.reset();
    }
    co_return items;
  }

  // No file yet: the items may still sit in the old preference entry.
  const std::string legacyKey = kLegacyItemsPrefix + userId;
  auto legacy = prefs->getString(legacyKey);
  if (!legacy) co_return std::vector<MediaItem>{};
  std::vector<MediaItem> migrated;
  try {
    // The file is written before the old entry is removed, so the items are in at least one of the
    // two places if this stops in between. The text is copied over as it stands and decoded last,
    // which is why it is moved from only there.
    co_await storage::AtomicFileWriter::write(path, *legacy);
    co_await prefs->remove(legacyKey);
    migrated = co_await decodeItems(std::move(*legacy));
  } catch (const std::exception&) {
    migrated.clear();
  }
  co_return migrated;
}

async::Task<std::vector<MediaItem>> SharedOfflineLibraryStore::read(std::string userId) {
  // An id that cannot be a folder name gives an empty list here, where userFile would throw.
  if (!storage::isSafePathId(userId)) co_return std::vector<MediaItem>{};
  auto items = co_await readItemsOrNone(store(), userId);
  co_return items.value_or(std::vector<MediaItem>{});
}

async::Task<void> SharedOfflineLibraryStore::upsert(std::string userId, MediaItem item) {
  std::vector<MediaItem> items{std::move(item)};
  co_await upsertAll(std::move(userId), std::move(items));
}

async::Task<void> SharedOfflineLibraryStore::upsertAll(std::string userId, std::vector<MediaItem> items) {
  if (items.empty()) co_return;
  // The action gets a copy of the id in a statement of its own; within a single call the move of
  // userId could come before the copy. It also holds a plain pointer to this store, which must
  // live until the task ends.
  auto action = upsertAction(this, userId, std::move(items));
  co_await onChain(std::move(userId), std::move(action));
}

async::Task<void> SharedOfflineLibraryStore::upsertAction(SharedOfflineLibraryStore* self, std::string userId,
                                                          std::vector<MediaItem> items) {
  auto stored = co_await readItemsOrNone(self->store(), userId);
  if (!stored) co_return;  // an unreadable file is left for a person to rescue, never overwritten
  std::set<std::string> given;
  for (const auto& item : items) given.insert(item.id());
  // Stored A, B, C and given C, D become C, D, A, B: the given items lead in their order, and the
  // stored ones whose ids were not given follow in theirs.
  for (auto& item : *stored) {
    if (!given.count(item.id())) items.push_back(std::move(item));
  }
  co_await writeItems(userFile(userId, kItemsFile), items);
}

async::Task<void> SharedOfflineLibraryStore::remove(std::string userId, MediaIds mediaIds) {
  if (mediaIds.empty()) co_return;
  auto action = removeAction(this, userId, std::move(mediaIds));
  co_await onChain(std::move(userId), std::move(action));
}

async::Task<void> SharedOfflineLibraryStore::removeAction(SharedOfflineLibraryStore* self, std::string userId,
                                                          MediaIds ids) {
  auto stored = co_await readItemsOrNone(self->store(), userId);
  if (!stored) co_return;
  std::vector<MediaItem> rest;
  for (auto& item : *stored) {
    if (!ids.count(item.id())) rest.push_back(std::move(item));
  }
  // Moving items out does not shrink the stored list, so equal sizes mean that no id matched, and
  // the file is not written again.
  if (rest.size() == stored->size()) co_return;
  co_await writeItems(userFile(userId, kItemsFile), rest);
}

async::Task<MediaIds> SharedOfflineLibraryStore::pinned(std::string userId) {
  if (!storage::isSafePathId(userId)) co_return MediaIds{};
  auto pins = co_await readPinList(userFile(userId, kPinnedFile));
  // An unreadable file looks like no pins here; code that must know the difference uses
  // readPinsOrNone. The set also gives up the order in which the pins were added.
  if (!pins) co_return MediaIds{};
  co_return MediaIds(pins->begin(), pins->end());
}

async::Task<std::optional<MediaIds>> SharedOfflineLibraryStore::readPinsOrNone(std::string userId) {
  auto pins = co_await readPinList(userFile(userId, kPinnedFile));
  if (!pins) co_return std::nullopt;
  co_return MediaIds(pins->begin(), pins->end());
}

async::Task<void> SharedOfflineLibraryStore::pin(std::string userId, MediaIds mediaIds) {
  auto action = pinAction(userId, std::move(mediaIds), true, false);
  co_await onChain(std::move(userId), std::move(action));
}

async::Task<void> SharedOfflineLibraryStore::unpin(std::string userId, MediaIds mediaIds) {
  auto action = pinAction(userId, std::move(mediaIds), false, false);
  co_await onChain(std::move(userId), std::move(action));
}

async::Task<void> SharedOfflineLibraryStore::unpinUnlessUnreadable(std::string userId, MediaIds mediaIds) {
  auto action = pinAction(userId, std::move(mediaIds), false, true);
  co_await onChain(std::move(userId), std::move(action));
}

async::Task<void> SharedOfflineLibraryStore::pinAction(std::string userId, MediaIds ids, bool add,
                                                      bool keepUnreadable) {
  const std::string path = userFile(userId, kPinnedFile);
  auto stored = co_await readPinList(path);
  // Without keepUnreadable, an unreadable list counts as empty and is replaced by the result
  // below.
  if (!stored && keepUnreadable) co_return;
  std::vector<std::string> pins = stored.value_or(std::vector<std::string>{});
  std::vector<std::string> result;
  std::set<std::string> seen;
  // Stored b, a, b with a and c to pin gives b, a, c: old pins keep their places, repeats go, and
  // new ones come last. Unpinning b from the same list leaves a.
  for (auto& id : pins) {
    if (!add && ids.count(id)) continue;
    if (seen.insert(id).second) result.push_back(std::move(id));
  }
  if (add) {
    for (const auto& id : ids) {
      if (seen.insert(id).second) result.push_back(id);
    }
  }
  json::JsonTextWriter writer;
  writer.beginArray();
  for (const auto& id : result) writer.string(id);
  writer.endArray();
  co_await storage::AtomicFileWriter::write(path, writer.take());
}

async::Task<std::vector<MediaItem>> SharedOfflineLibraryStore::readCachedMedia(std::string userId) {
  if (!storage::isSafePathId(userId)) co_return std::vector<MediaItem>{};
  auto text = co_await readTextOrNone(userFile(userId, kCachedMediaFile));
  if (!text) co_return std::vector<MediaItem>{};
  std::vector<MediaItem> items;
  try {
    items = co_await decodeItems(std::move(*text));
  } catch (const std::exception&) {
    items.clear();
  }
  co_return items;
}

// Not a coroutine: the flag is set when the call is made, before the write is queued.
async::Task<void> SharedOfflineLibraryStore::writeCachedMedia(std::string userId, std::vector<MediaItem> items) {
  // Noted before the cut, while the full size is still known: 501 records set the flag and lose
  // the last one, 500 clear it and all stay.
  truncated_[userId] = items.size() > kCachedMediaLimit;
  if (items.size() > kCachedMediaLimit) items.erase(items.begin() + kCachedMediaLimit, items.end());
  auto action = writeCachedAction(userId, std::move(items));
  return onChain(std::move(userId), std::move(action));
}

async::Task<void> SharedOfflineLibraryStore::writeCachedAction(std::string userId, std::vector<MediaItem> items) {
  co_await writeItems(userFile(userId, kCachedMediaFile), items);
}

async::Task<void> SharedOfflineLibraryStore::refreshCachedMedia(std::string userId, std::vector<MediaItem> items) {
  if (items.empty()) co_return;
  auto action = refreshCachedAction(userId, std::move(items));
  co_await onChain(std::move(userId), std::move(action));
}

async::Task<void> SharedOfflineLibraryStore::refreshCachedAction(std::string userId, std::vector<MediaItem> items) {
  std::unordered_map<std::string, MediaItem> byId;
  // When an id is given twice, the later item wins.
  for (auto& item : items) byId.insert_or_assign(item.id(), std::move(item));
  auto text = co_await readTextOrNone(userFile(userId, kCachedMediaFile));
  // Without a readable file there is nothing to refresh, and none is created.
  if (!text) co_return;
  std::vector<MediaItem> cached;
  try {
    cached = co_await decodeItems(std::move(*text));
  } catch (const std::exception&) {
    cached.clear();
  }
  std::vector<MediaItem> refreshed;
  refreshed.reserve(cached.size());
  bool changed = false;
  // Cached A, B, C refreshed with a newer B and a D stay three records in the same order, with B
  // replaced and D ignored.
  for (auto& record : cached) {
    auto it = byId.find(record.id());
    if (it == byId.end()) {
      refreshed.push_back(std::move(record));
    } else {
      refreshed.push_back(it->second);
      changed = true;
    }
  }
  if (!changed) co_return;
  co_await writeItems(userFile(userId, kCachedMediaFile), refreshed);
}

async::Task<bool> SharedOfflineLibraryStore::cachedMediaWasTruncated(std::string userId) {
  auto it = truncated_.find(userId);
  // The flag knows only the writes made through this store object. Without one the file decides,
  // and 500 records count as cut, because the file cannot show whether there were more.
  if (it != truncated_.end()) co_return it->second;
  auto cached = co_await readCachedMedia(std::move(userId));
  co_return cached.size() >= kCachedMediaLimit;
}

async::Task<std::optional<OfflineLibrarySnapshot>> SharedOfflineLibraryStore::readSnapshot(std::string userId) {
  auto text = store()->getString(kSnapshotPrefix + userId);
  if (!text) co_return std::nullopt;
  std::optional<OfflineLibrarySnapshot> snapshot;
  try {
    auto doc = co_await network::decodeJson(std::move(*text));
    auto root = doc.root();
    // JSON that is not an object gives no snapshot, the same as text that cannot be decoded.
    if (root.isObject()) snapshot = OfflineLibrarySnapshotJson::fromJson(root.asObject());
  } catch (const std::exception&) {
    snapshot.reset();
  }
  co_return snapshot;
}

async::Task<void> SharedOfflineLibraryStore::writeSnapshot(std::string userId, OfflineLibrarySnapshot snapshot) {
  co_await store()->setString(kSnapshotPrefix + userId, OfflineLibrarySnapshotJson::encode(snapshot));
}

async::Task<void> SharedOfflineLibraryStore::eraseExcept(storage::KeptUsers kept) {
  // The number is raised and the record added before the first wait, so a change whose turn comes
  // from here on already finds this erase.
  const std::uint64_t epoch = ++eraseEpoch();
  eraseRecords().push_back(EraseRecord{epoch, kept, true});
  std::exception_ptr failure;
  try {
    // Changes already waiting see the erase and end without writing; a running one finishes first.
    for (const auto& userId : chains().busyUsers()) {
      if (!kept.count(userId)) co_await chains().flush(userId);
    }
    // The removal comes after the waits above; a write still running could otherwise put a file
    // back into a folder that had just been removed.
    co_await storage::erasePrefixedKeys(kLegacyItemsPrefix, kept, store());
    co_await storage::erasePrefixedKeys(kSnapshotPrefix, kept, store());
    co_await storage::eraseUserDirectories(storage::AppDirectories::current().supportDir(), kFolder, kept);
  } catch (...) {
    failure = std::current_exception();
  }
  // This is reached after a failure too, since a record left running would drop the later changes
  // of users it does not keep. It is found by its number because another erase may have added
  // records during the waits, which can move the list's elements.
  for (auto& record : eraseRecords()) {
    if (record.epoch == epoch) record.running = false;
  }
  if (failure) std::rethrow_exception(failure);
}

const state::Provider<std::shared_ptr<OfflineLibraryStore>> offlineLibraryStoreProvider(
    [](state::Ref&) -> std::shared_ptr<OfflineLibraryStore> { return std::make_shared<SharedOfflineLibraryStore>(); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::offline_library
