// The sign-in screen's contact-support button, against the stand-in service.

#include "features/support/presentation/stored_session_support_user_name.h"

#include <gtest/gtest.h>

#include "core/config/legal_uri.h"
#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::support {
namespace {

// One source is asked three times while the stored session changes: nobody stored gives no name,
// an accepted token gives one, and a refused token gives an error. The session is therefore looked
// up at each call.
TEST(StoredSessionSupportUserName, AsksWithTheStoredSessionsTokenAndNothingWithoutOne) {
  corvanta::test::DevServiceHost service;
  auto sessions = std::make_shared<authentication::authtest::MemoryStore>();
  // The test keeps its own pointer to the store it hands to the container, so later assignments
  // reach the source.
  state::ProviderContainer container({
      authentication::sessionStoreProvider.overrideWithValue(std::shared_ptr<authentication::SessionStore>(sessions)),
      network::serviceBaseUrlProvider.overrideWithValue(service.service.baseUrl()),
      network::httpClientProvider.overrideWithValue(
          std::shared_ptr<network::HttpClient>(std::make_shared<network::SoupHttpClient>())),
  });
  StoredSessionSupportUserName source(container);

  EXPECT_EQ(corvanta::test::runTask(source.telegramUserName()).get(), std::nullopt) << "nobody stored";

  auto session = authentication::authtest::sessionFor("dev-15550000001");
  // The token has to come from the running service, or the request would be refused.
  session.accessToken = service.signIn();
  sessions->session = session;
  const auto name = corvanta::test::runTask(source.telegramUserName()).get();
  ASSERT_TRUE(name);
  EXPECT_EQ(config::supportContactUri(name, "en"), "https://t.me/" + *name) << "the name passes the check";

  // The store holds a copy, so the changed session must be assigned again.
  session.accessToken = "not-a-token";
  sessions->session = session;
  EXPECT_FALSE(corvanta::test::runTask(source.telegramUserName()).ok()) << "the refusal reaches the button";
}

}  // namespace
}  // namespace corvanta::support
