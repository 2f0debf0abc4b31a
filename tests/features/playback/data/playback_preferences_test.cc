/*
 * Drives the per-user playback settings against a real store file in a temporary folder, and
 * checks both what the getters return and which keys the store holds. The fixture opens one store
 * and shares it between preference objects made for different users, so separation by user id
 * shows up in the key list. A small coroutine stands in for the session and says who the user is,
 * or that there is none. One test opens its own store at a path that cannot be written, to watch
 * how queued writes fail.
 */
#include "features/playback/data/playback_preferences.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/storage/preferences.h"
#include "core/storage/storage_error.h"
#include "tests/core/async/run_task.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using Strings = std::vector<std::string>;

// Takes the user by value, so the coroutine frame owns its copy and does not depend on the
// caller's string once the task is resumed.
async::Task<std::optional<std::string>> userIs(std::optional<std::string> user) { co_return user; }

// Keeps the user in the closure and makes a new task for each call, because a task is consumed
// when it is awaited.
storage::UserIdResolver resolverFor(std::optional<std::string> user) {
  return [user] { return userIs(user); };
}

class PlaybackPreferencesTest : public ::testing::Test {
 protected:
  std::shared_ptr<storage::Preferences> store() {
    // Opened on first use and then reused, so that prefsFor("42") and prefsFor("7") work on the
    // same keys and a test can inspect what they wrote.
    if (!store_) store_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    return store_;
  }
  std::shared_ptr<SharedPlaybackPreferences> prefsFor(std::optional<std::string> user) {
    return std::make_shared<SharedPlaybackPreferences>(resolverFor(user), store());
  }
  template <typename T>
  T run(async::Task<T> task) {
    // get() throws when the task failed, so an unexpected error ends the test at once. Tests that
    // want to look at the outcome itself call runTask directly.
    return corvanta::test::runTask(std::move(task)).get();
  }

  // Declared before store_, so the store is released before its folder goes away.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> store_;
};

TEST_F(PlaybackPreferencesTest, EveryKeyRoundTripsUnderTheUsersIdAndStartsAbsent) {
  auto prefs = prefsFor("42");
  EXPECT_EQ(run(prefs->readSkipDuplicates()), std::nullopt);
  EXPECT_EQ(run(prefs->readMinimumDurationSeconds()), std::nullopt);
  EXPECT_EQ(run(prefs->readShuffle()), std::nullopt);
  EXPECT_EQ(run(prefs->readRepeatMode()), std::nullopt);
  EXPECT_EQ(run(prefs->readQueue()), std::nullopt);
  EXPECT_EQ(run(prefs->readPositions()), std::nullopt);
  EXPECT_EQ(run(prefs->readLoudnessNormalization()), std::nullopt);
  EXPECT_EQ(run(prefs->readEqualiser()), std::nullopt);

  // Writes false, not true: the read below must tell a stored false from the absent value seen
  // above.
  run(prefs->writeSkipDuplicates(false));
  run(prefs->writeMinimumDurationSeconds(120));
  run(prefs->writeShuffle(true));
  run(prefs->writeRepeatMode("all"));
  run(prefs->writeQueue(std::string("{\"q\":1}")));
  run(prefs->writePositions(std::string("{\"m\":45000}")));
  run(prefs->writeLoudnessNormalization(true));
  run(prefs->writeEqualiser("bass"));

  EXPECT_EQ(run(prefs->readSkipDuplicates()), false);
  EXPECT_EQ(run(prefs->readMinimumDurationSeconds()), 120);
  EXPECT_EQ(run(prefs->readShuffle()), true);
  EXPECT_EQ(run(prefs->readRepeatMode()), "all");
  EXPECT_EQ(run(prefs->readQueue()), "{\"q\":1}");
  EXPECT_EQ(run(prefs->readPositions()), "{\"m\":45000}");
  EXPECT_EQ(run(prefs->readLoudnessNormalization()), true);
  EXPECT_EQ(run(prefs->readEqualiser()), "bass");
  // Each key is a fixed prefix followed by the user id, and keys() lists them in the order of
  // first writing, which is why this list follows the writes above.
  EXPECT_EQ(store()->keys(), (Strings{"playback.skip_duplicates.42", "playback.minimum_duration.42", "playback.shuffle.42",
                                      "playback.repeat.42", "playback.queue.42", "playback.positions.42",
                                      "playback.loudness.42", "playback.equaliser.42"}));

  // Another user sees none of it.
  EXPECT_EQ(run(prefsFor("7")->readShuffle()), std::nullopt);
  EXPECT_EQ(run(prefsFor("7")->readQueue()), std::nullopt);

  // No minimum is stored as 0; nothing removes the queue and the positions.
  run(prefs->writeMinimumDurationSeconds(std::nullopt));
  // The key stays in the store with the value 0, unlike the queue and the positions, whose keys
  // disappear.
  EXPECT_EQ(store()->getInt("playback.minimum_duration.42"), 0);
  run(prefs->writeQueue(std::nullopt));
  run(prefs->writePositions(std::nullopt));
  EXPECT_FALSE(store()->contains("playback.queue.42"));
  EXPECT_FALSE(store()->contains("playback.positions.42"));
}

TEST_F(PlaybackPreferencesTest, WithoutASessionReadsGiveNothingAndWritesDoNothing) {
  // This is the key that joining the prefix to an empty id would give. It holds true, so a read
  // that did so would return true instead of nothing.
  store()->setBool("playback.shuffle.", true);  // a key without id must not be taken for "nobody"
  auto prefs = prefsFor(std::nullopt);
  EXPECT_EQ(run(prefs->readShuffle()), std::nullopt);
  run(prefs->writeShuffle(false));
  run(prefs->writeQueue(std::string("[]")));
  run(prefs->writeMinimumDurationSeconds(5));
  EXPECT_EQ(store()->keys(), (Strings{"playback.shuffle."}));
  // A default-constructed resolver is treated like a missing user: the write finishes without an
  // error and adds no key.
  auto unresolved = std::make_shared<SharedPlaybackPreferences>(storage::UserIdResolver{}, store());
  run(unresolved->writeEqualiser("voice"));
  EXPECT_EQ(store()->keys().size(), 1u);
}

TEST_F(PlaybackPreferencesTest, QueueWritesKeepTheirOrderAndAFailureStopsOnlyItsOwnWrite) {
  // An ordinary file takes the name of the folder the store needs, so saving is bound to fail,
  // while opening the store still works.
  dir_.write("blocker", "a file where the store's folder should be");
  auto broken = storage::Preferences::openSync(dir_.file("blocker/preferences.json"));
  auto prefs = std::make_shared<SharedPlaybackPreferences>(resolverFor("42"), broken);
  async::TaskScope scope;
  std::vector<std::string> ends;
  // Makes a completion callback that notes the name and the result, so the vector shows the order
  // in which the writes ended.
  auto record = [&ends](std::string name) {
    return [&ends, name](async::Outcome<void> outcome) { ends.push_back(name + (outcome.ok() ? ":ok" : ":failed")); };
  };
  // Both writes are started before either is waited for, so the second has to queue behind the
  // first and outlive its failure.
  async::spawn(scope, prefs->writeQueue(std::string("first")), record("first"));
  async::spawn(scope, prefs->writeQueue(std::string("second")), record("second"));
  corvanta::test::runUntil([&ends] { return ends.size() == 2; });
  // Both reach the store in order; each reports its own failure and the second still runs.
  EXPECT_EQ(ends, (Strings{"first:failed", "second:failed"}));
  // The value in memory changes even though saving failed, and it is the later one, as the order
  // of the calls demands.
  EXPECT_EQ(broken->getString("playback.queue.42"), "second");
}

TEST_F(PlaybackPreferencesTest, ErasingKeepsOnlyTheKeptUsersKeys) {
  // The id "12" begins with "1" and ends with "2", so a comparison of only part of the id would
  // keep or drop the wrong user's keys.
  for (const char* user : {"1", "2", "12"}) {
    auto prefs = prefsFor(user);
    run(prefs->writeSkipDuplicates(true));
    run(prefs->writeMinimumDurationSeconds(10));
    run(prefs->writeShuffle(true));
    run(prefs->writeRepeatMode("one"));
    run(prefs->writeQueue(std::string("{}")));
    run(prefs->writePositions(std::string("{}")));
    run(prefs->writeLoudnessNormalization(true));
    run(prefs->writeEqualiser("voice"));
  }
  // Shares the "playback." start and the kept id, but its prefix is not among the eight.
  store()->setBool("playback.other.1", true);  // not one of ours
  // Of 3 × 8 = 24 user keys the eight of user 1 remain, and with the foreign key that makes nine.
  ASSERT_TRUE(corvanta::test::runTask(prefsFor("1")->eraseExcept({"1"})).ok());
  Strings expected;
  for (const char* prefix : {"playback.skip_duplicates.", "playback.minimum_duration.", "playback.shuffle.",
                             "playback.repeat.", "playback.queue.", "playback.positions.", "playback.loudness.",
                             "playback.equaliser."}) {
    expected.push_back(std::string(prefix) + "1");
  }
  // Comes last because it was written after user 1's keys and erasing leaves the order of the
  // survivors alone.
  expected.push_back("playback.other.1");
  EXPECT_EQ(store()->keys(), expected);
  // Erasing needs no signed-in user, and an empty list keeps nobody. The foreign key still
  // survives, so the limit is the known prefixes and not the kept ids.
  ASSERT_TRUE(corvanta::test::runTask(prefsFor(std::nullopt)->eraseExcept({})).ok());
  EXPECT_EQ(store()->keys(), (Strings{"playback.other.1"}));
}

}  // namespace
}  // namespace corvanta::playback
