/*
 * Reads the two repository providers from one container, checks that they yield the same object,
 * and lists the sources through it from a loopback server.
 */
#include "features/telegram_sources/application/telegram_sources_providers.h"

#include <gtest/gtest.h>

#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "tests/features/telegram_sources/data/telegram_sources_test_support.h"

namespace corvanta::telegram_sources::test {
namespace {

TEST(TelegramSourcesProvidersTest, TheHomeRepositoryIsTheSameClientOverTheServiceBaseUrl) {
  TestHttpServer server;
  server.on("GET", "/api/v1/telegram/sources", ScriptedResponse::json(200, R"({"items":[{"id":7,"title":"Ch"}]})"));
  // The base has no trailing slash, yet the request must arrive at /api/v1/telegram/sources.
  const std::string base = server.url("/api/v1");
  state::ProviderContainer container({
      network::serviceBaseUrlProvider.overrideWithValue(base),
      network::httpClientProvider.overrideWithValue(
          std::shared_ptr<network::HttpClient>(std::make_shared<network::SoupHttpClient>())),
  });
  auto repository = container.read(telegramSourcesRepositoryProvider);
  auto home = container.read(homeTelegramSourcesRepositoryProvider);
  // The cast comes first because a base part may sit at another address than the whole object;
  // both sides are then compared as the home interface.
  EXPECT_EQ(static_cast<HomeTelegramSourcesRepository*>(repository.get()), home.get());
  async::TaskScope tasks;
  auto outcome = runTask(repository->listSelectedSources("tk"));
  ASSERT_TRUE(outcome.ok()) << errorText(outcome);
  EXPECT_EQ((*outcome.value)[0].id(), 7);
}

}  // namespace
}  // namespace corvanta::telegram_sources::test
