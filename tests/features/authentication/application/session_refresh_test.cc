// Session freshness, its end, sign-out and account deletion through the sign-in controller.

#include <gtest/gtest.h>

#include "features/authentication/application/auth_controller.h"
#include "tests/features/authentication/application/auth_test_support.h"

namespace corvanta::authentication {
namespace {

using namespace authtest;
using std::chrono::seconds;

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

class SessionRefreshTest : public AuthControllerFixture {
 protected:
  // Signed in as u1 with an access token that expires in `in`.
  void signedIn(async::Duration in) {
    store_->session = expiringIn("u1", in);
    start();
    ASSERT_EQ(state().step, AuthStep::authenticated);
  }
  AuthSession freshSession(std::string refreshToken = "rt2") { return expiringIn("u1", seconds(3600), refreshToken); }
};

TEST_F(SessionRefreshTest, TenConcurrentCallersShareOneRefresh) {
  signedIn(seconds(30));
  repo_->refreshGate = std::make_shared<Gate>();
  repo_->refreshes.push_back(freshSession());
  std::vector<std::shared_ptr<std::optional<async::Outcome<AuthSession>>>> callers;
  for (int i = 0; i < 10; ++i) callers.push_back(launch(controller_->ensureFreshSession()));
  corvanta::test::runUntil([this] { return !repo_->refreshGate->waiters.empty(); });
  corvanta::test::drainMainLoop();
  repo_->refreshGate->release();
  for (auto& caller : callers) EXPECT_EQ(finish(caller).get(), freshSession());
  EXPECT_EQ(repo_->refreshTokensUsed, std::vector<std::string>{"rt"});
  EXPECT_EQ(store_->session, freshSession());
  EXPECT_EQ(state().session, freshSession());
}

TEST_F(SessionRefreshTest, RefreshesOnlyWithinSixtySecondsOfExpiryUnlessForced) {
  struct Case {
    async::Duration validFor;
    bool force;
    bool refreshes;
  };
  const std::vector<Case> cases = {
      {seconds(61), false, false},
      {seconds(60), false, true},
      {seconds(3600), true, true},
  };
  for (const auto& c : cases) {
    repo_->refreshTokensUsed.clear();
    signedIn(c.validFor);
    repo_->refreshes.push_back(freshSession());
    auto session = finish(launch(controller_->ensureFreshSession(c.force))).get();
    EXPECT_EQ(repo_->refreshTokensUsed.size(), c.refreshes ? 1u : 0u) << c.validFor.count();
    EXPECT_EQ(session.refreshToken, c.refreshes ? "rt2" : "rt");
    repo_->refreshes.clear();
  }
}

TEST_F(SessionRefreshTest, RetriesAfterOneTwoAndFourSecondsThenGivesUp) {
  const AuthApiException busy("Busy", 503);
  for (bool succeedsAtLast : {true, false}) {
    signedIn(seconds(10));
    repo_->refreshTokensUsed.clear();
    repo_->refreshes = {busy, busy, busy};
    const AuthSession fresh = freshSession();
    if (succeedsAtLast) {
      repo_->refreshes.push_back(fresh);
    } else {
      repo_->refreshes.push_back(AuthApiException("Still busy", 503));
    }
    auto outcome = launch(controller_->ensureFreshSession());
    corvanta::test::drainMainLoop();
    EXPECT_EQ(repo_->refreshTokensUsed.size(), 1u);
    std::size_t attempts = 1;
    for (auto wait : {seconds(1), seconds(2), seconds(4)}) {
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
      EXPECT_EQ(store_->session, expiringIn("u1", seconds(10) - seconds(7)));
    }
  }
}

TEST_F(SessionRefreshTest, RefusalEndsTheSessionWithoutRetry) {
  struct Case {
    AuthApiException refusal;
    AuthFailure failure;
  };
  const std::vector<Case> cases = {
      {AuthApiException("gone", 401, std::nullopt, "telegram_session_expired"), AuthFailure::telegramSessionEnded},
      {AuthApiException("no", 401, std::nullopt, "account_suspended"), AuthFailure::suspended},
      {AuthApiException("no", 401), AuthFailure::sessionEnded},
      {AuthApiException("no", 403), AuthFailure::suspended},
  };
  for (const auto& c : cases) {
    signedIn(seconds(10));
    log_.clear();
    repo_->refreshTokensUsed.clear();
    repo_->refreshes = {c.refusal, freshSession()};
    auto result = finish(launch(controller_->ensureFreshSession()));
    EXPECT_TRUE(failedWith<AuthApiException>(result));
    EXPECT_EQ(repo_->refreshTokensUsed.size(), 1u);
    EXPECT_EQ(state().step, AuthStep::phone);
    EXPECT_EQ(state().failure, c.failure);
    EXPECT_EQ(store_->session, std::nullopt);
    // What played for the user who is gone stops, as at sign-out.
    EXPECT_EQ(log_, (std::vector<std::string>{"drop link", "forget account", "playback"}));
  }
}

TEST_F(SessionRefreshTest, SignOutDuringARefreshDropsItsResult) {
  signedIn(seconds(10));
  repo_->refreshGate = std::make_shared<Gate>();
  repo_->refreshes.push_back(freshSession());
  auto refresh = launch(controller_->ensureFreshSession());
  corvanta::test::runUntil([this] { return !repo_->refreshGate->waiters.empty(); });
  auto signOut = launch(controller_->signOut());
  corvanta::test::runUntil([this] { return state().step == AuthStep::phone && !state().isLoading; });
  repo_->refreshGate->release();
  EXPECT_TRUE(failedWith<SessionGoneException>(finish(refresh)));
  EXPECT_TRUE(finish(signOut).ok());
  corvanta::test::drainMainLoop();
  EXPECT_EQ(store_->session, std::nullopt);
  EXPECT_EQ(store_->writes, 0);
  EXPECT_EQ(state(), AuthState{});
}

TEST_F(SessionRefreshTest, TakesOverASessionRefreshedElsewhereWithoutARequest) {
  signedIn(seconds(10));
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
  EXPECT_EQ(log_, (std::vector<std::string>{"drop link", "forget account", "playback"}));
}

TEST_F(SessionRefreshTest, SignOutErasesEveryoneThenTellsTheServiceAndIgnoresItsFailure) {
  signedIn(seconds(3600));
  repo_->logoutFails = true;
  EXPECT_TRUE(finish(launch(controller_->signOut())).ok());
  EXPECT_EQ(log_, (std::vector<std::string>{"drop link", "forget account", "playback", "wipe except nobody",
                                            "images", "logout rt"}));
  EXPECT_EQ(store_->session, std::nullopt);
  EXPECT_EQ(state(), AuthState{});

  // Nothing stored but the state still holds a session: its refresh token is revoked.
  signedIn(seconds(3600));
  store_->session.reset();
  EXPECT_TRUE(finish(launch(controller_->signOut())).ok());
  EXPECT_EQ(repo_->loggedOut, (std::vector<std::string>{"rt", "rt"}));
}

// A local step that fails (the playback reset, a keyring that refuses the delete) fails the sign-out,
// but leaves no session on the machine, and the service is still told, so none is left there either.
TEST_F(SessionRefreshTest, SignOutWhoseLocalClearingFailsStillLeavesNoSessionHereOrAtTheService) {
  class FailingPlayback final : public PlaybackResetter {
   public:
    async::Task<void> reset() override { throw std::runtime_error("player stuck"); }
  };
  for (const bool resetFails : {true, false}) {
    SCOPED_TRACE(resetFails ? "the playback reset fails" : "the store cannot be cleared");
    services_.playback = resetFails ? std::shared_ptr<PlaybackResetter>(std::make_shared<FailingPlayback>()) : playback_;
    store_->clearFails = !resetFails;
    repo_->loggedOut.clear();
    signedIn(seconds(3600));
    auto result = finish(launch(controller_->signOut()));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(store_->session, std::nullopt);
    EXPECT_EQ(state(), AuthState{});
    EXPECT_EQ(repo_->loggedOut, std::vector<std::string>{"rt"});
  }
}

TEST_F(SessionRefreshTest, DeletionSendsLatinDigitsAndClearsTheMachine) {
  signedIn(seconds(3600));
  repo_->deletions.push_back(true);
  auto revoked = finish(launch(controller_->deleteAccount("حذف ۱۲۳")));
  EXPECT_TRUE(revoked.get());
  EXPECT_EQ(repo_->deletionConfirmations, std::vector<std::string>{"حذف 123"});
  EXPECT_EQ(log_, (std::vector<std::string>{"delete with at-rt", "drop link", "forget account", "playback",
                                            "wipe except nobody", "images"}));
  EXPECT_EQ(store_->session, std::nullopt);
  EXPECT_EQ(state(), AuthState{});
}

TEST_F(SessionRefreshTest, RefusedDeletionLeavesTheUserSignedInWithAllData) {
  signedIn(seconds(3600));
  repo_->deletions.push_back(AuthApiException("Wrong confirmation", 400, std::nullopt, "confirmation_mismatch"));
  std::string message;
  EXPECT_TRUE(failedWith<AuthApiException>(finish(launch(controller_->deleteAccount("nope"))), &message));
  EXPECT_EQ(message, "Wrong confirmation");
  EXPECT_EQ(log_, std::vector<std::string>{"delete with at-rt"});
  EXPECT_EQ(state().step, AuthStep::authenticated);
  EXPECT_TRUE(store_->session.has_value());
}

TEST_F(SessionRefreshTest, ActionsIssuedDuringSignOutWaitForItToFinish) {
  signedIn(seconds(3600));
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

  repo->refreshes = {sessionFor("u1", "new"), sessionFor("u1", "new")};
  std::optional<async::Outcome<void>> cleared;
  async::spawn(scope, coordinator.clearSession(store), [&](async::Outcome<void> o) { cleared = o; });
  repo->refreshGate->release();
  corvanta::test::runUntil([&] { return outcomes.size() == 3 && cleared; });
  int gone = 0;
  for (auto& o : outcomes) gone += failedWith<SessionGoneException>(o) ? 1 : 0;
  EXPECT_EQ(gone, 2);
  EXPECT_EQ(store->session, std::nullopt);
  EXPECT_EQ(store->writes, 0);
  EXPECT_EQ(other->session, sessionFor("u1", "new"));
  EXPECT_EQ(coordinator.epochOf(store), 1u);
}

}  // namespace
}  // namespace corvanta::authentication
