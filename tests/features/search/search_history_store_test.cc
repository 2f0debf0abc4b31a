/*
 * Tests a per-user search history kept in preferences, newest first and under a key that ends in
 * the user's id. The store's calls are coroutines, so helpers spawn each one and run the main loop
 * until it completes, which lets the tests read as plain sequences.
 */
#include "features/search/application/search_history_store.h"

#include <gtest/gtest.h>

#include "core/async/task_scope.h"
#include "core/storage/preferences.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::search {
namespace {

using Entries = std::vector<std::string>;

class SearchHistoryStoreTest : public ::testing::Test {
 protected:
  void run(async::Task<void> task) {
    bool done = false;
    async::spawn(scope_, std::move(task), [&](async::Outcome<void> outcome) {
      outcome.get();
      done = true;
    });
    ASSERT_TRUE(corvanta::test::runUntil([&] { return done; }));
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; on a timeout the
  // list comes back empty.
  Entries list(const std::string& user) {
    Entries entries;
    bool done = false;
    async::spawn(scope_, store_.list(user), [&](async::Outcome<Entries> outcome) {
      entries = outcome.get();
      done = true;
    });
    EXPECT_TRUE(corvanta::test::runUntil([&] { return done; }));
    return entries;
  }

  // Order matters: the preferences need the directory and the store needs the preferences. The
  // scope comes last so that it is destroyed first, before the store its tasks use.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  SearchHistoryStore store_{prefs_};
  async::TaskScope scope_;
};

TEST_F(SearchHistoryStoreTest, RecordTrimsMovesToFrontKeepsCaseAndCutsAtTen) {
  run(store_.record("u1", "  jazz  "));
  run(store_.record("u1", "Jazz"));
  run(store_.record("u1", "jazz"));
  // The third call moves the existing "jazz" to the front, leaving two entries instead of three,
  // while "Jazz" counts as a different text.
  EXPECT_EQ(list("u1"), (Entries{"jazz", "Jazz"}));
  EXPECT_EQ(prefs_->getStringList("search_history_v1_u1"), (Entries{"jazz", "Jazz"}));

  // Two entries plus ten new ones would make twelve, so the two oldest drop off.
  for (int i = 0; i < 10; ++i) run(store_.record("u1", "q" + std::to_string(i)));
  auto entries = list("u1");
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.front(), "q9");
  EXPECT_EQ(entries.back(), "q0");  // "jazz" and "Jazz" were pushed out
}

TEST_F(SearchHistoryStoreTest, BlankRecordOrRemoveChangesNothing) {
  run(store_.record("u1", "a"));
  run(store_.record("u1", " \t "));
  run(store_.remove("u1", "  "));
  EXPECT_EQ(list("u1"), (Entries{"a"}));
  run(store_.remove("u1", " a "));
  EXPECT_EQ(list("u1"), Entries{});
  run(store_.record("u1", "b"));
  run(store_.clear("u1"));
  // Clearing removes the key itself instead of storing an empty list.
  EXPECT_FALSE(prefs_->contains("search_history_v1_u1"));
}

TEST_F(SearchHistoryStoreTest, StoredValueThatIsNotAListOfTextsReadsAsEmpty) {
  prefs_->setString("search_history_v1_u1", "not a list");
  EXPECT_EQ(list("u1"), Entries{});
  run(store_.record("u1", "x"));
  EXPECT_EQ(list("u1"), (Entries{"x"}));
}

// Both tasks are spawned before the wait, on separate stores over the same preferences. If each
// read the old list before the other wrote, one entry would be lost.
TEST_F(SearchHistoryStoreTest, OverlappingChangesFromTwoInstancesAreBothKept) {
  SearchHistoryStore other(prefs_);
  bool first = false, second = false;
  async::spawn(scope_, store_.record("u1", "one"), [&](async::Outcome<void>) { first = true; });
  async::spawn(scope_, other.record("u1", "two"), [&](async::Outcome<void>) { second = true; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return first && second; }));
  EXPECT_EQ(list("u1"), (Entries{"two", "one"}));
}

TEST_F(SearchHistoryStoreTest, EraseExceptKeepsOnlyTheKeptUsers) {
  run(store_.record("u1", "a"));
  run(store_.record("u2", "b"));
  // "u10" begins with "u1", so comparing only the start of the key would wrongly keep it.
  run(store_.record("u10", "c"));
  run(store_.eraseExcept({"u1"}));
  EXPECT_EQ(list("u1"), (Entries{"a"}));
  EXPECT_EQ(list("u2"), Entries{});
  EXPECT_EQ(list("u10"), Entries{});
}

}  // namespace
}  // namespace corvanta::search
