// QR sign-in: a challenge whose text the screen draws, polled every 3 s while the application is in
// front, until it is accepted, asks for the two-step password, or fails.

#include <chrono>
#include <utility>
#include <variant>

#include "core/async/clock.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/authentication_repository.h"
#include "features/authentication/data/device_identity_store.h"

namespace corvanta::authentication {

namespace {
constexpr auto kPollInterval = std::chrono::seconds(3);
}  // namespace

void AuthController::startQrLogin() {
  if (!services_.qr || !isActionAvailable(AuthAction::startQrLogin)) return;
  stopQrPolling();
  qrStopped_ = false;
  async::spawn(scope_, startQrLoginFlow());
}

async::Task<void> AuthController::startQrLoginFlow() {
  auto challenge = std::make_shared<std::optional<std::string>>();
  auto generation = std::make_shared<std::uint64_t>(0);
  Work work = [this, challenge, generation](AuthState before, std::uint64_t loginGeneration) {
    *generation = loginGeneration;
    return startQrLoginWork(std::move(before), loginGeneration, challenge);
  };
  co_await run(AuthAction::startQrLogin, work);
  if (*challenge) startQrPollingIfNeeded(*challenge, *generation);
}

async::Task<AuthState> AuthController::startQrLoginWork(AuthState before, std::uint64_t,
                                                        std::shared_ptr<std::optional<std::string>> challenge) {
  auto qr = services_.qr;
  QrLoginWaiting waiting = co_await qr->startQrLogin();
  *challenge = waiting.challengeId;
  qrDeviceId_ = DeviceIdentityStore::newDeviceId();
  before.step = AuthStep::qr;
  before.challengeId = waiting.challengeId;
  before.qrUrl = waiting.url;
  before.qrExpiresAt = waiting.expiresAt;
  before.phoneNumber.reset();
  co_return before;
}

void AuthController::startQrPollingIfNeeded(std::optional<std::string> challengeId,
                                            std::optional<std::uint64_t> generation) {
  if (qrActivity_ == QrPollingActivity::paused || qrPoll_ || qrStopped_ || !services_.qr) return;
  const AuthState* current = state().valueOrNull();
  if (!current || current->step != AuthStep::qr) return;
  if (!challengeId) challengeId = current->challengeId;
  if (!challengeId) return;
  const auto loginGeneration = generation.value_or(loginGeneration_);
  const auto pollGeneration = qrPollGeneration_;
  if (!qrDeviceId_) qrDeviceId_ = DeviceIdentityStore::newDeviceId();
  const bool immediately = std::exchange(pollImmediately_, false);
  const auto loop = ++qrLoops_;
  qrPoll_ = loop;
  // A loop that ended for a pause, a retry or a new challenge is followed by the one now due.
  auto onDone = [this, loop](async::Outcome<void>) {
    if (qrPoll_ != loop) return;
    qrPoll_.reset();
    startQrPollingIfNeeded();
  };
  async::spawn(scope_, pollQrLogin(*challengeId, loginGeneration, pollGeneration, *qrDeviceId_, immediately), onDone);
}

bool AuthController::stillShowing(const std::string& challengeId, std::uint64_t generation) const {
  if (!owns(generation) || completing_) return false;
  const AuthState* current = state().valueOrNull();
  return current && current->step == AuthStep::qr && current->challengeId == challengeId && !current->isLoading;
}

bool AuthController::stillWaitingOn(const std::string& challengeId, std::uint64_t generation,
                                    std::uint64_t pollGeneration) const {
  if (qrActivity_ != QrPollingActivity::active || pollGeneration != qrPollGeneration_ || !owns(generation)) {
    return false;
  }
  const AuthState* current = state().valueOrNull();
  return current && current->step == AuthStep::qr && current->challengeId == challengeId;
}

async::Task<void> AuthController::pollQrLogin(std::string challengeId, std::uint64_t generation,
                                              std::uint64_t pollGeneration, std::string deviceId, bool immediately) {
  auto qr = services_.qr;
  for (bool first = true;; first = false) {
    if (!(first && immediately)) co_await async::delay(kPollInterval);
    if (!stillWaitingOn(challengeId, generation, pollGeneration)) co_return;

    std::optional<QrLoginOutcome> outcome;
    std::exception_ptr error;
    bool completionFailed = false;
    try {
      outcome = co_await qr->pollQrLogin(challengeId, deviceId, kPlatform);
    } catch (...) {
      error = std::current_exception();
    }
    const bool approval = outcome && !std::holds_alternative<QrLoginWaiting>(*outcome);
    if (!stillWaitingOn(challengeId, generation, pollGeneration)) {
      // The service spends an approval with the answer that carries it: a later poll finds the code
      // gone. An approval that comes to a loop a retry or a pause has replaced still signs in while
      // its code is the one shown; any other late answer is dropped.
      if (!approval || !stillShowing(challengeId, generation)) co_return;
    }
    if (approval) {
      // This answer ends the sign-in: what the other loops asked before it is dropped.
      ++qrPollGeneration_;
      qrStopped_ = true;
    }

    if (outcome) {
      AuthState current = *state().valueOrNull();
      current.failure.reset();
      current.rateLimitAfterSeconds.reset();
      if (auto* waiting = std::get_if<QrLoginWaiting>(&*outcome)) {
        current.qrUrl = waiting->url;
        current.qrExpiresAt = waiting->expiresAt;
        publish(std::move(current));
        continue;
      }
      if (std::holds_alternative<QrLoginPasswordRequired>(*outcome)) {
        current.step = AuthStep::password;
        publish(std::move(current));
        co_return;
      }
      AuthSession session = std::get<QrLoginAuthenticated>(std::move(*outcome)).session;
      std::optional<AuthState> done;
      try {
        done = co_await complete(std::move(current), std::move(session), deviceId, generation);
      } catch (...) {
        error = std::current_exception();
        completionFailed = true;
      }
      if (done) {
        if (owns(generation)) publish(std::move(*done));
        co_return;
      }
      if (!stillShowing(challengeId, generation)) co_return;
    }

    AuthState failed = *state().valueOrNull();
    bool stop = false;
    try {
      std::rethrow_exception(error);
    } catch (const AuthApiException& e) {
      const auto failure = apiFailure(e);
      if (failure == AuthFailure::throttled && e.retryAfterSeconds()) {
        failed.rateLimitedUntil[AuthAction::startQrLogin] =
            async::currentClock().now() + std::chrono::seconds(*e.retryAfterSeconds());
      }
      failed.failure = failure;
      failed.rateLimitAfterSeconds = e.retryAfterSeconds();
      stop = failure != AuthFailure::connection && failure != AuthFailure::unavailable;
    } catch (...) {
      // A local step of the completion failed: the accepted code is spent, so polling it again
      // only finds it expired. The user asks for a new one.
      failed.failure = completionFailed ? AuthFailure::unexpected : AuthFailure::connection;
      failed.rateLimitAfterSeconds.reset();
      stop = completionFailed;
    }
    publish(std::move(failed));
    if (stop) {
      qrStopped_ = true;
      co_return;
    }
  }
}

void AuthController::retryQrPolling() {
  const AuthState* current = state().valueOrNull();
  if (!current || current->step != AuthStep::qr) return;
  if (current->failure != AuthFailure::connection && current->failure != AuthFailure::unavailable) return;
  ++qrPollGeneration_;
  pollImmediately_ = true;
  startQrPollingIfNeeded();
}

void AuthController::setQrPollingActivity(QrPollingActivity activity) {
  if (activity == qrActivity_) return;
  qrActivity_ = activity;
  ++qrPollGeneration_;
  if (activity == QrPollingActivity::active) {
    pollImmediately_ = true;
    startQrPollingIfNeeded();
  }
}

void AuthController::stopQrPolling() {
  ++qrPollGeneration_;
  qrDeviceId_.reset();
  qrStopped_ = true;
}

}  // namespace corvanta::authentication
