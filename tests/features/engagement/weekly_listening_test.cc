/*
 * Tests the count of a user's plays over the last seven days, from the stored list of times up to
 * the controller that publishes the number. One fake clock, one preferences file and one store are
 * shared by the fixture, and the container is given that same store, so a test can write raw
 * entries and watch either level react. The controller also depends on an account provider: it
 * counts and records just while its own user is signed in. After a sign-in its value loads
 * asynchronously, so tests wait for it before reading or recording.
 */
#include "features/engagement/application/weekly_listening.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "core/storage/preferences.h"
#include "features/authentication/application/local_data_wipe.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::engagement {
namespace {

using namespace std::chrono_literals;

// The state is the signed-in user's id, with nullopt for nobody.
class WeeklyTestAccount : public state::Controller<std::optional<std::string>> {
 public:
  WeeklyTestAccount() : Controller(std::nullopt) {}
  void signIn(std::optional<std::string> userId) { setState(std::move(userId)); }
};

// keepAlive holds the sign-in even while nothing is listening to the provider.
const state::ControllerProvider<WeeklyTestAccount> weeklyTestAccountProvider(
    [](state::Ref&) { return std::make_unique<WeeklyTestAccount>(); }, state::Lifetime::keepAlive);

class WeeklyListeningTest : public testing::Test {
 protected:
  std::string key(const std::string& user) { return std::string(WeeklyListeningStore::kKeyPrefix) + user; }
  // A negative argument gives a time in the future: ago(-60s) is one minute ahead of the fake
  // clock. Times are cut to microseconds to match what is stored.
  std::string ago(std::chrono::seconds by) {
    return time::toIso8601String(
        time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(clock_.now() - by)));
  }
  WeeklyListening read(const std::string& user) { return corvanta::test::runTask(store_->read(user)).get(); }
  WeeklyListening record(const std::string& user) { return corvanta::test::runTask(store_->record(user)).get(); }
  // The word "absent" marks a missing entry, which an empty list could not be told apart from
  // otherwise.
  std::vector<std::string> stored(const std::string& user) { return prefs_->getStringList(key(user)).value_or(std::vector<std::string>{"absent"}); }

  std::unique_ptr<state::ProviderContainer> containerWithAccount() {
    // The account override watches the test account, so a signIn call reaches the weekly
    // controllers that depend on it.
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        weeklyListeningStoreProvider.overrideWithValue(store_),
        weeklyListeningAccountProvider.overrideWith([](state::Ref& ref) { return ref.watch(weeklyTestAccountProvider); }),
    });
  }

  async::FakeClock clock_;
  // Declared after the clock, so the override is undone before the clock it points to is
  // destroyed.
  async::ScopedClockOverride useClock_{clock_};
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  std::shared_ptr<WeeklyListeningStore> store_ = std::make_shared<WeeklyListeningStore>(prefs_);
};

// Reading also writes the cleaned list back, so even a first read leaves an entry.
TEST_F(WeeklyListeningTest, NoEntryReadsZeroAndWritesAnEmptyList) {
  EXPECT_EQ(read("u1"), WeeklyListening{});
  EXPECT_EQ(stored("u1"), std::vector<std::string>{});
}

TEST_F(WeeklyListeningTest, TheWindowDropsOldFutureAndUnreadablePlays) {
  // A play exactly seven days old is already out, and one a second younger is in. With the
  // unreadable and future entries dropped, two of five remain, and the older one expires one
  // second from now.
  prefs_->setStringList(key("u1"), {ago(7 * 24h), ago(7 * 24h - 1s), "not a time", ago(-60s), ago(1h)});
  auto result = read("u1");
  EXPECT_EQ(result.count, 2);
  EXPECT_EQ(stored("u1"), (std::vector<std::string>{ago(7 * 24h - 1s), ago(1h)}));
  EXPECT_EQ(result.expiresAt->instant(),
            std::chrono::time_point_cast<std::chrono::microseconds>(clock_.now() + 1s));

  prefs_->setString(key("u2"), "not a list");
  EXPECT_EQ(read("u2").count, 0);
}

TEST_F(WeeklyListeningTest, TheTwentySixthPlayDropsTheOldest) {
  std::vector<std::string> plays;
  // Thirty plays, oldest first, from 150 down to 121 hours ago, all inside the 168-hour window, so
  // just the limit of 25 can drop them.
  for (int day = 0; day < 30; ++day) plays.push_back(ago(std::chrono::hours(150 - day)));  // more than 25 stored
  prefs_->setStringList(key("u1"), plays);
  EXPECT_EQ(read("u1").count, 25);
  auto after = record("u1");
  EXPECT_EQ(after.count, 25);
  const auto kept = stored("u1");
  ASSERT_EQ(kept.size(), 25u);
  // The read drops the five oldest (150 to 146 hours), and recording a new play then drops the one
  // at 145, leaving 144 hours as the oldest.
  EXPECT_EQ(kept.front(), ago(std::chrono::hours(150 - 6)));
  EXPECT_EQ(kept.back(), ago(0s));
  EXPECT_EQ(after.expiresAt->instant(), time::parseIso8601(kept.front())->instant() + WeeklyListeningStore::kWindow);
}

TEST_F(WeeklyListeningTest, TheCountDropsWhenTheOldestPlayExpires) {
  prefs_->setStringList(key("u1"), {ago(5 * 24h), ago(3 * 24h)});
  auto container = containerWithAccount();
  container->controller(weeklyTestAccountProvider).signIn("u1");
  const auto& provider = weeklyListeningControllerProvider("u1");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return container->read(provider).hasValue(); }));
  EXPECT_EQ(*container->read(provider).valueOrNull(), 2);

  clock_.advance(2 * 24h);
  corvanta::test::drainMainLoop();
  // The five-day-old play is now exactly seven days old, and the controller still shows 2; its
  // refresh comes within the next millisecond.
  EXPECT_EQ(*container->read(provider).valueOrNull(), 2);
  clock_.advance(1ms);
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    const auto* count = container->read(provider).valueOrNull();
    // The value may be missing during a reload, so the pointer is checked before it is read.
    return count && *count == 1;
  }));
}

TEST_F(WeeklyListeningTest, OnlyTheSignedInUsersControllerCountsAndRecords) {
  auto container = containerWithAccount();
  const auto& provider = weeklyListeningControllerProvider("u1");
  // With nobody signed in the controller has 0 ready at once, with no load to wait for.
  EXPECT_EQ(*container->read(provider).valueOrNull(), 0);
  // Recording for a user who is not signed in succeeds but writes nothing, so callers need no
  // check of their own.
  EXPECT_TRUE(corvanta::test::runTask(container->controller(provider).record()).ok());
  EXPECT_EQ(stored("u1"), std::vector<std::string>{"absent"});

  container->controller(weeklyTestAccountProvider).signIn("u2");
  corvanta::test::drainMainLoop();
  EXPECT_EQ(*container->read(provider).valueOrNull(), 0);
  EXPECT_TRUE(corvanta::test::runTask(container->controller(provider).record()).ok());
  EXPECT_EQ(stored("u1"), std::vector<std::string>{"absent"});

  container->controller(weeklyTestAccountProvider).signIn("u1");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return container->read(provider).hasValue(); }));
  EXPECT_TRUE(corvanta::test::runTask(container->controller(provider).record()).ok());
  EXPECT_EQ(*container->read(provider).valueOrNull(), 1);
  EXPECT_EQ(stored("u1").size(), 1u);
}

TEST_F(WeeklyListeningTest, TheWipeErasesOtherUsersThroughTheLiveStore) {
  prefs_->setStringList(key("u1"), {ago(1h)});
  prefs_->setStringList(key("u2"), {ago(2h)});
  auto container = containerWithAccount();
  const auto& wipe = container->read(authentication::localDataWipeProvider);
  std::shared_ptr<storage::LocalUserData> weekly;
  for (const auto& entry : wipe->stores()) {
    if (entry.name == "WeeklyListeningStore") weekly = entry.store;
  }
  // The wipe must hold the very store the app uses, not a second one over the same file; both
  // sides are compared as base pointers.
  ASSERT_EQ(weekly, std::static_pointer_cast<storage::LocalUserData>(store_));
  ASSERT_TRUE(corvanta::test::runTask(weekly->eraseExcept({"u1"})).ok());
  EXPECT_EQ(stored("u1").size(), 1u);
  // The other user's entry is removed, not just emptied.
  EXPECT_EQ(stored("u2"), std::vector<std::string>{"absent"});
}

}  // namespace
}  // namespace corvanta::engagement
