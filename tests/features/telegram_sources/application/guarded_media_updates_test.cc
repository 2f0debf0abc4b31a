/*
 * Opens the media updates stream against a loopback server and counts what a refused opening
 * costs. A fake resolver hands out scripted tokens and counts its calls, the server records the
 * requests, and the tests compare both after the first read. Renewal belongs to the client beneath
 * the repository, so the first test builds a repository whose client turns a refused token over to
 * the resolver.
 */
#include "features/telegram_sources/application/guarded_media_updates.h"

#include <gtest/gtest.h>

#include "core/network/soup_http_client.h"
#include "core/network/token_renewing_client.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"

namespace corvanta::telegram_sources::test {
namespace {

class GuardedMediaUpdatesTest : public ::testing::Test, public RepositoryFixture {
 protected:
  // The repository over the shared client's renewal of refused tokens, through `resolver`.
  std::shared_ptr<HttpTelegramSourcesRepository> renewingRepository(std::shared_ptr<AccessTokenResolver> resolver) {
    // Both lambdas hold the resolver by value, so it lives as long as the client that may call it.
    auto client = std::make_shared<network::TokenRenewingClient>(std::make_shared<network::SoupHttpClient>(), [resolver] {
      return network::AccessTokenRenewal([resolver](std::string refused) { return resolver->renew(std::move(refused)); });
    });
    return std::make_shared<HttpTelegramSourcesRepository>(server_.url("/api/v1/"), client);
  }

  // Any token but "fresh" is refused, so the token list given to the resolver decides how a round
  // ends.
  GuardedMediaUpdatesTest() {
    server_.onHandler("GET", api("/telegram/media/updates"), [](const RecordedRequest& request) {
      if (request.header("authorization") != "Bearer fresh") return ScriptedResponse::json(401, R"({"detail":"expired"})");
      return ScriptedResponse::json(200, "data: {\"state\":\"connected\"}\n");
    });
  }
};

// The opening refused with 401 is renewed once, by the shared client: one refresh and one more
// request whatever the second answer is; a second refusal reaches the reader.
TEST_F(GuardedMediaUpdatesTest, ARefusedOpeningCostsOneRefreshAndOneMoreRequest) {
  for (const bool renewedTokenTaken : {true, false}) {
    SCOPED_TRACE(renewedTokenTaken ? "the renewed token is taken" : "refused again");
    // Drops the previous round's requests, so the count of two below belongs to this round.
    server_.clearRequests();
    auto resolver = std::make_shared<FakeAccessTokenResolver>(
        std::vector<std::string>{"stale", renewedTokenTaken ? "fresh" : "still-stale"});
    auto stream = watchMediaUpdatesWithToken(renewingRepository(resolver), resolver);
    EXPECT_EQ(resolver->currentCalls, 0) << "nothing happens before the first read";
    auto event = run(stream->next());
    EXPECT_EQ(resolver->refreshCalls, 1);
    ASSERT_EQ(server_.requests().size(), 2u);
    // The first request carried "stale"; the second must carry what `refresh` moved on to.
    EXPECT_EQ(server_.requests()[1].header("authorization"),
              renewedTokenTaken ? "Bearer fresh" : "Bearer still-stale");
    if (renewedTokenTaken) {
      ASSERT_TRUE(event.ok()) << errorText(event);
      ASSERT_TRUE(event.value->has_value());
      EXPECT_EQ((*event.value)->state, "connected");
    } else {
      auto error = sourcesError(event);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->failure(), TelegramSourcesFailure::unauthorized);
      EXPECT_EQ(error->code(), "expired");
    }
  }
}

TEST_F(GuardedMediaUpdatesTest, OtherRefusalsAreNotRetried) {
  // Takes the place of the constructor's handler. With one token in the list a refresh would give
  // "t" again, so the refresh count is what tells.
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
