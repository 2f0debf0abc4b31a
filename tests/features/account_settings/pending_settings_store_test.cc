/*
 * Runs the store of unsent setting keys over a real preferences file and checks its list for
 * order, duplicates, separation of users and erasure. Writes are started without waiting for each
 * other, because the store itself has to queue them: each one reads the list, changes it and
 * writes it back.
 */
#include "features/account_settings/data/pending_settings_store.h"

#include <gtest/gtest.h>

#include "core/storage/preferences.h"
#include "tests/core/async/run_task.h"
#include "tests/support/temp_dir.h"

namespace corvanta::account_settings {
namespace {

using Strings = std::vector<std::string>;

TEST(PendingSettingsStoreTest, KeysKeepTheirFirstOrderWithoutDuplicatesPerUser) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  PendingSettingsStore store(prefs);
  auto read = [&](const char* user) { return corvanta::test::runTask(store.read(user)).get(); };
  EXPECT_EQ(read("42"), Strings{});

  // Started together, the writes still reach the list one after another.
  async::TaskScope tasks;
  int done = 0;
  for (const char* key : {"playback_shuffle", "locale", "playback_shuffle", "playback_repeat"}) {
    // Adds 1 for a success and 0 for a failure, so a single failed write keeps done below 5 and
    // the wait ends in a failed assertion.
    async::spawn(tasks, store.add("42", key), [&done](async::Outcome<void> o) { done += o.ok(); });
  }
  // Started last, it has to find "locale" already added: the list grows to shuffle, locale,
  // repeat, with the second shuffle dropped, and then loses its middle entry.
  async::spawn(tasks, store.remove("42", {"locale"}), [&done](async::Outcome<void> o) { done += o.ok(); });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return done == 5; }));
  EXPECT_EQ(read("42"), (Strings{"playback_shuffle", "playback_repeat"}));
  EXPECT_EQ(read("7"), Strings{});

  ASSERT_TRUE(corvanta::test::runTask(store.remove("42", {"playback_shuffle", "playback_repeat"})).ok());
  EXPECT_EQ(prefs->getStringList("account_settings_pending_v1_42"), Strings{}) << "an emptied list stays stored";

  ASSERT_TRUE(corvanta::test::runTask(store.add("7", "locale")).ok());
  // A key of another owner that also ends in the user's id; the erasures below must leave it
  // alone.
  prefs->setString("appearance.locale.7", "fa");
  ASSERT_TRUE(corvanta::test::runTask(store.eraseExcept({"7"})).ok());
  EXPECT_EQ(prefs->keys(), (Strings{"account_settings_pending_v1_7", "appearance.locale.7"}));
  // With no user kept, the list of user 7 goes too.
  ASSERT_TRUE(corvanta::test::runTask(store.eraseExcept({})).ok());
  EXPECT_EQ(prefs->keys(), Strings{"appearance.locale.7"});
}

}  // namespace
}  // namespace corvanta::account_settings
