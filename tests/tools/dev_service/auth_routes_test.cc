#include <gtest/gtest.h>
#include <glib.h>


#include "core/network/soup_http_client.h"
#include "features/authentication/data/authentication_repository.h"
#include "tests/core/async/run_task.h"
#include "tests/tools/dev_service/dev_service_host.h"
#include "tests/tools/dev_service/code_log.h"

namespace corvanta::dev {
namespace {

using authentication::AuthApiException;
using authentication::AuthSession;
using authentication::CodeVerificationResult;
using authentication::HttpAuthenticationRepository;
using authentication::PasswordRequired;


class DevAuthRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = std::make_unique<HttpAuthenticationRepository>(host_.service.baseUrl(),
                                                           std::make_shared<network::SoupHttpClient>());
  }
  test::DevServiceHost host_;
  std::unique_ptr<HttpAuthenticationRepository> repo_;
  // Listens from the fixture's construction, so it is in place before any code is requested.
  CodeLog log_;
};

TEST_F(DevAuthRoutesTest, SignsInWithTheLoggedCodeRefreshesAndLogsOut) {
  auto challenge = corvanta::test::runTask(repo_->requestCode("+905551112233", "en")).get();
  ASSERT_FALSE(log_.lastCode.empty());
  // A wrong code must not use up the challenge: the same id is verified with the right code next.
  auto wrong = corvanta::test::runTask(repo_->verifyCode(challenge.challengeId, "0", "dev", "linux"));
  EXPECT_THROW(wrong.get(), AuthApiException);

  auto result = corvanta::test::runTask(repo_->verifyCode(challenge.challengeId, log_.lastCode, "dev", "linux")).get();
  const auto session = std::get<AuthSession>(result);
  // The user id is built from the phone number's digits without the plus sign.
  EXPECT_EQ(session.userId, "dev-905551112233");

  auto refreshed = corvanta::test::runTask(repo_->refreshSession(session.refreshToken, "linux")).get();
  // Each refresh hands out a new refresh token, so the later steps use `refreshed` and not
  // `session`.
  EXPECT_NE(refreshed.refreshToken, session.refreshToken);
  EXPECT_EQ(host_.send("GET", "/auth/sessions", refreshed.accessToken).status, 200);
  corvanta::test::runTask(repo_->logout(refreshed.refreshToken)).get();
  // Logging out ends the device's access tokens too.
  EXPECT_EQ(host_.send("GET", "/auth/sessions", refreshed.accessToken).status, 401);
  // A try block instead of EXPECT_THROW, because the status code of the exception is checked as
  // well.
  try {
    corvanta::test::runTask(repo_->refreshSession(refreshed.refreshToken, "linux")).get();
    ADD_FAILURE();
  } catch (const AuthApiException& e) {
    EXPECT_EQ(e.statusCode(), 401);
  }
}

TEST_F(DevAuthRoutesTest, NumbersEndingInDoubleZeroAskForThePassword) {
  auto challenge = corvanta::test::runTask(repo_->requestCode("+15550000100", "en")).get();
  auto result = corvanta::test::runTask(repo_->verifyCode(challenge.challengeId, log_.lastCode, "dev", "linux")).get();
  // The right code alone gives no session here; the same challenge id then carries on to the
  // password step.
  EXPECT_TRUE(std::holds_alternative<PasswordRequired>(result));
  auto session = corvanta::test::runTask(repo_->verifyPassword(challenge.challengeId, "dev", "corvanta", "linux")).get();
  EXPECT_EQ(session.userId, "dev-15550000100");
}

}  // namespace
}  // namespace corvanta::dev
