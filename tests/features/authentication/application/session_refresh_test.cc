// Session freshness, its end, sign-out and account deletion through the sign-in controller.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/async/awaiters.h"
#include "core/storage/app_directories.h"
#include "core/storage/local_user_data.h"
#include "features/authentication/application/auth_controller.h"
#include "tests/core/async/busy_workers.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::authentication {
namespace {

using namespace authtest;
using std::chrono::seconds;

// An exception_ptr can only be inspected by rethrowing it, so the check goes through a catch of E,
// which also matches types derived from E. A successful outcome and an exception of another type
// both give false, and message is written only on a match, so a test that reads it must also check
// the result.
template <typename E, typename T>
bool failedWith(const async::Outcome<T>& outcome, std::string* message = nullptr) {
  if (!outcome.error) return false;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const E& e) {
    if (message) *message = e.what();
    return true;
  } catch (...) {
  }
  return false;
}

// Most tests begin with signedIn, whose session carries the refresh token "rt", and script
// freshSession as the service's answer. The differing refresh token, "rt2" by default, is what
// tells the two apart in the checks.
class SessionRefreshTest : public AuthControllerFixture {
 protected:
  // Signed in as u1 with an access token that expires in `in`.
  void signedIn(async::Duration in) {
    // The store is filled before start(), because the authenticated state checked below has to
    // come from the stored session. Tests with several cases call this once per case on the same
    // store_ and repo_, so they also clear what the last case recorded there.
    store_->session = expiringIn("u1", in);
    start();
    // A fatal assertion leaves only this helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(state().step, AuthStep::authenticated);
  }
  // The expiry counts from the test clock: two calls give equal sessions as long as no time is
  // advanced between them. A test that advances the clock has to keep the value it scripted and
  // compare with that.
  AuthSession freshSession(std::string refreshToken = "rt2") { return expiringIn("u1", seconds(3600), refreshToken); }
};

TEST_F(SessionRefreshTest, TenConcurrentCallersShareOneRefresh) {
  // With 30 seconds left the session is inside the sixty-second limit, so each of the ten calls
  // needs a refresh by itself.
  signedIn(seconds(30));
  // The gate holds the request at the repository. Without it the first refresh could end before
  // the later callers arrive, and the test would no longer show that they share it.
  repo_->refreshGate = std::make_shared<Gate>();
  repo_->refreshes.push_back(freshSession());
  std::vector<std::shared_ptr<std::optional<async::Outcome<AuthSession>>>> callers;
  for (int i = 0; i < 10; ++i) callers.push_back(launch(controller_->ensureFreshSession()));
  corvanta::test::runUntil([this] { return !repo_->refreshGate->waiters.empty(); });
  // The wait above ends at the first request. Draining the loop lets the other callers run as far
  // as they can, so a second request would already be recorded when the gate opens.
  corvanta::test::drainMainLoop();
  repo_->refreshGate->release();
  for (auto& caller : callers) EXPECT_EQ(finish(caller).get(), freshSession());
  EXPECT_EQ(repo_->refreshTokensUsed, std::vector<std::string>{"rt"});
  EXPECT_EQ(store_->session, freshSession());
  EXPECT_EQ(state().session, freshSession());
}

// A refresh ends while a caller's read of the store is under way, and that read saw the session the
// refresh replaced: the caller is served the refreshed session. The old one is not shown again,
// and no second refresh is made for a token already replaced.
TEST_F(SessionRefreshTest, ARefreshThatEndsDuringACallersReadOfTheStoreServesThatCaller) {
  // Both ways to a session are tried, since each reads the store and could act on an outdated
  // answer.
  for (const bool renewal : {false, true}) {
    SCOPED_TRACE(renewal ? "the renewal of a refused call" : "a fresh session");
    signedIn(seconds(3600));
    repo_->refreshTokensUsed.clear();
    const std::string oldToken = state().session->accessToken;
    // The gate is set for one read only: the forced refresh below has to run to its end while the
    // first caller still waits here. The test keeps its own pointer so that it can watch and open
    // the gate later.
    store_->nextReadGate = std::make_shared<Gate>();
    auto gate = store_->nextReadGate;
    auto caller = launch(renewal ? controller_->renewSession(oldToken) : controller_->ensureFreshSession());
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !gate->waiters.empty(); }));

    repo_->refreshes.push_back(freshSession());
    // With 3600 seconds left nothing would be refreshed without the force flag. This refresh
    // completes while the other caller's read is held, which makes the session of that read an
    // outdated one.
    EXPECT_EQ(finish(launch(controller_->ensureFreshSession(true))).get(), freshSession());
    gate->release();
    auto served = finish(caller);
    ASSERT_TRUE(served.ok());
    EXPECT_EQ(served.get(), freshSession());
    EXPECT_EQ(state().session, freshSession()) << "the replaced session is shown again";
    // One use of "rt" belongs to the forced refresh. A second entry would mean that the held
    // caller had sent a token already replaced.
    EXPECT_EQ(repo_->refreshTokensUsed, std::vector<std::string>{"rt"});
    repo_->refreshes.clear();
  }
}

// A call refused with a token that a recent refresh of this sign-in replaced is served the current
// session without another refresh, however long the sign-in has lasted; one refused with a token
// long replaced, or with a token of an ended sign-in (though the same user signed in again), is
// renewed for nobody.
TEST_F(SessionRefreshTest, ARefusedTokenIsRenewedForTheSignInItWasIssuedTo) {
  signedIn(seconds(3600));
  const std::string first = state().session->accessToken;
  std::string lastReplaced;
  // Each round replaces the access token of the round before. After round 100 lastReplaced is the
  // token that came with "rt-99", the current session is the one with "rt-100", and first lies a
  // hundred refreshes back.
  for (int i = 1; i <= 100; ++i) {
    lastReplaced = state().session->accessToken;
    repo_->refreshes.push_back(freshSession("rt-" + std::to_string(i)));
    ASSERT_TRUE(finish(launch(controller_->ensureFreshSession(true))).ok());
  }
  const AuthSession current = *state().session;
  // The hundred refreshes are dropped from the record, so the emptiness checks below speak of the
  // renewals alone.
  repo_->refreshTokensUsed.clear();
  auto renewed = finish(launch(controller_->renewSession(lastReplaced)));
  ASSERT_TRUE(renewed.ok()) << "a token the last refresh replaced is not renewed";
  EXPECT_EQ(renewed.get(), current);
  EXPECT_TRUE(failedWith<SessionGoneException>(finish(launch(controller_->renewSession(first)))))
      << "the sign-in keeps every token it was ever given";
  EXPECT_TRUE(repo_->refreshTokensUsed.empty());

  ASSERT_TRUE(finish(launch(controller_->signOut())).ok());
  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+1", "en");
  settle();
  // The new sign-in has the same user id, u1, and other tokens. A renewal that matched by user
  // only would hand this session to a call made under the ended one.
  repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1", "rt-new")});
  controller_->verifyCode("12345");
  settle();
  ASSERT_EQ(state().step, AuthStep::authenticated);
  // The second token was still the current one when the user signed out, so even a token no
  // refresh ever replaced stops counting with its sign-in.
  for (const std::string& old : {lastReplaced, current.accessToken})
    EXPECT_TRUE(failedWith<SessionGoneException>(finish(launch(controller_->renewSession(old))))) << old;
  EXPECT_TRUE(repo_->refreshTokensUsed.empty());
}

TEST_F(SessionRefreshTest, RefreshesOnlyWithinSixtySecondsOfExpiryUnlessForced) {
  struct Case {
    async::Duration validFor;
    bool force;
    bool refreshes;
  };
  // The limit includes its edge: 61 seconds left is served as it is, 60 seconds left is refreshed.
  // The third case has an hour left and is refreshed only because it is forced.
  const std::vector<Case> cases = {
      {seconds(61), false, false},
      {seconds(60), false, true},
      {seconds(3600), true, true},
  };
  for (const auto& c : cases) {
    repo_->refreshTokensUsed.clear();
    signedIn(c.validFor);
    // An answer is scripted for the 61-second case too. An unwanted refresh would then succeed and
    // show up as "rt2" and a count of 1.
    repo_->refreshes.push_back(freshSession());
    auto session = finish(launch(controller_->ensureFreshSession(c.force))).get();
    EXPECT_EQ(repo_->refreshTokensUsed.size(), c.refreshes ? 1u : 0u) << c.validFor.count();
    EXPECT_EQ(session.refreshToken, c.refreshes ? "rt2" : "rt");
    // The 61-second case leaves its answer unused, and it must not be served to the next case.
    repo_->refreshes.clear();
  }
}

TEST_F(SessionRefreshTest, RetriesAfterOneTwoAndFourSecondsThenGivesUp) {
  // A 503 is a passing failure and is tried again, unlike the 401 and 403 answers in the test of
  // refusals.
  const AuthApiException busy("Busy", 503);
  for (bool succeedsAtLast : {true, false}) {
    // The waits add up to 1 + 2 + 4 = 7 seconds, so a session with 10 seconds left is still valid
    // when the last attempt ends.
    signedIn(seconds(10));
    repo_->refreshTokensUsed.clear();
    repo_->refreshes = {busy, busy, busy};
    // Made before any time passes: a call of freshSession() after the waits would give an expiry
    // seven seconds later and compare unequal.
    const AuthSession fresh = freshSession();
    if (succeedsAtLast) {
      repo_->refreshes.push_back(fresh);
    } else {
      // The last failure has its own text, which lets the check below tell that the caller gets
      // this one and not the first.
      repo_->refreshes.push_back(AuthApiException("Still busy", 503));
    }
    auto outcome = launch(controller_->ensureFreshSession());
    // The first attempt needs no waiting, so it is recorded before the clock moves.
    corvanta::test::drainMainLoop();
    EXPECT_EQ(repo_->refreshTokensUsed.size(), 1u);
    std::size_t attempts = 1;
    for (auto wait : {seconds(1), seconds(2), seconds(4)}) {
      // Each wait is cut into all but its last tick and then that tick, which pins the delay from
      // both sides. The attempts come at 0, 1, 3 and 7 seconds, and the count goes from 1 to 4.
      advance(wait - async::Duration(1));
      EXPECT_EQ(repo_->refreshTokensUsed.size(), attempts) << "too early after " << wait.count() << " s";
      advance(async::Duration(1));
      EXPECT_EQ(repo_->refreshTokensUsed.size(), ++attempts);
    }
    auto result = finish(outcome);
    if (succeedsAtLast) {
      EXPECT_EQ(result.get(), fresh);
    } else {
      std::string message;
      EXPECT_TRUE(failedWith<AuthApiException>(result, &message));
      EXPECT_EQ(message, "Still busy");
      // The session stays as it was; the next call tries again.
      EXPECT_EQ(state().step, AuthStep::authenticated);
      // The stored expiry has not moved, but the clock has by 7 seconds, so the same session is
      // now written as one with 10 - 7 = 3 seconds left.
      EXPECT_EQ(store_->session, expiringIn("u1", seconds(10) - seconds(7)));
    }
  }
}

TEST_F(SessionRefreshTest, RefusalEndsTheSessionWithoutRetry) {
  struct Case {
    AuthApiException refusal;
    AuthFailure failure;
  };
  // The code in the answer goes before its status: a 401 with "account_suspended" counts as a
  // suspension, while a bare 401 is an ended session. A bare 403 counts as a suspension as well.
  const std::vector<Case> cases = {
      {AuthApiException("gone", 401, std::nullopt, "telegram_session_expired"), AuthFailure::telegramSessionEnded},
      {AuthApiException("no", 401, std::nullopt, "account_suspended"), AuthFailure::suspended},
      {AuthApiException("no", 401), AuthFailure::sessionEnded},
      {AuthApiException("no", 403), AuthFailure::suspended},
  };
  for (const auto& c : cases) {
    signedIn(seconds(10));
    // Cleared after the sign-in, so that the log holds only what the refusal caused.
    log_.clear();
    repo_->refreshTokensUsed.clear();
    // A good answer waits behind the refusal. If the refresh were tried again it would succeed,
    // and the user would wrongly stay signed in.
    repo_->refreshes = {c.refusal, freshSession()};
    auto result = finish(launch(controller_->ensureFreshSession()));
    EXPECT_TRUE(failedWith<AuthApiException>(result));
    EXPECT_EQ(repo_->refreshTokensUsed.size(), 1u);
    EXPECT_EQ(state().step, AuthStep::phone);
    EXPECT_EQ(state().failure, c.failure);
    EXPECT_EQ(store_->session, std::nullopt);
    // What played for the user who is gone stops, as at sign-out.
    EXPECT_EQ(log_, (std::vector<std::string>{"forget except nobody", "playback"}));
  }
}

TEST_F(SessionRefreshTest, SignOutDuringARefreshDropsItsResult) {
  signedIn(seconds(10));
  repo_->refreshGate = std::make_shared<Gate>();
  repo_->refreshes.push_back(freshSession());
  auto refresh = launch(controller_->ensureFreshSession());
  corvanta::test::runUntil([this] { return !repo_->refreshGate->waiters.empty(); });
  auto signOut = launch(controller_->signOut());
  // The sign-in screen appears and stops loading while the refresh is still held, so the user does
  // not have to wait for the network to leave the account.
  corvanta::test::runUntil([this] { return state().step == AuthStep::phone && !state().isLoading; });
  repo_->refreshGate->release();
  EXPECT_TRUE(failedWith<SessionGoneException>(finish(refresh)));
  EXPECT_TRUE(finish(signOut).ok());
  corvanta::test::drainMainLoop();
  EXPECT_EQ(store_->session, std::nullopt);
  // No write at all is allowed. An empty store alone would also fit a session that was written and
  // then deleted, which could survive a crash between the two.
  EXPECT_EQ(store_->writes, 0);
  EXPECT_EQ(state(), AuthState{});
}

// The service gives a refresh new tokens as soon as it gets the request; the answer, or the store's
// write of it, is held until a sign-out has begun. The sign-out revokes the tokens that refresh was
// given: the refreshed access token is refused afterwards.
TEST_F(SessionRefreshTest, ASignOutDuringARefreshEndsTheRefreshedSessionAtTheService) {
  // The real client of the stand-in; the answers of refreshes wait for the test when it says so.
  class HeldAnswers final : public AuthenticationRepository {
   public:
    explicit HeldAnswers(std::string baseUrl) : real_(std::make_shared<HttpAuthenticationRepository>(baseUrl, nullptr)) {}
    std::shared_ptr<Gate> answerGate;
    std::vector<AuthSession> answered;
    std::vector<std::string> loggedOut;
    // The real request is made before the gate, so the service has already replaced the tokens
    // while the caller still waits. The answer is recorded ahead of the wait too, which lets the
    // test read tokens the controller has not received yet.
    async::Task<AuthSession> refreshSession(std::string token, std::string platform) override {
      AuthSession fresh = co_await real_->refreshSession(std::move(token), std::move(platform));
      answered.push_back(fresh);
      co_await pass(answerGate);
      co_return fresh;
    }
    async::Task<void> logout(std::string token) override {
      loggedOut.push_back(token);
      co_await real_->logout(std::move(token));
    }
    // This test drives only refreshes and sign-outs. The remaining calls throw, so that reaching
    // one by mistake cannot pass as an answer from the service.
    async::Task<AuthChallenge> requestCode(std::string, std::string) override { throw std::logic_error("unused"); }
    async::Task<AuthChallenge> resendCode(std::string) override { throw std::logic_error("unused"); }
    async::Task<CodeVerificationResult> verifyCode(std::string, std::string, std::string, std::string) override {
      throw std::logic_error("unused");
    }
    async::Task<AuthSession> verifyPassword(std::string, std::string, std::string, std::string) override {
      throw std::logic_error("unused");
    }
    async::Task<DeviceSessionList> listDevices(std::string) override { throw std::logic_error("unused"); }
    async::Task<void> revokeDevice(std::string, std::string) override { throw std::logic_error("unused"); }
    async::Task<std::int64_t> revokeOtherDevices(std::string, std::string) override { throw std::logic_error("unused"); }
    async::Task<bool> disconnectTelegram(std::string) override { throw std::logic_error("unused"); }
    async::Task<bool> deleteAccount(std::string, std::string) override { throw std::logic_error("unused"); }

   private:
    std::shared_ptr<HttpAuthenticationRepository> real_;
  };

  enum class Held { answer, storeWrite };
  // The refresh is stopped at two points: before the controller side has the new tokens, and after
  // it has them but before the store does. The sign-out must find the new tokens in both.
  for (const Held held : {Held::answer, Held::storeWrite}) {
    SCOPED_TRACE(held == Held::answer ? "the service's answer held" : "the keyring's write held");
    corvanta::test::DevServiceHost service;
    const dev::DevSession signedInAtService =
        service.state.openSession(dev::DevServiceState::userForPhone("+15550000001"), "this-device", "linux");
    auto repository = std::make_shared<HeldAnswers>(service.service.baseUrl());
    auto keyring = std::make_shared<MemoryStore>();
    // The file store gets a folder per round, "support-0" and then "support-1", so nothing the
    // first round left on disk can be read in the second.
    auto store = std::make_shared<FallbackSessionStore>(
        keyring, std::make_shared<FileSessionStore>(dir_.file("support-" + std::to_string(static_cast<int>(held)))));
    // The restored session carries the tokens the service really issued; the refresh goes through
    // the real client and would be refused with made-up ones.
    keyring->session = sessionFor(signedInAtService.user.id, signedInAtService.refreshToken);
    keyring->session->accessToken = signedInAtService.accessToken;
    services_.store = store;
    services_.repository = repository;
    // These services are put in place before start(). The coordinator is new in each round, so its
    // epoch for this store begins at 0 and the wait for 1 below means one clear.
    services_.coordinator = std::make_shared<SessionRefreshCoordinator>();
    start();
    ASSERT_EQ(state().step, AuthStep::authenticated);

    // The gates are set only after the restore, which must not be held, and just one is set per
    // round. In the second round the answer passes straight through and the refresh stops at the
    // keyring.
    if (held == Held::answer) repository->answerGate = std::make_shared<Gate>();
    if (held == Held::storeWrite) keyring->writeGate = std::make_shared<Gate>();
    auto refresh = launch(controller_->ensureFreshSession(true));
    auto gate = held == Held::answer ? repository->answerGate : keyring->writeGate;
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !gate->waiters.empty(); }));
    // The service has answered in both rounds by now, so the tokens the sign-out has to revoke
    // exist already.
    ASSERT_EQ(repository->answered.size(), 1u);
    const AuthSession refreshed = repository->answered.front();

    auto signOut = launch(controller_->signOut());
    if (held == Held::answer) {
      // Signed out here before the answer comes.
      ASSERT_TRUE(corvanta::test::runUntil([&] { return state().step == AuthStep::phone && !state().isLoading; }));
    } else {
      // With the write held the test does not wait for the sign-in screen. The epoch going from 0
      // to 1 shows that the clear has begun, which is the moment to let the write go.
      ASSERT_TRUE(corvanta::test::runUntil([&] { return services_.coordinator->epochOf(store) == 1; }));
    }
    corvanta::test::drainMainLoop();
    gate->release();
    EXPECT_TRUE(finish(signOut).ok());
    EXPECT_TRUE(failedWith<SessionGoneException>(finish(refresh)));

    // The token revoked is the one from the refresh, not the one the user signed in with. Revoking
    // the replaced token would not show that the new session ended.
    EXPECT_EQ(repository->loggedOut, std::vector<std::string>{refreshed.refreshToken});
    EXPECT_EQ(service.send("GET", "/auth/sessions", refreshed.accessToken).status, 401)
        << "the refreshed session outlived the sign-out at the service";
    // The write that was held goes on after the gate opens, and still no session may be left
    // behind.
    EXPECT_EQ(keyring->session, std::nullopt);
    EXPECT_EQ(state(), AuthState{});
  }
}

TEST_F(SessionRefreshTest, TakesOverASessionRefreshedElsewhereWithoutARequest) {
  signedIn(seconds(10));
  // The state keeps the session with 10 seconds left while the store gets a newer one. The
  // controller has to look at the store before it decides to refresh, or it would send a token
  // that is already used up.
  store_->session = freshSession("rt-from-playback");
  auto session = finish(launch(controller_->ensureFreshSession())).get();
  EXPECT_EQ(session.refreshToken, "rt-from-playback");
  EXPECT_EQ(state().session, session);
  EXPECT_TRUE(repo_->refreshTokensUsed.empty());
}

TEST_F(SessionRefreshTest, WithoutASessionThereIsNoneToHandOut) {
  start();
  std::string message;
  EXPECT_TRUE(failedWith<NoAuthenticatedSession>(finish(launch(controller_->ensureFreshSession())), &message));
  EXPECT_EQ(message, "No authenticated session");
  EXPECT_TRUE(repo_->refreshTokensUsed.empty());
}

TEST_F(SessionRefreshTest, ExpiredRestoredSessionRefreshesInTheBackground) {
  // The session is already one second past its expiry. Nothing here asks for a fresh one, so the
  // refresh that follows is started by the controller itself.
  store_->session = expiringIn("u1", seconds(-1));
  repo_->refreshes.push_back(freshSession());
  start();
  corvanta::test::runUntil([this] { return state().session == freshSession(); });
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(store_->session, freshSession());
}

TEST_F(SessionRefreshTest, EndSessionDropsTheLinkClearsTheStoreAndShowsTheFailure) {
  signedIn(seconds(3600));
  EXPECT_TRUE(finish(launch(controller_->endSession(AuthFailure::suspended))).ok());
  EXPECT_EQ(store_->session, std::nullopt);
  EXPECT_EQ(state().step, AuthStep::phone);
  EXPECT_EQ(state().failure, AuthFailure::suspended);
  // The log has no wipe and no logout: the end of a session forgets what is in memory and stops
  // playback, whereas a sign-out also erases the user's data and calls the service.
  EXPECT_EQ(log_, (std::vector<std::string>{"forget except nobody", "playback"}));
}

TEST_F(SessionRefreshTest, SignOutErasesEveryoneThenTellsTheServiceAndIgnoresItsFailure) {
  signedIn(seconds(3600));
  repo_->logoutFails = true;
  EXPECT_TRUE(finish(launch(controller_->signOut())).ok());
  // The order matters: memory and playback first, so that nothing still in use puts data back,
  // then the wipe, then memory again, and the service last. The failing logout is logged as tried
  // but does not reach the caller.
  EXPECT_EQ(log_, (std::vector<std::string>{"forget except nobody", "playback", "wipe except nobody",
                                            "forget except nobody", "logout rt"}));
  EXPECT_EQ(store_->session, std::nullopt);
  EXPECT_EQ(state(), AuthState{});

  // Nothing stored but the state still holds a session: its refresh token is revoked.
  signedIn(seconds(3600));
  // The store no longer has a token to revoke, so the one in the state is the only source left.
  store_->session.reset();
  EXPECT_TRUE(finish(launch(controller_->signOut())).ok());
  EXPECT_EQ(repo_->loggedOut, (std::vector<std::string>{"rt", "rt"}));
}

// A local step that fails (a keyring that refuses the delete, the playback reset, a store of the
// wipe, forgetting the account in memory after the wipe) does not keep the steps after it from running: the user's data goes
// all the same, no session is left here or at the service, the sign-in screen says that something
// stayed, and the caller gets the first failure. The same for a deletion.
TEST_F(SessionRefreshTest, EachStepOfTheClearingRunsWhenAnotherFailsAndTheFirstFailureIsPassedOn) {
  // The step is logged before it throws, so the log shows that it was reached even when it fails.
  class FailingPlayback final : public PlaybackResetter {
   public:
    std::vector<std::string>* log = nullptr;
    async::Task<void> reset() override {
      log->push_back("playback");
      throw std::runtime_error("player stuck");
      // Never reached, but its presence makes the function a coroutine. The exception then ends up
      // in the task's outcome instead of leaving the call directly.
      co_return;
    }
  };
  class FailingUserData final : public storage::LocalUserData {
   public:
    std::vector<std::string>* log = nullptr;
    async::Task<void> eraseExcept(storage::KeptUsers) override {
      log->push_back("wipe fails");
      throw std::runtime_error("folder cannot be deleted");
      co_return;
    }
  };
  auto recorder = std::make_shared<RecordingUserData>();
  recorder->log = &log_;
  auto failingStore = std::make_shared<FailingUserData>();
  failingStore->log = &log_;
  auto failingPlayback = std::make_shared<FailingPlayback>();
  failingPlayback->log = &log_;

  enum class Failing { none, sessionEnd, playback, wipe, forgetting };
  struct Case {
    Failing failing;
    const char* firstFailure;
    std::vector<std::string> steps;  // after the first "forget except nobody"
  };
  const std::vector<std::string> allSteps = {"playback", "wipe except nobody", "forget except nobody"};
  // The steps are the same in each case but the wipe, where the failing store adds an entry of its
  // own and the recorder behind it must still be erased. A null firstFailure means that the caller
  // gets no error.
  const std::vector<Case> cases = {
      {Failing::none, nullptr, allSteps},
      {Failing::sessionEnd, "SessionStoreUnavailable: cannot delete", allSteps},
      {Failing::playback, "player stuck", allSteps},
      {Failing::wipe, "folder cannot be deleted",
       {"playback", "wipe fails", "wipe except nobody", "forget except nobody"}},
      {Failing::forgetting, "artwork cache gone", allSteps},
  };
  for (const bool deletion : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(deletion ? "deletion, " : "sign-out, ") + "failing step " +
                   std::to_string(static_cast<int>(c.failing)));
      services_.playback = c.failing == Failing::playback ? std::shared_ptr<PlaybackResetter>(failingPlayback)
                                                          : std::shared_ptr<PlaybackResetter>(playback_);
      std::vector<LocalDataWipe::Entry> stores;
      // The failing store goes first; placed after the recorder it would not show that the wipe
      // carries on past a failure.
      if (c.failing == Failing::wipe) stores.push_back({"Failing", failingStore});
      stores.push_back({"Recorder", recorder});
      services_.wipe = std::make_shared<LocalDataWipe>(stores);
      // The forgetting after the wipe fails (the one at the session end passes).
      auto forgettings = std::make_shared<int>(0);
      services_.forgetInMemory = [this, forgettings, fails = c.failing == Failing::forgetting](const storage::KeptUsers&) {
        log_.push_back("forget except nobody");
        if (fails && ++*forgettings == 2) throw std::runtime_error("artwork cache gone");
      };
      store_->clearFails = c.failing == Failing::sessionEnd;
      repo_->loggedOut.clear();
      signedIn(seconds(3600));
      log_.clear();

      std::exception_ptr error;
      if (deletion) {
        repo_->deletions.push_back(true);
        error = finish(launch(controller_->deleteAccount("1234"))).error;
      } else {
        error = finish(launch(controller_->signOut())).error;
      }

      // For a sign-out without failures this gives forget, playback, wipe, forget, "logout rt". A
      // deletion puts its request in front, since nothing may be erased before the service agrees,
      // and has no logout at the end.
      std::vector<std::string> expected = {"forget except nobody"};
      if (deletion) expected.insert(expected.begin(), "delete with at-rt");
      expected.insert(expected.end(), c.steps.begin(), c.steps.end());
      if (!deletion) expected.push_back("logout rt");
      EXPECT_EQ(log_, expected);
      EXPECT_EQ(store_->session, std::nullopt);
      EXPECT_EQ(state().step, AuthStep::phone);
      EXPECT_FALSE(state().isLoading);
      if (!c.firstFailure) {
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(state(), AuthState{});
        continue;
      }
      EXPECT_EQ(state().failure, AuthFailure::localDataRemains);
      ASSERT_NE(error, nullptr);
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), c.firstFailure);
      }
      if (!deletion) EXPECT_EQ(repo_->loggedOut, std::vector<std::string>{"rt"}) << "the service is told all the same";
    }
  }
}

// The same user signing in again after their session ended starts as at a first sign-in, by code
// as by QR: the account's in-memory state is forgotten once the new session is stored and before
// it is shown.
TEST_F(SessionRefreshTest, TheSameUserSigningInAgainForgetsTheEndedSessionsState) {
  std::vector<std::string> forgotten;  // what the store and the state held at each forgetting
  services_.forgetInMemory = [this, &forgotten](const storage::KeptUsers&) {
    // The state may have no value at this moment, so the pointer is checked before its step is
    // read.
    const auto* s = controller_->state().valueOrNull();
    forgotten.push_back(std::string(store_->session ? "stored" : "not stored") + ", " +
                        (s && s->step == AuthStep::authenticated ? "shown" : "not shown"));
  };
  signedIn(seconds(3600));
  EXPECT_TRUE(finish(launch(controller_->endSession())).ok());
  // When a session ends, the store is emptied and the screen left before memory is forgotten, so
  // nothing can read the old session back in while that happens.
  EXPECT_EQ(forgotten, std::vector<std::string>{"not stored, not shown"});

  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+1", "en");
  settle();
  repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1")});
  controller_->verifyCode("12345");
  settle();
  ASSERT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(forgotten, (std::vector<std::string>{"not stored, not shown", "stored, not shown"}));
}

// A part of the account's state that fails to forget at a sign-in (logged) leaves the user signed
// in: their session is stored by then, and the sign-in screen must not show a failure over it.
TEST_F(SessionRefreshTest, AForgettingThatFailsDoesNotFailASignInWhoseSessionIsStored) {
  services_.forgetInMemory = [](const storage::KeptUsers&) { throw std::runtime_error("a part could not forget"); };
  start();
  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+1", "en");
  settle();
  repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1")});
  controller_->verifyCode("12345");
  settle();
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_EQ(state().failure, std::nullopt);
  ASSERT_TRUE(state().session);
  EXPECT_EQ(state().session->userId, "u1");
  ASSERT_TRUE(store_->session);
  EXPECT_EQ(store_->session->userId, "u1");
}

// An erase that its limit cut off stops before its next entry, and the next sign-in waits for it to
// end before writing: the user's files, old and new, survive it.
TEST_F(SessionRefreshTest, AnEraseCutOffByItsLimitStopsAndTheNextSignInsFilesSurvive) {
  storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.file("app")));
  // The directories are global to the process. The destructor puts them back even when a fatal
  // assertion leaves the test early.
  struct Restore {
    ~Restore() { storage::AppDirectories::resetCurrent(); }
  } restore;
  const std::filesystem::path userDir = storage::AppDirectories::current().supportDir() + "/offline-media/u1";
  std::filesystem::create_directories(userDir);
  for (const char* name : {"a.media", "b.media", "c.media"}) std::ofstream(userDir / name) << "bytes";
  // The declared folder is the parent of the u1 folder filled above, so an erase that keeps nobody
  // would take the three files.
  storage::UserDataLayout layout{.keyPrefixes = {}, .folders = {{storage::BaseDirectory::support, "offline-media"}}};
  services_.wipe = std::make_shared<LocalDataWipe>(
      std::vector<LocalDataWipe::Entry>{{"OfflineMedia", std::make_shared<storage::DeclaredUserData>(layout)}});
  signedIn(seconds(3600));

  // Occupying the workers keeps the erase from finishing while the clock is moved past its limit.
  auto busy = std::make_unique<corvanta::test::BusyWorkers>();
  auto signOut = launch(controller_->signOut());
  corvanta::test::drainMainLoop();
  advance(seconds(60));
  EXPECT_TRUE(finish(signOut).error) << "the cut-off erase is reported";
  EXPECT_EQ(state().failure, AuthFailure::localDataRemains);

  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+1", "en");
  settle();
  repo_->verifications.push_back(CodeVerificationResult{sessionFor("u1")});
  controller_->verifyCode("12345");
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(state().isLoading) << "the sign-in waits while the erase may still run";
  // Nothing is stored yet. A session written now would belong to a user whose files the earlier
  // erase could still be removing.
  EXPECT_EQ(store_->session, std::nullopt);

  busy->release();
  settle();
  ASSERT_EQ(state().step, AuthStep::authenticated);
  // The new file lies in the same folder the erase was aimed at, so an erase that went on after
  // the sign-in would take it too.
  std::ofstream(userDir / "new.media") << "bytes";
  // Work still queued on the workers has to run out before the files are checked; otherwise a late
  // delete could come after the check and go unnoticed.
  busy->drain();
  busy.reset();
  for (const char* name : {"a.media", "b.media", "c.media", "new.media"})
    EXPECT_TRUE(std::filesystem::exists(userDir / name)) << name;
}

TEST_F(SessionRefreshTest, DeletionSendsLatinDigitsAndClearsTheMachine) {
  signedIn(seconds(3600));
  repo_->deletions.push_back(true);
  auto revoked = finish(launch(controller_->deleteAccount("حذف ۱۲۳")));
  EXPECT_TRUE(revoked.get());
  // The Persian digits ۱۲۳ are sent as 123, and the letters and the space stay as typed.
  EXPECT_EQ(repo_->deletionConfirmations, std::vector<std::string>{"حذف 123"});
  EXPECT_EQ(log_, (std::vector<std::string>{"delete with at-rt", "forget except nobody", "playback",
                                            "wipe except nobody", "forget except nobody"}));
  EXPECT_EQ(store_->session, std::nullopt);
  EXPECT_EQ(state(), AuthState{});
}

TEST_F(SessionRefreshTest, RefusedDeletionLeavesTheUserSignedInWithAllData) {
  signedIn(seconds(3600));
  repo_->deletions.push_back(AuthApiException("Wrong confirmation", 400, std::nullopt, "confirmation_mismatch"));
  std::string message;
  EXPECT_TRUE(failedWith<AuthApiException>(finish(launch(controller_->deleteAccount("nope"))), &message));
  EXPECT_EQ(message, "Wrong confirmation");
  // The request is the only entry: forgetting, playback and wipe all wait for the service's
  // consent, so a refusal costs the user nothing.
  EXPECT_EQ(log_, std::vector<std::string>{"delete with at-rt"});
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_TRUE(store_->session.has_value());
}

TEST_F(SessionRefreshTest, ActionsIssuedDuringSignOutWaitForItToFinish) {
  signedIn(seconds(3600));
  // Holding the playback reset stops the sign-out halfway, with the session partly cleared, which
  // is when a new action could do harm.
  playback_->gate = std::make_shared<Gate>();
  auto signOut = launch(controller_->signOut());
  corvanta::test::runUntil([this] { return !playback_->gate->waiters.empty(); });
  repo_->challenges.push_back(challenge("c1"));
  controller_->requestCode("+1", "en");
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(repo_->sentPhones.empty());
  playback_->gate->release();
  EXPECT_TRUE(finish(signOut).ok());
  settle();
  // The request for a code was kept and not dropped: it is sent once the sign-out is over, and
  // only once.
  EXPECT_EQ(repo_->sentPhones, std::vector<std::string>{"+1"});
  EXPECT_EQ(state().step, AuthStep::code);
}

// The coordinator on its own: owners of the same store object share a refresh; a clear makes any
// refresh started before it drop its result.
TEST(SessionRefreshCoordinatorTest, MergesPerStoreObjectAndRefusesToWriteAfterAClear) {
  auto repo = std::make_shared<ScriptedRepository>();
  repo->refreshGate = std::make_shared<Gate>();
  auto store = std::make_shared<MemoryStore>();
  auto other = std::make_shared<MemoryStore>();
  // Both stores hold the same user and the same token, so the two requests expected below can only
  // come from telling the store objects apart.
  store->session = other->session = sessionFor("u1");
  SessionRefreshCoordinator coordinator;
  async::TaskScope scope;
  std::vector<async::Outcome<AuthSession>> outcomes;
  auto keep = [&outcomes](async::Outcome<AuthSession> o) { outcomes.push_back(std::move(o)); };
  async::spawn(scope, coordinator.refresh(repo, sessionFor("u1"), store), keep);
  async::spawn(scope, coordinator.refresh(repo, sessionFor("u1"), store), keep);
  async::spawn(scope, coordinator.refresh(repo, sessionFor("u1"), other), keep);
  corvanta::test::runUntil([&] { return repo->refreshTokensUsed.size() == 2; });
  corvanta::test::drainMainLoop();
  EXPECT_EQ(repo->refreshTokensUsed.size(), 2u);  // one per store object

  // The answers may be scripted this late because the requests are still held at the gate. They
  // are equal, so it does not matter which request takes which.
  repo->refreshes = {sessionFor("u1", "new"), sessionFor("u1", "new")};
  std::optional<async::Outcome<void>> cleared;
  // The clear begins before the gate opens, so both refreshes are older than it, but only the one
  // of this store may lose its result.
  async::spawn(scope, coordinator.clearSession(store), [&](async::Outcome<void> o) { cleared = o; });
  repo->refreshGate->release();
  corvanta::test::runUntil([&] { return outcomes.size() == 3 && cleared; });
  int gone = 0;
  for (auto& o : outcomes) gone += failedWith<SessionGoneException>(o) ? 1 : 0;
  // The two callers of the cleared store share one refresh and are both told that the session is
  // gone. The third, on the other store, gets its session.
  EXPECT_EQ(gone, 2);
  EXPECT_EQ(store->session, std::nullopt);
  EXPECT_EQ(store->writes, 0);
  EXPECT_EQ(other->session, sessionFor("u1", "new"));
  EXPECT_EQ(coordinator.epochOf(store), 1u);
}

}  // namespace
}  // namespace corvanta::authentication
