#pragma once

// The one owner of the sign-in state: restores the stored session at start, leads through phone,
// code, two-step password or a QR code, and completes a sign-in by preparing the machine for the new
// user and storing the session last. It hands out fresh sessions (one refresh shared by all callers),
// ends sessions, signs out and deletes the account.
//
// The sign-in commands (requestCode ... setQrPollingActivity) return at once; their outcome is
// published in the state, never thrown. ensureFreshSession, endSession, signOut and deleteAccount
// return tasks whose errors reach the caller; their work runs in the controller, so it finishes even
// when the caller goes away, and a caller still waiting when the controller goes gets
// SessionGoneException.
//
// QR sign-in from a screen: startQrLogin() shows a code (state: step qr, qrUrl, qrExpiresAt,
// qrRefreshAvailableAt()); polling every 3 s runs by itself until the code is accepted (step
// authenticated), needs the password (step password) or fails (failure set); setQrPollingActivity
// pauses it while the application is in the background; retryQrPolling() polls at once after a
// connection or unavailable failure; editPhoneNumber() leaves the QR sign-in and stops polling.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/shared_result.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "features/authentication/application/auth_state.h"

namespace corvanta::authentication {

class AuthenticationRepository;
class DeviceIdentityStore;
class LocalDataWipe;
class QrLoginRepository;
class SessionRefreshCoordinator;
class SessionStore;

// Stops what is playing before another user's session is stored. The playback engine's controller
// implements it; without one there is nothing to reset.
class PlaybackResetter {
 public:
  virtual ~PlaybackResetter() = default;
  virtual async::Task<void> reset() = 0;
  // A sign-in's reset: also removes the stored queue of `userId`, who signs in. The wipe keeps their
  // data, and with no session stored yet the reset's own forgetting reaches nobody's queue, so a
  // queue of theirs left by a session the service ended would come back at the next start.
  virtual async::Task<void> resetForSignIn(std::string /*userId*/) { return reset(); }
};

// Records that the new user accepted the terms (consent scope "terms", text version 1).
class TermsConsentRecorder {
 public:
  virtual ~TermsConsentRecorder() = default;
  virtual async::Task<void> grantTerms(std::string accessToken) = 0;
};

struct AuthServices {
  std::shared_ptr<SessionStore> store;
  std::shared_ptr<AuthenticationRepository> repository;
  std::shared_ptr<QrLoginRepository> qr;                     // may be null: no QR sign-in
  std::shared_ptr<SessionRefreshCoordinator> coordinator;    // null: the process's coordinator
  std::shared_ptr<DeviceIdentityStore> deviceIds;
  std::shared_ptr<LocalDataWipe> wipe;
  std::shared_ptr<PlaybackResetter> playback;    // may be null
  std::shared_ptr<TermsConsentRecorder> terms;   // may be null
  // Drops what the process holds in memory of every user not in the kept set: every user part's
  // forgetting (user_parts.h). May be empty.
  std::function<void(const storage::KeptUsers&)> forgetInMemory;
  // Refreshes an expired restored session; empty: the controller's own ensureFreshSession.
  std::function<async::Task<void>()> refreshRestoredSession;
};

class AuthController : public state::Controller<state::AsyncValue<AuthState>> {
 public:
  explicit AuthController(AuthServices services);
  ~AuthController() override;

  void requestCode(std::string phoneNumber, std::string language);
  void resendCode();
  void verifyCode(std::string code);
  void verifyPassword(std::string password);
  void editPhoneNumber();

  // QR sign-in: a new challenge (also to show a new code) and polling for it.
  void startQrLogin();
  // Polls at once after a connection or unavailable failure of the QR poll.
  void retryQrPolling();
  void setQrPollingActivity(QrPollingActivity activity);

  // A session whose access token stays valid for at least 60 s more, refreshed first when needed
  // (or always, when forced). Concurrent callers share one refresh. NoAuthenticatedSession without
  // a session; SessionGoneException when the sign-in changed meanwhile; a refusal with status 401
  // or 403 ends the session and reaches the caller.
  async::Task<AuthSession> ensureFreshSession(bool forceRefresh = false);
  // The session to send a call again with after the service refused it with `refusedToken`: the
  // current one when one of the last few refreshes of the same sign-in has replaced that token,
  // else a forced refresh's (shared with the refreshes running). A token that belongs to no recent
  // session of the current sign-in (that session ended, and maybe another user signed in) is
  // renewed for nobody: SessionGoneException, or NoAuthenticatedSession when nobody is signed in.
  async::Task<AuthSession> renewSession(std::string refusedToken);
  // Ends the session locally: no refresh or sign-in step still running can publish or store
  // anything, the stored session is cleared and the phone step shows `failure`.
  async::Task<void> endSession(AuthFailure failure = AuthFailure::sessionEnded);
  // Ends the session, resets playback, erases every user's local data, clears the store once more
  // and only then tells the service (its failure is ignored), with the newest refresh token: that of
  // a refresh whose request was out as the session ended, once it is answered.
  async::Task<void> signOut();
  // Deletes the account at the service with the typed confirmation, then clears the machine as
  // sign-out does. Gives whether the service also ended the account's Telegram session. A refusal
  // reaches the caller and changes nothing on the machine.
  async::Task<bool> deleteAccount(std::string confirmation);

  std::uint64_t loginGeneration() const { return loginGeneration_; }

 private:
  // An unfinished completion or clearing that actions wait for before they start.
  struct Pending {
    bool done = false;
    std::vector<async::Completion<void>> waiters;
    void finish() {
      done = true;
      for (auto& waiter : waiters) waiter.resolve();
      waiters.clear();
    }
  };
  using Work = std::function<async::Task<AuthState>(AuthState before, std::uint64_t generation)>;

  // Runs `work` in the controller's scope and lets the caller wait for its result.
  template <typename T>
  async::Task<T> inScope(async::Task<T> work);

  async::Task<void> restore();
  async::Task<void> refreshRestored(std::uint64_t generation);
  async::Task<void> run(AuthAction action, Work work);
  async::Task<AuthState> requestCodeWork(AuthState before, std::string phoneNumber, std::string language);
  async::Task<AuthState> resendCodeWork(AuthState before);
  async::Task<AuthState> verifyCodeWork(AuthState before, std::string code, std::uint64_t generation);
  async::Task<AuthState> verifyPasswordWork(AuthState before, std::string password, std::uint64_t generation);
  async::Task<AuthState> complete(AuthState before, AuthSession session, std::string deviceId,
                                  std::uint64_t generation);
  async::Task<AuthState> completeLogin(AuthState before, AuthSession session, std::string deviceId,
                                       std::uint64_t generation);
  static async::Task<void> waitFor(std::shared_ptr<Pending> pending);

  // Session freshness and its end (auth_controller_session.cc).
  // `unlessReplaced`: a forced refresh is made only while the session's access token is still
  // this one; a session that a refresh made meanwhile is taken as it is.
  async::Task<AuthSession> ensureFreshSessionWork(bool forceRefresh,
                                                  std::optional<std::string> unlessReplaced = std::nullopt);
  async::Task<AuthSession> renewSessionWork(std::string refusedToken);
  // Whether `token` was handed out in the current sign-in (now or before one of its refreshes).
  bool issuedInThisSignIn(const std::string& token) const;
  // Where a session is issued: `session` begins a sign-in of its own (restored at start, or signed
  // in), or replaces the current sign-in's session (a refresh).
  void beginSignIn(const AuthSession& session);
  void issuedInSignIn(const AuthSession& session);
  // Nobody is signed in any more: no token handed out so far is renewed.
  void endSignIn();
  async::Task<void> refreshSession(AuthSession candidate, std::shared_ptr<async::SharedResult<AuthSession>> result);
  async::Task<AuthSession> refreshWithRetry(AuthSession session);
  async::Task<void> endSessionWork(AuthFailure failure);
  async::Task<void> clearLocalAccount();
  async::Task<void> signOutWork();
  async::Task<bool> deleteAccountWork(std::string confirmation);
  std::shared_ptr<SessionRefreshCoordinator> coordinator() const;

  // QR sign-in (auth_controller_qr.cc).
  async::Task<void> startQrLoginFlow();
  async::Task<AuthState> startQrLoginWork(AuthState before, std::uint64_t generation,
                                          std::shared_ptr<std::optional<std::string>> challenge);
  void startQrPollingIfNeeded(std::optional<std::string> challengeId = std::nullopt,
                              std::optional<std::uint64_t> generation = std::nullopt);
  async::Task<void> pollQrLogin(std::string challengeId, std::uint64_t generation, std::uint64_t pollGeneration,
                                std::string deviceId, bool immediately);
  bool stillWaitingOn(const std::string& challengeId, std::uint64_t generation, std::uint64_t pollGeneration) const;
  // Whether the QR code of `challengeId` is still the one shown, with nothing else under way.
  bool stillShowing(const std::string& challengeId, std::uint64_t generation) const;
  void stopQrPolling();

  bool owns(std::uint64_t generation) const { return generation == loginGeneration_; }
  bool isActionAvailable(AuthAction action) const;
  AuthState afterChallenge(AuthState state, const AuthChallenge& challenge) const;
  void publish(AuthState next) {
    next.sessionGoesToFile = !next.session && sessionGoesToFile();
    setState(state::AsyncValue<AuthState>::data(std::move(next)));
  }
  bool sessionGoesToFile() const;
  void setInvalidFlow();
  void startAction(AuthAction action, Work work);

  AuthServices services_;
  std::uint64_t loginGeneration_ = 0;
  std::shared_ptr<Pending> completing_;
  std::shared_ptr<Pending> clearing_;
  std::shared_ptr<async::SharedResult<AuthSession>> refreshing_;
  // The access tokens handed out in the current sign-in, oldest first: the current one and the
  // last few that refreshes replaced, with which calls may still be out. Empty while nobody is
  // signed in.
  std::deque<std::string> signInTokens_;

  std::optional<std::uint64_t> qrPoll_;  // the running polling loop
  std::uint64_t qrLoops_ = 0;
  std::uint64_t qrPollGeneration_ = 0;
  std::optional<std::string> qrDeviceId_;
  bool pollImmediately_ = false;
  bool qrStopped_ = false;
  QrPollingActivity qrActivity_ = QrPollingActivity::active;

  // Results callers may still wait for; failed with SessionGoneException when the controller goes.
  std::list<std::pair<std::weak_ptr<void>, std::function<void()>>> abandonOnExit_;
  async::TaskScope scope_;  // last: work in flight is cancelled before the rest goes
};

template <typename T>
async::Task<T> AuthController::inScope(async::Task<T> work) {
  auto result = std::make_shared<async::SharedResult<T>>();
  abandonOnExit_.remove_if([](const auto& entry) { return entry.first.expired(); });
  std::weak_ptr<async::SharedResult<T>> weak = result;
  abandonOnExit_.emplace_back(weak, [weak] {
    if (auto r = weak.lock()) r->fail(std::make_exception_ptr(SessionGoneException()));
  });
  auto onDone = [result](async::Outcome<T> outcome) { result->settle(std::move(outcome)); };
  async::spawn(scope_, std::move(work), onDone);
  return async::SharedResult<T>::wait(result);
}

AuthFailure apiFailure(const AuthApiException& error);

extern const state::ControllerProvider<AuthController> authControllerProvider;
extern const state::Provider<std::shared_ptr<PlaybackResetter>> playbackResetterProvider;
extern const state::Provider<std::shared_ptr<TermsConsentRecorder>> termsConsentRecorderProvider;

}  // namespace corvanta::authentication
