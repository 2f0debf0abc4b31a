/*
 * A test queues outcomes and sets flags on the fakes, start() builds the controller from
 * services_, and the controller's calls then reach the fakes as they would reach the real store
 * and service. The repository, the playback reset, the wipe and the in-memory forgetting write to
 * one shared log_, so a test can compare the order of steps across them. A Gate suspends a fake
 * call halfway, which lets a test act while that call is out. Nothing here waits in real time for
 * a timer: advance() moves the fake clock and runs the main loop. A test that swaps a service in
 * services_ does so before start().
 */
#pragma once

// Fakes at the edges of the sign-in controller: a session store in memory, a scripted service client
// and recorders for the playback reset and the wipe, plus a fixture that builds the controller on a
// fake clock.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "core/async/fake_clock.h"
#include "core/storage/preferences.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/authentication/application/session_refresh_coordinator.h"
#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/authentication/data/session_store.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::authentication::authtest {

// Equal arguments give equal sessions, so a test can compare what was stored with a fresh
// sessionFor("u1").
inline AuthSession sessionFor(std::string user, std::string refreshToken = "rt") {
  AuthSession s;
  s.userId = std::move(user);
  s.telegramId = 1;
  s.firstName = "Ada";
  // Built before refreshToken is moved from below; after the move the suffix could be lost. "rt"
  // gives "at-rt", so each access token shows which refresh token it came with.
  s.accessToken = "at-" + refreshToken;
  s.refreshToken = std::move(refreshToken);
  s.expiresAt = time::DateTime::utcFromFields(2999, 1, 1);
  s.refreshExpiresAt = time::DateTime::utcFromFields(2999, 1, 1);
  return s;
}

// Waits until the test opens it.
struct Gate {
  bool open = false;
  std::vector<async::Completion<void>> waiters;
  // open is set first, so a call that reaches pass() while the waiters are being resolved returns
  // at once instead of growing the vector under iteration. A gate never closes again: holding a
  // later call takes a new Gate.
  void release() {
    open = true;
    for (auto& w : waiters) w.resolve();
    waiters.clear();
  }
};

// A null gate holds nothing, so fakes pass their gate without checking it. The pointer is taken by
// value, which keeps the gate alive for a suspended call even after the test has reset the fake's
// own pointer.
inline async::Task<void> pass(std::shared_ptr<Gate> gate) {
  if (!gate || gate->open) co_return;
  auto start = [gate](async::Completion<void> c) { gate->waiters.push_back(c); };
  co_await async::fromCallback<void>(start);
}

class MemoryStore final : public SessionStore {
 public:
  std::optional<AuthSession> session;
  // Only read() fails on this; write() and clear() still work.
  bool unavailable = false;
  bool clearFails = false;  // as a keyring that refuses the delete after the file went
  int reads = 0, writes = 0;
  // Holds the next read after it has seen what is stored, until the test opens it.
  std::shared_ptr<Gate> nextReadGate;
  // Holds writes until the test opens it, as a keyring slow to store.
  std::shared_ptr<Gate> writeGate;
  async::Task<std::optional<AuthSession>> read() override {
    ++reads;
    if (unavailable) throw SessionStoreUnavailable("locked");
    // Copied before the wait, so a held read returns stale data: if u1 is stored when it starts
    // and clear() runs before the gate opens, it still returns u1.
    auto seen = session;
    // The exchange empties the member, so the gate holds this read alone and the next one passes.
    if (auto gate = std::exchange(nextReadGate, nullptr)) co_await pass(gate);
    co_return seen;
  }
  async::Task<void> write(AuthSession s) override {
    ++writes;
    // While held, writes already counts this call but session keeps its old value. clear() is not
    // gated, so a clear made meanwhile is overwritten once the gate opens.
    co_await pass(writeGate);
    session = std::move(s);
  }
  async::Task<void> clear() override {
    session.reset();
    if (clearFails) throw SessionStoreUnavailable("cannot delete");
    co_return;
  }
};

template <typename Q>
typename Q::value_type take(Q& queue) {
  // A logic_error rather than an AuthApiException, so a missing script entry is not mistaken for a
  // refusal by the service. The QR tests also leave a script empty on purpose to get such an
  // error.
  if (queue.empty()) throw std::logic_error("unscripted call");
  auto next = queue.front();
  queue.pop_front();
  return next;
}

template <typename T>
T valueOrThrow(std::variant<T, AuthApiException> next) {
  if (auto* e = std::get_if<AuthApiException>(&next)) throw *e;
  return std::get<T>(std::move(next));
}

// Answers from a script: each call takes the next outcome of its kind.
class ScriptedRepository final : public AuthenticationRepository, public QrLoginRepository {
 public:
  using Challenge = std::variant<AuthChallenge, AuthApiException>;
  using Verification = std::variant<CodeVerificationResult, AuthApiException>;
  // requestCode and resendCode draw from this one queue, in the order they get to it.
  std::deque<Challenge> challenges;
  std::deque<Verification> verifications;
  std::deque<std::variant<AuthSession, AuthApiException>> passwords;
  std::deque<std::variant<AuthSession, AuthApiException>> refreshes;
  std::deque<std::variant<bool, AuthApiException>> deletions;
  std::deque<std::variant<QrLoginWaiting, AuthApiException>> qrStarts;
  std::deque<std::variant<QrLoginOutcome, AuthApiException>> qrPolls;
  // Filled on entry, before any gate or outcome, so calls that are held, refused or unscripted are
  // recorded too.
  std::vector<std::string> sentCodes, sentPhones, refreshTokensUsed, loggedOut, deletionConfirmations;
  std::vector<std::pair<std::string, std::string>> polls;  // challenge id, device id
  // These hold requestCode, refreshSession and pollQrLogin in turn. Each is read when the call
  // arrives: replacing the pointer later affects new calls, while one already waiting needs
  // release() on its own Gate.
  std::shared_ptr<Gate> gate, refreshGate, pollGate;
  std::vector<std::string>* log = nullptr;
  bool logoutFails = false;

  async::Task<AuthChallenge> requestCode(std::string phone, std::string) override {
    sentPhones.push_back(phone);
    co_await pass(gate);
    co_return valueOrThrow(take(challenges));
  }
  async::Task<AuthChallenge> resendCode(std::string) override { co_return valueOrThrow(take(challenges)); }
  async::Task<CodeVerificationResult> verifyCode(std::string, std::string code, std::string, std::string) override {
    sentCodes.push_back(code);
    co_return valueOrThrow(take(verifications));
  }
  async::Task<AuthSession> verifyPassword(std::string, std::string, std::string, std::string) override {
    co_return valueOrThrow(take(passwords));
  }
  async::Task<AuthSession> refreshSession(std::string refreshToken, std::string) override {
    refreshTokensUsed.push_back(refreshToken);
    co_await pass(refreshGate);
    co_return valueOrThrow(take(refreshes));
  }
  async::Task<void> logout(std::string refreshToken) override {
    loggedOut.push_back(refreshToken);
    if (log) log->push_back("logout " + refreshToken);
    if (logoutFails) throw AuthApiException("Connection failed: offline");
    co_return;
  }
  // With no co_return or co_await this is a plain function, so it throws at the call itself, not
  // when the task is awaited.
  async::Task<DeviceSessionList> listDevices(std::string) override { throw std::logic_error("unused"); }
  async::Task<void> revokeDevice(std::string, std::string) override { co_return; }
  async::Task<std::int64_t> revokeOtherDevices(std::string, std::string) override { throw std::logic_error("unused"); }
  async::Task<bool> disconnectTelegram(std::string) override { throw std::logic_error("unused"); }
  async::Task<bool> deleteAccount(std::string accessToken, std::string confirmation) override {
    deletionConfirmations.push_back(confirmation);
    if (log) log->push_back("delete with " + accessToken);
    co_return valueOrThrow(take(deletions));
  }

  async::Task<QrLoginWaiting> startQrLogin() override { co_return valueOrThrow(take(qrStarts)); }
  async::Task<QrLoginOutcome> pollQrLogin(std::string challengeId, std::string deviceId, std::string) override {
    polls.emplace_back(challengeId, deviceId);
    co_await pass(pollGate);
    // Taken only after the gate, so outcomes go to polls in the order they resume. With an
    // approval and then a 404 queued, a held poll gets the approval on release unless another poll
    // got through first.
    co_return valueOrThrow(take(qrPolls));
  }
};

class RecordingPlayback final : public PlaybackResetter {
 public:
  std::shared_ptr<Gate> gate;
  // Must be set before reset() runs, which uses it unchecked; the repository's log may stay null.
  std::vector<std::string>* log = nullptr;
  async::Task<void> reset() override {
    // Logged before the gate, so a held reset already shows in the log and later steps appear
    // after it.
    log->push_back("playback");
    co_await pass(gate);
  }
};

class RecordingUserData final : public storage::LocalUserData {
 public:
  std::vector<std::string>* log = nullptr;
  async::Task<void> eraseExcept(storage::KeptUsers kept) override {
    // Names only the first kept user; {"u1"} gives "wipe except u1" and an empty set "wipe except
    // nobody".
    log->push_back("wipe except " + (kept.empty() ? std::string("nobody") : *kept.begin()));
    co_return;
  }
};

class AuthControllerFixture : public ::testing::Test {
 protected:
  AuthControllerFixture() {
    prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
    store_ = std::make_shared<MemoryStore>();
    repo_ = std::make_shared<ScriptedRepository>();
    repo_->log = &log_;
    playback_ = std::make_shared<RecordingPlayback>();
    playback_->log = &log_;
    auto recorder = std::make_shared<RecordingUserData>();
    recorder->log = &log_;
    services_.store = store_;
    services_.repository = repo_;
    // The same object as the repository, so phone and QR sign-in share its gates, records and log.
    services_.qr = repo_;
    services_.coordinator = std::make_shared<SessionRefreshCoordinator>();
    // Works on prefs_, so a test can open a second DeviceIdentityStore on it and read the id the
    // controller saved.
    services_.deviceIds = std::make_shared<DeviceIdentityStore>(prefs_);
    services_.wipe = std::make_shared<LocalDataWipe>(std::vector<LocalDataWipe::Entry>{{"Recorder", recorder}});
    services_.playback = playback_;
    services_.forgetInMemory = [this](const storage::KeptUsers& kept) {
      log_.push_back("forget except " + (kept.empty() ? std::string("nobody") : *kept.begin()));
    };
  }

  AuthController& start() {
    // The old controller goes before the new one exists, so two never share the fakes. The fakes
    // keep their session, scripts and records, which makes a second start() act like a restart;
    // references from an earlier start() are dead.
    controller_.reset();
    controller_ = std::make_unique<AuthController>(services_);
    settle();
    return *controller_;
  }
  // Spins until the state is published and no action runs.
  void settle() {
    corvanta::test::runUntil([this] {
      const auto* s = controller_->state().valueOrNull();
      return s && !s->isLoading;
    });
    corvanta::test::drainMainLoop();
  }
  const AuthState& state() { return controller_->state().requireValue(); }

  // A session of `user` whose access token expires `in` from the fake clock's now.
  AuthSession expiringIn(std::string user, async::Duration in, std::string refreshToken = "rt") {
    auto s = sessionFor(std::move(user), std::move(refreshToken));
    // Only the access token's expiry moves; the refresh token still lasts until 2999. A negative
    // `in` gives an access token that has already expired.
    s.expiresAt = time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(clock_.now() + in));
    return s;
  }

  // Starts `task` and keeps its outcome for the test to look at.
  template <typename T>
  std::shared_ptr<std::optional<async::Outcome<T>>> launch(async::Task<T> task) {
    // Shared with the callback, so a task that ends after the test let go of the pointer still
    // writes to live memory. It stays empty while the task runs.
    auto outcome = std::make_shared<std::optional<async::Outcome<T>>>();
    async::spawn(scope_, std::move(task), [outcome](async::Outcome<T> result) { *outcome = std::move(result); });
    return outcome;
  }
  template <typename T>
  async::Outcome<T> finish(const std::shared_ptr<std::optional<async::Outcome<T>>>& outcome) {
    corvanta::test::runUntil([&] { return outcome->has_value(); });
    if (!outcome->has_value()) {
      ADD_FAILURE() << "the task did not finish";
      // An outcome holding an error makes the caller's get() throw, where reading the empty
      // optional would be undefined behaviour.
      async::Outcome<T> none;
      none.error = std::make_exception_ptr(std::runtime_error("unfinished"));
      return none;
    }
    return **outcome;
  }
  // Advances the fake clock and lets what it woke run.
  void advance(async::Duration by) {
    clock_.advance(by);
    corvanta::test::drainMainLoop();
  }

  static AuthChallenge challenge(std::string id, std::optional<std::int64_t> resendAfter = 60) {
    AuthChallenge c;
    c.challengeId = std::move(id);
    c.expiresInSeconds = 300;
    c.resendAfterSeconds = resendAfter;
    c.delivery = CodeDelivery::app;
    c.nextDelivery = CodeDelivery::sms;
    return c;
  }

  corvanta::test::TempDir dir_;
  async::FakeClock clock_;
  // Declared after the clock it points to and before the rest, so the override is in place when
  // the constructor body builds the services.
  async::ScopedClockOverride clockOverride_{clock_};
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<MemoryStore> store_;
  std::shared_ptr<ScriptedRepository> repo_;
  std::shared_ptr<RecordingPlayback> playback_;
  // The recorders and forgetInMemory reach this by address. It is declared before controller_ and
  // so outlives it.
  std::vector<std::string> log_;
  AuthServices services_;
  std::unique_ptr<AuthController> controller_;
  // Last, so it is destroyed first, while the controller and fakes its tasks may use still exist.
  async::TaskScope scope_;
};

}  // namespace corvanta::authentication::authtest
