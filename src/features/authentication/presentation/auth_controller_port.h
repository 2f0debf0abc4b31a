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

}  // namespace corvanta::authentication
