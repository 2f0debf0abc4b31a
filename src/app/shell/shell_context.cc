#include "app/shell/shell_context.h"

#include <gtkmm/widget.h>

#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "core/state/provider.h"

namespace corvanta::shell {

ShellContext::ShellContext(Gtk::Widget& shell, state::ProviderContainer& container, ShellInputs inputs)
    : shell_(shell), container_(container), inputs_(std::move(inputs)) {}

ShellContext::~ShellContext() = default;

widgets::Navigator* ShellContext::rootNavigator() const { return widgets::Navigator::rootOf(shell_); }

widgets::SnackBarMessenger* ShellContext::snackBars() const {
  auto* host = widgets::OverlayHost::rootOf(shell_);
  return host ? &host->messenger() : nullptr;
}

void ShellContext::track(const std::string& name, const telemetry::Properties& properties) {
  if (inputs_.track) {
    inputs_.track(name, properties);
    return;
  }
  if (auto service = container_.read(telemetry::telemetryProvider)) service->track(name, properties);
}

}  // namespace corvanta::shell
