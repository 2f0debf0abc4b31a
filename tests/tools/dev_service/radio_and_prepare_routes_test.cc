// The stand-in's channel radio (finite, one order per seed) and its counting prepare (an unindexed
// chat's media show a few listings after it was prepared), through the real client.

#include <gtest/gtest.h>

#include <set>

#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"
#include "tests/tools/dev_service/dev_service_host.h"
#include "tools/dev_service/demo_library.h"

namespace corvanta::dev {
namespace {

using telegram_sources::HttpTelegramSourcesRepository;

class RadioAndPrepareRoutesTest : public ::testing::Test {
 protected:
  RadioAndPrepareRoutesTest()
      : repository(std::make_shared<HttpTelegramSourcesRepository>(host.service.baseUrl())) {}

  std::vector<std::string> radioIds(std::int64_t seed, std::int64_t limit) {
    std::vector<std::string> ids;
    std::optional<std::string> cursor;
    for (int pages = 0; pages < 100; ++pages) {
      auto page = network::test::runTask(repository->loadChannelRadioPage(token, cursor, limit, seed));
      EXPECT_TRUE(page.ok()) << telegram_sources::test::errorText(page);
      if (!page.ok()) break;
      for (const auto& item : page.value->items) ids.push_back(item.id());
      cursor = page.value->nextCursor;
      if (!cursor) break;
    }
    return ids;
  }

  // Alternately the listing and the chat's own media: both count as listings of the chat.
  std::size_t unindexedCount() {
    if (++listings % 2 == 0) {
      auto found = network::test::runTask(repository->discoverChatMedia(token, kUnindexedChat, telegram_sources::TelegramIndexedMediaKind::audio));
      EXPECT_TRUE(found.ok()) << telegram_sources::test::errorText(found);
      return found.ok() ? found.value->size() : 0;
    }
    telegram_sources::IndexedMediaQuery query;
    query.chatIds = std::vector<std::int64_t>{kUnindexedChat};
    auto found = network::test::runTask(repository->listIndexedMedia(token, query));
    EXPECT_TRUE(found.ok()) << telegram_sources::test::errorText(found);
    return found.ok() ? found.value->size() : 0;
  }
  int listings = 0;

  test::DevServiceHost host;
  const std::string token = host.signIn();
  std::shared_ptr<HttpTelegramSourcesRepository> repository;
};

TEST_F(RadioAndPrepareRoutesTest, TheRadioEndsAndKeepsOneOrderPerSeed) {
  const auto whole = radioIds(7, 5);
  ASSERT_GT(whole.size(), 5u);  // more than one page
  EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()).size(), whole.size());  // no repeats
  EXPECT_EQ(radioIds(7, 50), whole);  // the page size does not change the order
  const auto other = radioIds(8, 50);
  EXPECT_EQ(std::multiset<std::string>(other.begin(), other.end()), std::multiset<std::string>(whole.begin(), whole.end()));
  EXPECT_NE(other, whole);
}

TEST_F(RadioAndPrepareRoutesTest, TheUnindexedChatShowsItsMediaAFewListingsAfterItWasPrepared) {
  EXPECT_EQ(unindexedCount(), 0u);  // never prepared: nothing, however often asked
  EXPECT_EQ(unindexedCount(), 0u);
  auto prepared = network::test::runTask(repository->prepareFolderMedia(token, {kUnindexedChat}));
  ASSERT_TRUE(prepared.ok()) << telegram_sources::test::errorText(prepared);
  for (int i = 0; i < kListingsUntilPrepared; ++i) EXPECT_EQ(unindexedCount(), 0u) << i;
  EXPECT_GT(unindexedCount(), 0u);
  EXPECT_GT(unindexedCount(), 0u);
  // A second prepare does not hide it again.
  ASSERT_TRUE(network::test::runTask(repository->prepareFolderMedia(token, {kUnindexedChat})).ok());
  EXPECT_GT(unindexedCount(), 0u);
}

}  // namespace
}  // namespace corvanta::dev
