#pragma once

#include "core/state/provider.h"
#include "features/authentication/presentation/sign_in_ports.h"

namespace corvanta::authentication {

// The sign-in screen's view of the real sign-in controller in a provider registry.
class AuthControllerPort final : public SignInPort {
 public:
  explicit AuthControllerPort(state::ProviderContainer& container);
  std::optional<AuthState> state() const override;
  void requestCode(std::string phoneNumber, std::string language) override;
  void resendCode() override;
  void verifyCode(std::string code) override;
  void verifyPassword(std::string password) override;
  void editPhoneNumber() override;

 private:
  state::ProviderContainer& container_;
  state::Subscription subscription_;
};

// The QR sign-in of the real sign-in controller: the controller's QR step seen as the QR view's phases.
// Polling runs while the screen asks for it and the application is in front of the user.
class AuthControllerQrLogin final : public QrLoginSource {
 public:
  explicit AuthControllerQrLogin(state::ProviderContainer& container);
  QrLoginState current() const override;
  void start() override;
  void retry() override;
  void cancel() override;
  void setActivity(QrPollingActivity activity) override;

  // The phase a controller state shows (idle unless the state is on the QR step or just left it).
  static QrLoginState fromState(const AuthState& state, bool started);

 private:
  void applyActivity();
  // Ends the QR sign-in once the controller has left it: signed in, on to the password, or back to
  // the phone step (a session end, a sign-out). The next sign-in screen starts on the phone step.
  void followController();

  state::ProviderContainer& container_;
  state::Subscription subscription_;
  state::Subscription lifecycle_;
  bool started_ = false;
  bool reachedQr_ = false;  // the controller has been on the QR step since start()
  QrPollingActivity screenActivity_ = QrPollingActivity::active;
};

}  // namespace corvanta::authentication
