// The process-wide access-token resolver over the sign-in controller.

#include "features/telegram_sources/application/access_token_resolver.h"

#include <gtest/gtest.h>

#include "tests/features/authentication/application/auth_test_support.h"

namespace corvanta::authentication {
namespace {

using namespace authtest;
using std::chrono::seconds;

class AccessTokenResolverTest : public AuthControllerFixture {
 protected:
  std::shared_ptr<telegram_sources::AccessTokenResolver> resolver(state::ProviderContainer& container) {
    return container.read(telegram_sources::accessTokenResolverProvider);
  }
  state::Override controllerOverride() {
    auto services = services_;
    return authControllerProvider.overrideWith(
        [services](state::Ref&) { return std::make_unique<AuthController>(services); });
  }
  // Waits until the controller has restored the stored session.
  void restored(state::ProviderContainer& container) {
    corvanta::test::runUntil([&] { return container.read(authControllerProvider).hasValue(); });
  }
};

TEST_F(AccessTokenResolverTest, CurrentSharesOneRefreshNearExpiryAndRefreshAlwaysRefreshes) {
  store_->session = expiringIn("u1", seconds(30));
  state::ProviderContainer container({controllerOverride()});
  restored(container);
  auto tokens = resolver(container);

  repo_->refreshGate = std::make_shared<Gate>();
  repo_->refreshes.push_back(expiringIn("u1", seconds(3600), "rt2"));
  auto first = launch(tokens->current());
  auto second = launch(tokens->current());
  corvanta::test::runUntil([this] { return !repo_->refreshGate->waiters.empty(); });
  repo_->refreshGate->release();
  EXPECT_EQ(finish(first).get(), "at-rt2");
  EXPECT_EQ(finish(second).get(), "at-rt2");
  EXPECT_EQ(repo_->refreshTokensUsed.size(), 1u);

  // Valid for an hour: handed out as it is, twice; a forced refresh makes a new one all the same.
  EXPECT_EQ(finish(launch(tokens->current())).get(), "at-rt2");
  EXPECT_EQ(finish(launch(tokens->current())).get(), "at-rt2");
  EXPECT_EQ(repo_->refreshTokensUsed.size(), 1u);
  repo_->refreshes.push_back(expiringIn("u1", seconds(3600), "rt3"));
  EXPECT_EQ(finish(launch(tokens->refresh())).get(), "at-rt3");
  EXPECT_EQ(repo_->refreshTokensUsed, (std::vector<std::string>{"rt", "rt2"}));
}

TEST_F(AccessTokenResolverTest, WithoutASessionTheCallerHearsSoAndNoRequestIsMade) {
  state::ProviderContainer container({controllerOverride()});
  restored(container);
  auto outcome = finish(launch(resolver(container)->current()));
  EXPECT_THROW(outcome.get(), NoAuthenticatedSession);
  EXPECT_TRUE(repo_->refreshTokensUsed.empty());
}

}  // namespace
}  // namespace corvanta::authentication
