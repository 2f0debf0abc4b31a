#include "features/authentication/presentation/sign_in_ports.h"

#include <gio/gio.h>


namespace corvanta::authentication {

void UnavailableQrLogin::start() {
  state_ = QrLoginState{QrLoginPhase::error, {}, AuthFailure::unavailable, std::nullopt};
  signalChanged().emit();
}

void UnavailableQrLogin::cancel() {
  state_ = QrLoginState{};
  signalChanged().emit();
}

bool openWithDefaultHandler(const std::string& uri) {
  GError* error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  // GLib allocates the error, so it is freed here.
  if (error) g_error_free(error);
  return opened;
}

}  // namespace corvanta::authentication
