/*
 * Checks what SharedOfflineLibraryStore leaves on disk and in the preferences for each user:
 * items, pins and cached media as JSON files, and a snapshot as a preference entry. The fixture
 * points the app directories at a temporary folder, so a test can plant broken content behind the
 * store's back and compare the exact bytes afterwards. Writes for one user queue up in the order
 * they were issued, even from two store objects, and several tests start them without waiting to
 * see how the queue treats failures and an erase.
 */
#include "features/offline_library/data/offline_library_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/library/domain/media_item_json.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::offline_library {
namespace {

using library::MediaItemJson;

// The chat id is the same for all items, so they differ only by id and title.
MediaItem item(const std::string& id, const std::string& title = "t") {
  return MediaItem({.id = id, .chatId = 7, .title = title});
}

// Keeps the order of the items, since most checks here are about order as much as content.
std::vector<std::string> idsOf(const std::vector<MediaItem>& items) {
  std::vector<std::string> ids;
  for (const auto& i : items) ids.push_back(i.id());
  return ids;
}

template <typename T>
T run(async::Task<T> task) {
  return corvanta::test::runTask(std::move(task)).get();
}

class OfflineLibraryStoreTest : public ::testing::Test {
 protected:
  // The app directories are a process-wide setting, so they are set before a store exists and
  // reset in the destructor; otherwise a later test could work in this test's temporary folder.
  OfflineLibraryStoreTest() {
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir_.file("support"), dir_.file("cache")));
    prefs_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    store_ = std::make_shared<SharedOfflineLibraryStore>(prefs_);
  }
  ~OfflineLibraryStoreTest() override { storage::AppDirectories::resetCurrent(); }

  // Relative to the temporary folder, as its read, write and exists calls expect; dir_.file() is
  // what turns such a path into a full one.
  std::string file(const std::string& user, const std::string& name) {
    return "support/offline-library/" + user + "/" + name;
  }

  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<SharedOfflineLibraryStore> store_;
};

TEST_F(OfflineLibraryStoreTest, UpsertPutsGivenItemsFirstAndRemoveWritesOnlyOnAChange) {
  run(store_->upsertAll("u1", {item("A", "old"), item("C")}));
  // The given items go to the front in their own order and replace older copies: [A, C] with [B,
  // A] becomes [B, A, C], and A has its new title.
  run(store_->upsertAll("u1", {item("B"), item("A", "new")}));
  auto items = run(store_->read("u1"));
  EXPECT_EQ(idsOf(items), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(items[1].title(), "new");
  // Compact, one file per user.
  EXPECT_EQ(dir_.read(file("u1", "items.json")).find(": "), std::string::npos);
  EXPECT_TRUE(run(store_->read("u2")).empty());

  // No stored item has the id: the file is not touched.
  dir_.write(file("u1", "items.json"), MediaItemJson::encodeList({item("B")}) + " ");
  run(store_->remove("u1", {"Z"}));
  // The space after the list is valid JSON that the encoder would not write, so it survives only
  // if the file was not written again.
  EXPECT_EQ(dir_.read(file("u1", "items.json")).back(), ' ');
  run(store_->remove("u1", {"B"}));
  // Removing the last item leaves an empty list in the file instead of deleting the file.
  EXPECT_EQ(dir_.read(file("u1", "items.json")), "[]");
}

TEST_F(OfflineLibraryStoreTest, AnUnreadableItemsFileIsNeverOverwritten) {
  // The second text is well-formed JSON, but its chatId is a string. One field of the wrong type
  // makes the whole list unreadable, not just that item.
  for (const std::string bad : {"not json", R"([{"id":"a","chatId":"7","title":"t"}])"}) {
    dir_.write(file("u1", "items.json"), bad);
    // Planted so that the reads below have a legacy list they could wrongly fall back to.
    prefs_->setString("offline-library.items.u1", MediaItemJson::encodeList({item("legacy")}));
    EXPECT_TRUE(run(store_->read("u1")).empty()) << bad;
    run(store_->upsert("u1", item("X")));
    run(store_->remove("u1", {"a"}));
    EXPECT_EQ(dir_.read(file("u1", "items.json")), bad);
    // The legacy entry is not moved over a file that exists, however broken.
    EXPECT_TRUE(prefs_->contains("offline-library.items.u1"));
  }
}

TEST_F(OfflineLibraryStoreTest, TheLegacyPreferenceMovesToTheFileOnFirstRead) {
  const std::string legacy = MediaItemJson::encodeList({item("L1"), item("L2")});
  prefs_->setString("offline-library.items.u1", legacy);
  EXPECT_EQ(idsOf(run(store_->read("u1"))), (std::vector<std::string>{"L1", "L2"}));
  // The file holds exactly the text of the preference.
  EXPECT_EQ(dir_.read(file("u1", "items.json")), legacy);
  // The entry is gone after the move, so the file is the only copy and later upserts build on it.
  EXPECT_FALSE(prefs_->contains("offline-library.items.u1"));
  run(store_->upsert("u1", item("N")));
  EXPECT_EQ(idsOf(run(store_->read("u1"))), (std::vector<std::string>{"N", "L1", "L2"}));
}

TEST_F(OfflineLibraryStoreTest, PinsKeepTheirOrderAndAnUnreadableFileCountsAsNone) {
  run(store_->pin("u1", {"b", "a"}));
  run(store_->pin("u1", {"c", "a"}));
  // The order kept is that of the ids, not of the calls: pinning b, a and then c, a gives a, b, c,
  // with a stored once.
  EXPECT_EQ(dir_.read(file("u1", "pinned.json")), R"(["a","b","c"])");
  // The id "zz" was never pinned; unpinning it changes nothing.
  run(store_->unpin("u1", {"b", "zz"}));
  EXPECT_EQ(run(store_->pinned("u1")), (MediaIds{"a", "c"}));
  // A single entry that is not a string spoils the whole list, so "a" does not count as pinned
  // either.
  dir_.write(file("u1", "pinned.json"), R"(["a", 3])");
  EXPECT_TRUE(run(store_->pinned("u1")).empty());
  // Unlike a broken items file, a broken pins file is written over. The new list starts from none,
  // so it holds d alone.
  run(store_->pin("u1", {"d"}));
  EXPECT_EQ(dir_.read(file("u1", "pinned.json")), R"(["d"])");
}

TEST_F(OfflineLibraryStoreTest, CachedMediaIsCappedAndRefreshedInPlace) {
  std::vector<MediaItem> many;
  // One item more than the 500 that are kept.
  for (int i = 0; i < 501; ++i) many.push_back(item("m" + std::to_string(i)));
  auto write = store_->writeCachedMedia("u1", many);
  // Answers for the new list before the write has run.
  EXPECT_TRUE(run(store_->cachedMediaWasTruncated("u1")));
  run(std::move(write));
  EXPECT_EQ(run(store_->readCachedMedia("u1")).size(), 500u);
  // A new store object (a restart) counts a full file as cut.
  SharedOfflineLibraryStore restarted(prefs_);
  // The new object has only the file to go by, and 500 stored entries could be a full list or a
  // cut one, so it answers with the cautious reading.
  EXPECT_TRUE(run(restarted.cachedMediaWasTruncated("u1")));
  run(store_->writeCachedMedia("u1", {item("x"), item("y"), item("z")}));
  EXPECT_FALSE(run(store_->cachedMediaWasTruncated("u1")));
  // Its earlier answer does not stick: the list now has 3 entries, well below the cap, although
  // the other object wrote it.
  EXPECT_FALSE(run(restarted.cachedMediaWasTruncated("u1")));

  const std::string before = dir_.read(file("u1", "cached-media.json"));
  // A refresh only updates entries that are already cached. The id q is not among them, so the
  // file stays byte for byte the same.
  run(store_->refreshCachedMedia("u1", {item("q", "new")}));
  EXPECT_EQ(dir_.read(file("u1", "cached-media.json")), before);
  // When an id is given twice, the last one wins: y ends up as "second". It keeps its place
  // between x and z, and q is still not added.
  run(store_->refreshCachedMedia("u1", {item("y", "first"), item("q"), item("y", "second")}));
  auto cached = run(store_->readCachedMedia("u1"));
  EXPECT_EQ(idsOf(cached), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(cached[1].title(), "second");
}

TEST_F(OfflineLibraryStoreTest, ConcurrentWritersOfOneUserAllLand) {
  // Issued without waiting, from two store objects: none of them loses another's item.
  SharedOfflineLibraryStore other(prefs_);
  async::TaskScope scope;
  int done = 0;
  for (int i = 0; i < 10; ++i) {
    // Even rounds use store_ and odd ones the other object, so neighbouring writes come from
    // different objects and a queue kept inside one object would not be enough.
    auto& s = i % 2 ? static_cast<OfflineLibraryStore&>(other) : *store_;
    async::spawn(scope, s.upsert("u1", item("i" + std::to_string(i))), [&](async::Outcome<void> o) {
      EXPECT_TRUE(o.ok());
      ++done;
    });
    async::spawn(scope, s.pin("u1", {"p" + std::to_string(i)}), [&](async::Outcome<void> o) {
      EXPECT_TRUE(o.ok());
      ++done;
    });
  }
  // Ten upserts and ten pins, each counted once by its callback.
  corvanta::test::runUntil([&] { return done == 20; });
  auto items = run(store_->read("u1"));
  EXPECT_EQ(items.size(), 10u);
  // The item issued last is in front, so the writes landed in the order they were issued.
  EXPECT_EQ(items.front().id(), "i9");
  EXPECT_EQ(run(store_->pinned("u1")).size(), 10u);
}

TEST_F(OfflineLibraryStoreTest, AFailedWriteFailsTheWritesWaitingBehindItOnly) {
  run(store_->pin("u1", {"A"}));
  // A folder that is not empty stands where the pin list goes: every write of the list fails.
  const std::string blocker = dir_.file("support/offline-library/u1/pinned.json");
  // The file with pin A has to go first, as a folder cannot take the name of an existing file.
  ASSERT_EQ(unlink(blocker.c_str()), 0);
  dir_.write("support/offline-library/u1/pinned.json/inside", "");
  async::TaskScope scope;
  std::vector<bool> ok;
  // Both are issued before the loop runs, so C is already waiting behind B when B fails.
  for (const char* id : {"B", "C"}) {
    async::spawn(scope, store_->pin("u1", {id}), [&](async::Outcome<void> o) { ok.push_back(o.ok()); });
  }
  // Another user's list does not wait behind u1's, so the failure must not reach it.
  async::spawn(scope, store_->pin("u2", {"D"}), [&](async::Outcome<void> o) { ok.push_back(o.ok()); });
  corvanta::test::runUntil([&] { return ok.size() == 3; });
  EXPECT_EQ(std::count(ok.begin(), ok.end(), false), 2);  // u1's two writes; u2's succeeded
  EXPECT_EQ(run(store_->pinned("u2")), MediaIds{"D"});
  std::filesystem::remove_all(blocker);
  // The chain emptied: the next write starts afresh.
  run(store_->pin("u1", {"E"}));
  // Only E is there: A went with the unlinked file, and B and C were never written.
  EXPECT_EQ(run(store_->pinned("u1")), MediaIds{"E"});
}

TEST_F(OfflineLibraryStoreTest, EraseDropsQueuedWritesSoTheFolderStaysGone) {
  // Each user gets a folder, so the erase has one to delete and one to leave alone.
  run(store_->upsert("gone", item("A")));
  run(store_->upsert("kept", item("K")));
  prefs_->setString("offline-library.snapshot.v1.gone", "{}");
  prefs_->setString("offline-library.items.gone", "[]");
  prefs_->setString("offline-library.snapshot.v1.kept", "{}");

  async::TaskScope scope;
  int finished = 0;
  // Writes queued before the erase (and one issued while it runs) for the erased user.
  async::spawn(scope, store_->upsert("gone", item("B")), [&](async::Outcome<void>) { ++finished; });
  async::spawn(scope, store_->pin("gone", {"B"}), [&](async::Outcome<void>) { ++finished; });
  bool erased = false;
  // The argument names the users to keep; the data of all others is erased.
  async::spawn(scope, store_->eraseExcept({"kept"}), [&](async::Outcome<void> o) {
    EXPECT_TRUE(o.ok());
    erased = true;
  });
  // Issued behind the erase but before the loop has run it, so this write too must not bring the
  // folder back.
  async::spawn(scope, store_->upsert("gone", item("C")), [&](async::Outcome<void>) { ++finished; });
  // Dropped writes still have to finish, or their callers would wait forever. Whether they report
  // success is left open here.
  corvanta::test::runUntil([&] { return erased && finished == 3; });
  // Gives a straggling write the chance to recreate the folder before the check looks for it.
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(dir_.exists("support/offline-library/gone"));
  EXPECT_TRUE(dir_.exists("support/offline-library/kept/items.json"));
  EXPECT_FALSE(prefs_->contains("offline-library.snapshot.v1.gone"));
  EXPECT_FALSE(prefs_->contains("offline-library.items.gone"));
  EXPECT_TRUE(prefs_->contains("offline-library.snapshot.v1.kept"));
  // The same user signing in again writes as usual.
  run(store_->upsert("gone", item("N")));
  EXPECT_EQ(idsOf(run(store_->read("gone"))), (std::vector<std::string>{"N"}));
}

TEST_F(OfflineLibraryStoreTest, UnusableUserIdsNeverReachAPath) {
  // The explicit length keeps the NUL character inside the string; built from the literal alone,
  // it would end after "a" and be a usable id.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "..\\x", std::string("a\0b", 3), "a\nb"}) {
    EXPECT_TRUE(run(store_->read(bad)).empty());
    EXPECT_TRUE(run(store_->pinned(bad)).empty());
    // Reads of a bad id quietly give nothing, but writes must fail. The outcome is therefore
    // inspected here instead of being unwrapped by run().
    EXPECT_FALSE(corvanta::test::runTask(store_->upsert(bad, item("A"))).ok());
    EXPECT_FALSE(corvanta::test::runTask(store_->pin(bad, {"A"})).ok());
  }
  // Not even the common parent folder was made, so no call got as far as preparing a path.
  EXPECT_FALSE(dir_.exists("support/offline-library"));
}

TEST_F(OfflineLibraryStoreTest, SnapshotsRoundTripAndBadOnesReadAsNone) {
  using namespace telegram_sources;
  OfflineLibrarySnapshot snapshot;
  snapshot.savedAt = time::DateTime::utcFromFields(2026, 3, 4, 5, 6, 7);
  snapshot.sources = {TelegramChat({.id = -1001, .title = "Chan", .kind = TelegramChatKind::channel,
                                    .selected = true, .directlySelected = true, .hasApp = true})};
  snapshot.allChats = {TelegramChat({.id = 5, .title = "Pal", .kind = TelegramChatKind::private_, .isArchived = true})};
  snapshot.chatSummaries = {TelegramChatSummary({.id = -1001, .title = "Chan", .kind = TelegramChatKind::channel,
                                                 .mediaCount = 12, .playCount = 3, .hiddenFromHome = true,
                                                 .latestMediaAt = time::DateTime::utcFromFields(2026, 1, 1)})};
  snapshot.sourceGroups = {TelegramSourceGroup({.id = "g1", .name = "Folder", .chatIds = {1, 2}, .position = 4,
                                                .source = TelegramSourceGroupSource::telegramImported,
                                                .defaultKind = TelegramDefaultGroupKind::privateChats})};
  snapshot.allChatsNextCursor = "next";
  run(store_->writeSnapshot("u1", snapshot));
  auto back = run(store_->readSnapshot("u1"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->savedAt, snapshot.savedAt);
  ASSERT_EQ(back->sources.size(), 1u);
  EXPECT_EQ(back->sources[0].kind(), TelegramChatKind::channel);
  EXPECT_TRUE(back->sources[0].directlySelected());
  EXPECT_FALSE(back->sources[0].hasApp());  // not stored
  EXPECT_TRUE(back->allChats[0].isArchived());
  EXPECT_EQ(back->allChats[0].kind(), TelegramChatKind::private_);
  EXPECT_EQ(back->chatSummaries[0].mediaCount(), 12);
  EXPECT_TRUE(back->chatSummaries[0].hiddenFromHome());
  // Compares the moment in time itself, not the date objects.
  EXPECT_EQ(back->chatSummaries[0].latestMediaAt()->instant(), snapshot.chatSummaries[0].latestMediaAt()->instant());
  EXPECT_EQ(back->sourceGroups[0].chatIds(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(back->sourceGroups[0].source(), TelegramSourceGroupSource::telegramImported);
  EXPECT_EQ(back->sourceGroups[0].defaultKind(), TelegramDefaultGroupKind::privateChats);
  EXPECT_EQ(back->allChatsNextCursor, "next");

  // The four lists in valid, empty form, shared by the cases that break some other field.
  const std::string ok = R"("sources":[],"allChats":[],"chatSummaries":[],"sourceGroups":[])";
  struct Case {
    std::string text;
    bool readable;
  };
  const std::vector<Case> cases = {
      {R"({)" + ok + "}", false},                                          // no savedAt
      {R"({"savedAt":"yesterday",)" + ok + "}", false},
      {R"({"savedAt":"2026-01-01T00:00:00Z","sources":{},"allChats":[],"chatSummaries":[],"sourceGroups":[]})", false},
      {R"({"savedAt":"2026-01-01T00:00:00Z",)" + ok + R"(,"allChatsNextCursor":3})", false},
      {R"({"savedAt":"2026-01-01T00:00:00Z","sources":[{"title":"no id"}],"allChats":[],"chatSummaries":[],"sourceGroups":[]})", false},
      {"[]", false},
      {"not json", false},
      {R"({"savedAt":"2026-01-01T00:00:00Z","sources":[1,{"id":2,"title":"x","kind":"bot"}],"allChats":[],"chatSummaries":[],"sourceGroups":[{"id":"g","name":"n","chatIds":[],"position":0,"source":"custom"}]})", true},
  };
  for (const auto& c : cases) {
    // Written straight to the preference that readSnapshot reads, since writeSnapshot could not
    // produce such texts.
    prefs_->setString("offline-library.snapshot.v1.u2", c.text);
    auto read = run(store_->readSnapshot("u2"));
    EXPECT_EQ(read.has_value(), c.readable) << c.text;
    if (read) {
      // Bad entries are treated in two ways. The bare 1 in the last case is skipped, leaving one
      // source of two, while the earlier case with an object that lacks its id makes the whole
      // snapshot unreadable.
      ASSERT_EQ(read->sources.size(), 1u);
      // The kind "bot" is not a known one and falls back to group.
      EXPECT_EQ(read->sources[0].kind(), TelegramChatKind::group);
      EXPECT_EQ(read->sourceGroups[0].source(), TelegramSourceGroupSource::custom);
    }
  }
  EXPECT_FALSE(run(store_->readSnapshot("nobody")));
}

}  // namespace
}  // namespace corvanta::offline_library
