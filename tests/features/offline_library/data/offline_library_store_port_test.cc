/*
 * Runs an OfflineMediaCache and a SharedOfflineLibraryStore on the same user's data, joined by an
 * OfflineLibraryStorePort, and checks the points where they meet. A prune asks for the store's
 * pins before it evicts, and deleting a media also takes its id out of the stored items and pins.
 * Media files are written straight to disk, while items and pins mostly go through the store, so
 * both sides start from a known state.
 */
#include "features/offline_library/data/offline_library_store_port.h"

#include <gtest/gtest.h>

#include "core/async/task_scope.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/preferences.h"
#include "features/library/domain/media_item_json.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "tests/core/async/run_task.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::offline_library {
namespace {

using offline_media::OfflineMediaCache;
using namespace offline_media::test;

template <typename T>
T run(async::Task<T> task) {
  return corvanta::test::runTask(std::move(task)).get();
}

// The offline media cache over the store's port, in a private support directory.
class OfflineLibraryStorePortTest : public ::testing::Test {
 protected:
  // The cache reaches the store only through the port. The tests keep store_ and settings_ as
  // well, to change pins and the limit behind the cache's back.
  OfflineLibraryStorePortTest() {
    prefs_ = storage::Preferences::openSync(folder_.root().file("prefs.json"));
    store_ = std::make_shared<SharedOfflineLibraryStore>(prefs_);
    settings_ = std::make_shared<FakeDownloadSettings>();
    cache_ = std::make_shared<OfflineMediaCache>(
        OfflineMediaCache::Options{settings_, nullptr, std::make_shared<OfflineLibraryStorePort>(store_)});
    storage::ensureDirectory(folder_.userDir("u1"));
  }
  std::string libraryFile(const std::string& name) {
    return SharedOfflineLibraryStore::userFile("u1", name.c_str());
  }
  void putMedia(const std::string& id, std::size_t size) { writeFile(folder_.media("u1", id), bytesOf(size)); }

  CacheFolder folder_;
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<SharedOfflineLibraryStore> store_;
  std::shared_ptr<FakeDownloadSettings> settings_;
  std::shared_ptr<OfflineMediaCache> cache_;
};

TEST_F(OfflineLibraryStorePortTest, AnUnreadablePinsFileProtectsEveryMediaAndIsLeftAsItIs) {
  putMedia("a", 600);
  putMedia("b", 600);
  // Each file of 600 bytes is over this limit by itself, so only the pins can hold a prune back.
  settings_->limit = 500;
  storage::ensureDirectory(folder_.root().path() + "/data/offline-library/u1");
  writeFile(libraryFile("pinned.json"), "[\"a\",");
  // No value means that the pins are unknown, which differs from an empty set: with an empty set
  // the prune would be free to evict both files.
  EXPECT_EQ(run(OfflineLibraryStorePort(store_).readPins("u1")), std::nullopt);

  run(cache_->prune("u1"));
  EXPECT_TRUE(fileExists(folder_.media("u1", "a")));
  EXPECT_TRUE(fileExists(folder_.media("u1", "b")));
  // The prune below that does evict raises this flag, so here it shows that nothing was evicted.
  EXPECT_FALSE(settings_->evictionUnread);

  // Deleting a media removes it, but the pins file stays for its owner to read again.
  run(cache_->deleteMedia({"u1", "a"}));
  EXPECT_FALSE(fileExists(folder_.media("u1", "a")));
  EXPECT_EQ(readFile(libraryFile("pinned.json")), "[\"a\",");

  // With readable pins, a prune evicts what is not pinned.
  run(store_->pin("u1", {"keep"}));
  putMedia("keep", 600);
  run(cache_->prune("u1"));
  EXPECT_FALSE(fileExists(folder_.media("u1", "b")));
  // A pin outranks the limit: the file stays although its 600 bytes alone exceed 500.
  EXPECT_TRUE(fileExists(folder_.media("u1", "keep")));
  EXPECT_TRUE(settings_->evictionUnread);
}

TEST_F(OfflineLibraryStorePortTest, TheCachesRemovalsAndTheStoresWritesWaitForEachOther) {
  run(store_->upsertAll("u1", {audioItem("A", 1), audioItem("B", 1)}));
  run(store_->pin("u1", {"A", "B"}));
  putMedia("B", 10);

  // Issued together: the library adds an item and a pin while the cache deletes B.
  async::TaskScope scope;
  int done = 0;
  auto count = [&done](async::Outcome<void> outcome) {
    EXPECT_TRUE(outcome.ok());
    ++done;
  };
  async::spawn(scope, store_->upsert("u1", audioItem("C", 1)), count);
  async::spawn(scope, cache_->deleteMedia({"u1", "B"}), count);
  async::spawn(scope, store_->pin("u1", {"C"}), count);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return done == 3; }));

  std::vector<std::string> ids;
  for (const auto& item : run(store_->read("u1"))) ids.push_back(item.id());
  // C stands first because an upsert puts its item in front. Had the delete and the upsert worked
  // from the same old list, either C would be lost or B would be back.
  EXPECT_EQ(ids, (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(run(store_->pinned("u1")), (MediaIds{"A", "C"}));
}

}  // namespace
}  // namespace corvanta::offline_library
