/*
 * Checks that per-user data is erased by exclusion: the caller names the users to keep, and what
 * belongs to others under a key prefix or in a folder of users goes. One group runs
 * erasePrefixedKeys against real preferences files, another runs eraseUserDirectories on a folder
 * tree built afresh for each test, and the last test drives both through DeclaredUserData. The
 * shared store and the current app directories are process-wide, so a test that sets one clears or
 * resets it afterwards.
 */
#include "core/storage/local_user_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_error.h"
#include "tests/core/async/run_task.h"
#include "tests/support/temp_dir.h"

namespace corvanta::storage {
namespace {

using Strings = std::vector<std::string>;

// The writes that setString starts are not awaited, so on return the keys are certain only in
// memory. They keep the order of `keys`, which lets the tests compare whole lists.
std::shared_ptr<Preferences> storeWith(const corvanta::test::TempDir& dir, const Strings& keys) {
  auto prefs = Preferences::openSync(dir.file("prefs/preferences.json"));
  for (const auto& key : keys) prefs->setString(key, "v");
  return prefs;
}

TEST(ErasePrefixedKeys, KeepsExactlyTheKeptUsersKeys) {
  // Near misses for the prefix "appearance.locale." and the id "42". What follows the prefix must
  // equal a kept id: "appearance.locale.42.old" leaves "42.old", so it goes even when "42" is
  // kept. "appearance.locale" lacks the last dot and "xappearance.locale.7" has the prefix in the
  // wrong place, so neither is touched.
  const Strings all = {"appearance.locale",      "appearance.locale.42", "appearance.locale.421",
                       "appearance.locale.42.old", "appearance.locale.",  "appearance.locale.ABC",
                       "appearance.locale.abc",  "appearance.theme.7",   "xappearance.locale.7"};
  struct Case {
    const char* name;
    KeptUsers kept;
    Strings left;
  };
  // An empty kept set erases every key with the prefix. A set holding the empty id differs: it
  // spares the one key that is the bare prefix.
  const std::vector<Case> cases = {
      {"one kept user", {"42", "abc"},
       {"appearance.locale", "appearance.locale.42", "appearance.locale.abc", "appearance.theme.7",
        "xappearance.locale.7"}},
      {"nobody kept", {}, {"appearance.locale", "appearance.theme.7", "xappearance.locale.7"}},
      {"the empty id kept", {""},
       {"appearance.locale", "appearance.locale.", "appearance.theme.7", "xappearance.locale.7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case: storeWith opens a fixed path, so a shared folder would bring in
    // the last case's survivors and change the key order.
    corvanta::test::TempDir caseDir;
    auto prefs = storeWith(caseDir, all);
    ASSERT_TRUE(corvanta::test::runTask(erasePrefixedKeys("appearance.locale.", c.kept, prefs)).ok());
    EXPECT_EQ(prefs->keys(), c.left);
    // What the routine awaited is on disk.
    EXPECT_EQ(Preferences::openSync(prefs->path())->keys(), c.left);
  }
}

TEST(ErasePrefixedKeys, WorksOnTheSharedStoreWhenGivenNone) {
  corvanta::test::TempDir dir;
  auto prefs = storeWith(dir, {"search_history_v1_1", "search_history_v1_2"});
  Preferences::setShared(prefs);
  ASSERT_TRUE(corvanta::test::runTask(erasePrefixedKeys("search_history_v1_", {"2"})).ok());
  // The local pointer still holds the store, so its keys can be read after the shared one is
  // cleared.
  Preferences::setShared(nullptr);
  EXPECT_EQ(prefs->keys(), Strings{"search_history_v1_2"});
}

TEST(ErasePrefixedKeys, AStorageErrorReachesTheCallerAndRemovedKeysStayRemoved) {
  corvanta::test::TempDir dir;
  dir.write("blocker", "a file where the store's folder should be");
  // Opening succeeds with no keys, but a plain file stands where the parent folder belongs, so
  // saving fails.
  auto prefs = Preferences::openSync(dir.file("blocker/preferences.json"));
  prefs->setString("home-layout.v1.1", "x");
  prefs->setString("home-layout.v1.2", "y");
  auto outcome = corvanta::test::runTask(erasePrefixedKeys("home-layout.v1.", {}, prefs));
  ASSERT_FALSE(outcome.ok());
  EXPECT_THROW(outcome.get(), StorageError);
  // Removal from memory is not undone when the save fails.
  EXPECT_TRUE(prefs->keys().empty());
}

class EraseUserDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* user : {"42", "421", "ABC", "abc"}) {
      dir_.write(std::string("support/playlists/") + user + "/list.json", "[]");
    }
    dir_.write("support/playlists/42/nested/deep.json", "{}");
    dir_.write("support/playlists/index.json", "{}");
    dir_.write("outside/keep.txt", "linked, not owned");
    // The link is named like a user id that no test keeps, so only its being a link can spare it.
    ASSERT_EQ(symlink(dir_.file("outside").c_str(), dir_.file("support/playlists/99").c_str()), 0);
  }
  bool has(const std::string& relative) const { return dir_.exists(relative); }
  corvanta::test::TempDir dir_;
};

TEST_F(EraseUserDirectories, DeletesOnlyTheSubFoldersOfUsersNotKept) {
  ASSERT_TRUE(corvanta::test::runTask(eraseUserDirectories(dir_.file("support"), "playlists", {"42", "abc"})).ok());
  EXPECT_TRUE(has("support/playlists/42/nested/deep.json"));
  EXPECT_TRUE(has("support/playlists/abc/list.json"));
  EXPECT_FALSE(has("support/playlists/421"));
  EXPECT_FALSE(has("support/playlists/ABC"));  // case matters
  // A plain file and a symbolic link beside the users' folders stay, and so does what the link points at.
  EXPECT_TRUE(has("support/playlists/index.json"));
  // lstat looks at the link itself; stat would follow it and could not tell whether the link is
  // still there.
  struct stat info {};
  EXPECT_EQ(lstat(dir_.file("support/playlists/99").c_str(), &info), 0);
  EXPECT_TRUE(has("outside/keep.txt"));
}

TEST_F(EraseUserDirectories, NobodyKeptEmptiesTheFolderOfUsersAndAMissingFolderIsNoError) {
  ASSERT_TRUE(corvanta::test::runTask(eraseUserDirectories(dir_.file("support"), "playlists", {})).ok());
  for (const char* user : {"42", "421", "ABC", "abc"}) EXPECT_FALSE(has(std::string("support/playlists/") + user));
  EXPECT_TRUE(has("support/playlists/index.json"));
  // First a missing folder under an existing base, then a base that is itself missing.
  EXPECT_TRUE(corvanta::test::runTask(eraseUserDirectories(dir_.file("support"), "home-snapshots", {})).ok());
  EXPECT_TRUE(corvanta::test::runTask(eraseUserDirectories(dir_.file("nowhere"), "artwork", {})).ok());
}

TEST_F(EraseUserDirectories, ADeclaredStoreErasesItsKeysAndFoldersInBothBaseDirectories) {
  dir_.write("cache/artwork/7/a.jpg", "jpg");
  dir_.write("cache/artwork/8/b.jpg", "jpg");
  AppDirectories::setCurrent(AppDirectories(dir_.file("support"), dir_.file("cache")));
  auto prefs = storeWith(dir_, {"offline-library.items.7", "offline-library.items.8", "offline-library.snapshot.v1.8"});
  // One kept set rules both prefixes and both folders. With "7" kept, the two keys ending in 8 and
  // artwork/8 go, and playlists loses all its users since none of them is 7.
  DeclaredUserData store({.keyPrefixes = {"offline-library.items.", "offline-library.snapshot.v1."},
                          .folders = {{BaseDirectory::support, "playlists"}, {BaseDirectory::cache, "artwork"}}},
                         prefs);
  auto outcome = corvanta::test::runTask(store.eraseExcept({"7"}));
  // Reset before the first assertion on the outcome, so a failure there cannot leave later tests
  // with these folders.
  AppDirectories::resetCurrent();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(prefs->keys(), Strings{"offline-library.items.7"});
  EXPECT_TRUE(has("cache/artwork/7/a.jpg"));
  EXPECT_FALSE(has("cache/artwork/8"));
  EXPECT_FALSE(has("support/playlists/42"));
  EXPECT_TRUE(has("support/playlists/index.json"));
}

}  // namespace
}  // namespace corvanta::storage
