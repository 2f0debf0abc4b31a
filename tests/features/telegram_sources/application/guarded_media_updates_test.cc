#include "features/telegram_sources/application/guarded_media_updates.h"

#include <gtest/gtest.h>

#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"

namespace corvanta::telegram_sources::test {
namespace {

class GuardedMediaUpdatesTest : public ::testing::Test, public RepositoryFixture {
 protected:
  GuardedMediaUpdatesTest() {
    server_.onHandler("GET", api("/telegram/media/updates"), [](const RecordedRequest& request) {
      if (request.header("authorization") != "Bearer fresh") return ScriptedResponse::json(401, R"({"detail":"expired"})");
      return ScriptedResponse::json(200, "data: {\"state\":\"connected\"}\n");
    });
  }
};

TEST_F(GuardedMediaUpdatesTest, ARefusedTokenIsRefreshedOnceAndTheStreamReopened) {
  auto resolver = std::make_shared<FakeAccessTokenResolver>(std::vector<std::string>{"stale", "fresh"});
  auto stream = watchMediaUpdatesWithToken(repository_, resolver);
  EXPECT_EQ(resolver->currentCalls, 0) << "nothing happens before the first read";
  auto event = run(stream->next());
  ASSERT_TRUE(event.ok()) << errorText(event);
  ASSERT_TRUE(event.value->has_value());
  EXPECT_EQ((*event.value)->state, "connected");
  EXPECT_EQ(resolver->refreshCalls, 1);
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[1].header("authorization"), "Bearer fresh");
}

TEST_F(GuardedMediaUpdatesTest, ASecondRefusalReachesTheReader) {
  auto resolver = std::make_shared<FakeAccessTokenResolver>(std::vector<std::string>{"stale", "still-stale"});
  auto stream = watchMediaUpdatesWithToken(repository_, resolver);
  auto event = run(stream->next());
  auto error = sourcesError(event);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->failure(), TelegramSourcesFailure::unauthorized);
  EXPECT_EQ(error->code(), "expired");
  EXPECT_EQ(resolver->refreshCalls, 1);
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(GuardedMediaUpdatesTest, OtherRefusalsAreNotRetried) {
  server_.on("GET", api("/telegram/media/updates"), ScriptedResponse::json(403, "{}"));
  auto resolver = std::make_shared<FakeAccessTokenResolver>(std::vector<std::string>{"t"});
  auto stream = watchMediaUpdatesWithToken(repository_, resolver);
  auto error = sourcesError(run(stream->next()));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->failure(), TelegramSourcesFailure::forbidden);
  EXPECT_EQ(resolver->refreshCalls, 0);
}

}  // namespace
}  // namespace corvanta::telegram_sources::test
