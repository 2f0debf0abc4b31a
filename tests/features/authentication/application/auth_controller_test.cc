#include "features/authentication/application/auth_controller.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/async/fake_clock.h"
#include "core/storage/preferences.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/authentication/data/session_store.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::authentication {
namespace {

AuthSession sessionFor(std::string user) {
  AuthSession s;
  s.userId = std::move(user);
  s.telegramId = 1;
  s.firstName = "Ada";
  s.accessToken = "at";
  s.refreshToken = "rt";
  s.expiresAt = time::DateTime::utcFromFields(2999, 1, 1);
  s.refreshExpiresAt = time::DateTime::utcFromFields(2999, 1, 1);
  return s;
}

// Waits until the test opens it.
struct Gate {
  bool open = false;
  std::vector<async::Completion<void>> waiters;
  void release() {
    open = true;
    for (auto& w : waiters) w.resolve();
  }
};

async::Task<void> pass(std::shared_ptr<Gate> gate) {
  if (!gate || gate->open) co_return;
  auto start = [gate](async::Completion<void> c) { gate->waiters.push_back(c); };
  co_await async::fromCallback<void>(start);
}

class MemoryStore final : public SessionStore {
 public:
  std::optional<AuthSession> session;
  bool unavailable = false;
  async::Task<std::optional<AuthSession>> read() override {
    if (unavailable) throw SessionStoreUnavailable("locked");
    co_return session;
  }
  async::Task<void> write(AuthSession s) override {
    session = std::move(s);
    co_return;
  }
  async::Task<void> clear() override {
    session.reset();
    co_return;
  }
};

// Answers from a script: each call takes the next outcome of its kind.
class ScriptedRepository final : public AuthenticationRepository {
 public:
  using Challenge = std::variant<AuthChallenge, AuthApiException>;
  using Verification = std::variant<CodeVerificationResult, AuthApiException>;
  std::deque<Challenge> challenges;
  std::deque<Verification> verifications;
  std::deque<std::variant<AuthSession, AuthApiException>> passwords;
  std::vector<std::string> sentCodes, sentPhones;
  std::shared_ptr<Gate> gate;

  async::Task<AuthChallenge> requestCode(std::string phone, std::string) override {
    sentPhones.push_back(phone);
    co_await pass(gate);
    co_return nextChallenge();
  }
  async::Task<AuthChallenge> resendCode(std::string) override { co_return nextChallenge(); }
  async::Task<CodeVerificationResult> verifyCode(std::string, std::string code, std::string, std::string) override {
    sentCodes.push_back(code);
    auto next = take(verifications);
    if (auto* e = std::get_if<AuthApiException>(&next)) throw *e;
    co_return std::get<CodeVerificationResult>(next);
  }
  async::Task<AuthSession> verifyPassword(std::string, std::string, std::string, std::string) override {
    auto next = take(passwords);
    if (auto* e = std::get_if<AuthApiException>(&next)) throw *e;
    co_return std::get<AuthSession>(next);
  }
  async::Task<AuthSession> refreshSession(std::string, std::string) override { throw AuthApiException("unused"); }
  async::Task<void> logout(std::string) override { co_return; }
  async::Task<void> revokeDevice(std::string, std::string) override { co_return; }

 private:
  template <typename Q>
  static typename Q::value_type take(Q& queue) {
    if (queue.empty()) throw std::logic_error("unscripted call");
    auto next = queue.front();
    queue.pop_front();
    return next;
  }
  AuthChallenge nextChallenge() {
    auto next = take(challenges);
    if (auto* e = std::get_if<AuthApiException>(&next)) throw *e;
    return std::get<AuthChallenge>(next);
  }
};

class RecordingPlayback final : public PlaybackResetter {
 public:
  std::shared_ptr<Gate> gate;
  std::vector<std::string>* log = nullptr;
  async::Task<void> reset() override {
    log->push_back("playback");
    co_await pass(gate);
  }
};

class RecordingUserData final : public storage::LocalUserData {
 public:
  std::vector<std::string>* log = nullptr;
  async::Task<void> eraseExcept(storage::KeptUsers kept) override {
    log->push_back("wipe except " + (kept.empty() ? std::string("nobody") : *kept.begin()));
    co_return;
  }
};

class AuthControllerTest : public ::testing::Test {
 protected:
  AuthControllerTest() {
    prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
    store_ = std::make_shared<MemoryStore>();
    repo_ = std::make_shared<ScriptedRepository>();
    playback_ = std::make_shared<RecordingPlayback>();
    playback_->log = &log_;
    auto recorder = std::make_shared<RecordingUserData>();
    recorder->log = &log_;
    services_.store = store_;
    services_.repository = repo_;
    services_.deviceIds = std::make_shared<DeviceIdentityStore>(prefs_);
    services_.wipe = std::make_shared<LocalDataWipe>(std::vector<LocalDataWipe::Entry>{{"Recorder", recorder}});
    services_.playback = playback_;
    services_.forgetCachedImages = [this] { log_.push_back("images"); };
    services_.forgetAccountState = [this] { log_.push_back("forget account"); };
  }

  AuthController& start() {
    controller_ = std::make_unique<AuthController>(services_);
    settle();
    return *controller_;
  }
  // Spins until the state is published and no action runs.
  void settle() {
    test::runUntil([this] {
      const auto* s = controller_->state().valueOrNull();
      return s && !s->isLoading;
    });
    test::drainMainLoop();
  }
  const AuthState& state() { return controller_->state().requireValue(); }

  static AuthChallenge challenge(std::string id, std::optional<std::int64_t> resendAfter = 60) {
    AuthChallenge c;
    c.challengeId = std::move(id);
    c.expiresInSeconds = 300;
    c.resendAfterSeconds = resendAfter;
    c.delivery = CodeDelivery::app;
    c.nextDelivery = CodeDelivery::sms;
    return c;
  }

  test::TempDir dir_;
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<MemoryStore> store_;
  std::shared_ptr<ScriptedRepository> repo_;
  std::shared_ptr<RecordingPlayback> playback_;
  std::vector<std::string> log_;
  AuthServices services_;
  std::unique_ptr<AuthController> controller_;
};

TEST_F(AuthControllerTest, RestoresStoredSessionOrStartsAtPhone) {
  start();
  EXPECT_EQ(state().step, AuthStep::phone);
  EXPECT_EQ(state().failure, std::nullopt);

  store_->session = sessionFor("u1");
  start();
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().session, sessionFor("u1"));

  store_->unavailable = true;
  start();
  EXPECT_EQ(state().step, AuthStep::phone);
  EXPECT_EQ(state().failure, AuthFailure::restore);
}

TEST_F(AuthControllerTest, ExpiredRestoredSessionThatCannotRefreshStaysSignedInWithConnectionFailure) {
  auto expired = sessionFor("u1");
  expired.expiresAt = time::DateTime::utcFromFields(2000, 1, 1);
  store_->session = expired;
  services_.refreshRestoredSession = []() -> async::Task<void> { throw AuthApiException("Connection failed: x"); };
  start();
  test::runUntil([this] { return state().failure.has_value(); });
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().failure, AuthFailure::connection);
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
  controller_->verifyCode("۱۲۳۴۵");  // Persian digits
  settle();
  EXPECT_EQ(repo_->sentCodes.at(0), "12345");
  EXPECT_EQ(state().step, AuthStep::password);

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
  EXPECT_EQ(state().challengeId, std::nullopt);
  EXPECT_EQ(state().failure, std::nullopt);
  EXPECT_EQ(store_->session, sessionFor("u1"));
  EXPECT_EQ(log_, (std::vector<std::string>{"playback", "wipe except u1", "images", "forget account"}));
  auto deviceId = DeviceIdentityStore(prefs_).read("u1");
  ASSERT_TRUE(deviceId);
  EXPECT_EQ(deviceId->size(), 36u);
}

TEST_F(AuthControllerTest, RetryAfterRateLimitsTheActionWhateverTheFailure) {
  start();
  repo_->challenges.push_back(AuthApiException("slow down", 429, 30));
  controller_->requestCode("+1", "en");
  settle();
  EXPECT_EQ(state().failure, AuthFailure::throttled);
  EXPECT_EQ(state().rateLimitAfterSeconds, 30);
  EXPECT_EQ(state().requestCodeAvailableAt(), clock_.now() + std::chrono::seconds(30));

  controller_->requestCode("+1", "en");  // within the 30 s: nothing happens
  settle();
  EXPECT_EQ(repo_->sentPhones.size(), 1u);

  clock_.advance(std::chrono::seconds(30));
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
  controller_->editPhoneNumber();
  EXPECT_EQ(state(), AuthState{});
  controller_->verifyCode("123");
  EXPECT_EQ(state().step, AuthStep::phone);
  EXPECT_EQ(state().failure, AuthFailure::invalidFlow);
  EXPECT_TRUE(repo_->sentCodes.empty());
}

TEST_F(AuthControllerTest, SecondRequestWhileTheFirstRunsIsIgnored) {
  start();
  repo_->challenges.push_back(challenge("c1"));
  repo_->gate = std::make_shared<Gate>();
  controller_->requestCode("+1", "en");
  test::drainMainLoop();
  controller_->requestCode("+2", "en");
  test::drainMainLoop();
  EXPECT_TRUE(state().isLoading);
  repo_->gate->release();
  settle();
  EXPECT_EQ(state().challengeId, "c1");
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
  test::runUntil([this] { return !playback_->gate->waiters.empty(); });
  controller_->editPhoneNumber();
  playback_->gate->release();
  test::drainMainLoop();
  test::drainMainLoop();
  EXPECT_EQ(state(), AuthState{});
  EXPECT_EQ(store_->session, std::nullopt);
}

}  // namespace
}  // namespace corvanta::authentication
