/*
 * Tests the per-user download settings and the controller that shows the wifi-only switch on top
 * of them. Settings objects for different users share one preferences file, so the tests can see
 * whether one user's keys leak to another or survive an erase. The controller tests put the same
 * settings into a provider container along with a sink that records pushes, then follow a change
 * through storing, pushing and, when the write fails, going back.
 */
#include "features/playback/data/download_settings.h"

#include <gtest/gtest.h>

#include "core/storage/preferences.h"
#include "features/playback/application/account_settings_sink.h"
#include "features/playback/data/local_settings_exception.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using Strings = std::vector<std::string>;

async::Task<std::optional<std::string>> userIs(std::optional<std::string> user) { co_return user; }

// The lambda keeps its own copy of the user and makes a new task on each call, as the settings may
// ask for the user many times.
storage::UserIdResolver resolverFor(std::optional<std::string> user) {
  return [user] { return userIs(user); };
}

class RecordingSink final : public AccountSettingsSink {
 public:
  // Completes at once and keeps the changes in the order they came, so a test can check both their
  // number and their content.
  async::Task<void> push(AccountSettingsChange change) override {
    pushes.push_back(change);
    co_return;
  }
  std::vector<AccountSettingsChange> pushes;
};

class DownloadSettingsTest : public ::testing::Test {
 protected:
  // Opened on first use and then shared, so every settings object made through settingsFor within
  // a test writes to the same store.
  std::shared_ptr<storage::Preferences> store() {
    if (!store_) store_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    return store_;
  }
  std::shared_ptr<SharedDownloadSettings> settingsFor(std::optional<std::string> user) {
    return std::make_shared<SharedDownloadSettings>(resolverFor(user), store());
  }
  template <typename T>
  T run(async::Task<T> task) {
    // get() throws when the task failed, so a failed read or write cannot pass for a value. Tests
    // that expect a failure call runTask themselves and look at the outcome.
    return corvanta::test::runTask(std::move(task)).get();
  }

  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> store_;
};

TEST_F(DownloadSettingsTest, EveryKeyRoundTripsPerUser) {
  auto settings = settingsFor("42");
  EXPECT_EQ(run(settings->readWifiOnly()), std::nullopt);
  EXPECT_EQ(run(settings->readLimitBytes()), std::nullopt);
  EXPECT_FALSE(run(settings->readEvictionUnread()));
  EXPECT_TRUE(run(settings->readPlaylists("42")).empty());

  run(settings->writeWifiOnly(false));
  run(settings->writeLimitBytes(0));
  run(settings->writeEvictionUnread(true));
  run(settings->writePlaylists("42", {"p2", "p1"}));
  EXPECT_EQ(run(settings->readWifiOnly()), false);
  // A stored 0 must come back as 0, not as the null that means nothing was stored.
  EXPECT_EQ(run(settings->readLimitBytes()), 0);
  EXPECT_TRUE(run(settings->readEvictionUnread()));
  EXPECT_EQ(run(settings->readPlaylists("42")), (std::set<std::string>{"p1", "p2"}));
  // The ids go in as p2, p1 and are stored sorted, so the same set gives the same list whatever
  // order the caller used.
  EXPECT_EQ(store()->getStringList("downloads.playlist_updates.42"), (Strings{"p1", "p2"}));
  EXPECT_EQ(store()->keys(), (Strings{"downloads.wifi_only.42", "downloads.limit_bytes.42",
                                      "downloads.eviction_unread.42", "downloads.playlist_updates.42"}));

  // Another user, and nobody signed in, see none of it; without a session writes do nothing, but the
  // playlist list takes its user from the caller.
  EXPECT_EQ(run(settingsFor("7")->readWifiOnly()), std::nullopt);
  EXPECT_TRUE(run(settings->readPlaylists("7")).empty());
  auto nobody = settingsFor(std::nullopt);
  EXPECT_EQ(run(nobody->readLimitBytes()), std::nullopt);
  EXPECT_FALSE(run(nobody->readEvictionUnread()));
  run(nobody->writeWifiOnly(true));
  run(nobody->writeEvictionUnread(true));
  run(nobody->writePlaylists("9", {"p"}));
  // Four keys of user 42 plus the one playlist key of user 9; the switch and eviction writes made
  // with nobody signed in added nothing.
  EXPECT_EQ(store()->keys().size(), 5u);
  EXPECT_TRUE(store()->contains("downloads.playlist_updates.9"));
}

TEST_F(DownloadSettingsTest, ErasingKeepsOnlyTheKeptUsersKeys) {
  for (const char* user : {"1", "2"}) {
    auto settings = settingsFor(user);
    run(settings->writeWifiOnly(true));
    run(settings->writeLimitBytes(5));
    run(settings->writeEvictionUnread(true));
    run(settings->writePlaylists(user, {"p"}));
  }
  // The argument lists the users to keep, so the keys of user 1 go and all four of user 2 stay.
  ASSERT_TRUE(corvanta::test::runTask(settingsFor("2")->eraseExcept({"2"})).ok());
  EXPECT_EQ(store()->keys(), (Strings{"downloads.wifi_only.2", "downloads.limit_bytes.2", "downloads.eviction_unread.2",
                                      "downloads.playlist_updates.2"}));
  // Being signed in protects nobody: with an empty list the current user's keys go too.
  ASSERT_TRUE(corvanta::test::runTask(settingsFor("2")->eraseExcept({})).ok());
  EXPECT_TRUE(store()->keys().empty());
}

class WifiOnlyControllerTest : public DownloadSettingsTest {
 protected:
  std::unique_ptr<state::ProviderContainer> containerFor(std::shared_ptr<DownloadSettings> settings) {
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        downloadSettingsProvider.overrideWithValue(std::move(settings)),
        accountSettingsSinkProvider.overrideWithValue(std::shared_ptr<AccountSettingsSink>(sink_)),
    });
  }
  // Waits for a value before reading it, because the controller loads the switch asynchronously,
  // both at first and after an invalidation.
  bool loaded(state::ProviderContainer& container) {
    corvanta::test::runUntil([&] { return container.read(downloadsWifiOnlyControllerProvider).hasValue(); });
    return *container.read(downloadsWifiOnlyControllerProvider).valueOrNull();
  }
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

TEST_F(WifiOnlyControllerTest, TheSwitchIsOnUnlessStoredOffAndChangesAreStoredThenPushed) {
  auto container = containerFor(settingsFor("42"));
  EXPECT_TRUE(loaded(*container));
  ASSERT_TRUE(corvanta::test::runTask(container->controller(downloadsWifiOnlyControllerProvider).setEnabled(false)).ok());
  EXPECT_FALSE(loaded(*container));
  EXPECT_EQ(store()->getBool("downloads.wifi_only.42"), false);
  ASSERT_EQ(sink_->pushes.size(), 1u);
  EXPECT_EQ(sink_->pushes[0].downloadsWifiOnly, false);
  // A value written by the account settings is read again after an invalidation.
  store()->setBool("downloads.wifi_only.42", true);
  container->invalidate(downloadsWifiOnlyControllerProvider);
  EXPECT_TRUE(loaded(*container));
}

TEST_F(WifiOnlyControllerTest, AFailedWritePutsThePreviousValueBackAndPushesNothing) {
  // A plain file takes the name the store needs for its folder, so writing must fail. Opening and
  // reading still work, and the switch loads with its default of on.
  dir_.write("blocker", "a file where the store's folder should be");
  auto broken = storage::Preferences::openSync(dir_.file("blocker/preferences.json"));
  auto container = containerFor(std::make_shared<SharedDownloadSettings>(resolverFor("42"), broken));
  EXPECT_TRUE(loaded(*container));
  auto outcome = corvanta::test::runTask(container->controller(downloadsWifiOnlyControllerProvider).setEnabled(false));
  EXPECT_THROW(outcome.get(), LocalSettingsException);
  // On again, as before the attempt: the value shown must not differ from what is stored, and the
  // account must not hear of a change that was never kept.
  EXPECT_TRUE(loaded(*container));
  EXPECT_TRUE(sink_->pushes.empty());
}

}  // namespace
}  // namespace corvanta::playback
