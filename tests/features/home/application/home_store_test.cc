/*
 * Checks the Home values kept in the preferences for each account: the seen mark, the flags and
 * the receipt, and which of them outlive a data wipe. One container wires three stores to a single
 * Preferences object, so a test can write through a store or provider and look at the raw string,
 * or plant a raw string and read it through the store. The clock is fake and stands still until a
 * test advances it, which makes the time of a first read exact.
 */
#include "features/home/application/home_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/async/fake_clock.h"
#include "core/storage/preferences.h"
#include "features/account_settings/application/account_settings_seams.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/application/recent_plays_store.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::home {
namespace {

// A UTC time on 4 March 2026, which is earlier than the fixture's clock, so a mark made here is
// older than one written at the clock's time.
time::DateTime homeMarkAt(int hour, int minute = 0) {
  return time::DateTime::utcFromFields(2026, 3, 4, static_cast<unsigned>(hour), static_cast<unsigned>(minute));
}

// Holds the stores' container together with the clock, directory and preferences they depend on.
// The stores share prefs_, so a value written by one path is visible to the others. The
// constructor body runs after the members are initialised, so prefs_ is already open when the
// overrides take it.
class HomeStoreTest : public ::testing::Test {
 protected:
  HomeStoreTest() {
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        homeStoreProvider.overrideWith(
            [this](state::Ref& ref) { return std::make_shared<HomeStore>(prefs_, &ref.container()); }),
        recentPlaysStoreProvider.overrideWithValue(std::make_shared<RecentPlaysStore>(prefs_)),
        homeLayoutStoreProvider.overrideWithValue(std::make_shared<HomeLayoutStore>(prefs_)),
    });
  }
  // The container goes first, and the drain then runs what is still queued on the main loop while
  // the clock and the preferences exist.
  ~HomeStoreTest() override {
    container_.reset();
    corvanta::test::drainMainLoop();
  }

  HomeStore& store() { return *container_->read(homeStoreProvider); }
  // Reads the stored text past the store, so a test sees the exact format on disk and not a parsed
  // time.
  std::optional<std::string> mark(const std::string& account = "42") {
    return prefs_->getString(HomeStore::kSeenPrefix + account);
  }
  template <typename T>
  T value(async::Task<T> task) {
    return corvanta::test::runTask(std::move(task)).get();
  }
  void done(async::Task<void> task) { corvanta::test::runTask(std::move(task)).get(); }
  // Goes through the provider, not the store: for an account without a valid mark this read also
  // writes one.
  time::DateTime newSeen(const std::string& account) {
    return value(state::futureOf(container_.get(), &homeNewSeenProvider(account)));
  }

  // 57 years of 365 days after the Unix epoch. The 14 leap days in between are not counted, so
  // this is 18 December 2026.
  async::FakeClock clock_{async::WallTime(std::chrono::hours(24 * 365 * 57))};
  async::ScopedClockOverride clockOverride_{clock_};
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  std::unique_ptr<state::ProviderContainer> container_;
};

TEST_F(HomeStoreTest, TheSeenMarkOnlyMovesForward) {
  done(store().writeSeen("42", homeMarkAt(10)));
  EXPECT_EQ(mark(), "2026-03-04T10:00:00.000Z");
  // Neither an earlier mark nor an equal one changes what is stored.
  done(store().writeSeen("42", homeMarkAt(9)));
  done(store().writeSeen("42", homeMarkAt(10)));
  EXPECT_EQ(mark(), "2026-03-04T10:00:00.000Z");
  // A local time is written in UTC.
  done(store().writeSeen("42", homeMarkAt(11).toLocal()));
  EXPECT_EQ(mark(), "2026-03-04T11:00:00.000Z");
  auto read = value(store().readSeen("42"));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isUtc());
  EXPECT_EQ(read->instant(), homeMarkAt(11).instant());
}

TEST_F(HomeStoreTest, ConcurrentWritersNeverMoveTheMarkBack) {
  // The first read of the mark (writing now) and the account settings (adopting the service's older
  // mark) run at the same time.
  async::TaskScope scope;
  int finished = 0;
  auto count = [&finished](async::Outcome<void>) { ++finished; };
  const auto now = time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(clock_.now()));
  async::spawn(scope, store().writeSeen("42", now), count);
  // Adopts a mark from March while the clock says December. Whichever of the three tasks runs
  // last, the latest time has to win, so comparing and writing must not be split by another
  // writer.
  async::spawn(scope, container_->read(account_settings::homeNewSeenMarkProvider)->adopt("42", homeMarkAt(1)), count);
  async::spawn(scope, store().writeSeen("42", homeMarkAt(2)), count);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return finished == 3; }));
  EXPECT_EQ(value(store().readSeen("42"))->instant(), now.instant());
}

TEST_F(HomeStoreTest, AnAccountWithoutAValidMarkStartsAtItsFirstRead) {
  prefs_->setString(std::string(HomeStore::kSeenPrefix) + "42", "yesterday");
  // Text that does not parse as a time reads as no mark, not as an error.
  EXPECT_FALSE(value(store().readSeen("42")).has_value());
  const time::DateTime first = newSeen("42");
  EXPECT_EQ(first.instant(), std::chrono::time_point_cast<std::chrono::microseconds>(clock_.now()));
  // The first read stores the time as well as returning it.
  EXPECT_EQ(mark(), time::toIso8601String(first));
  // Without this step a mark written a second time would hold the same time and go unnoticed.
  clock_.advance(std::chrono::hours(1));
  EXPECT_EQ(newSeen("42"), first);  // kept
}

TEST_F(HomeStoreTest, TheAccountSettingsAdoptTheServicesMarkThroughTheStore) {
  const time::DateTime first = newSeen("42");
  auto mark = container_->read(account_settings::homeNewSeenMarkProvider);
  EXPECT_EQ(value(mark->read("42")), first);
  const auto later = time::DateTime::utc(first.instant() + std::chrono::hours(2));
  done(mark->adopt("42", later));
  // The test does not invalidate the provider itself, so the new value shows that adopting a mark
  // refreshes it.
  EXPECT_EQ(newSeen("42"), later);  // read again
  // 4 March lies before the first read in December, so the service's older mark is ignored.
  done(mark->adopt("42", homeMarkAt(1)));
  EXPECT_EQ(newSeen("42"), later);
}

TEST_F(HomeStoreTest, FlagsReadTheirDefaultsUntilWritten) {
  EXPECT_TRUE(value(store().readShowUnknownAudio("42")));
  EXPECT_FALSE(value(store().readInviteCodeDismissed("42")));
  EXPECT_FALSE(value(store().readPickerShown("42")));
  EXPECT_FALSE(value(store().readReceiptSeen("42")).has_value());
  EXPECT_TRUE(value(state::futureOf(container_.get(), &showUnknownHomeAudioProvider("42"))));

  prefs_->setString(std::string(HomeStore::kUnknownAudioPrefix) + "7", "no");  // unreadable: true
  EXPECT_TRUE(value(store().readShowUnknownAudio("7")));

  done(store().writeShowUnknownAudio("42", false));
  done(store().writeInviteCodeDismissed("42"));
  done(store().writePickerShown("42"));
  done(store().writeReceiptSeen("42", "analytics,crash"));
  // The provider was read above and holds true, so it has to be invalidated before it can show the
  // written false.
  container_->invalidate(showUnknownHomeAudioProvider("42"));
  EXPECT_FALSE(value(state::futureOf(container_.get(), &showUnknownHomeAudioProvider("42"))));
  EXPECT_TRUE(value(store().readInviteCodeDismissed("42")));
  EXPECT_TRUE(value(store().readPickerShown("42")));
  EXPECT_EQ(value(store().readReceiptSeen("42")), "analytics,crash");
  EXPECT_TRUE(value(store().readShowUnknownAudio("7")));  // per account
}

TEST_F(HomeStoreTest, AStorageFailureReachesTheCaller) {
  // A plain file takes the place of the folder the preferences need, so writing fails. Opening
  // them still gives a usable object, and the failure comes out in the result of the write.
  dir_.write("blocked", "a file where a folder should be");
  HomeStore blocked(storage::Preferences::openSync(dir_.file("blocked/preferences.json")));
  EXPECT_FALSE(corvanta::test::runTask(blocked.writeReceiptSeen("42", "x")).ok());
  EXPECT_FALSE(corvanta::test::runTask(blocked.writeSeen("42", homeMarkAt(3))).ok());
}

TEST_F(HomeStoreTest, TheWipeKeepsExactlyTheKeptAccountsHomeKeys) {
  const std::vector<std::string> prefixes = {
      HomeStore::kSeenPrefix,         HomeStore::kUnknownAudioPrefix,      HomeStore::kReceiptPrefix,
      HomeStore::kInviteCodeDismissedPrefix, HomeStore::kPickerShownPrefix, RecentPlaysStore::kRecentPrefix,
      RecentPlaysStore::kPendingPrefix, HomeLayoutStore::kPrefix};
  for (const auto& prefix : prefixes) {
    // 420 begins with the kept 42, so a wipe that compared just the beginning of the account id
    // would keep it too.
    for (const char* account : {"42", "7", "420"}) prefs_->setString(prefix + account, "x");
  }
  prefs_->setString("appearance.theme", "dark");

  std::vector<authentication::LocalDataWipe::Entry> home;
  // Picks the three Home stores out of the registered entries so that no other store's wipe runs.
  // The count below fails if one of them is missing or goes by another name.
  for (const auto& entry : container_->read(authentication::localDataWipeProvider)->stores()) {
    if (entry.name == "HomeStore" || entry.name == "RecentPlaysStore" || entry.name == "HomeLayoutStore")
      home.push_back(entry);
  }
  ASSERT_EQ(home.size(), 3u);
  // Of 8 prefixes for 3 accounts plus the theme, 25 keys, the 8 of account 42 and the theme
  // remain. The theme belongs to no account and must not be touched.
  done(authentication::LocalDataWipe(home).exceptFor("42"));

  std::vector<std::string> expected;
  for (const auto& prefix : prefixes) expected.push_back(prefix + "42");
  expected.push_back("appearance.theme");
  std::vector<std::string> keys = prefs_->keys();
  // Both lists are sorted because the order of the keys does not matter here.
  std::sort(keys.begin(), keys.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace corvanta::home
