#include <gtest/gtest.h>

#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using telegram_sources::HttpTelegramSourcesRepository;
using telegram_sources::IndexedMediaQuery;

class TelegramRoutesTest : public ::testing::Test {
 protected:
  TelegramRoutesTest() : repository_(std::make_shared<HttpTelegramSourcesRepository>(host_.service.baseUrl())) {}
  template <typename T>
  async::Outcome<T> run(async::Task<T> task) {
    return network::test::runTask(std::move(task));
  }

  test::DevServiceHost host_;
  const std::string token_ = host_.signIn();
  std::shared_ptr<HttpTelegramSourcesRepository> repository_;
  async::TaskScope tasks_;
};

// What the queue's suggestion rows and radio send: the artist's own items first (by relevance), only
// the asked kind and no more than the limit.
TEST_F(TelegramRoutesTest, ArtistSearchesRankTheArtistFirstWithinKindAndLimit) {
  IndexedMediaQuery query;
  query.query = "Kite";
  query.kind = telegram_sources::TelegramIndexedMediaKind::audio;
  query.sort = "relevance";
  query.limit = 13;
  auto found = run(repository_->listIndexedMedia(token_, query));
  ASSERT_TRUE(found.ok()) << telegram_sources::test::errorText(found);
  ASSERT_FALSE(found.value->empty());
  EXPECT_LE(found.value->size(), 13u);
  for (const auto& item : *found.value) EXPECT_EQ(item.kind(), telegram_sources::TelegramIndexedMediaKind::audio) << item.id();

  query.query = "kite theory";
  auto ranked = run(repository_->listIndexedMedia(token_, query));
  ASSERT_TRUE(ranked.ok());
  ASSERT_GE(ranked.value->size(), 2u);
  EXPECT_EQ((*ranked.value)[0].fields().artist, std::optional<std::string>("Kite Theory"));
  EXPECT_EQ((*ranked.value)[1].fields().artist, std::optional<std::string>("Kite Theory"));

  query.limit = 1;
  auto one = run(repository_->listIndexedMedia(token_, query));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one.value->size(), 1u);
}

TEST_F(TelegramRoutesTest, TheDemoLibraryReadsThroughTheClient) {
  auto chats = run(repository_->listChats(token_));
  ASSERT_TRUE(chats.ok()) << telegram_sources::test::errorText(chats);
  EXPECT_GE(chats.value->size(), 5u);
  auto summaries = run(repository_->listSourceSummaries(token_));
  ASSERT_TRUE(summaries.ok()) << telegram_sources::test::errorText(summaries);
  EXPECT_FALSE(summaries.value->items.empty());
  auto groups = run(repository_->listSourceGroups(token_));
  ASSERT_TRUE(groups.ok()) << telegram_sources::test::errorText(groups);
  EXPECT_EQ(groups.value->size(), 2u);

  // Paging by cursor, then a repeated page answered as a delta.
  IndexedMediaQuery first;
  first.limit = 10;
  auto page1 = run(repository_->listIndexedMedia(token_, first));
  ASSERT_TRUE(page1.ok()) << telegram_sources::test::errorText(page1);
  ASSERT_EQ(page1.value->size(), 10u);
  IndexedMediaQuery next = first;
  next.offset = 10;
  auto page2 = run(repository_->listIndexedMedia(token_, next));
  ASSERT_TRUE(page2.ok());
  EXPECT_NE((*page2.value)[0].id(), (*page1.value)[0].id());
  auto again = run(repository_->listIndexedMedia(token_, first));
  ASSERT_TRUE(again.ok()) << telegram_sources::test::errorText(again);
  ASSERT_EQ(again.value->size(), 10u);
  EXPECT_EQ((*again.value)[3].id(), (*page1.value)[3].id());

  auto search = run(repository_->searchTelegramMedia(token_, "فيروز"));
  ASSERT_TRUE(search.ok());
  EXPECT_FALSE(search.value->empty());

  auto stream = repository_->watchMediaUpdates(token_);
  auto event = run(stream->next());
  ASSERT_TRUE(event.ok()) << telegram_sources::test::errorText(event);
  ASSERT_TRUE(event.value->has_value());
  EXPECT_EQ((*event.value)->state, "connected");
}

TEST_F(TelegramRoutesTest, RequestsWithoutATokenAreRefused) {
  auto outcome = run(repository_->listSelectedSources(""));
  auto error = telegram_sources::test::sourcesError(outcome);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->statusCode(), 401);
}

}  // namespace
}  // namespace corvanta::dev
