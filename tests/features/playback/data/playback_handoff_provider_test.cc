// The hand-off client as the registry builds it: the device token comes from the sign-in state.

#include <gtest/gtest.h>

#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "features/playback/data/playback_handoff.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playback {
namespace {

using corvanta::test::ScriptedResponse;

// Runs the real AuthController over the services of the base fixture, while the access token comes
// from a fake resolver and HTTP goes to a loopback server.
class PlaybackHandoffProviderTest : public authentication::authtest::AuthControllerFixture {
 protected:
  std::unique_ptr<state::ProviderContainer> containerFor() {
    // A local copy lets the override capture the services by value, so the factory does not reach
    // back into the fixture.
    auto services = services_;
    auto container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        authentication::authControllerProvider.overrideWith(
            [services](state::Ref&) { return std::make_unique<authentication::AuthController>(services); }),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(
                std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"at"}))),
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        network::httpClientProvider.overrideWithValue(
            std::shared_ptr<network::HttpClient>(std::make_shared<network::SoupHttpClient>())),
    });
    auto* raw = container.get();
    // The sign-in state loads asynchronously. Waiting here means the repository is read after the
    // stored session, or its absence, is known.
    corvanta::test::runUntil([raw] { return raw->read(authentication::authControllerProvider).hasValue(); });
    return container;
  }

  corvanta::test::TestHttpServer server_;
};

TEST_F(PlaybackHandoffProviderTest, TheSignedInSessionsRefreshTokenIsTheDeviceToken) {
  server_.on("GET", "/api/v1/account/playback-handoffs/inbox", ScriptedResponse::json(200, "null"));
  // The session has to be in the store before containerFor(), because that call already builds the
  // controller and waits for its first value.
  store_->session = authentication::authtest::sessionFor("u1", "rt-of-this-device");
  auto container = containerFor();
  auto handoffs = container->read(playbackHandoffRepositoryProvider);
  auto outcome = finish(launch(handoffs->inbox()));
  ASSERT_TRUE(outcome.ok());
  ASSERT_EQ(server_.requests().size(), 1u);
  // The two credentials differ, so a mix-up would show: the device token is the stored refresh
  // token, the bearer token is the resolver's "at".
  EXPECT_EQ(server_.requests()[0].header("x-device-token"), "rt-of-this-device");
  EXPECT_EQ(server_.requests()[0].header("authorization"), "Bearer at");
}

TEST_F(PlaybackHandoffProviderTest, NobodySignedInIsSignedOut) {
  auto container = containerFor();
  auto handoffs = container->read(playbackHandoffRepositoryProvider);
  auto outcome = finish(launch(handoffs->inbox()));
  try {
    outcome.get();
    // Without this line a call that succeeded would skip the catch block and the test would pass.
    ADD_FAILURE() << "no error";
  } catch (const PlaybackHandoffStateError& e) {
    EXPECT_STREQ(e.what(), "Signed out");
  }
  // The refusal comes before any network traffic, so the server has seen nothing.
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace corvanta::playback
