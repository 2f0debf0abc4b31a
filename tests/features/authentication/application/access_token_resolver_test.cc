// The process-wide access-token resolver over the sign-in controller.

#include "features/telegram_sources/application/access_token_resolver.h"

#include <gtest/gtest.h>

#include "tests/features/authentication/application/auth_test_support.h"

namespace corvanta::authentication {
namespace {

using namespace authtest;
using std::chrono::seconds;

// Gives each test its own container over the fixture's fake repository and stores, so that the
// overrides can differ from test to test.
class AccessTokenResolverTest : public AuthControllerFixture {
 protected:
  std::shared_ptr<telegram_sources::AccessTokenResolver> resolver(state::ProviderContainer& container) {
    return container.read(telegram_sources::accessTokenResolverProvider);
  }
  state::Override controllerOverride() {
    // Copied when this is called, so a test that replaces something in services_ has to do it
    // before building its override; later changes do not reach the controller.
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
  // Thirty seconds are left, few enough for current() to refresh instead of handing the token out.
  store_->session = expiringIn("u1", seconds(30));
  state::ProviderContainer container({controllerOverride()});
  restored(container);
  auto tokens = resolver(container);

  // The gate holds the refresh open, so both calls are under way before it can end. Only one
  // answer is queued, and both callers have to live on it.
  repo_->refreshGate = std::make_shared<Gate>();
  repo_->refreshes.push_back(expiringIn("u1", seconds(3600), "rt2"));
  auto first = launch(tokens->current());
  auto second = launch(tokens->current());
  // Waits until the refresh has really reached the gate; released earlier, it would let nothing
  // through.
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
  // The forced refresh spends "rt2", the token the first refresh brought, so the renewed session
  // had replaced the old one.
  EXPECT_EQ(repo_->refreshTokensUsed, (std::vector<std::string>{"rt", "rt2"}));
}

// Every authorised request and every per-user store asks for the session: the application's store
// reads its storage (the keyring here) once. A refused call's refresh reads it again, and starts
// from the session another process stored meanwhile.
TEST_F(AccessTokenResolverTest, RequestsReadTheStoredSessionOnceAndARefreshReadsItAgain) {
  auto keyring = std::make_shared<MemoryStore>();
  keyring->session = expiringIn("u1", seconds(3600));
  auto store = std::make_shared<FallbackSessionStore>(keyring, std::make_shared<FileSessionStore>(dir_.file("support")));
  // Set before controllerOverride() copies services_. The same object also goes to
  // sessionStoreProvider, so the controller and the user id resolver share what was read once; two
  // stores would each read the keyring.
  services_.store = store;
  state::ProviderContainer container(
      {controllerOverride(), sessionStoreProvider.overrideWithValue(std::shared_ptr<SessionStore>(store))});
  restored(container);
  auto tokens = resolver(container);
  auto signedInUser = container.read(signedInUserIdResolverProvider);

  std::vector<std::shared_ptr<std::optional<async::Outcome<std::string>>>> requests;
  // All thirty are started before one is awaited, which tests requests side by side; the loop
  // after it tests them one by one.
  for (int i = 0; i < 30; ++i) requests.push_back(launch(tokens->current()));
  for (auto& request : requests) EXPECT_EQ(finish(request).get(), "at-rt");
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(finish(launch(tokens->current())).get(), "at-rt");
    EXPECT_EQ(finish(launch(signedInUser())).get(), std::optional<std::string>("u1"));
  }
  // One read serves the restore and the 90 questions after it: 30 tokens at once, then 30 tokens
  // and 30 user ids in turn.
  EXPECT_EQ(keyring->reads, 1);

  // Changes the keyring behind the store's back, as another process would. The store still
  // remembers the session with "rt", so a refresh that sent "rt" would show that it had not read
  // again.
  keyring->session = expiringIn("u1", seconds(3600), "rt-other");
  repo_->refreshes.push_back(expiringIn("u1", seconds(3600), "rt2"));
  EXPECT_EQ(finish(launch(tokens->refresh())).get(), "at-rt2");
  EXPECT_EQ(repo_->refreshTokensUsed, std::vector<std::string>{"rt-other"});
  // Taken as a baseline, since how often the refresh itself reads is left open; what counts is
  // that the next request adds nothing.
  const int readsByTheRefresh = keyring->reads;
  EXPECT_EQ(finish(launch(tokens->current())).get(), "at-rt2");
  EXPECT_EQ(keyring->reads, readsByTheRefresh);
}

TEST_F(AccessTokenResolverTest, WithoutASessionTheCallerHearsSoAndNoRequestIsMade) {
  state::ProviderContainer container({controllerOverride()});
  restored(container);
  auto outcome = finish(launch(resolver(container)->current()));
  // finish() only waits; the failure is held in the outcome and is thrown by get().
  EXPECT_THROW(outcome.get(), NoAuthenticatedSession);
  EXPECT_TRUE(repo_->refreshTokensUsed.empty());
}

}  // namespace
}  // namespace corvanta::authentication
