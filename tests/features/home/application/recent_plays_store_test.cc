#include "features/home/application/recent_plays_store.h"

#include <gtest/gtest.h>

#include "core/storage/preferences.h"
#include "features/library/domain/media_item_json.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvanta::home {
namespace {

using library::test::ids;
using library::test::item;

std::vector<library::MediaItem> recentItems(int count) {
  std::vector<library::MediaItem> items;
  for (int i = 0; i < count; ++i) items.push_back(item("m" + std::to_string(i)));
  return items;
}

TEST(RecentPlaysStoreTest, KeepsTheFirstTwentyAndReadsWhatItCan) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  RecentPlaysStore store(prefs);
  auto list = [&store](const std::string& account) { return corvanta::test::runTask(store.list(account)).get(); };

  EXPECT_TRUE(list("42").empty());
  ASSERT_TRUE(corvanta::test::runTask(store.replace("42", recentItems(25))).ok());
  EXPECT_EQ(ids(list("42")), ids(recentItems(20)));

  const std::string one = library::MediaItemJson::encodeList({item("x")});
  const std::string object = one.substr(1, one.size() - 2);
  struct Case {
    std::string stored;
    std::vector<std::string> read;
  };
  const std::vector<Case> cases = {
      {R"({"id":"x"})", {}},                              // JSON, but not an array
      {"[1,\"x\"," + object + ",null,[]]", {"x"}},        // only the objects
      {"[" + object + R"(,{"id":"broken"}])", {}},       // a record that does not read
      {"not json", {}},
  };
  for (const auto& c : cases) {
    prefs->setString(std::string(RecentPlaysStore::kRecentPrefix) + "7", c.stored);
    EXPECT_EQ(ids(list("7")), c.read) << c.stored;
  }
  prefs->setBool(std::string(RecentPlaysStore::kRecentPrefix) + "7", true);
  EXPECT_TRUE(list("7").empty());
}

// The provider over a library wired to a loopback service.
class AccountRecentPlaysTest : public library::test::LibraryTest {
 protected:
  AccountRecentPlaysTest() { storage::Preferences::setShared(prefs_); }
  ~AccountRecentPlaysTest() override {
    subscription_.cancel();
    container_.reset();
    corvanta::test::drainMainLoop();
    storage::Preferences::setShared(nullptr);
  }

  async::Outcome<std::vector<library::MediaItem>> recent() {
    return corvanta::test::runTask(state::futureOf(container_.get(), &accountRecentPlaysProvider(kUser)));
  }
  void keep(int count) {
    corvanta::test::runTask(RecentPlaysStore(prefs_).replace(kUser, recentItems(count))).get();
  }
  void serviceHas(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(library::test::mediaJson("s" + std::to_string(i)));
    server_.on("GET", api("/telegram/recent-plays"), corvanta::test::ScriptedResponse::json(200, library::test::itemsJson(items)));
  }
  std::vector<library::MediaItem> kept() {
    return corvanta::test::runTask(RecentPlaysStore(prefs_).list(kUser)).get();
  }

  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
};

TEST_F(AccountRecentPlaysTest, OnlineTheServicesListIsKeptAndReturned) {
  serviceHas(25);
  start();
  auto answer = recent();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value->size(), 25u);
  EXPECT_EQ(kept().size(), 20u);
  EXPECT_EQ(kept().front().id(), "s0");
}

TEST_F(AccountRecentPlaysTest, OfflineTheKeptListAnswersWithoutAsking) {
  keep(3);
  goOffline();
  start();
  auto answer = recent();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(ids(*answer.value), ids(recentItems(3)));
  EXPECT_EQ(count("GET", "/telegram/recent-plays"), 0u);
}

TEST_F(AccountRecentPlaysTest, ANetworkFailureFallsBackAndOtherFailuresAreTheError) {
  keep(2);
  server_.on("GET", api("/telegram/recent-plays"), corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::drop));
  start();
  auto dropped = recent();
  ASSERT_TRUE(dropped.ok());
  EXPECT_EQ(ids(*dropped.value), ids(recentItems(2)));

  server_.on("GET", api("/telegram/recent-plays"), corvanta::test::ScriptedResponse::json(500, R"({"detail":"broken"})"));
  container_->invalidate(accountRecentPlaysProvider(kUser));
  EXPECT_FALSE(recent().ok());
  EXPECT_EQ(kept().size(), 2u);
}

TEST_F(AccountRecentPlaysTest, AFailedWriteStillReturnsTheFetchedList) {
  dir_.write("blocked", "a file where a folder should be");
  storage::Preferences::setShared(storage::Preferences::openSync(dir_.file("blocked/preferences.json")));
  serviceHas(4);
  start();
  auto answer = recent();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value->size(), 4u);
}

}  // namespace
}  // namespace corvanta::home
