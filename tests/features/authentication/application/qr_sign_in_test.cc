// QR sign-in through the sign-in controller, polled on the fake clock.

#include <gtest/gtest.h>

#include "features/authentication/application/auth_controller.h"
#include "tests/features/authentication/application/auth_test_support.h"

namespace corvanta::authentication {
namespace {

using namespace authtest;
using std::chrono::seconds;

QrLoginWaiting waiting(std::string challengeId, std::string url) {
  QrLoginWaiting w;
  w.challengeId = std::move(challengeId);
  w.url = std::move(url);
  w.expiresAt = time::DateTime::utcFromFields(2026, 1, 1, 0, 5);
  return w;
}

class QrSignInTest : public AuthControllerFixture {
 protected:
  // At step qr with challenge `id`, no poll made yet.
  void showQr(std::string id = "c1") {
    repo_->qrStarts.push_back(waiting(id, "tg://login?token=" + id));
    controller_->startQrLogin();
    settle();
    ASSERT_EQ(state().step, AuthStep::qr);
    ASSERT_EQ(state().challengeId, id);
  }
  void answer(QrLoginOutcome outcome) { repo_->qrPolls.push_back(std::move(outcome)); }
  void refuse(AuthApiException error) { repo_->qrPolls.push_back(std::move(error)); }
};

TEST_F(QrSignInTest, PollsEveryThreeSecondsUntilTheCodeIsAccepted) {
  start();
  repo_->challenges.push_back(challenge("phone-challenge"));
  controller_->requestCode("+1", "en");
  settle();
  showQr();
  EXPECT_EQ(state().qrUrl, "tg://login?token=c1");
  EXPECT_EQ(state().phoneNumber, std::nullopt);

  answer(waiting("c1", "tg://login?token=second"));
  advance(seconds(3) - async::Duration(1));
  EXPECT_TRUE(repo_->polls.empty());
  advance(async::Duration(1));
  ASSERT_EQ(repo_->polls.size(), 1u);
  EXPECT_EQ(repo_->polls[0].first, "c1");
  EXPECT_EQ(state().qrUrl, "tg://login?token=second");

  answer(QrLoginAuthenticated{sessionFor("u1")});
  advance(seconds(3));
  corvanta::test::runUntil([this] { return state().step == AuthStep::authenticated; });
  ASSERT_EQ(repo_->polls.size(), 2u);
  EXPECT_EQ(repo_->polls[1].second, repo_->polls[0].second);  // one device id for the whole sign-in
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().failure, std::nullopt);
  EXPECT_EQ(store_->session, sessionFor("u1"));
  EXPECT_EQ(DeviceIdentityStore(prefs_).read("u1"), repo_->polls[0].second);
  EXPECT_EQ(log_, (std::vector<std::string>{"playback", "wipe except u1", "forget except u1"}));
  advance(seconds(30));
  EXPECT_EQ(repo_->polls.size(), 2u);
}

// An accepted code whose completion fails (here the playback reset) leaves the QR step with the
// failure the screen shows and its "new code" action, and polls the spent code no more.
TEST_F(QrSignInTest, ACompletionThatFailsStopsPollingWithTheUnexpectedFailure) {
  class FailingPlayback final : public PlaybackResetter {
   public:
    async::Task<void> reset() override { throw std::runtime_error("player stuck"); }
  };
  services_.playback = std::make_shared<FailingPlayback>();
  start();
  showQr();
  answer(QrLoginAuthenticated{sessionFor("u1")});
  advance(seconds(3));
  corvanta::test::runUntil([this] { return state().failure.has_value(); });
  EXPECT_EQ(state().step, AuthStep::qr);
  EXPECT_EQ(state().failure, AuthFailure::unexpected);
  EXPECT_EQ(store_->session, std::nullopt);
  advance(seconds(30));
  EXPECT_EQ(repo_->polls.size(), 1u);

  showQr("c2");  // the new code the screen offers
  EXPECT_EQ(state().failure, std::nullopt);
}

TEST_F(QrSignInTest, PasswordRequiredMovesToThePasswordStepAndStopsPolling) {
  start();
  showQr();
  answer(QrLoginPasswordRequired{});
  advance(seconds(3));
  EXPECT_EQ(state().step, AuthStep::password);
  EXPECT_EQ(state().challengeId, "c1");
  advance(seconds(30));
  EXPECT_EQ(repo_->polls.size(), 1u);
}

TEST_F(QrSignInTest, PollFailuresEitherKeepPollingOrStopIt) {
  struct Case {
    std::optional<AuthApiException> refusal;  // none: an error that is not a refusal
    AuthFailure failure;
    bool keepsPolling;
  };
  const std::vector<Case> cases = {
      {AuthApiException("Connection failed: down"), AuthFailure::connection, true},
      {AuthApiException("busy", 503), AuthFailure::unavailable, true},
      {std::nullopt, AuthFailure::connection, true},
      {AuthApiException("expired", 404), AuthFailure::expired, false},
      {AuthApiException("no", 403), AuthFailure::suspended, false},
  };
  for (const auto& c : cases) {
    start();
    repo_->polls.clear();
    showQr();
    if (c.refusal) refuse(*c.refusal);  // else the empty script makes the fake throw a logic_error
    advance(seconds(3));
    EXPECT_EQ(state().step, AuthStep::qr);
    EXPECT_EQ(state().failure, c.failure);
    answer(waiting("c1", "tg://again"));
    advance(seconds(3));
    EXPECT_EQ(repo_->polls.size(), c.keepsPolling ? 2u : 1u);
    if (c.keepsPolling) {
      EXPECT_EQ(state().failure, std::nullopt);
    }
    repo_->qrPolls.clear();
  }
}

TEST_F(QrSignInTest, ThrottledPollStopsAndRateLimitsANewCode) {
  start();
  showQr();
  refuse(AuthApiException("slow down", 429, 20));
  advance(seconds(3));
  EXPECT_EQ(state().failure, AuthFailure::throttled);
  EXPECT_EQ(state().rateLimitAfterSeconds, 20);
  EXPECT_EQ(state().qrRefreshAvailableAt(), clock_.now() + seconds(20));
  advance(seconds(30));
  EXPECT_EQ(repo_->polls.size(), 1u);

  controller_->retryQrPolling();  // only after connection or availability failures
  corvanta::test::drainMainLoop();
  EXPECT_EQ(repo_->polls.size(), 1u);
}

TEST_F(QrSignInTest, RetryAfterAConnectionFailurePollsAtOnce) {
  start();
  showQr();
  refuse(AuthApiException("Connection failed: down"));
  advance(seconds(3));
  answer(waiting("c1", "tg://back"));
  controller_->retryQrPolling();
  corvanta::test::drainMainLoop();
  // The loop that was sleeping ends at its next check; the loop after it polls at once.
  advance(seconds(3));
  EXPECT_EQ(repo_->polls.size(), 2u);
  EXPECT_EQ(state().qrUrl, "tg://back");
  EXPECT_EQ(state().failure, std::nullopt);
}

TEST_F(QrSignInTest, PausedMakesNoRequestAndResumingPollsAtOnce) {
  start();
  showQr();
  controller_->setQrPollingActivity(QrPollingActivity::paused);
  advance(seconds(30));
  EXPECT_TRUE(repo_->polls.empty());
  answer(waiting("c1", "tg://resumed"));
  controller_->setQrPollingActivity(QrPollingActivity::active);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(repo_->polls.size(), 1u);
  EXPECT_EQ(state().qrUrl, "tg://resumed");
}

// The service spends an approval with the answer that carries it: a later poll of the same code
// finds it gone (404). An approval that comes to a loop a pause or a retry has replaced while its
// poll was out signs in all the same, and nothing is polled after it.
TEST_F(QrSignInTest, AnApprovalThatComesAfterAPauseOrARetrySignsIn) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "a retry" : "a pause");
    store_->session.reset();
    repo_->polls.clear();
    repo_->qrPolls.clear();
    repo_->pollGate.reset();
    start();
    showQr();
    if (retry) {
      refuse(AuthApiException("Connection failed: down"));
      advance(seconds(3));
      ASSERT_EQ(state().failure, AuthFailure::connection);
    }
    // The next poll is held by the service, and answered with the approval after the retry or pause.
    auto held = std::make_shared<Gate>();
    repo_->pollGate = held;
    answer(QrLoginAuthenticated{sessionFor("u1")});
    refuse(AuthApiException("qr_challenge_expired", 404));
    const std::size_t before = repo_->polls.size();
    advance(seconds(3));
    ASSERT_EQ(repo_->polls.size(), before + 1);
    if (retry) {
      controller_->retryQrPolling();
    } else {
      controller_->setQrPollingActivity(QrPollingActivity::paused);
      controller_->setQrPollingActivity(QrPollingActivity::active);
    }
    corvanta::test::drainMainLoop();
    repo_->pollGate.reset();
    held->release();
    corvanta::test::runUntil([this] { return state().step == AuthStep::authenticated; });
    EXPECT_EQ(state().step, AuthStep::authenticated);
    EXPECT_EQ(state().failure, std::nullopt);
    EXPECT_EQ(store_->session, sessionFor("u1"));
    advance(seconds(30));
    EXPECT_EQ(repo_->polls.size(), before + 1) << "polled after the sign-in";
  }
}

// An approval that comes after the code it was for has been replaced, or left for the phone
// number, signs nothing in.
TEST_F(QrSignInTest, AnApprovalForACodeNoLongerShownIsDropped) {
  for (const bool newCode : {true, false}) {
    SCOPED_TRACE(newCode ? "a new code" : "back to the phone number");
    repo_->polls.clear();
    repo_->qrPolls.clear();
    repo_->pollGate.reset();
    start();
    showQr("c1");
    repo_->pollGate = std::make_shared<Gate>();
    answer(QrLoginAuthenticated{sessionFor("u1")});
    advance(seconds(3));
    ASSERT_EQ(repo_->polls.size(), 1u);
    auto held = repo_->pollGate;
    repo_->pollGate.reset();
    if (newCode) {
      showQr("c2");
    } else {
      controller_->editPhoneNumber();
    }
    held->release();
    corvanta::test::drainMainLoop();
    EXPECT_EQ(state().step, newCode ? AuthStep::qr : AuthStep::phone);
    EXPECT_EQ(state().challengeId, newCode ? std::optional<std::string>("c2") : std::nullopt);
    EXPECT_EQ(store_->session, std::nullopt);
  }
}

TEST_F(QrSignInTest, NewCodeWhilePollingPollsTheNewChallengeWithANewDeviceId) {
  start();
  showQr("c1");
  answer(waiting("c1", "tg://1"));
  advance(seconds(3));
  showQr("c2");
  answer(waiting("c2", "tg://2"));
  advance(seconds(6));
  ASSERT_GE(repo_->polls.size(), 2u);
  EXPECT_EQ(repo_->polls[1].first, "c2");
  EXPECT_NE(repo_->polls[1].second, repo_->polls[0].second);
}

TEST_F(QrSignInTest, LeavingTheQrSignInStopsPollingForGood) {
  start();
  showQr();
  controller_->editPhoneNumber();
  EXPECT_EQ(state(), AuthState{});
  controller_->setQrPollingActivity(QrPollingActivity::paused);
  controller_->setQrPollingActivity(QrPollingActivity::active);
  advance(seconds(30));
  EXPECT_TRUE(repo_->polls.empty());

}

}  // namespace
}  // namespace corvanta::authentication
