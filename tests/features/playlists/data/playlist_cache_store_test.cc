/*
 * Exercises the on-disk playlist cache inside a temporary folder that the fixture installs as the
 * application's directories. Tests come at the files from both sides: they plant raw text and read
 * it through the store, or write through the store and look at which files exist. A begin call
 * hands out a token, and a later write that carries it is dropped once a newer load, a pruning or
 * a wipe has come between. That bookkeeping outlives a store instance, so one test makes up a new
 * user id per run.
 */
#include "features/playlists/data/playlist_cache_store.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "core/async/task_scope.h"
#include "core/storage/app_directories.h"
#include "tests/core/async/run_task.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playlists {
namespace {

using corvanta::test::runTask;

Playlist cachePlaylist(const std::string& id) { return Playlist({.id = id, .name = "Name " + id}); }

// Carries reactions, a time of adding and an unavailable reason that the cache does not give back;
// without them the round trip test could not show that they are dropped.
PlaylistItem cacheEntry(const std::string& id, std::optional<PlaylistItemSource> source = std::nullopt) {
  return PlaylistItem({.id = id,
                       .position = 3,
                       .media = library::MediaItem({.id = "m-" + id, .chatId = 7, .title = "T"}),
                       .reactions = {{"🔥", true}},
                       .addedAt = time::DateTime::utc(time::Instant(std::chrono::seconds(5))),
                       .source = std::move(source),
                       .unavailableReason = PlaylistItemUnavailableReason::messageGone});
}

class PlaylistCacheStoreTest : public testing::Test {
 protected:
  // store_ is already built when this body runs, so the tests rely on it looking up the
  // directories when it is used, not when it is made.
  PlaylistCacheStoreTest() { storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path())); }
  // This body runs before dir_ is destroyed, so the process is not left pointing at a deleted
  // folder.
  ~PlaylistCacheStoreTest() override { storage::AppDirectories::resetCurrent(); }

  std::string userFile(const std::string& name, const std::string& user = "u1") const {
    return "data/playlists/" + user + "/" + name;
  }
  void put(const std::string& name, const std::string& text, const std::string& user = "u1") {
    dir_.write(userFile(name, user), text);
  }
  bool has(const std::string& name, const std::string& user = "u1") const { return dir_.exists(userFile(name, user)); }
  // utime sets access and modification time together, in seconds since the epoch. The ASSERT
  // returns from this helper alone; the calling test runs on, though marked as failed.
  void setModified(const std::string& name, long seconds) {
    struct utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(dir_.file(userFile(name)).c_str(), &times), 0);
  }
  // The result is empty both when the store has nothing to read and when the file holds no
  // entries; has() tells the two apart.
  std::vector<std::string> itemIds(const std::string& playlistId) {
    auto read = runTask(store_.readItems("u1", playlistId)).get();
    std::vector<std::string> ids;
    if (read) {
      for (const auto& item : *read) ids.push_back(item.id());
    }
    return ids;
  }

  corvanta::test::TempDir dir_;
  PlaylistCacheStore store_;
};

TEST_F(PlaylistCacheStoreTest, ListFilesReadByTheirRules) {
  struct Case {
    std::string text;
    std::optional<std::size_t> count;
  };
  // Elements that are not objects are skipped, so the mixed list counts 2 of its 4, but one object
  // with a wrong or missing field fails the whole file. A fraction in itemCount and a null
  // partnerChatId are accepted; 5.5 as partnerChatId is not. The last text is given its length of
  // 4 because a plain literal would end at its leading zero byte and repeat the empty case.
  const std::vector<Case> cases{
      {"[]", 0},
      {"{}", std::nullopt},
      {R"([{"id":"a","name":"A"},5,"x",{"id":"b","name":"B","itemCount":2.7,"partnerChatId":null}])", 2},
      {R"([{"id":"a","name":"A","coverMediaIds":["m",1]}])", std::nullopt},
      {R"([{"id":"a","name":"A","viewerIsOwner":"yes"}])", std::nullopt},
      {R"([{"id":"a","name":"A","partnerChatId":5.5}])", std::nullopt},
      {R"([{"name":"A"}])", std::nullopt},
      {R"([{"id":"a","name":"A"})", std::nullopt},
      {"", std::nullopt},
      {std::string("\x00\xff\xfe[", 4), std::nullopt},
  };
  for (const auto& c : cases) {
    put("list.json", c.text);
    auto read = runTask(store_.readList("u1")).get();
    EXPECT_EQ(read.has_value(), c.count.has_value()) << c.text;
    if (read && c.count) {
      EXPECT_EQ(read->size(), *c.count) << c.text;
    }
  }
  // An updatedAt that cannot be parsed reads as no time and keeps the playlist. The missing
  // viewerIsOwner reads false here, while the service form reads it as true.
  put("list.json", R"([{"id":"a","name":"A","updatedAt":"never","kind":"video"}])");
  auto lenient = runTask(store_.readList("u1")).get();
  ASSERT_TRUE(lenient);
  EXPECT_FALSE(lenient->front().viewerIsOwner()) << "absent reads false in the cache's form";
  EXPECT_FALSE(lenient->front().updatedAt());
  EXPECT_EQ(lenient->front().kind(), PlaylistKind::video);
  EXPECT_FALSE(runTask(store_.readList("nobody")).get());
}

TEST_F(PlaylistCacheStoreTest, WritesRoundTripInTheCacheForm) {
  Playlist full({.id = "p/1 x",
                 .name = "Road",
                 .itemCount = 4,
                 .kind = PlaylistKind::video,
                 .type = PlaylistType::partner,
                 .coverMediaIds = {"m1"},
                 .updatedAt = time::DateTime::local(time::Instant(std::chrono::seconds(100))),
                 .partnerStatus = PartnerStatus::active,
                 .partnerDisplayName = "Sara",
                 .partnerChatId = 42,
                 .viewerIsOwner = true,
                 .archiveToSaved = true});
  // Written right after being queued, read without waiting: the read sees the write.
  async::TaskScope scope;
  async::spawn(scope, store_.writeList("u1", {full, cachePlaylist("b")}));
  auto list = runTask(store_.readList("u1")).get();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  Playlist expected = full;
  EXPECT_EQ(list->front().fields().updatedAt->instant(), full.updatedAt()->instant());
  EXPECT_TRUE(list->front().updatedAt()->isUtc());
  // The time was written as local and comes back as UTC, so the original is put back before
  // comparing; equality then covers the remaining fields.
  auto f = list->front().fields();
  f.updatedAt = full.updatedAt();
  EXPECT_EQ(Playlist(f), full);

  ASSERT_TRUE(runTask(store_.writeItems("u1", "p/1 x", {cacheEntry("e1", PlaylistItemSource{-5, "Chat", std::nullopt}), cacheEntry("e2")})).ok());
  EXPECT_TRUE(has("items-p_1_x.json")) << "the slash and the space become \"_\"";
  EXPECT_EQ(dir_.read(userFile("items-p_1_x.json")).find("\"source\"", 100) != std::string::npos, true);
  // The question mark and the dot become "_" as well, so p?1.x and p/1 x both lead to
  // items-p_1_x.json.
  auto items = runTask(store_.readItems("u1", "p?1.x")).get();  // shares the file
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_TRUE(items->at(0).reactions().empty());
  EXPECT_FALSE(items->at(0).addedAt());
  EXPECT_EQ(items->at(0).unavailableReason(), PlaylistItemUnavailableReason::unknown);
  EXPECT_EQ(items->at(0).source(), (PlaylistItemSource{-5, "Chat", std::nullopt}));
  EXPECT_FALSE(items->at(1).source());
  EXPECT_EQ(items->at(1).media().id(), "m-e2");
  // The emoji is one code point and four UTF-8 bytes; counting UTF-16 units gives two underscores,
  // where the other counts would give one or four.
  EXPECT_EQ(PlaylistCacheStore::safe("a😀"), "a__") << "two UTF-16 units";
  EXPECT_EQ(PlaylistCacheStore::shelfFileName("playlist_merge", library::MediaKind::video), "shelf-playlist_merge-video.json");
}

TEST_F(PlaylistCacheStoreTest, EntryFilesAreCappedAndEvictedByAge) {
  std::vector<PlaylistItem> many;
  // Of e0 to e1499 the first 1000 are kept, so the last id read back is e999.
  for (int i = 0; i < 1500; ++i) many.push_back(cacheEntry("e" + std::to_string(i)));
  ASSERT_TRUE(runTask(store_.writeItems("u1", "big", many)).ok());
  auto ids = itemIds("big");
  ASSERT_EQ(ids.size(), 1000u);
  EXPECT_EQ(ids.back(), "e999");

  // Nineteen files and items-big.json make exactly 20. Their times are set by hand, 1000 for big
  // and 2001 to 2019 for the rest, because files written this close together could not be relied
  // on to sort by age.
  for (int i = 1; i < 20; ++i) put("items-p" + std::to_string(i) + ".json", "[]");
  setModified("items-big.json", 1000);
  for (int i = 1; i < 20; ++i) setModified("items-p" + std::to_string(i) + ".json", 2000 + i);
  // Rewriting one of the 20 evicts nothing.
  ASSERT_TRUE(runTask(store_.writeItems("u1", "p5", {cacheEntry("x")})).ok());
  EXPECT_TRUE(has("items-big.json"));
  // A 21st file evicts the oldest.
  ASSERT_TRUE(runTask(store_.writeItems("u1", "new", {cacheEntry("x")})).ok());
  EXPECT_FALSE(has("items-big.json"));
  EXPECT_TRUE(has("items-p1.json"));
  EXPECT_TRUE(has("items-new.json"));
}

TEST_F(PlaylistCacheStoreTest, OnlyTheNewestLoadWrites) {
  const auto first = store_.beginItemsRead("u1", "p");
  const auto second = store_.beginItemsRead("u1", "p");
  // The second begin took over from the first. A write with the outdated token reports success and
  // writes nothing, so the outcome does not tell a caller whether the file changed.
  ASSERT_TRUE(runTask(store_.writeItems("u1", "p", {cacheEntry("old")}, first)).ok());
  EXPECT_FALSE(has("items-p.json"));
  ASSERT_TRUE(runTask(store_.writeItems("u1", "p", {cacheEntry("new")}, second)).ok());
  EXPECT_EQ(itemIds("p"), std::vector<std::string>{"new"});

  const auto shelf = store_.beginShelfRead("u1", "playlist_merge", library::MediaKind::audio);
  std::vector<library::MediaItem> media{library::MediaItem({.id = "m1", .title = "a"})};
  ASSERT_TRUE(runTask(store_.writeShelf("u1", "playlist_merge", library::MediaKind::audio, media, shelf)).ok());
  auto shelfRead = runTask(store_.readShelf("u1", "playlist_merge", library::MediaKind::audio)).get();
  ASSERT_TRUE(shelfRead);
  EXPECT_EQ(shelfRead->front().id(), "m1");
}

TEST_F(PlaylistCacheStoreTest, DroppedPlaylistsTakeTheirEntriesAndTheShelvesWithThem) {
  ASSERT_TRUE(runTask(store_.writeItems("u1", "a", {cacheEntry("1")})).ok());
  ASSERT_TRUE(runTask(store_.writeItems("u1", "b", {cacheEntry("2")})).ok());
  put("shelf-playlist_merge-audio.json", "[]");
  put("items-notes.txt", "kept: not an entries file");
  // Both tokens are taken before the list is rewritten, so they belong to loads that the pruning
  // has to outdate. The new list lacks b, which removes b's entries and clears the shelf.
  const auto pendingB = store_.beginItemsRead("u1", "b");
  const auto pendingShelf = store_.beginShelfRead("u1", "playlist_merge", library::MediaKind::audio);

  ASSERT_TRUE(runTask(store_.writeList("u1", {cachePlaylist("a")})).ok());
  EXPECT_TRUE(has("items-a.json"));
  EXPECT_FALSE(has("items-b.json"));
  EXPECT_FALSE(has("shelf-playlist_merge-audio.json"));
  EXPECT_TRUE(has("items-notes.txt"));
  ASSERT_TRUE(runTask(store_.writeItems("u1", "b", {cacheEntry("late")}, pendingB)).ok());
  ASSERT_TRUE(runTask(store_.writeShelf("u1", "playlist_merge", library::MediaKind::audio, {}, pendingShelf)).ok());
  EXPECT_FALSE(has("items-b.json")) << "a load begun before the pruning writes nothing";
  EXPECT_FALSE(has("shelf-playlist_merge-audio.json"));

  // A list that drops nothing leaves the shelves. The generation table lives for the process, and
  // any entry of the user outside the list counts as dropped: the user is one no run has seen.
  static int runs = 0;
  // The counter keeps the name new even when the tests repeat within one process: fresh1, fresh2
  // and so on.
  const std::string fresh = "fresh" + std::to_string(++runs);
  ASSERT_TRUE(runTask(store_.writeList(fresh, {cachePlaylist("a")})).ok());
  put("shelf-x-video.json", "[]", fresh);
  ASSERT_TRUE(runTask(store_.writeList(fresh, {cachePlaylist("a"), cachePlaylist("c")})).ok());
  EXPECT_TRUE(has("shelf-x-video.json", fresh));

  // Removing entries that were never cached still clears the shelves.
  ASSERT_TRUE(runTask(store_.removeItems(fresh, "never")).ok());
  EXPECT_FALSE(has("shelf-x-video.json", fresh));
  ASSERT_TRUE(runTask(store_.removeItems("u1", "a")).ok());
  EXPECT_FALSE(has("items-a.json"));
  ASSERT_TRUE(runTask(store_.removeItems("u9", "a")).ok()) << "no folder: nothing to do";
  EXPECT_FALSE(dir_.exists("data/playlists/u9"));
}

TEST_F(PlaylistCacheStoreTest, UnsafeUserIdsNeverBecomePaths) {
  // User ids are refused, not rewritten with "_" as playlist ids are: rewriting lets two ids share
  // a name, which for users would mix their folders. Writes answer with an error and reads with no
  // value.
  for (const char* user : {"..", "a\\b", "a/b", "", "x\ny"}) {
    EXPECT_TRUE(runTask(store_.writeList(user, {cachePlaylist("a")})).error) << user;
    EXPECT_FALSE(runTask(store_.readList(user)).get()) << user;
  }
  EXPECT_FALSE(dir_.exists("data/playlists/a\\b"));
}

TEST_F(PlaylistCacheStoreTest, TheWipeStopsWritesOfErasedUsers) {
  ASSERT_TRUE(runTask(store_.writeList("u1", {cachePlaylist("a")})).ok());
  ASSERT_TRUE(runTask(store_.writeList("u2", {cachePlaylist("a")})).ok());
  const auto loading = store_.beginItemsRead("u2", "a");

  // Writes queued for the leaving user before the wipe, which erases through an instance of its own.
  async::TaskScope scope;
  std::vector<bool> settled;
  // These are not awaited here, so the wipe has to cope with writes still under way. The callback
  // counts a write as settled whatever its outcome.
  for (int i = 0; i < 3; ++i) {
    async::spawn(scope, store_.writeList("u2", {cachePlaylist("b")}), [&settled](async::Outcome<void>) { settled.push_back(true); });
  }
  PlaylistCacheStore wipe;
  ASSERT_TRUE(runTask(wipe.eraseExcept({"u1"})).ok());
  // Checking the folder before these settle could miss a write that brought it back after the
  // wipe.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return settled.size() == 3; }));
  // A load that began before the wipe finishes afterwards.
  ASSERT_TRUE(runTask(store_.writeItems("u2", "a", {cacheEntry("late")}, loading)).ok());
  EXPECT_FALSE(dir_.exists("data/playlists/u2"));
  EXPECT_TRUE(has("list.json"));
}

}  // namespace
}  // namespace corvanta::playlists
