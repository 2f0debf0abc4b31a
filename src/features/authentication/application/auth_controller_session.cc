// Session freshness, the end of a session, sign-out and account deletion.

#include <algorithm>
#include <chrono>
#include <utility>

#include <glib.h>

#include "core/async/clock.h"
#include "core/async/time_limit.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/authentication/application/session_refresh_coordinator.h"
#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/session_store.h"
#include "features/authentication/domain/phone_number_normalizer.h"

namespace corvanta::authentication {

namespace {

constexpr auto kFreshFor = std::chrono::seconds(60);
constexpr int kRefreshAttempts = 4;
constexpr auto kSessionEndResetLimit = std::chrono::seconds(15);
// A step of a sign-out that never finishes must not keep the steps after it from running.
constexpr auto kClearingResetLimit = std::chrono::seconds(15);
constexpr auto kClearingWipeLimit = std::chrono::seconds(60);
// The current access token and the ones the last refreshes replaced.
constexpr std::size_t kSignInTokensKept = 8;

time::Instant nowInstant() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
}

bool endsSession(const AuthApiException& e) { return e.statusCode() == 401 || e.statusCode() == 403; }

// How a refresh refused with 401 or 403 ends the session.
AuthFailure sessionEndFailure(const AuthApiException& e) {
  if (e.code() == "account_suspended") return AuthFailure::suspended;
  if (e.code() == "telegram_session_expired") return AuthFailure::telegramSessionEnded;
  if (e.statusCode() == 403) return AuthFailure::suspended;
  return AuthFailure::sessionEnded;
}

std::optional<std::string> userOf(const std::optional<AuthSession>& session) {
  if (!session) return std::nullopt;
  return session->userId;
}

}  // namespace

std::shared_ptr<SessionRefreshCoordinator> AuthController::coordinator() const {
  return services_.coordinator ? services_.coordinator : sessionRefreshCoordinator();
}

async::Task<AuthSession> AuthController::ensureFreshSession(bool forceRefresh) {
  return inScope(ensureFreshSessionWork(forceRefresh));
}

async::Task<AuthSession> AuthController::renewSession(std::string refusedToken) {
  return inScope(renewSessionWork(std::move(refusedToken)));
}

async::Task<void> AuthController::endSession(AuthFailure failure) { return inScope(endSessionWork(failure)); }

async::Task<void> AuthController::signOut() { return inScope(signOutWork()); }

async::Task<bool> AuthController::deleteAccount(std::string confirmation) {
  return inScope(deleteAccountWork(std::move(confirmation)));
}

// ---- freshness ---------------------------------------------------------------------------------

async::Task<AuthSession> AuthController::ensureFreshSessionWork(bool forceRefresh,
                                                                std::optional<std::string> unlessReplaced) {
  const auto generation = loginGeneration_;
  std::optional<AuthSession> before;
  if (const auto* current = state().valueOrNull()) before = current->session;
  auto store = services_.store;
  auto stored = co_await store->read();
  if (!owns(generation)) throw SessionGoneException();
  // Read again: a refresh may have ended during the store's read, which then saw the session it
  // replaced. The session shown is the newer one then.
  std::optional<AuthSession> fromState;
  if (const auto* current = state().valueOrNull()) fromState = current->session;
  const bool refreshedMeanwhile = fromState != before;

  // The store is the truth for the state's user; a stored session of someone else is not ours.
  std::optional<AuthSession> candidate =
      !refreshedMeanwhile && userOf(stored) == userOf(fromState) ? stored : fromState;
  if (!candidate) throw NoAuthenticatedSession();

  // A refresh made elsewhere (through the same store by another holder) is taken over.
  if (const auto* current = state().valueOrNull();
      current && current->session && current->session->refreshToken != candidate->refreshToken) {
    issuedInSignIn(*candidate);
    AuthState next = *current;
    next.session = candidate;
    publish(std::move(next));
  }

  // Calls refused together: the first one's refresh serves the others.
  if (unlessReplaced && candidate->accessToken != *unlessReplaced) forceRefresh = false;
  if (!forceRefresh && candidate->expiresAt.instant() > nowInstant() + kFreshFor) co_return *candidate;

  if (!refreshing_) {
    auto result = std::make_shared<async::SharedResult<AuthSession>>();
    refreshing_ = result;
    std::weak_ptr<async::SharedResult<AuthSession>> weak = result;
    abandonOnExit_.emplace_back(weak, [weak] {
      if (auto r = weak.lock()) r->fail(std::make_exception_ptr(SessionGoneException()));
    });
    async::spawn(scope_, refreshSession(*candidate, result));
  }
  auto shared = refreshing_;
  co_return co_await async::SharedResult<AuthSession>::wait(shared);
}

// ---- renewing a refused call -------------------------------------------------------------------

void AuthController::beginSignIn(const AuthSession& session) {
  signInTokens_.clear();  // an earlier sign-in's tokens are renewed for nobody
  signInTokens_.push_back(session.accessToken);
}

void AuthController::issuedInSignIn(const AuthSession& session) {
  if (signInTokens_.empty() || issuedInThisSignIn(session.accessToken)) return;
  signInTokens_.push_back(session.accessToken);
  // A call refused with a token that a refresh replaced comes back within its time limit, and
  // a refresh comes only near a token's end or when the current one was refused: such a call is a
  // few refreshes behind at most. One further behind is renewed for nobody and fails as refused.
  while (signInTokens_.size() > kSignInTokensKept) signInTokens_.pop_front();
}

void AuthController::endSignIn() { signInTokens_.clear(); }

bool AuthController::issuedInThisSignIn(const std::string& token) const {
  return std::find(signInTokens_.begin(), signInTokens_.end(), token) != signInTokens_.end();
}

async::Task<AuthSession> AuthController::renewSessionWork(std::string refusedToken) {
  const AuthState* shown = state().valueOrNull();
  if (!shown || !shown->session) throw NoAuthenticatedSession();
  // Sent for a session that has ended: the call is not made again for whoever is signed in now.
  if (!issuedInThisSignIn(refusedToken)) throw SessionGoneException();
  const auto generation = loginGeneration_;
  if (shown->session->accessToken != refusedToken &&
      shown->session->expiresAt.instant() > nowInstant() + kFreshFor)
    co_return *shown->session;
  AuthSession session = co_await ensureFreshSessionWork(true, refusedToken);
  if (!owns(generation) || !issuedInThisSignIn(refusedToken)) throw SessionGoneException();
  co_return session;
}

async::Task<void> AuthController::refreshSession(AuthSession candidate,
                                                 std::shared_ptr<async::SharedResult<AuthSession>> result) {
  const auto generation = loginGeneration_;
  const auto stateHoldsUser = [this](const std::string& userId) {
    const auto* current = state().valueOrNull();
    return current && current->session && current->session->userId == userId;
  };
  std::optional<AuthSession> fresh;
  std::exception_ptr error;
  try {
    fresh = co_await refreshWithRetry(candidate);
  } catch (...) {
    error = std::current_exception();
  }

  if (fresh) {
    if (owns(generation) && stateHoldsUser(fresh->userId)) {
      issuedInSignIn(*fresh);
      AuthState next = *state().valueOrNull();
      next.session = *fresh;
      publish(std::move(next));
      if (refreshing_ == result) refreshing_.reset();
      async::Outcome<AuthSession> outcome;
      outcome.value = std::move(fresh);
      result->settle(std::move(outcome));
      co_return;
    }
    if (owns(generation) && refreshing_ == result) refreshing_.reset();
    result->fail(std::make_exception_ptr(SessionGoneException()));
    co_return;
  }

  std::optional<AuthFailure> ending;
  try {
    std::rethrow_exception(error);
  } catch (const AuthApiException& e) {
    if (endsSession(e) && owns(generation) && stateHoldsUser(candidate.userId)) ending = sessionEndFailure(e);
  } catch (...) {
  }
  if (ending) {
    try {
      co_await endSessionWork(*ending);
    } catch (const std::exception&) {
      // The caller hears of the refusal that ended the session.
    }
  }
  if (owns(generation) && refreshing_ == result) refreshing_.reset();
  result->fail(error);
}

async::Task<AuthSession> AuthController::refreshWithRetry(AuthSession session) {
  auto repository = services_.repository;
  auto store = services_.store;
  auto refresher = coordinator();
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr error;
    try {
      co_return co_await refresher->refresh(repository, session, store);
    } catch (const SessionGoneException&) {
      throw;
    } catch (const AuthApiException& e) {
      if (endsSession(e)) throw;
      error = std::current_exception();
    } catch (...) {
      error = std::current_exception();
    }
    if (attempt == kRefreshAttempts) std::rethrow_exception(error);
    co_await async::delay(std::chrono::seconds(1 << (attempt - 1)));  // 1, 2, 4 s
  }
}

// ---- the end of a session ----------------------------------------------------------------------

async::Task<void> AuthController::endSessionWork(AuthFailure failure) {
  ++loginGeneration_;  // every sign-in step, refresh and QR poll still running loses its flow
  endSignIn();
  stopQrPolling();
  refreshing_.reset();
  auto refresher = coordinator();
  auto store = services_.store;
  std::exception_ptr error;
  try {
    co_await refresher->clearSession(store);
  } catch (...) {
    error = std::current_exception();
  }
  // Signed out on screen even when the store refused the clear; the caller hears of that.
  AuthState ended;
  ended.failure = failure;
  publish(std::move(ended));
  // Nobody's in-memory state stays: the account's controllers, its pending link, where its shell
  // was left.
  try {
    if (services_.forgetInMemory) services_.forgetInMemory(storage::KeptUsers{});
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  // What was playing belongs to the user who is gone: it stops, and the desktop's media controls no
  // longer show it to whoever sits at the screen now. A sign-out or deletion (clearing) resets
  // playback itself, next.
  auto playback = services_.playback;
  if (!clearing_ && playback) {
    try {
      co_await async::withTimeLimit(playback->reset(), kSessionEndResetLimit);
    } catch (const std::exception& e) {
      g_warning("Could not stop playback at the end of the session: %s", e.what());
    }
  }
  if (error) std::rethrow_exception(error);
}

async::Task<void> AuthController::clearLocalAccount() {
  auto marker = std::make_shared<Pending>();
  clearing_ = marker;
  auto services = services_;
  // Every step runs even when one before it failed: a session end the keyring refused must not
  // leave the user's media and history on the machine. The first failure is passed on at the end.
  std::exception_ptr first;
  const auto note = [&first](const char* step) {
    try {
      throw;
    } catch (const std::exception& e) {
      g_warning("Clearing the account: %s failed: %s", step, e.what());
    } catch (...) {
      g_warning("Clearing the account: %s failed", step);
    }
    if (!first) first = std::current_exception();
  };
  try {
    co_await endSessionWork(AuthFailure::sessionEnded);
  } catch (...) {
    note("the session end");
  }
  AuthState clearing;
  clearing.isLoading = true;
  publish(std::move(clearing));
  try {
    if (services.playback) co_await async::withTimeLimit(services.playback->reset(), kClearingResetLimit);
  } catch (...) {
    note("the playback reset");
  }
  try {
    co_await async::withTimeLimit(services.wipe->everything(), kClearingWipeLimit);
  } catch (...) {
    note("the local data wipe");
  }
  // Once more after the erase: nothing rebuilt meanwhile may point at what it removed (images, the
  // rows' offline marks).
  try {
    if (services.forgetInMemory) services.forgetInMemory(storage::KeptUsers{});
  } catch (...) {
    note("forgetting the account in memory");
  }
  // Once more: nothing written meanwhile may survive.
  try {
    co_await services.store->clear();
  } catch (...) {
    note("clearing the session store");
  }
  // Signed out all the same; the sign-in screen says when something of the account stayed.
  AuthState done;
  if (first) done.failure = AuthFailure::localDataRemains;
  publish(std::move(done));
  marker->finish();
  if (clearing_ == marker) clearing_.reset();
  if (first) std::rethrow_exception(first);
}

async::Task<void> AuthController::signOutWork() {
  // The token revoked is the stored session's as the session ends, or the one a refresh under way
  // then is given in its place; this one when nothing could be read from the store.
  std::optional<std::string> shown;
  if (const auto* current = state().valueOrNull(); current && current->session) {
    shown = current->session->refreshToken;
  }
  auto store = services_.store;
  auto refresher = coordinator();
  // The service is told even when this machine could not forget all of the account (a keyring
  // that refuses the delete, a reset that fails): the session must not outlive the sign-out there.
  std::exception_ptr clearFailed;
  try {
    co_await clearLocalAccount();
  } catch (...) {
    clearFailed = std::current_exception();
  }
  const std::optional<std::string> refreshToken = co_await refresher->endedSessionToken(store, shown);
  if (refreshToken) {
    // Told last and allowed to fail: a user without network is signed out all the same.
    auto repository = services_.repository;
    try {
      co_await repository->logout(*refreshToken);
    } catch (const std::exception&) {
    }
  }
  if (clearFailed) std::rethrow_exception(clearFailed);
}

async::Task<bool> AuthController::deleteAccountWork(std::string confirmation) {
  confirmation = PhoneNumberNormalizer::toLatinDigits(confirmation);
  const AuthSession session = co_await ensureFreshSessionWork(false);
  auto repository = services_.repository;
  const bool telegramSessionRevoked = co_await repository->deleteAccount(session.accessToken, confirmation);
  co_await clearLocalAccount();
  co_return telegramSessionRevoked;
}

}  // namespace corvanta::authentication
