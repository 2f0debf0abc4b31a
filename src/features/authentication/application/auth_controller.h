#pragma once

// The one owner of the sign-in state: restores the stored session at start, leads through phone,
// code and two-step password, and completes a sign-in by preparing the machine for the new user and
// storing the session last. Commands return at once; their outcome is published in the state.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/authentication/application/auth_state.h"

namespace corvanta::authentication {

class AuthenticationRepository;
class DeviceIdentityStore;
class LocalDataWipe;
class SessionStore;

// Stops what is playing before another user's session is stored. The playback engine's controller
// implements it; without one there is nothing to reset.
class PlaybackResetter {
 public:
  virtual ~PlaybackResetter() = default;
  virtual async::Task<void> reset() = 0;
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
  std::shared_ptr<DeviceIdentityStore> deviceIds;
  std::shared_ptr<LocalDataWipe> wipe;
  std::shared_ptr<PlaybackResetter> playback;    // may be null
  std::shared_ptr<TermsConsentRecorder> terms;   // may be null
  std::function<void()> forgetCachedImages;      // may be empty
  std::function<void()> forgetAccountState;      // may be empty
  // Refreshes an expired restored session (the token refresh); may be empty.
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

  std::uint64_t loginGeneration() const { return loginGeneration_; }

 private:
  struct Pending;
  using Work = std::function<async::Task<AuthState>(AuthState before, std::uint64_t generation)>;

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

  bool owns(std::uint64_t generation) const { return generation == loginGeneration_; }
  bool isActionAvailable(AuthAction action) const;
  AuthState afterChallenge(AuthState state, const AuthChallenge& challenge) const;
  void publish(AuthState next) { setState(state::AsyncValue<AuthState>::data(std::move(next))); }
  void setInvalidFlow();
  void startAction(AuthAction action, Work work);

  AuthServices services_;
  std::uint64_t loginGeneration_ = 0;
  std::shared_ptr<Pending> completing_;
  async::TaskScope scope_;  // last: work in flight is cancelled before the rest goes
};

AuthFailure apiFailure(const AuthApiException& error);

extern const state::ControllerProvider<AuthController> authControllerProvider;
extern const state::Provider<std::shared_ptr<PlaybackResetter>> playbackResetterProvider;
extern const state::Provider<std::shared_ptr<TermsConsentRecorder>> termsConsentRecorderProvider;

}  // namespace corvanta::authentication
