/*
 * Adapts the shared sign-in controller, looked up in the provider container on each use, to the
 * two interfaces the sign-in screen talks to. Calls go straight through to the controller, and its
 * state changes come back as a plain signal after which the screen reads the state again. The QR
 * side also keeps its own flags, because the controller's step alone does not tell whether this
 * screen began a QR sign-in.
 */
#include "features/authentication/presentation/auth_controller_port.h"

#include "core/platform/app_lifecycle.h"
#include "features/authentication/application/auth_controller.h"

namespace corvanta::authentication {

AuthControllerPort::AuthControllerPort(state::ProviderContainer& container) : container_(container) {
  subscription_ = container_.listen(authControllerProvider, [this](const auto&) { signalChanged().emit(); });
}

std::optional<AuthState> AuthControllerPort::state() const {
  const auto& value = container_.read(authControllerProvider);
  // An error and a value that has not arrived yet both read as no state.
  if (value.hasError() || !value.valueOrNull()) return std::nullopt;
  return *value.valueOrNull();
}

void AuthControllerPort::requestCode(std::string phoneNumber, std::string language) {
  container_.controller(authControllerProvider).requestCode(std::move(phoneNumber), std::move(language));
}
void AuthControllerPort::resendCode() { container_.controller(authControllerProvider).resendCode(); }
void AuthControllerPort::verifyCode(std::string code) {
  container_.controller(authControllerProvider).verifyCode(std::move(code));
}
void AuthControllerPort::verifyPassword(std::string password) {
  container_.controller(authControllerProvider).verifyPassword(std::move(password));
}
void AuthControllerPort::editPhoneNumber() { container_.controller(authControllerProvider).editPhoneNumber(); }

AuthControllerQrLogin::AuthControllerQrLogin(state::ProviderContainer& container) : container_(container) {
  subscription_ = container_.listen(authControllerProvider, [this](const auto&) {
    // Runs before the signal, so that listeners calling current() already see the QR sign-in
    // ended.
    followController();
    signalChanged().emit();
  });
  lifecycle_ = container_.listen(platform::appLifecycleProvider, [this](const auto&) { applyActivity(); });
}

// The order of the checks decides: an expired code on the QR step gives expired rather than error,
// and any other failure there hides a code that is still in the state.
QrLoginState AuthControllerQrLogin::fromState(const AuthState& state, bool started) {
  QrLoginState qr;
  qr.refreshAvailableAt = state.qrRefreshAvailableAt();
  if (!started) return qr;
  if (state.step == AuthStep::authenticated || state.step == AuthStep::password) {
    qr.phase = QrLoginPhase::done;  // the sign-in controller leads on from here
  } else if (state.failure == AuthFailure::expired) {
    qr.phase = QrLoginPhase::expired;
  } else if (state.failure && state.step == AuthStep::qr) {
    qr.phase = QrLoginPhase::error;
    qr.failure = state.failure;
  } else if (state.step == AuthStep::qr && state.qrUrl) {
    qr.phase = QrLoginPhase::showing;
    qr.payload = *state.qrUrl;
  } else if (state.failure) {
    qr.phase = QrLoginPhase::error;
    qr.failure = state.failure;
  } else {
    // Started, but with neither a code nor a failure yet, for instance while the controller is
    // still on the phone step.
    qr.phase = QrLoginPhase::loading;
  }
  return qr;
}

QrLoginState AuthControllerQrLogin::current() const {
  const auto& value = container_.read(authControllerProvider);
  const AuthState* state = value.valueOrNull();
  return state ? fromState(*state, started_) : QrLoginState{};
}

void AuthControllerQrLogin::followController() {
  if (!started_) return;
  const AuthState* state = container_.read(authControllerProvider).valueOrNull();
  if (!state) return;
  if (state->step == AuthStep::qr) {
    reachedQr_ = true;
    return;
  }
  // Leaving for the phone step counts only once the QR step was reached; otherwise a change
  // arriving between start() and that step would end the sign-in at once.
  if (state->step == AuthStep::authenticated || state->step == AuthStep::password || reachedQr_) {
    started_ = false;
    reachedQr_ = false;
  }
}

void AuthControllerQrLogin::start() {
  // Set before the controller call, so that a change it reports meanwhile is already judged as
  // part of this new attempt.
  started_ = true;
  reachedQr_ = false;
  container_.controller(authControllerProvider).startQrLogin();
  signalChanged().emit();
}

void AuthControllerQrLogin::retry() { container_.controller(authControllerProvider).retryQrPolling(); }

void AuthControllerQrLogin::cancel() {
  if (!started_) return;
  started_ = false;
  reachedQr_ = false;
  // Back to the phone step, which also stops the polling.
  container_.controller(authControllerProvider).editPhoneNumber();
  signalChanged().emit();
}

void AuthControllerQrLogin::setActivity(QrPollingActivity activity) {
  screenActivity_ = activity;
  applyActivity();
}

void AuthControllerQrLogin::applyActivity() {
  // The screen's wish is kept apart from what is applied: active becomes paused while the
  // application is not resumed, and active again on return.
  const bool inFront = container_.read(platform::appLifecycleProvider) == platform::AppLifecycleState::resumed;
  container_.controller(authControllerProvider)
      .setQrPollingActivity(inFront ? screenActivity_ : QrPollingActivity::paused);
}

}  // namespace corvanta::authentication
