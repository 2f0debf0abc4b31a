/*
 * Keeps each account's shelf snapshots in memory and mirrors them to one JSON file. hydrate fills
 * the memory once through load, peek answers from it, and write queues writeInTurn, which changes
 * the list and then rewrites the file on the thread pool. The maps are touched only outside the
 * pool work, which gets its own copies. The generation ties these together: eraseExcept raises it
 * first, and a write that finds its number outdated after a wait stops.
 */
#include "features/home/data/home_snapshot_store.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/json/json_format_error.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/async/awaiters.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/domain/safe_id.h"

namespace corvanta::home {
namespace {

// The decoder reads in place when this much room follows the text (`JsonDocument::parseOwned`), so
// the file's text is read into a buffer with that room and never copied again.
constexpr std::size_t kDecodePadding = 64;

}  // namespace

std::string HomeSnapshotStore::file(const std::string& userId) {
  return storage::AppDirectories::current().userSupportDir(kFolder, userId) + "/" + std::string(kFileName);
}

std::optional<HomeShelfSnapshot> HomeSnapshotStore::fromJson(const json::JsonObject& object) {
  // A key of the wrong type means the file is not ours: the caller drops all of it.
  auto fetchedAt = object.optionalString("fetchedAt");
  auto queryKey = object.optionalString("queryKey");
  auto version = object.optionalString("version");
  auto time = time::parseIso8601(fetchedAt.value_or(""));
  if (!time || !queryKey || !version) return std::nullopt;
  auto itemsArray = object.tryArray("items");
  if (!itemsArray) return std::nullopt;
  std::vector<library::MediaItem> items;
  bool complete = false;
  // From here on a failure costs only this record. The three text reads above stand outside the
  // try on purpose: their JsonFormatError travels up to recordsOf, which then empties the whole
  // result.
  try {
    items.reserve(itemsArray->size());
    for (json::JsonValue element : *itemsArray) {
      if (!element.isObject()) return std::nullopt;
      items.push_back(library::MediaItem::fromJson(element.asObject()));
    }
    complete = object.optionalBool("complete").value_or(false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return HomeShelfSnapshot(std::move(*queryKey), std::move(items), time->toUtc(), complete, std::move(*version));
}

void HomeSnapshotStore::writeJson(const HomeShelfSnapshot& snapshot, json::JsonWriter& writer) {
  writer.beginObject();
  writer.field("queryKey", snapshot.queryKey());
  writer.key("items");
  writer.beginArray();
  for (const auto& item : snapshot.items()) item.writeJson(writer);
  writer.endArray();
  writer.field("fetchedAt", time::toIso8601String(snapshot.fetchedAt().toUtc()));
  writer.field("complete", snapshot.complete());
  writer.field("version", snapshot.version());
  writer.endObject();
}

std::string HomeSnapshotStore::encodeOne(const HomeShelfSnapshot& snapshot) {
  json::JsonTextWriter writer;
  writeJson(snapshot, writer);
  return writer.take();
}

std::string HomeSnapshotStore::encode(const std::vector<HomeShelfSnapshot>& snapshots) {
  json::JsonTextWriter writer;
  writer.beginArray();
  for (const auto& snapshot : snapshots) writeJson(snapshot, writer);
  writer.endArray();
  return writer.take();
}

// Not a coroutine itself: the map entry is made before this returns, so two calls in a row share
// one result and one load. The entry stays after the load has settled, and later calls find it
// until eraseExcept removes it.
async::Task<void> HomeSnapshotStore::hydrate(std::string userId) {
  auto& result = hydrations_[userId];
  if (!result) {
    result = std::make_shared<async::SharedResult<void>>();
    async::spawn(loads_, load(this, userId, result));
  }
  return async::SharedResult<void>::wait(result);
}

std::vector<HomeShelfSnapshot> HomeSnapshotStore::readRecords(std::string_view text) {
  try {
    return recordsOf(json::JsonDocument::parse(text));
  } catch (const json::JsonFormatError&) {
    return {};
  }
}

std::vector<HomeShelfSnapshot> HomeSnapshotStore::recordsOf(const json::JsonDocument& document) {
  std::vector<HomeShelfSnapshot> snapshots;
  try {
    json::JsonValue root = document.root();
    if (!root.isArray()) return snapshots;
    json::JsonArray records = root.asArray();
    // The limit bounds only the space reserved up front. A file with more than 40 records is still
    // read whole, and the account's next write cuts the list to 40.
    snapshots.reserve(std::min<std::size_t>(records.size(), kLimit));
    for (json::JsonValue record : records) {
      if (!record.isObject()) continue;
      auto snapshot = fromJson(record.asObject());
      if (!snapshot) continue;
      // Replacing in place keeps the earlier position: records A, B, A2, where A2 has A's key,
      // give A2, B.
      auto same = std::find_if(snapshots.begin(), snapshots.end(),
                               [&](const HomeShelfSnapshot& s) { return s.queryKey() == snapshot->queryKey(); });
      if (same != snapshots.end()) {
        *same = std::move(*snapshot);
      } else {
        snapshots.push_back(std::move(*snapshot));
      }
    }
  } catch (const json::JsonFormatError&) {
    snapshots.clear();
  }
  return snapshots;
}

async::Task<void> HomeSnapshotStore::load(HomeSnapshotStore* self, std::string userId,
                                          std::shared_ptr<async::SharedResult<void>> done) {
  std::vector<HomeShelfSnapshot> snapshots;
  // file() throws for an id that is not a plain name, so such an account skips the read and ends
  // up with an empty list.
  if (storage::isSafePathId(userId)) {
    // Reading, decoding and the records in one trip to the thread pool: the file can hold 40 full
    // shelves, and each extra hop costs a main-loop turn.
    auto work = [path = file(userId)] {
      // Errors become an empty list inside the work, because an exception leaving it would skip
      // the settle below, which the callers of hydrate are waiting for.
      std::vector<HomeShelfSnapshot> read;
      try {
        if (auto text = storage::readFileIfExists(path, kDecodePadding)) read = recordsOf(json::JsonDocument::parseOwned(std::move(*text)));
      } catch (const std::exception&) {
        read.clear();
      }
      return read;
    };
    snapshots = co_await async::runInThreadPool(work);
  }
  // The list must be in place before the result settles, so that whoever resumes from hydrate
  // finds it with peek.
  self->snapshots_[userId] = std::move(snapshots);
  done->settle(async::Outcome<void>{});
}

std::optional<HomeShelfSnapshot> HomeSnapshotStore::peek(const std::string& userId, const std::string& queryKey) const {
  auto account = snapshots_.find(userId);
  if (account == snapshots_.end()) return std::nullopt;
  for (const auto& snapshot : account->second) {
    if (snapshot.queryKey() == queryKey) return snapshot;
  }
  return std::nullopt;
}

// An account that was never erased has no entry and counts as 0; the first erase makes it 1.
std::int64_t HomeSnapshotStore::generation(const std::string& userId) const {
  auto it = generations_.find(userId);
  return it == generations_.end() ? 0 : it->second;
}

async::Task<void> HomeSnapshotStore::write(std::string userId, HomeShelfSnapshot snapshot, std::int64_t generation) {
  // An outdated write is dropped before it takes a place in the queue. It returns quietly even for
  // an id that the next line would reject.
  if (generation != this->generation(userId)) co_return;
  if (!storage::isSafePathId(userId)) throw std::invalid_argument("A user id that cannot name a folder");
  co_await writes_.run(userId, writeInTurn(this, userId, std::move(snapshot), generation));
}

async::Task<void> HomeSnapshotStore::writeInTurn(HomeSnapshotStore* self, std::string userId,
                                                 HomeShelfSnapshot snapshot, std::int64_t generation) {
  // The generation is compared again after each wait, since eraseExcept can raise it while this
  // write is queued, loading or in the thread pool.
  if (generation != self->generation(userId)) co_return;
  // The stored snapshots have to be in memory before the new one is added; otherwise the rewrite
  // below would replace the file with a list that lacks them.
  co_await self->hydrate(userId);
  if (generation != self->generation(userId)) co_return;
  auto& snapshots = self->snapshots_[userId];
  auto& fragments = self->fragments_[userId];
  // The old text of this key no longer matches, so it goes before the list changes. If the file
  // write then fails, the key just has no text and the next write serialises it again.
  fragments.erase(snapshot.queryKey());
  std::erase_if(snapshots, [&](const HomeShelfSnapshot& s) { return s.queryKey() == snapshot.queryKey(); });
  snapshots.push_back(std::move(snapshot));
  // Removing the same key and appending makes this snapshot the newest, so the surplus is at the
  // front. With 40 stored, a new key gives 41 and the oldest goes; a key already stored gives 39 +
  // 1 and nothing is dropped.
  if (snapshots.size() > kLimit) snapshots.erase(snapshots.begin(), snapshots.end() - kLimit);
  std::vector<Fragment> known;
  known.reserve(snapshots.size());
  for (const auto& s : snapshots) {
    // A null entry marks a record that still has to be serialised. The entries match the snapshots
    // by index, and the work below relies on that.
    auto it = fragments.find(s.queryKey());
    known.push_back(it == fragments.end() ? nullptr : it->second);
  }
  // Serialising what is new and writing in one trip to the thread pool (the items are shared, not
  // copied). The text is the records joined as `encode` would write them.
  auto work = [path = file(userId), copy = snapshots, known = std::move(known)]() mutable {
    // Two for the brackets, then each text plus one for a comma. Records of 10 and 20 characters
    // reserve 2 + 11 + 21 = 34 for a text of 33, so the joins never outgrow the buffer.
    std::size_t size = 2;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      if (!known[i]) known[i] = std::make_shared<const std::string>(encodeOne(copy[i]));
      size += known[i]->size() + 1;
    }
    std::string text;
    text.reserve(size);
    text += '[';
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (i > 0) text += ',';
      text += *known[i];
    }
    text += ']';
    storage::AtomicFileWriter::writeSync(path, text);
    return known;
  };
  std::vector<Fragment> written = co_await async::runInThreadPool(work);
  // After an erase the texts must not be put back, or the account would regain an entry in
  // fragments_.
  if (generation != self->generation(userId)) co_return;
  // Writes of an account run one at a time, so the list is still the one just written.
  auto& list = self->snapshots_[userId];
  if (list.size() != written.size()) co_return;
  // Building the map anew from the current list also lets go of the texts of snapshots that the
  // limit pushed out.
  std::map<std::string, Fragment> kept;
  for (std::size_t i = 0; i < list.size(); ++i) kept.emplace(list[i].queryKey(), written[i]);
  self->fragments_[userId] = std::move(kept);
}

async::Task<void> HomeSnapshotStore::waitQuietly(async::Task<void> work) {
  try {
    co_await std::move(work);
  } catch (const std::exception&) {
  }
}

async::Task<void> HomeSnapshotStore::eraseExcept(storage::KeptUsers kept) {
  // Three sources are needed: a load still running has no snapshots yet, and a queued write may
  // not have started its load.
  std::set<std::string> known;
  for (const auto& [userId, _] : snapshots_) known.insert(userId);
  for (const auto& [userId, _] : hydrations_) known.insert(userId);
  for (const auto& userId : writes_.busyUsers()) known.insert(userId);
  std::vector<std::string> dropped;
  for (const auto& userId : known) {
    if (!kept.contains(userId)) dropped.push_back(userId);
  }
  // All the generations rise before the first wait below, so no dropped account's queued write can
  // start its turn with a number that still matches.
  for (const auto& userId : dropped) ++generations_[userId];
  for (const auto& userId : dropped) {
    auto hydration = hydrations_.find(userId);
    if (hydration != hydrations_.end()) {
      // Loads and writes under way are waited for, not cancelled. A load finishing later would
      // fill snapshots_ again, and a write finishing later could put the file back after the
      // folders are erased.
      auto result = hydration->second;
      co_await waitQuietly(async::SharedResult<void>::wait(result));
    }
    co_await writes_.flush(userId);
  }
  for (const auto& userId : dropped) {
    snapshots_.erase(userId);
    fragments_.erase(userId);
    hydrations_.erase(userId);
  }
  co_await storage::eraseUserDirectories(storage::AppDirectories::current().supportDir(), std::string(kFolder),
                                         std::move(kept));
}

const state::Provider<std::shared_ptr<HomeSnapshotStore>> homeSnapshotStoreProvider(
    [](state::Ref&) { return std::make_shared<HomeSnapshotStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::home
