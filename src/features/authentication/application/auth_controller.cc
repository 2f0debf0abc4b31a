/*
 * Takes the user from a phone number through code and password to a stored session, and restores
 * that session at start. Each command wraps its request in a `Work`, which `run` executes while
 * the state shows loading; the work returns the next state or throws, and `run` turns the error
 * into a failure the screen can show. An action notes `loginGeneration_` when it starts and asks
 * `owns` after waits, so an abandoned one changes nothing more. A verified sign-in goes through
 * `complete`, which stores the session after the local clean-up. The providers at the end assemble
 * the services.
 */
#include "features/authentication/application/auth_controller.h"

#include <utility>
#include <variant>

#include "features/authentication/application/forget_account_state.h"
#include "core/async/clock.h"
#include "core/async/time_limit.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/authentication/data/session_store.h"
#include "features/authentication/domain/phone_number_normalizer.h"
#include "features/consent/data/forward_consent_repository.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/playback_preferences.h"

namespace corvanta::authentication {

namespace {
AuthTime now() { return async::currentClock().now(); }

// Each local step of a completion is bounded, so that a step that never finishes ends the sign-in
// with an error the user can retry rather than a button that spins for good. Generous: a wipe may
// erase a large offline cache. The session write has the keyring's own limit and its file fallback.
constexpr auto kDeviceIdLimit = std::chrono::seconds(10);
constexpr auto kPlaybackResetLimit = std::chrono::seconds(15);
constexpr auto kWipeLimit = std::chrono::seconds(60);
}  // namespace

// The service's own error codes win over the status: a 404 with "telegram_account_not_found" gives
// `noTelegramAccount`, not `expired`. An error without a status, or with one not listed such as
// 401, counts as a connection failure.
AuthFailure apiFailure(const AuthApiException& error) {
  if (error.code() == "telegram_account_not_found") return AuthFailure::noTelegramAccount;
  if (error.code() == "telegram_login_method_unsupported") return AuthFailure::unsupportedLoginMethod;
  const auto status = error.statusCode();
  if (!status) return AuthFailure::connection;
  if (*status == 400) return AuthFailure::invalidInput;
  if (*status == 403) return AuthFailure::suspended;
  if (*status == 404) return AuthFailure::expired;
  if (*status == 409) return AuthFailure::invalidFlow;
  if (*status == 429) return AuthFailure::throttled;
  if (*status >= 500 && *status <= 599) return AuthFailure::unavailable;
  return AuthFailure::connection;
}

AuthController::AuthController(AuthServices services)
    : Controller(state::AsyncValue<AuthState>::loading()), services_(std::move(services)) {
  async::spawn(scope_, restore());
}

AuthController::~AuthController() {
  // Callers still waiting learn that the work they waited for is gone with the controller.
  auto abandon = std::move(abandonOnExit_);
  // The callbacks were moved out of the member first, so one that changes `abandonOnExit_` does
  // not disturb this loop.
  for (auto& entry : abandon) entry.second();
}

// The marker is held by shared pointer, so it outlives the reset of `completing_` or `clearing_`
// while someone still waits on it.
async::Task<void> AuthController::waitFor(std::shared_ptr<Pending> pending) {
  if (pending->done) co_return;
  auto start = [pending](async::Completion<void> done) { pending->waiters.push_back(done); };
  co_await async::fromCallback<void>(start);
}

// ---- restoring ---------------------------------------------------------------------------------

async::Task<void> AuthController::restore() {
  auto store = services_.store;
  std::optional<AuthSession> session;
  try {
    session = co_await store->read();
  } catch (const SessionStoreUnavailable&) {
    // A store that cannot be reached gives a normal signed-out state with a failure, from which
    // the user can go on. Any other error becomes the error of the async value itself, and `run`
    // answers the next action with `unexpected`.
    AuthState state;
    state.failure = AuthFailure::restore;
    publish(std::move(state));
    co_return;
  } catch (...) {
    setState(state::AsyncValue<AuthState>::error(std::current_exception()));
    co_return;
  }
  AuthState state;
  if (!session) {
    // Tells the user before signing in that the session would be kept in a file.
    if (sessionGoesToFile()) state.failure = AuthFailure::sessionInAFile;
    publish(std::move(state));
    co_return;
  }
  state.step = AuthStep::authenticated;
  // The session is used here and for the expiry test before it is moved into the state below.
  beginSignIn(*session);
  const bool expired =
      session->isExpired(std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
  state.session = std::move(session);
  publish(std::move(state));
  // Published first; the refresh runs in the background and the user stays signed in.
  if (expired) async::spawn(scope_, refreshRestored(loginGeneration_));
}

// Renews a restored session that has expired. Success changes nothing here, and a lost connection
// adds a failure to the state but leaves the user signed in.
async::Task<void> AuthController::refreshRestored(std::uint64_t generation) {
  if (!owns(generation)) co_return;
  bool connectionLost = false;
  try {
    if (services_.refreshRestoredSession) {
      co_await services_.refreshRestoredSession();
    } else {
      co_await ensureFreshSession();
    }
  } catch (const AuthApiException& e) {
    // A 401 or 403 has ended the session already.
    connectionLost = !(e.statusCode() == 401 || e.statusCode() == 403);
  } catch (...) {
    connectionLost = true;
  }
  // The refresh may have taken long, so ownership and step are tested again and the state is read
  // afresh; a user who has left the signed-in step meanwhile gets no connection failure.
  if (!connectionLost || !owns(generation)) co_return;
  const AuthState* current = state().valueOrNull();
  if (!current || current->step != AuthStep::authenticated) co_return;
  AuthState next = *current;
  next.failure = AuthFailure::connection;
  next.rateLimitAfterSeconds.reset();
  publish(std::move(next));
}

bool AuthController::sessionGoesToFile() const {
  // Any other kind of store gives a null pointer here and so counts as not using a file.
  const auto* fallback = dynamic_cast<const FallbackSessionStore*>(services_.store.get());
  return fallback && fallback->usingFile();
}

// ---- running actions ---------------------------------------------------------------------------

bool AuthController::isActionAvailable(AuthAction action) const {
  const AuthState* current = state().valueOrNull();
  if (!current) return true;  // run() reports the missing state
  auto at = action == AuthAction::resendCode ? current->resendActionAvailableAt() : current->availableAtFor(action);
  // The limit itself is already free: an action blocked until 12:00:30 can run at 12:00:30.
  return !at || *at <= now();
}

void AuthController::startAction(AuthAction action, Work work) {
  // An action that comes too early is dropped without a change of state.
  if (!isActionAvailable(action)) return;
  async::spawn(scope_, run(action, std::move(work)));
}

// Runs one action from the loading state to its result or failure. The state is left alone if the
// action lost its generation on the way.
async::Task<void> AuthController::run(AuthAction action, Work work) {
  // Taken before the waits, so that an action queued behind a completion is dropped if the user
  // starts over meanwhile.
  const auto generation = loginGeneration_;
  // A sign-in being completed or cleared still changes stored data; a new action starts after it,
  // not in between.
  if (completing_) co_await waitFor(completing_);
  if (clearing_) co_await waitFor(clearing_);
  if (!owns(generation)) co_return;
  // Read after the waits, because a pointer taken earlier could refer to a state that has been
  // replaced.
  const AuthState* current = state().valueOrNull();
  if (!current || state().hasError()) {
    // Without a usable state there is nothing to go back to, so the flow starts again from an
    // empty one.
    AuthState failed;
    failed.failure = AuthFailure::unexpected;
    publish(std::move(failed));
    co_return;
  }
  // No wait lies between this test and the publishing of the loading state, so two actions
  // released by the same marker do not both get through.
  if (current->isLoading) co_return;  // one action at a time
  // A copy, since publishing replaces the state `current` points to; it is also what a failure
  // returns to.
  const AuthState before = *current;
  AuthState loading = before;
  loading.isLoading = true;
  loading.failure.reset();
  loading.rateLimitAfterSeconds.reset();
  publish(std::move(loading));

  std::optional<AuthState> next;
  std::exception_ptr error;
  try {
    next = co_await work(before, generation);
  } catch (...) {
    error = std::current_exception();
  }
  // Comes before both outcomes: a late success must not bring back a flow the user has left, and a
  // late error must not show in the new one.
  if (!owns(generation)) co_return;
  if (next) {
    // The work builds its result from `before`, which can still carry the failure of an earlier
    // attempt.
    next->isLoading = false;
    next->failure.reset();
    next->rateLimitAfterSeconds.reset();
    publish(std::move(*next));
    co_return;
  }
  // Step, phone number and challenge stay as they were, so the user can repeat the same step.
  AuthState failed = before;
  failed.isLoading = false;
  failed.rateLimitAfterSeconds.reset();
  try {
    std::rethrow_exception(error);
  } catch (const AuthApiException& e) {
    if (auto seconds = e.retryAfterSeconds()) {
      // With a retry delay of 30 s this action is blocked until 30 s from now through
      // `isActionAvailable`; the entry is per action, so the others keep their own times.
      failed.rateLimitedUntil[action] = now() + std::chrono::seconds(*seconds);
    }
    failed.failure = apiFailure(e);
    failed.rateLimitAfterSeconds = e.retryAfterSeconds();
  } catch (...) {
    // Errors other than those of the service end here, such as a local step of a completion that
    // ran over its limit.
    failed.failure = AuthFailure::unexpected;
  }
  publish(std::move(failed));
}

// Takes over a new challenge after a first request or a resend; later checks use its id. A delay
// of 60 s sets the resend time to now plus 60 s, and no delay clears the time left by the previous
// challenge.
AuthState AuthController::afterChallenge(AuthState state, const AuthChallenge& challenge) const {
  state.challengeId = challenge.challengeId;
  state.delivery = challenge.delivery;
  state.nextDelivery = challenge.nextDelivery;
  if (auto delay = challenge.resendDelaySeconds()) {
    state.resendAvailableAt = now() + std::chrono::seconds(*delay);
  } else {
    state.resendAvailableAt.reset();
  }
  return state;
}

// Replaces the whole state, so the flow is back at its first step with the failure shown.
void AuthController::setInvalidFlow() {
  AuthState fresh;
  fresh.failure = AuthFailure::invalidFlow;
  publish(std::move(fresh));
}

// ---- commands ----------------------------------------------------------------------------------

void AuthController::requestCode(std::string phoneNumber, std::string language) {
  // The lambda keeps its own copies, because the action may first wait for a completion or
  // clearing, long after the caller's strings are gone.
  Work work = [this, phoneNumber, language](AuthState before, std::uint64_t) {
    return requestCodeWork(std::move(before), phoneNumber, language);
  };
  startAction(AuthAction::requestCode, std::move(work));
}

async::Task<AuthState> AuthController::requestCodeWork(AuthState before, std::string phoneNumber,
                                                       std::string language) {
  auto repository = services_.repository;
  // The number is passed as a copy because it goes into the state below. That happens after the
  // request succeeded, so a refused number does not move the user to the code step.
  auto challenge = co_await repository->requestCode(phoneNumber, std::move(language));
  before.step = AuthStep::code;
  before.phoneNumber = std::move(phoneNumber);
  co_return afterChallenge(std::move(before), challenge);
}

void AuthController::resendCode() {
  const AuthState* current = state().valueOrNull();
  // Without a challenge there is nothing to resend, and the flow is restarted instead of sending a
  // request.
  if (!current || !current->challengeId) return setInvalidFlow();
  Work work = [this](AuthState before, std::uint64_t) { return resendCodeWork(std::move(before)); };
  startAction(AuthAction::resendCode, std::move(work));
}

async::Task<AuthState> AuthController::resendCodeWork(AuthState before) {
  auto repository = services_.repository;
  auto challenge = co_await repository->resendCode(before.challengeId.value_or(""));
  co_return afterChallenge(std::move(before), challenge);
}

void AuthController::verifyCode(std::string code) {
  // Converted before the lambda copies it, so the request carries the converted digits.
  code = PhoneNumberNormalizer::toLatinDigits(code);
  const AuthState* current = state().valueOrNull();
  if (!current || !current->challengeId) return setInvalidFlow();
  Work work = [this, code](AuthState before, std::uint64_t generation) {
    return verifyCodeWork(std::move(before), code, generation);
  };
  startAction(AuthAction::verifyCode, std::move(work));
}

// Ends either at the password step or in a completed sign-in. The device id sent with the code is
// the one `complete` stores, so service and installation agree on it.
async::Task<AuthState> AuthController::verifyCodeWork(AuthState before, std::string code, std::uint64_t generation) {
  auto repository = services_.repository;
  std::string deviceId = DeviceIdentityStore::newDeviceId();
  auto result = co_await repository->verifyCode(before.challengeId.value_or(""), std::move(code), deviceId, kPlatform);
  if (std::holds_alternative<PasswordRequired>(result)) {
    // The challenge id stays in the state, since the password is checked against the same
    // challenge. The device id made above is dropped; `verifyPasswordWork` makes another.
    before.step = AuthStep::password;
    co_return before;
  }
  co_return co_await complete(std::move(before), std::get<AuthSession>(std::move(result)), std::move(deviceId),
                              generation);
}

void AuthController::verifyPassword(std::string password) {
  const AuthState* current = state().valueOrNull();
  if (!current || !current->challengeId) return setInvalidFlow();
  Work work = [this, password](AuthState before, std::uint64_t generation) {
    return verifyPasswordWork(std::move(before), password, generation);
  };
  startAction(AuthAction::verifyPassword, std::move(work));
}

async::Task<AuthState> AuthController::verifyPasswordWork(AuthState before, std::string password,
                                                          std::uint64_t generation) {
  auto repository = services_.repository;
  std::string deviceId = DeviceIdentityStore::newDeviceId();
  // The device id is passed as a copy because `complete` needs it afterwards.
  auto session =
      co_await repository->verifyPassword(before.challengeId.value_or(""), deviceId, std::move(password), kPlatform);
  co_return co_await complete(std::move(before), std::move(session), std::move(deviceId), generation);
}

void AuthController::editPhoneNumber() {
  if (!state().valueOrNull()) return;
  // Makes a request still under way lose its ownership, so its answer is ignored. The fresh state
  // published below is not loading, so a new action can start at once.
  ++loginGeneration_;
  stopQrPolling();
  publish(AuthState{});
}

// ---- completing a sign-in ----------------------------------------------------------------------

async::Task<AuthState> AuthController::complete(AuthState before, AuthSession session, std::string deviceId,
                                                std::uint64_t generation) {
  auto marker = std::make_shared<Pending>();
  // From here on `run` holds back new actions until the marker is finished.
  completing_ = marker;
  std::optional<AuthState> result;
  std::exception_ptr error;
  try {
    result = co_await completeLogin(std::move(before), std::move(session), std::move(deviceId), generation);
  } catch (...) {
    // Kept rather than passed on at once, so that the marker is finished after a failure as well;
    // otherwise waiting actions would hang.
    error = std::current_exception();
  }
  marker->finish();
  // Cleared just if it is still this completion's marker: one started meanwhile may have put its
  // own there, and that must stay.
  if (completing_ == marker) completing_.reset();
  if (error) std::rethrow_exception(error);
  co_return std::move(*result);
}

// Carries out the local steps of a sign-in in a fixed order, with the session written after the
// player reset and the wipe. Ownership is tested between the steps, so a sign-in given up during
// one of them does not begin the next.
async::Task<AuthState> AuthController::completeLogin(AuthState before, AuthSession session, std::string deviceId,
                                                     std::uint64_t generation) {
  auto services = services_;
  // Not shown to the user: `run` tests ownership again before it looks at the error.
  if (!owns(generation)) throw SessionGoneException();
  // An erase of an earlier clearing that its limit cut off stops at its next entry; nothing of this
  // session is written before it has, or it could delete what this one writes.
  co_await storage::erasesSettled();
  if (!owns(generation)) throw SessionGoneException();
  try {
    // A failure here is logged and the sign-in goes on; the devices screen may then be unable to
    // mark this installation.
    co_await async::withTimeLimit(services.deviceIds->write(session.userId, std::move(deviceId)), kDeviceIdLimit);
  } catch (const std::exception&) {
    g_warning("Could not remember the device id");
  }

  if (!owns(generation)) throw SessionGoneException();
  if (services.terms) {
    try {
      co_await services.terms->grantTerms(session.accessToken);
    } catch (const std::exception&) {
      g_warning("Could not record the acceptance of the terms");
    }
  }

  if (!owns(generation)) throw SessionGoneException();
  // Not caught, unlike the device id and the terms: an error or more than 15 s ends the sign-in
  // before anything is wiped or the session is stored.
  if (services.playback)
    co_await async::withTimeLimit(services.playback->resetForSignIn(session.userId), kPlaybackResetLimit);

  if (!owns(generation)) throw SessionGoneException();
  // Leaves the data of the user signing in. If it fails, the session is not written, so a stored
  // new session implies that the wipe came to its end.
  co_await async::withTimeLimit(services.wipe->exceptFor(session.userId), kWipeLimit);

  if (!owns(generation)) throw SessionGoneException();
  co_await services.store->write(session);

  if (!owns(generation)) {
    // Given up while the write was running: the session is removed again, or the next start would
    // restore a sign-in the user had abandoned.
    co_await services.store->clear();
    throw SessionGoneException();
  }
  // Every sign-in, of another user or of the same one again, QR or code, starts with the
  // account's in-memory state built afresh: nothing of an earlier session (a Home layout or a
  // library that failed when it ended, images of erased files, where its shell was left) is found
  // again. The session is stored by now, so what is rebuilt at once builds for it; a part that
  // failed to forget (logged) does not undo a sign-in that has happened.
  if (services.forgetInMemory) {
    try {
      services.forgetInMemory(storage::KeptUsers{session.userId});
    } catch (const std::exception& e) {
      g_warning("Signed in, but forgetting the earlier session's state failed: %s", e.what());
    } catch (...) {
      g_warning("Signed in, but forgetting the earlier session's state failed");
    }
  }
  // Needs the session whole, so it comes before the move into the state.
  beginSignIn(session);
  before.step = AuthStep::authenticated;
  before.session = std::move(session);
  // The challenge has served its purpose; a later resend or check finds none and reports an
  // invalid flow.
  before.challengeId.reset();
  co_return before;
}

// ---- providers ---------------------------------------------------------------------------------

namespace {

// The new user's terms, recorded through the consent registry (scope "terms", text version 1).
class ConsentTermsRecorder final : public TermsConsentRecorder {
 public:
  explicit ConsentTermsRecorder(std::shared_ptr<consent::ForwardConsentRepository> consents)
      : consents_(std::move(consents)) {}
  async::Task<void> grantTerms(std::string accessToken) override {
    co_await consents_->grant(std::move(accessToken), consent::ForwardConsentScope::terms, 1);
  }

 private:
  std::shared_ptr<consent::ForwardConsentRepository> consents_;
};

// The application's player, reset through its controller; a sign-in also removes the stored queue
// of the user signing in, through the queue's own chain of writes (looked up at the time: the
// preferences follow the session store).
class ApplicationPlaybackResetter final : public PlaybackResetter {
 public:
  explicit ApplicationPlaybackResetter(state::ProviderContainer& container)
      : container_(container), player_(playback::playbackResetterFor(container)) {}
  async::Task<void> reset() override { return player_->reset(); }
  async::Task<void> resetForSignIn(std::string userId) override { return resetThenForget(this, std::move(userId)); }

 private:
  // The queue is forgotten after the reset has ended, so a queue stored during the reset is
  // removed as well. Both steps share the one time limit set by `completeLogin`.
  static async::Task<void> resetThenForget(ApplicationPlaybackResetter* self, std::string userId) {
    // A copy of the shared pointer keeps the player alive across the wait.
    auto player = self->player_;
    co_await player->reset();
    auto preferences = self->container_.read(playback::playbackPreferencesProvider);
    co_await preferences->forgetQueueOf(std::move(userId));
  }

  state::ProviderContainer& container_;
  std::shared_ptr<PlaybackResetter> player_;
};

}  // namespace

const state::Provider<std::shared_ptr<PlaybackResetter>> playbackResetterProvider(
    [](state::Ref& ref) -> std::shared_ptr<PlaybackResetter> {
      return std::make_shared<ApplicationPlaybackResetter>(ref.container());
    },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<TermsConsentRecorder>> termsConsentRecorderProvider(
    [](state::Ref& ref) -> std::shared_ptr<TermsConsentRecorder> {
      return std::make_shared<ConsentTermsRecorder>(ref.read(consent::forwardConsentRepositoryProvider));
    },
    state::Lifetime::keepAlive);

const state::ControllerProvider<AuthController> authControllerProvider(
    [](state::Ref& ref) {
      AuthServices services;
      // The one service that is watched: when the session store is replaced, the controller is
      // built anew and restores from the new store. The others are read once for each controller.
      services.store = ref.watch(sessionStoreProvider);
      services.repository = ref.read(authenticationRepositoryProvider);
      services.qr = ref.read(qrLoginRepositoryProvider);
      services.deviceIds = ref.read(deviceIdentityStoreProvider);
      services.wipe = ref.read(localDataWipeProvider);
      services.playback = ref.read(playbackResetterProvider);
      services.terms = ref.read(termsConsentRecorderProvider);
      // The callback runs at a later sign-in, when `ref` may no longer be valid, so it captures
      // the container instead.
      auto* container = &ref.container();
      services.forgetInMemory = [container](const storage::KeptUsers& kept) {
        authentication::forgetAccountState(*container, kept);
      };
      return std::make_unique<AuthController>(std::move(services));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::authentication
