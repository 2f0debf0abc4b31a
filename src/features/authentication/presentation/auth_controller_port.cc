#include "features/authentication/presentation/auth_controller_port.h"

#include "features/authentication/application/auth_controller.h"

namespace corvanta::authentication {

AuthControllerPort::AuthControllerPort(state::ProviderContainer& container) : container_(container) {
  subscription_ = container_.listen(authControllerProvider, [this](const auto&) { signalChanged().emit(); });
}

std::optional<AuthState> AuthControllerPort::state() const {
  const auto& value = container_.read(authControllerProvider);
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

}  // namespace corvanta::authentication
