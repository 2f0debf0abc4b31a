/*
 * Takes the sign-in controller through restore, phone, code, password and completion against a
 * scripted repository, and checks the state it publishes. A test queues answers in the repository,
 * calls a step, lets it settle and then reads state(), the stored session and the recorded calls.
 * Answers have to be queued before the step that uses them. Time comes from a fake clock, so
 * limits and waits are crossed by advancing it, and gates hold a step open where the order of
 * events matters.
 */
#include "features/authentication/application/auth_controller.h"

#include <gtest/gtest.h>

#include "plugins/secure_storage/secure_storage.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/features/authentication/data/silent_secret_service.h"

namespace corvanta::authentication {
namespace {

using namespace authtest;

class AuthControllerTest : public AuthControllerFixture {};

TEST_F(AuthControllerTest, RestoresStoredSessionOrStartsAtPhone) {
  start();
  EXPECT_EQ(state().step, AuthStep::phone);
  EXPECT_EQ(state().failure, std::nullopt);

  store_->session = sessionFor("u1");
  start();
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().session, sessionFor("u1"));

  // An unreadable store is not the same as an empty one: both lead to the phone step, but only
  // this one reports a failure.
  store_->unavailable = true;
  start();
  EXPECT_EQ(state().step, AuthStep::phone);
  EXPECT_EQ(state().failure, AuthFailure::restore);
}

TEST_F(AuthControllerTest, ExpiredRestoredSessionThatCannotRefreshStaysSignedInWithConnectionFailure) {
  auto expired = sessionFor("u1");
  expired.expiresAt = time::DateTime::utcFromFields(2000, 1, 1);
  store_->session = expired;
  const AuthApiException offline("Connection failed: offline");
  // One answer for the first attempt and one for each of three retries, which follow after 1, 2
  // and 4 seconds, 7 in all.
  repo_->refreshes = {offline, offline, offline, offline};
  start();
  EXPECT_EQ(state().step, AuthStep::authenticated);  // published before the refresh
  // Advances wait by wait, because each retry sets its timer only after the attempt before it has
  // failed; one jump of 7 seconds could pass before the later timers exist.
  for (auto wait : {std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)}) advance(wait);
  corvanta::test::runUntil([this] { return state().failure.has_value(); });
  EXPECT_EQ(repo_->refreshTokensUsed.size(), 4u);
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().failure, AuthFailure::connection);
  // Being offline does not prove the session invalid, so the expired one stays stored with its
  // refresh token and can be tried again.
  EXPECT_EQ(store_->session, expired);
}

TEST_F(AuthControllerTest, PhoneCodePasswordAuthenticatedCompletesInOrder) {
  start();
  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+905551112233", "tr");
  settle();
  EXPECT_EQ(state().step, AuthStep::code);
  EXPECT_EQ(state().phoneNumber, "+905551112233");
  EXPECT_EQ(state().challengeId, "c1");
  EXPECT_EQ(state().delivery, CodeDelivery::app);
  EXPECT_EQ(state().resendAvailableAt, clock_.now() + std::chrono::seconds(60));

  repo_->verifications.push_back(CodeVerificationResult{PasswordRequired{}});
  // The digits are turned into ASCII before they are sent, as the next check on the repository
  // shows.
  controller_->verifyCode("۱۲۳۴۵");  // Persian digits
  settle();
  EXPECT_EQ(repo_->sentCodes.at(0), "12345");
  EXPECT_EQ(state().step, AuthStep::password);

  // A wrong password keeps the user on the password step with the challenge still usable, so the
  // second attempt below needs no new code.
  repo_->passwords.push_back(AuthApiException("Wrong password", 400, std::nullopt, "password_invalid"));
  controller_->verifyPassword("nope");
  settle();
  EXPECT_EQ(state().step, AuthStep::password);
  EXPECT_EQ(state().failure, AuthFailure::invalidInput);

  repo_->passwords.push_back(sessionFor("u1"));
  controller_->verifyPassword("right");
  settle();
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().session, sessionFor("u1"));
  // The finished flow leaves no challenge behind, so an old code or password can no longer be tied
  // to it.
  EXPECT_EQ(state().challengeId, std::nullopt);
  EXPECT_EQ(state().failure, std::nullopt);
  EXPECT_EQ(store_->session, sessionFor("u1"));
  // The order is part of the contract: playback is dealt with first, then the data of other users
  // is wiped, then they are forgotten. The user signing in, u1, is the one kept.
  EXPECT_EQ(log_, (std::vector<std::string>{"playback", "wipe except u1", "forget except u1"}));
  auto deviceId = DeviceIdentityStore(prefs_).read("u1");
  ASSERT_TRUE(deviceId);
  EXPECT_EQ(deviceId->size(), 36u);
}

TEST_F(AuthControllerTest, RetryAfterRateLimitsTheActionWhateverTheFailure) {
  start();
  // The last argument is the wait in seconds the service asked for: refused at T, the next request
  // is open from T + 30.
  repo_->challenges.push_back(AuthApiException("slow down", 429, 30));
  controller_->requestCode("+1", "en");
  settle();
  EXPECT_EQ(state().failure, AuthFailure::throttled);
  EXPECT_EQ(state().rateLimitAfterSeconds, 30);
  EXPECT_EQ(state().requestCodeAvailableAt(), clock_.now() + std::chrono::seconds(30));

  controller_->requestCode("+1", "en");  // within the 30 s: nothing happens
  settle();
  EXPECT_EQ(repo_->sentPhones.size(), 1u);

  // Exactly at the limit the action is open again; the bound itself no longer blocks.
  clock_.advance(std::chrono::seconds(30));
  // An ordinary 400 that names a wait of 10 seconds: the failure is invalidInput and not
  // throttled, but the wait is kept all the same.
  repo_->challenges.push_back(AuthApiException("bad", 400, 10));
  controller_->requestCode("+1", "en");
  settle();
  EXPECT_EQ(state().failure, AuthFailure::invalidInput);
  EXPECT_EQ(state().requestCodeAvailableAt(), clock_.now() + std::chrono::seconds(10));
}

TEST_F(AuthControllerTest, MapsServiceRefusalsToFailures) {
  struct Case {
    AuthApiException error;
    AuthFailure failure;
  };
  // The service's code wins over the status: 403 with the login-method code is
  // unsupportedLoginMethod, while a bare 403 is suspended. A status without a mapping of its own,
  // such as 418, and an error without a status both end as connection.
  const std::vector<Case> cases = {
      {AuthApiException("x", 400, std::nullopt, "telegram_account_not_found"), AuthFailure::noTelegramAccount},
      {AuthApiException("x", 403, std::nullopt, "telegram_login_method_unsupported"),
       AuthFailure::unsupportedLoginMethod},
      {AuthApiException("x", 403), AuthFailure::suspended},
      {AuthApiException("x", 404), AuthFailure::expired},
      {AuthApiException("x", 409), AuthFailure::invalidFlow},
      {AuthApiException("x", 503), AuthFailure::unavailable},
      {AuthApiException("x", 418), AuthFailure::connection},
      {AuthApiException("Connection failed: x"), AuthFailure::connection},
  };
  for (const auto& c : cases) EXPECT_EQ(apiFailure(c.error), c.failure) << c.error.what();
}

TEST_F(AuthControllerTest, ResendWaitsForTheLaterOfChallengeAndRateLimit) {
  start();
  repo_->challenges.push_back(challenge("c1", 60));
  controller_->requestCode("+1", "en");
  settle();
  controller_->resendCode();  // the challenge allows it only after 60 s
  settle();
  EXPECT_TRUE(repo_->challenges.empty());

  clock_.advance(std::chrono::seconds(60));
  // The challenge's own 60 seconds are over here, so the 120 from the refusal are the later of the
  // two and set the time.
  repo_->challenges.push_back(AuthApiException("later", 429, 120));
  controller_->resendCode();
  settle();
  EXPECT_EQ(state().resendActionAvailableAt(), clock_.now() + std::chrono::seconds(120));

  clock_.advance(std::chrono::seconds(120));
  repo_->challenges.push_back(challenge("c2", std::nullopt));
  controller_->resendCode();
  settle();
  EXPECT_EQ(state().challengeId, "c2");
  // Without a resend time the whole lifetime of the challenge must pass.
  EXPECT_EQ(state().resendActionAvailableAt(), clock_.now() + std::chrono::seconds(300));
}

TEST_F(AuthControllerTest, StepsOutsideTheFlowAreInvalid) {
  start();
  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+1", "en");
  settle();
  // Goes back to a default state, dropping the challenge along with the step, which is why the
  // code that follows belongs to no flow.
  controller_->editPhoneNumber();
  EXPECT_EQ(state(), AuthState{});
  controller_->verifyCode("123");
  // Checked without settling: the refusal is published within the call, before any request could
  // be started.
  EXPECT_EQ(state().step, AuthStep::phone);
  EXPECT_EQ(state().failure, AuthFailure::invalidFlow);
  EXPECT_TRUE(repo_->sentCodes.empty());
}

TEST_F(AuthControllerTest, SecondRequestWhileTheFirstRunsIsIgnored) {
  start();
  repo_->challenges.push_back(challenge("c1"));
  repo_->gate = std::make_shared<Gate>();
  controller_->requestCode("+1", "en");
  // Lets the first request run up to the gate, so the second call meets a controller that is
  // really busy.
  corvanta::test::drainMainLoop();
  controller_->requestCode("+2", "en");
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(state().isLoading);
  repo_->gate->release();
  settle();
  EXPECT_EQ(state().challengeId, "c1");
  // The second number was neither sent nor queued for later; only "+1" reached the service, even
  // after the gate opened.
  EXPECT_EQ(repo_->sentPhones, std::vector<std::string>{"+1"});
}

TEST_F(AuthControllerTest, CompletionOvertakenByEditingPublishesNothingAndStoresNothing) {
  start();
  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+1", "en");
  settle();
  playback_->gate = std::make_shared<Gate>();
  repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1")});
  controller_->verifyCode("1");
  // The code is accepted and the completion now stands in its playback step, before the session is
  // stored. That is the moment in which editing has to overtake it.
  corvanta::test::runUntil([this] { return !playback_->gate->waiters.empty(); });
  controller_->editPhoneNumber();
  // Wakes the overtaken completion. It has to notice that its flow is over and stop; going on, it
  // would store a session and sign in a user who has gone back to the phone step.
  playback_->gate->release();
  corvanta::test::drainMainLoop();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(state(), AuthState{});
  EXPECT_EQ(store_->session, std::nullopt);
}

// A step of the completion that never finishes ends the sign-in after its limit with the failure
// the screen shows and a retry that works; no session is stored meanwhile.
TEST_F(AuthControllerTest, ACompletionStepThatNeverFinishesFailsAfterItsLimitAndTheRetryWorks) {
  // Stands for a store whose erasure hangs: it waits as long as a gate is set and passes at once
  // without one.
  class HangingUserData final : public storage::LocalUserData {
   public:
    std::shared_ptr<Gate> gate;
    async::Task<void> eraseExcept(storage::KeptUsers) override { co_await pass(gate); }
  };
  struct Case {
    const char* step;
    async::Duration limit;
  };
  // Each step has its own limit, 15 seconds for playback and 60 for the wipe, so each is tested at
  // its own bound.
  for (const Case c : {Case{"playback", std::chrono::seconds(15)}, Case{"wipe", std::chrono::seconds(60)}}) {
    SCOPED_TRACE(c.step);
    auto hanging = std::make_shared<HangingUserData>();
    hanging->gate = std::make_shared<Gate>();
    // Replaces the wipe before start(), so that the controller of this round works with the
    // hanging store.
    services_.wipe = std::make_shared<LocalDataWipe>(std::vector<LocalDataWipe::Entry>{{"Hanging", hanging}});
    const bool playbackHangs = std::string(c.step) == "playback";
    playback_->gate = playbackHangs ? std::make_shared<Gate>() : nullptr;
    // Exactly one of the two steps hangs in a round; otherwise the wipe round would stop at
    // playback and never reach its own limit.
    if (playbackHangs) hanging->gate = nullptr;
    // The round before ended signed in and left a session; restoring it would skip the phone and
    // code steps.
    store_->session.reset();
    start();
    repo_->challenges.push_back(challenge("c1"));
    controller_->requestCode("+905551112233", "tr");
    settle();
    repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1")});
    controller_->verifyCode("12345");
    auto& stuck = playbackHangs ? playback_->gate : hanging->gate;
    ASSERT_TRUE(corvanta::test::runUntil([&stuck] { return !stuck->waiters.empty(); })) << "the step is not reached";
    ASSERT_TRUE(state().isLoading);
    // One second short of the limit, 14 or 59, it still has to wait; the second after that ends
    // it. Both sides of the bound are checked, so a limit that is too short fails as well.
    advance(c.limit - std::chrono::seconds(1));
    EXPECT_TRUE(state().isLoading) << "waits up to the limit";
    advance(std::chrono::seconds(1));
    settle();
    // Back on the code step with the challenge kept, which is what lets the retry verify again
    // without asking for a new code.
    EXPECT_EQ(state().step, AuthStep::code);
    EXPECT_EQ(state().failure, AuthFailure::unexpected);
    EXPECT_EQ(store_->session, std::nullopt);

    // The gates are taken away, not released: the stuck step of the first attempt stays stuck, and
    // the retry has to succeed despite it.
    playback_->gate = nullptr;
    hanging->gate = nullptr;
    repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1")});
    controller_->verifyCode("12345");
    settle();
    EXPECT_EQ(state().step, AuthStep::authenticated);
    EXPECT_EQ(store_->session, sessionFor("u1"));
  }
}

// A keyring that never answers: the restore at start and the sign-in's write each give it up
// after the limit, the sign-in completes and the session is kept in the file.
TEST_F(AuthControllerTest, SignInCompletesWhenTheSilentKeyringIsGivenUp) {
  // The silent service has to own the secret service's name on the session bus, which would clash
  // with a real keyring on a shared one, so the test runs only where the environment promises a
  // bus of its own.
  if (!g_getenv("CORVANTA_TEST_OWN_BUS")) GTEST_SKIP() << "runs on a session bus of its own";
  SilentSecretService service;
  ASSERT_TRUE(service.owned());
  auto file = std::make_shared<FileSessionStore>(dir_.path());
  services_.store = std::make_shared<FallbackSessionStore>(
      // Long enough for the first call to reach the service on a loaded machine; only it waits.
      std::make_shared<SecureSessionStore>(plugins::makeLibsecretSecureStorage(std::chrono::seconds(2))), file);
  start();
  EXPECT_EQ(state().step, AuthStep::phone);
  // Not an error that stops the flow: it tells the user that the session will be kept in a file,
  // and the sign-in goes on from the phone step.
  EXPECT_EQ(state().failure, AuthFailure::sessionInAFile);

  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+905551112233", "tr");
  settle();
  repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1")});
  controller_->verifyCode("12345");
  settle();
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().session, sessionFor("u1"));
  // Read from the file store directly and not through the fallback, so the session is proved to be
  // in the file.
  EXPECT_EQ(corvanta::test::runTask(file->read()).get(), sessionFor("u1"));
  // Shows that the keyring was really asked and given up; a store that went straight to the file
  // would pass the other checks too.
  EXPECT_GT(service.calls(), 0);
}

}  // namespace
}  // namespace corvanta::authentication
