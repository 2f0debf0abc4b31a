#pragma once

// The last known contents of the Home shelves, per account: at most 40 snapshots in memory, in
// the order they were written (oldest first), and in "<support>/home-snapshots/<user id>/
// snapshots.json". Main loop only; the file is read, decoded and written on the thread pool.
//
// Writes of one account run one after another; each one runs whatever became of the one before,
// so a failing write costs only its own snapshot. A caller takes the account's generation before it
// fetches and passes it to `write`: an erase in between raises the generation, and the write then
// does nothing, both when it is queued and when its turn comes.
//
//   co_await store.hydrate(userId);
//   auto generation = store.generation(userId);
//   ... fetch ...
//   co_await store.write(userId, snapshot, generation);

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/shared_result.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "core/storage/store_places.h"
#include "core/storage/user_write_chains.h"
#include "features/home/domain/home_shelf_snapshot.h"

namespace corvanta::json {
class JsonDocument;
class JsonObject;
class JsonWriter;
}  // namespace corvanta::json

namespace corvanta::home {

class HomeSnapshotStore final : public storage::LocalUserData {
 public:
  static constexpr std::size_t kLimit = 40;
  static constexpr std::string_view kFolder = storage::places::kHomeSnapshotsFolder;
  static constexpr std::string_view kFileName = "snapshots.json";

  HomeSnapshotStore() = default;
  HomeSnapshotStore(const HomeSnapshotStore&) = delete;
  HomeSnapshotStore& operator=(const HomeSnapshotStore&) = delete;

  // Loads the account's file the first time; every later call waits for that same load. Never
  // fails: a missing, unreadable or malformed file leaves the account without snapshots, and so does
  // a user id that cannot name a folder.
  async::Task<void> hydrate(std::string userId);
  // From memory only.
  std::optional<HomeShelfSnapshot> peek(const std::string& userId, const std::string& queryKey) const;
  std::int64_t generation(const std::string& userId) const;
  // Stores the snapshot as the account's newest and rewrites the file, unless `generation` is no
  // longer the account's. A file error fails this write only; memory keeps the snapshot.
  async::Task<void> write(std::string userId, HomeShelfSnapshot snapshot, std::int64_t generation);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

  // The account's file; std::invalid_argument for a user id that is not a plain name.
  static std::string file(const std::string& userId);
  // One record of the file: none when it lacks a time, key, version or items, or holds an item that
  // cannot be read. JsonFormatError when "fetchedAt", "queryKey" or "version" is not text.
  static std::optional<HomeShelfSnapshot> fromJson(const json::JsonObject& object);
  static void writeJson(const HomeShelfSnapshot& snapshot, json::JsonWriter& writer);
  // The whole file's text.
  static std::string encode(const std::vector<HomeShelfSnapshot>& snapshots);
  // The snapshots of a file's text, later records replacing earlier ones of the same key in place;
  // empty when the text is not JSON, not an array, or holds a record of the wrong types. Touches
  // nothing but the text: runs on the thread pool.
  static std::vector<HomeShelfSnapshot> readRecords(std::string_view text);

 private:
  static std::vector<HomeShelfSnapshot> recordsOf(const json::JsonDocument& document);
  static async::Task<void> load(HomeSnapshotStore* self, std::string userId,
                                std::shared_ptr<async::SharedResult<void>> done);
  static async::Task<void> writeInTurn(HomeSnapshotStore* self, std::string userId, HomeShelfSnapshot snapshot,
                                       std::int64_t generation);
  static async::Task<void> waitQuietly(async::Task<void> work);

  // One record's text, kept per account and key once written, so a write serialises only the
  // snapshot that changed and joins the others.
  using Fragment = std::shared_ptr<const std::string>;
  static std::string encodeOne(const HomeShelfSnapshot& snapshot);

  std::map<std::string, std::vector<HomeShelfSnapshot>> snapshots_;
  std::map<std::string, std::map<std::string, Fragment>> fragments_;
  std::map<std::string, std::shared_ptr<async::SharedResult<void>>> hydrations_;
  std::map<std::string, std::int64_t> generations_;
  storage::UserWriteChains writes_{async::SerialChain::OnPreviousError::run};
  async::TaskScope loads_;
};

// The process's store, kept alive.
extern const state::Provider<std::shared_ptr<HomeSnapshotStore>> homeSnapshotStoreProvider;

}  // namespace corvanta::home
