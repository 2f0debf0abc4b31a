#include <gtest/gtest.h>

#include "core/network/soup_http_client.h"
#include "features/account_data/data/account_data_repository.h"
#include "features/consent/data/forward_consent_repository.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using account_data::ReferralRedemptionResult;

class DevAccountDataRoutesTest : public ::testing::Test {
 protected:
  ReferralRedemptionResult redeem(const std::string& token, const std::string& code) {
    return corvanta::test::runTask(repository_.redeemReferral(token, code)).get();
  }

  // Declared before repository_, whose initializer needs the port that host_ is already listening
  // on.
  test::DevServiceHost host_;
  account_data::HttpAccountDataRepository repository_{host_.service.baseUrl(),
                                                      std::make_shared<network::SoupHttpClient>()};
};

TEST_F(DevAccountDataRoutesTest, TheSummaryFollowsTheConsentRegistry) {
  const std::string token = host_.signIn();
  auto before = corvanta::test::runTask(repository_.summary(token)).get();
  EXPECT_EQ(before.receiptKey(), "");
  // A new account already has one consent entry, accepted at text version 1 while version 2 is
  // current.
  ASSERT_EQ(before.consentHistory.size(), 1u);
  EXPECT_EQ(before.consentHistory[0].textVersion, 1);
  EXPECT_EQ(before.consentHistory[0].currentTextVersion, 2);
  EXPECT_TRUE(before.telegramAuthorizedAt.has_value());

  consent::HttpForwardConsentRepository consents(host_.service.baseUrl(), std::make_shared<network::SoupHttpClient>());
  // Three grants take the history from one entry to three, not four. The receipt key names only
  // analytics and crash reports, in that order although crash reports were granted first; terms
  // stay out of it.
  corvanta::test::runTask(consents.grant(token, consent::ForwardConsentScope::crashReports, 1)).get();
  corvanta::test::runTask(consents.grant(token, consent::ForwardConsentScope::analytics, 1)).get();
  corvanta::test::runTask(consents.grant(token, consent::ForwardConsentScope::terms, 1)).get();
  auto after = corvanta::test::runTask(repository_.summary(token)).get();
  EXPECT_EQ(after.receiptKey(), "analytics,crash_reports");
  ASSERT_EQ(after.consentHistory.size(), 3u);
  EXPECT_TRUE(after.consentHistory[0].granted);

  auto log = corvanta::test::runTask(repository_.accessLog(token)).get();
  ASSERT_EQ(log.size(), 2u);
  // One entry with a reason and one without cover both forms of the optional field.
  EXPECT_TRUE(log[0].reason.has_value());
  EXPECT_FALSE(log[1].reason.has_value());
}

TEST_F(DevAccountDataRoutesTest, RedemptionAnswersEveryCase) {
  const std::string token = host_.signIn();
  auto referral = corvanta::test::runTask(repository_.referral(token)).get();
  EXPECT_TRUE(referral.canEnterCode);
  EXPECT_EQ(referral.code, "CV000001");
  EXPECT_EQ(redeem(token, referral.code), ReferralRedemptionResult::ownCode);
  EXPECT_EQ(redeem(token, "LATE2026"), ReferralRedemptionResult::windowClosed);
  // Order matters here: these three failures use up the account's tries, so the valid code after
  // them is refused as rate limited. The own-code and closed-window cases must therefore come
  // earlier.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(redeem(token, "NOBODY"), ReferralRedemptionResult::unknownCode);
  EXPECT_EQ(redeem(token, "FRIEND2026"), ReferralRedemptionResult::rateLimited);

  // A second account isn't held back by the first one's limit, and the code refused above is
  // accepted for it.
  const std::string other = host_.signIn("+15550000002");
  EXPECT_EQ(redeem(other, "FRIEND2026"), ReferralRedemptionResult::accepted);
  EXPECT_EQ(redeem(other, "FRIEND2026"), ReferralRedemptionResult::alreadyRedeemed);
  // The redemption must also show in what the other two routes report, not just in its own answer.
  EXPECT_FALSE(corvanta::test::runTask(repository_.referral(other)).get().canEnterCode);
  EXPECT_TRUE(corvanta::test::runTask(repository_.summary(other)).get().enteredInviteCode);
}

}  // namespace
}  // namespace corvanta::dev
