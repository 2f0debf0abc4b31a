/*
 * Tests the store that keeps Home shelf snapshots per user, in memory and in one JSON file for
 * each user. A write updates memory first and then saves the user's whole list, while hydration
 * fills memory from the file. A generation number per user ties writes to erases: a write carrying
 * a number from before an erase is dropped. The tests compare both sides, using peek() for memory
 * and the parsed file for the disk. The app directories are global state, so the fixture points
 * them at a temporary folder for the length of each test.
 */
#include "features/home/data/home_snapshot_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "features/library/domain/media_item_json.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::home {
namespace {

library::MediaItem snapshotStoreItem(const std::string& id, std::int64_t playCount = 0) {
  return library::MediaItem({.id = id, .chatId = 7, .title = "Title " + id, .artist = "Artist", .playCount = playCount});
}

HomeShelfSnapshot snapshotOf(const std::string& key, std::vector<std::string> ids = {"m1"}) {
  std::vector<library::MediaItem> items;
  for (const auto& id : ids) items.push_back(snapshotStoreItem(id));
  // The fingerprint has to be taken before the next statement moves the items away; afterwards it
  // would describe an emptied list.
  std::string version = shelfFingerprint(items);
  return HomeShelfSnapshot(key, std::move(items), time::DateTime::utcFromFields(2026, 3, 4, 5, 6, 7), true,
                           std::move(version));
}

class HomeSnapshotStoreTest : public ::testing::Test {
 protected:
  HomeSnapshotStoreTest() { storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path())); }
  // The store is released and the main loop drained while the directories still point at the
  // temporary folder, so leftover work cannot touch the real ones.
  ~HomeSnapshotStoreTest() override {
    store_.reset();
    corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
  }

  void run(async::Task<void> task) { corvanta::test::runTask(std::move(task)).get(); }
  // The result follows the order of the candidates, not that of the store, so it proves which keys
  // are present but not their order. keysInFile() is the one that shows the order.
  std::vector<std::string> keysInMemory(const std::string& user, const std::vector<std::string>& candidates) {
    std::vector<std::string> keys;
    for (const auto& key : candidates) {
      if (store_->peek(user, key)) keys.push_back(key);
    }
    return keys;
  }
  // Returns the keys in file order; a missing file gives an empty list.
  std::vector<std::string> keysInFile(const std::string& user) {
    auto text = storage::readFileIfExists(HomeSnapshotStore::file(user));
    std::vector<std::string> keys;
    if (!text) return keys;
    for (const auto& record : nlohmann::json::parse(*text)) keys.push_back(record["queryKey"]);
    return keys;
  }
  std::string userFolder(const std::string& user) {
    return storage::AppDirectories::current().userSupportDir(HomeSnapshotStore::kFolder, user);
  }

  corvanta::test::TempDir dir_;
  std::shared_ptr<HomeSnapshotStore> store_ = std::make_shared<HomeSnapshotStore>();
};

TEST_F(HomeSnapshotStoreTest, KeepsTheFortyWrittenLastInWritingOrderAndMovesARewrittenKeyToTheEnd) {
  std::vector<std::string> all;
  for (int i = 0; i < 41; ++i) {
    all.push_back("k" + std::to_string(i));
    run(store_->write("u1", snapshotOf(all.back()), 0));
  }
  // The 41 writes are k0 to k40. The last one pushes out k0, the oldest, and leaves k1 to k40.
  std::vector<std::string> last40(all.begin() + 1, all.end());
  EXPECT_FALSE(store_->peek("u1", "k0"));
  EXPECT_EQ(keysInFile("u1"), last40);

  // Rewriting a key that is present adds no entry, so nothing is pushed out: k5 leaves its place
  // and comes after k40, and the count stays at 40.
  run(store_->write("u1", snapshotOf("k5", {"m9"}), 0));
  auto expected = last40;
  std::erase(expected, "k5");
  expected.push_back("k5");
  EXPECT_EQ(keysInFile("u1"), expected);
  EXPECT_EQ(store_->peek("u1", "k5")->items().at(0).id(), "m9");

  // A fresh store reads the same order back.
  auto reread = std::make_shared<HomeSnapshotStore>();
  run(reread->hydrate("u1"));
  // keysInMemory() looks at store_, so the fresh store has to take its place.
  store_ = reread;
  EXPECT_EQ(keysInMemory("u1", all).size(), 40u);
  EXPECT_EQ(store_->peek("u1", "k5")->items().at(0).id(), "m9");
}

TEST_F(HomeSnapshotStoreTest, AWriteBeforeHydrationKeepsTheSnapshotsOfTheFile) {
  run(store_->write("u1", snapshotOf("old"), 0));
  store_ = std::make_shared<HomeSnapshotStore>();
  // The new store has not read the file yet. If it saved only what it has in memory, "old" would
  // be lost, so a write must load the file first.
  run(store_->write("u1", snapshotOf("new"), 0));
  EXPECT_EQ(keysInFile("u1"), (std::vector<std::string>{"old", "new"}));
}

TEST_F(HomeSnapshotStoreTest, WritesTheFileInItsExactForm) {
  auto items = std::vector<library::MediaItem>{snapshotStoreItem("m1")};
  HomeShelfSnapshot snapshot("favorites:audio", items, time::DateTime::utcFromFields(2026, 3, 4, 5, 6, 7, 123456),
                             false, "v1");
  run(store_->write("u1", snapshot, 0));
  auto text = *storage::readFileIfExists(HomeSnapshotStore::file("u1"));
  // The items are encoded by their own encoder, so the literal below fixes just the record around
  // them: the field order, the UTC time with microseconds and the absence of spaces.
  const std::string itemText = library::MediaItemJson::encodeList(items);
  EXPECT_EQ(text, "[{\"queryKey\":\"favorites:audio\",\"items\":" + itemText +
                      ",\"fetchedAt\":\"2026-03-04T05:06:07.123456Z\",\"complete\":false,\"version\":\"v1\"}]");
  const std::filesystem::path written(HomeSnapshotStore::file("u1"));
  for (const auto& entry : std::filesystem::directory_iterator(written.parent_path()))
    EXPECT_EQ(entry.path().filename(), written.filename());  // no temporary file left

  // Later writes join the records kept from earlier ones; the text stays the whole encoding.
  const auto other = snapshotOf("recent", {"m2", "m3"});
  const auto rewritten = snapshotOf("favorites:audio", {"m4"});
  run(store_->write("u1", other, 0));
  // The rewritten key moves behind "recent", hence the expected order of other, then rewritten.
  run(store_->write("u1", rewritten, 0));
  EXPECT_EQ(*storage::readFileIfExists(HomeSnapshotStore::file("u1")), HomeSnapshotStore::encode({other, rewritten}));
}

TEST_F(HomeSnapshotStoreTest, AnEraseWinsOverWritesTakenBeforeIt) {
  run(store_->hydrate("u1"));
  const auto before = store_->generation("u1");
  run(store_->eraseExcept({}));
  EXPECT_EQ(store_->generation("u1"), before + 1);
  // The number was read before the erase raised it by one, so this write is out of date: it must
  // reach neither memory nor disk, and must not create the user's folder again.
  run(store_->write("u1", snapshotOf("late"), before));
  EXPECT_FALSE(store_->peek("u1", "late"));
  EXPECT_FALSE(std::filesystem::exists(userFolder("u1")));

  // Writes queued when the erase starts run no further and leave nothing behind.
  run(store_->write("u1", snapshotOf("kept"), store_->generation("u1")));
  // The three writes carry the current number and are valid when they start. Only the erase that
  // follows makes them out of date.
  const auto generation = store_->generation("u1");
  async::TaskScope scope;
  int failures = 0;
  for (int i = 0; i < 3; ++i) {
    async::spawn(scope, store_->write("u1", snapshotOf("q" + std::to_string(i)), generation),
                 [&failures](async::Outcome<void> o) { failures += o.ok() ? 0 : 1; });
  }
  run(store_->eraseExcept({"u2"}));
  corvanta::test::drainMainLoop();
  // A write dropped because of an erase ends normally and is not reported as a failure.
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(store_->peek("u1", "kept"));
  EXPECT_FALSE(store_->peek("u1", "q2"));
  EXPECT_FALSE(std::filesystem::exists(userFolder("u1")));
}

TEST_F(HomeSnapshotStoreTest, TheWipeDeletesOtherUsersFoldersAndKeepsTheKeptOnes) {
  run(store_->write("u1", snapshotOf("a"), 0));
  // Written by hand, so the store has no entry for u3 in memory. The wipe must find the folder on
  // disk and not rely on the users it has loaded.
  dir_.write("data/home-snapshots/u3/snapshots.json", "[]");  // never loaded by this process
  run(store_->eraseExcept({"u1"}));
  EXPECT_TRUE(store_->peek("u1", "a"));
  EXPECT_TRUE(std::filesystem::exists(HomeSnapshotStore::file("u1")));
  EXPECT_FALSE(std::filesystem::exists(userFolder("u3")));
}

TEST_F(HomeSnapshotStoreTest, AFailingWriteCostsOnlyItsOwnFile) {
  // The file's place is taken by a folder that is not empty: every file write fails until it is gone.
  std::filesystem::create_directories(HomeSnapshotStore::file("u1") + "/blocker");
  async::TaskScope scope;
  int failures = 0;
  int finished = 0;
  for (const char* key : {"a", "b"}) {
    async::spawn(scope, store_->write("u1", snapshotOf(key), 0), [&](async::Outcome<void> o) {
      failures += o.ok() ? 0 : 1;
      ++finished;
    });
  }
  corvanta::test::runUntil([&] { return finished == 2; });
  EXPECT_EQ(failures, 2);
  // Memory is updated even though saving failed, so the snapshots remain usable in this process.
  EXPECT_TRUE(store_->peek("u1", "a"));
  EXPECT_TRUE(store_->peek("u1", "b"));
  std::filesystem::remove_all(HomeSnapshotStore::file("u1"));
  // Each save writes the user's whole list, so the first one that succeeds also brings "a" and "b"
  // to the disk.
  run(store_->write("u1", snapshotOf("c"), 0));
  EXPECT_EQ(keysInFile("u1"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(HomeSnapshotStoreTest, HydrationOfBadFiles) {
  nlohmann::json good = nlohmann::json::parse(HomeSnapshotStore::encode({snapshotOf("good")}))[0];
  // Makes a copy of the good record under the key "other" with one field changed, or removed when
  // the value is the discarded marker. Next to "good" in one file, it shows whether a defect costs
  // one record or the whole file.
  auto with = [&](const std::string& key, nlohmann::json value) {
    auto record = good;
    record["queryKey"] = "other";
    if (value.is_discarded()) {
      record.erase(key);
    } else {
      record[key] = value;
    }
    return record;
  };
  // The call to with() only renames the record; the field is then taken out of its first item.
  auto itemWithout = [&](const std::string& field) {
    auto record = with("queryKey", "other");
    record["items"][0].erase(field);
    return record;
  };
  const auto absent = nlohmann::json(nlohmann::json::value_t::discarded);
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> keys;
  };
  // A number as fetchedAt or version rejects the whole file, "good" included. The later defects
  // cost only their own record, and a missing "complete" costs nothing, nor does the stray 3 in
  // that list.
  const std::vector<Case> cases = {
      {"an object at the top", nlohmann::json{{"queryKey", "good"}}.dump(), {}},
      {"a truncated file", nlohmann::json::array({good}).dump().substr(0, 40), {}},
      {"a number as fetchedAt", nlohmann::json::array({good, with("fetchedAt", 5)}).dump(), {}},
      {"a number as version", nlohmann::json::array({good, with("version", 5)}).dump(), {}},
      {"a bad time", nlohmann::json::array({good, with("fetchedAt", "yesterday")}).dump(), {"good"}},
      {"no version", nlohmann::json::array({good, with("version", absent)}).dump(), {"good"}},
      {"items not a list", nlohmann::json::array({good, with("items", "x")}).dump(), {"good"}},
      {"an item without id", nlohmann::json::array({good, itemWithout("id")}).dump(), {"good"}},
      {"an item without chatId", nlohmann::json::array({good, itemWithout("chatId")}).dump(), {"good"}},
      {"an item without title", nlohmann::json::array({good, itemWithout("title")}).dump(), {"good"}},
      {"complete not a boolean", nlohmann::json::array({good, with("complete", "yes")}).dump(), {"good"}},
      {"complete absent", nlohmann::json::array({good, with("complete", absent), 3}).dump(), {"good", "other"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own user, so a snapshot loaded by an earlier case cannot be mistaken for
    // a result of this one.
    const std::string user = "bad" + std::to_string(n++);
    dir_.write("data/home-snapshots/" + user + "/snapshots.json", c.text);
    run(store_->hydrate(user));
    EXPECT_EQ(keysInMemory(user, {"good", "other"}), c.keys) << c.name;
  }
  // Looks at the user of the last case, bad11 of 12, so "complete absent" has to stay last. A
  // missing "complete" reads as false.
  EXPECT_FALSE(store_->peek("bad" + std::to_string(cases.size() - 1), "other")->complete());
}

// Hydrating ".." does nothing, while writing reports a failure. Joined to the snapshots folder,
// that id would lead one level up, which is where the test looks for a stray file.
TEST_F(HomeSnapshotStoreTest, AUserIdThatCannotNameAFolderTouchesNoFile) {
  run(store_->hydrate(".."));
  EXPECT_FALSE(corvanta::test::runTask(store_->write("..", snapshotOf("a"), 0)).ok());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("data/snapshots.json")));
}

}  // namespace
}  // namespace corvanta::home
