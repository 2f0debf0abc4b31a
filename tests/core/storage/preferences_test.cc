/*
 * Exercises a key-value store kept as a JSON file, comparing what it holds in memory with what a
 * second open of the same path reads back. Setters change memory at once and hand back a write
 * that a test may await or drop; awaitWrite, or flush for writes that were dropped, makes the disk
 * state certain before it is checked. The cases cover value types and key order, damaged files,
 * failed saves, bursts of changes and the asynchronous open.
 */
#include "core/storage/preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/async/fake_clock.h"
#include "core/storage/storage_error.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::storage {
namespace {

using Strings = std::vector<std::string>;

// Turns a write into a task that runTask can run, so a failed save shows up in the outcome. The
// parameter is taken by value: the coroutine frame then owns it while suspended, even when the
// caller passes a temporary.
async::Task<void> awaitWrite(PreferenceWrite write) { co_await write; }

TEST(PreferencesTest, ValuesAndKeyOrderSurviveARestart) {
  corvanta::test::TempDir dir;
  const std::string path = dir.file("support/preferences.json");
  {
    // The first store lives only in this block, so the values read below come from the file and
    // not from its memory.
    auto prefs = Preferences::openSync(path);
    prefs->setString("appearance.locale", "fa");
    prefs->setString("appearance.locale.42", "ar");
    prefs->setBool("appearance.high_contrast", true);
    prefs->setInt("playback.minimum_duration.42", 60);
    prefs->setDouble("playback.speed.42", 1.0);
    prefs->setStringList("search_history_v1_42", {"Shajarian", "موسیقی", ""});
    prefs->setString("appearance.locale.421", "tr");
    prefs->setString("appearance.locale", "en");  // an update keeps the key's place
    prefs->remove("appearance.high_contrast");
    // Readers see every change at once, before any write ends.
    EXPECT_EQ(prefs->getString("appearance.locale"), "en");
    EXPECT_FALSE(prefs->contains("appearance.high_contrast"));
    // None of the writes above was awaited; without this the reopen could run before they reach
    // the disk.
    ASSERT_TRUE(corvanta::test::runTask(prefs->flush()).ok());
  }
  auto reopened = Preferences::openSync(path);
  // "appearance.locale" was set again last but stays first, and the removed key leaves no gap or
  // trace.
  EXPECT_EQ(reopened->keys(), (Strings{"appearance.locale", "appearance.locale.42", "playback.minimum_duration.42",
                                       "playback.speed.42", "search_history_v1_42", "appearance.locale.421"}));
  // The final dot matters: "appearance.locale" itself does not match the prefix.
  EXPECT_EQ(reopened->keysWithPrefix("appearance.locale."), (Strings{"appearance.locale.42", "appearance.locale.421"}));
  EXPECT_EQ(reopened->getString("appearance.locale"), "en");
  EXPECT_EQ(reopened->getInt("playback.minimum_duration.42"), 60);
  EXPECT_EQ(reopened->getDouble("playback.speed.42"), 1.0);  // stays a double, not an integer
  // No conversion between number types, even though 1.0 is a whole number.
  EXPECT_EQ(reopened->getInt("playback.speed.42"), std::nullopt);
  EXPECT_EQ(reopened->getStringList("search_history_v1_42"), (Strings{"Shajarian", "موسیقی", ""}));
  EXPECT_EQ(reopened->getBool("appearance.locale"), std::nullopt);  // wrong type reads as nothing
  EXPECT_FALSE(dir.tempLeftFor("support/preferences.json"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the owner may read or write the file; the mask drops the file type bits from st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PreferencesTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
  async::FakeClock clock;  // 2026-01-01T00:00:00Z
  // The time in the kept file's name comes from this clock, so the tests can spell the name out in
  // full.
  async::ScopedClockOverride useClock(clock);
  struct Case {
    const char* contents;
    Strings keys;
  };
  // JSON cut off midway, valid JSON that is not an object, an empty file and bytes that are not
  // UTF-8. Nothing is salvaged: the complete "appearance.theme" entry of the first is dropped too.
  const Case cases[] = {
      {"{\"appearance.theme\": \"dark\", \"broken", {}},
      {"[1, 2, 3]", {}},
      {"", {}},
      {"\xff\xfe garbage", {}},
  };
  for (const Case& c : cases) {
    corvanta::test::TempDir dir;
    dir.write("preferences.json", c.contents);
    auto prefs = Preferences::openSync(dir.file("preferences.json"));
    EXPECT_EQ(prefs->keys(), c.keys) << c.contents;
    // The damaged file is moved, not copied, so its old name is free for the next save.
    EXPECT_FALSE(dir.exists("preferences.json")) << c.contents;
    ASSERT_TRUE(dir.exists("preferences.json.corrupt-20260101T000000Z")) << c.contents;
    EXPECT_EQ(dir.read("preferences.json.corrupt-20260101T000000Z"), c.contents);
    // The store works on: a new file is written next to the kept one.
    ASSERT_TRUE(corvanta::test::runTask(awaitWrite(prefs->setString("k", "v"))).ok());
    EXPECT_EQ(Preferences::openSync(dir.file("preferences.json"))->getString("k"), "v");
  }

  // A second corrupt file in the same second does not overwrite the first one kept aside.
  corvanta::test::TempDir dir;
  // The name the store would pick is already taken, so the second file gets "-2" after the same
  // time.
  dir.write("preferences.json.corrupt-20260101T000000Z", "first");
  dir.write("preferences.json", "second{");
  Preferences::openSync(dir.file("preferences.json"));
  EXPECT_EQ(dir.read("preferences.json.corrupt-20260101T000000Z"), "first");
  EXPECT_EQ(dir.read("preferences.json.corrupt-20260101T000000Z-2"), "second{");
}

TEST(PreferencesTest, EntriesOfUnknownTypesAreSkippedNotFatal) {
  corvanta::test::TempDir dir;
  // Null, a list of mixed types, a nested object and 2^64 - 1, which is above the signed 64-bit
  // range, are skipped one by one. "c" and "f" around them still load.
  dir.write("preferences.json",
            R"({"a": null, "b": [1, "x"], "c": "kept", "d": {"x": 1}, "e": 18446744073709551615, "f": -3})");
  auto prefs = Preferences::openSync(dir.file("preferences.json"));
  EXPECT_EQ(prefs->keys(), (Strings{"c", "f"}));
  EXPECT_EQ(prefs->getInt("f"), -3);
  // Skipped entries do not make the file corrupt, so it is not set aside.
  EXPECT_TRUE(dir.exists("preferences.json"));
}

TEST(PreferencesTest, WriteErrorReachesTheAwaitingCallerAndALaterWriteSucceeds) {
  corvanta::test::TempDir dir;
  dir.write("blocker", "a file where the folder should be");
  auto prefs = Preferences::openSync(dir.file("blocker/preferences.json"));
  auto failed = corvanta::test::runTask(awaitWrite(prefs->setString("k", "v")));
  ASSERT_FALSE(failed.ok());
  EXPECT_THROW(failed.get(), StorageError);
  // The new value stays readable in memory although its save failed.
  EXPECT_EQ(prefs->getString("k"), "v");

  ::unlink(dir.file("blocker").c_str());
  // The same value again: unsaved, so it is written this time.
  EXPECT_TRUE(corvanta::test::runTask(awaitWrite(prefs->setString("k", "v"))).ok());
  EXPECT_EQ(Preferences::openSync(dir.file("blocker/preferences.json"))->getString("k"), "v");
}

TEST(PreferencesTest, ManyWritersWithoutWaitingLeaveTheLastStateOnDisk) {
  corvanta::test::TempDir dir;
  auto prefs = Preferences::openSync(dir.file("preferences.json"));
  for (int i = 0; i < 50; ++i) prefs->setInt("counter", i);
  prefs->setString("last", "yes");
  // Only this last write is awaited. It must cover the 51 changes before it, as the file is then
  // expected to hold the final state.
  auto lastWrite = prefs->remove("counter");
  ASSERT_TRUE(corvanta::test::runTask(awaitWrite(lastWrite)).ok());
  // Compares the raw text, so a leftover "counter" or a change in the compact format would show.
  EXPECT_EQ(dir.read("preferences.json"), R"({"last":"yes"})");
}

// `path` is a copy because the coroutine suspends at the open, when a reference to the caller's
// temporary could already dangle.
async::Task<std::string> openAndRead(std::string path) {
  auto prefs = co_await Preferences::open(path);
  co_return prefs->getString("theme").value_or("none");
}

TEST(PreferencesTest, OpensOnTheThreadPool) {
  corvanta::test::TempDir dir;
  dir.write("preferences.json", R"({"theme": "dark"})");
  EXPECT_EQ(corvanta::test::runTask(openAndRead(dir.file("preferences.json"))).get(), "dark");
  // A missing file opens as an empty store and not as an error, hence the fallback "none".
  EXPECT_EQ(corvanta::test::runTask(openAndRead(dir.file("missing.json"))).get(), "none");
}

}  // namespace
}  // namespace corvanta::storage
