/*
 * Runs the account data providers in a real ProviderContainer against a local test server, with
 * the base URL, HTTP client and access token overridden. The tests script the answers, start a
 * read or a change, pump the main loop until it settles, and judge by the resulting state and the
 * number of requests the server counted. The last test leaves the network out and runs the home
 * card flags over a preferences file in a temporary directory.
 */
#include "features/account_data/application/account_data_providers.h"

#include <gtest/gtest.h>

#include "core/network/network_providers.h"
#include "core/network/soup_http_client.h"
#include "core/storage/preferences.h"
#include "features/account_data/application/home_card_flags.h"
#include "features/consent/application/forward_consent_controller.h"
#include "features/home/application/home_store.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/account_data/account_data_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::account_data {
namespace {

using corvanta::test::ScriptedResponse;
using network::test::runTask;

constexpr char kSummary[] = "/api/v1/account/data-summary";
constexpr char kConsent[] = "/api/v1/account/forward-consent";

// Hands out the fixed token "tk" while signedIn is true. current() is a coroutine, so its throw
// travels through the returned task to whoever awaits it.
class SwitchableToken final : public telegram_sources::AccessTokenResolver {
 public:
  bool signedIn = true;
  async::Task<std::string> current() override {
    if (!signedIn) throw std::logic_error("No authenticated session");
    co_return std::string("tk");
  }
  async::Task<std::string> refresh() override { return current(); }
};

class AccountDataProvidersTest : public testing::Test {
 protected:
  // The overrides use server_ and token_, so both must stay declared above container_; members are
  // built in declaration order.
  AccountDataProvidersTest()
      : container_({
            network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
            network::httpClientProvider.overrideWithValue(std::make_shared<network::SoupHttpClient>()),
            telegram_sources::accessTokenResolverProvider.overrideWithValue(token_),
        }) {}

  // Pumps the main loop until the provider leaves loading, with a value or an error. The wait's
  // own result is dropped, so callers must assert on the returned state.
  const state::AsyncValue<AccountDataSummary>& settledSummary() {
    corvanta::test::runUntil([this] { return !container_.read(accountDataSummaryProvider).isLoading(); });
    return container_.read(accountDataSummaryProvider);
  }

  corvanta::test::TestHttpServer server_;
  std::shared_ptr<SwitchableToken> token_ = std::make_shared<SwitchableToken>();
  state::ProviderContainer container_;
};

TEST_F(AccountDataProvidersTest, AFailedReadStaysFailedUntilInvalidated) {
  token_->signedIn = false;
  auto watch = container_.listen(accountDataSummaryProvider, [](const auto&) {});
  ASSERT_TRUE(settledSummary().hasError());
  EXPECT_EQ(server_.count("GET", kSummary), 0u) << "no token, no request";

  // From here a read would succeed, so an error that outlasts the drained main loop shows that
  // nothing was retried.
  token_->signedIn = true;
  server_.on("GET", kSummary, ScriptedResponse::json(200, datatest::summaryJson(R"(["analytics"])")));
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(container_.read(accountDataSummaryProvider).hasError()) << "no retry by itself";
  container_.invalidate(accountDataSummaryProvider);
  ASSERT_NE(settledSummary().valueOrNull(), nullptr);
  EXPECT_EQ(settledSummary().valueOrNull()->receiptKey(), "analytics");
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tk");
}

TEST_F(AccountDataProvidersTest, EverySuccessfulConsentChangeReadsTheSummaryAgain) {
  server_.on("GET", kSummary, ScriptedResponse::json(200, datatest::summaryJson()));
  server_.on("GET", kConsent, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));
  server_.on("POST", kConsent, ScriptedResponse::json(200, R"({"granted":true,"current_text_version":1})"));
  server_.on("DELETE", kConsent, ScriptedResponse::json(200, R"({"granted":false,"current_text_version":1})"));
  auto watch = container_.listen(accountDataSummaryProvider, [](const auto&) {});
  ASSERT_TRUE(settledSummary().valueOrNull());
  auto& consent = container_.controller(consent::forwardConsentControllerProvider(consent::ForwardConsentScope::mediaForward));
  // Waits for the controller's own first read, so that the grant does not overlap it.
  corvanta::test::runUntil([&] { return server_.count("GET", kConsent) == 1; });

  // The listener caused read 1, the grant causes read 2 and the withdrawal read 3. Each wait
  // finishes before the next change, which keeps the refreshes apart and countable.
  ASSERT_TRUE(runTask(consent.grant(1)).ok());
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("GET", kSummary) == 2; }));
  ASSERT_TRUE(runTask(consent.withdraw()).ok());
  ASSERT_TRUE(corvanta::test::runUntil([this] { return server_.count("GET", kSummary) == 3; }));

  // A refused change leaves the summary as it was.
  server_.on("POST", kConsent, ScriptedResponse::json(409, R"({"detail":"outdated"})"));
  EXPECT_FALSE(runTask(consent.grant(1)).ok());
  // A read started by the refusal would show up while this settles and drains, so a count still at
  // 3 means there was none.
  settledSummary();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(server_.count("GET", kSummary), 3u);
}

TEST_F(AccountDataProvidersTest, RedeemingWithoutASessionIsANetworkError) {
  token_->signedIn = false;
  auto outcome = runTask(redeemReferralCode(container_, "FRIEND1"));
  // The resolver's exception does not escape: the task completes normally and the failure arrives
  // as a result value.
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome.value, ReferralRedemptionResult::networkError);
  EXPECT_EQ(server_.requests().size(), 0u);
}

// The cards' flags are the Home store's, so they survive a restart and the local data wipe erases
// them with the account's other Home marks.
TEST(HomeCardFlagsTest, AreTheHomeStoresFlagsPerAccount) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  // Only the store is overridden; the flags provider finds it in the same container, so the store
  // can read back what the flags wrote.
  state::ProviderContainer container({home::homeStoreProvider.overrideWithValue(std::make_shared<home::HomeStore>(prefs))});
  auto flags = container.read(homeCardFlagsProvider);
  ASSERT_TRUE(runTask(flags->writeReceiptSeen("u1", "analytics,crash_reports")).ok());
  ASSERT_TRUE(runTask(flags->writeInviteCodeDismissed("u1")).ok());

  auto store = container.read(home::homeStoreProvider);
  EXPECT_EQ(*runTask(store->readReceiptSeen("u1")).value, "analytics,crash_reports");
  EXPECT_TRUE(*runTask(store->readInviteCodeDismissed("u1")).value);
  EXPECT_EQ(*runTask(flags->readReceiptSeen("u2")).value, std::nullopt);
  EXPECT_FALSE(*runTask(flags->readInviteCodeDismissed("u2")).value);

  // Erases all accounts but u2; reading through the flags afterwards shows they keep no copy of
  // u1's marks.
  ASSERT_TRUE(runTask(store->eraseExcept(storage::KeptUsers{"u2"})).ok());
  EXPECT_EQ(*runTask(flags->readReceiptSeen("u1")).value, std::nullopt);
  EXPECT_FALSE(*runTask(flags->readInviteCodeDismissed("u1")).value);
}

}  // namespace
}  // namespace corvanta::account_data
