#pragma once

// The update gate: a dialog that nothing but quitting the program closes when the running version is
// no longer supported, or a sheet offering the newer version (closing it puts that version aside for
// 7 days); and the sign-in screen's gate, which shows forced updates only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/authentication/presentation/sign_in_ports.h"
#include "features/engagement/domain/app_release.h"

namespace corvanta::widgets {
class Timer;
}

namespace corvanta::engagement {

// The release's notes: the "no longer supported" text for a forced update, else the release's title
// and body; then the running and the newest version.
class Notes : public Gtk::Box {
 public:
  Notes(AppRelease release, bool forced);
};

// "Update now": opens the first destination that opens; when none does, a snack bar shows the
// address to open elsewhere for 15 s. Disabled without a destination.
class UpdateButton : public Gtk::Button {
 public:
  static constexpr std::chrono::seconds kOpenFailedDuration{15};

  // `snackBarTimer` times the snack bar (main-loop timeouts when not given).
  UpdateButton(state::ProviderContainer& container, AppRelease release, widgets::Timer* snackBarTimer = nullptr);
  ~UpdateButton() override;

  const std::vector<std::string>& destinations() const { return destinations_; }

 protected:
  void on_clicked() override;

 private:
  state::ProviderContainer& container_;
  std::vector<std::string> destinations_;
  widgets::Timer* snackBarTimer_;
  async::TaskScope tasks_;
};

// The offered update: the release's notes, "Remind me in 7 days" (which closes the sheet) and the
// update button.
class UpdateSheet : public Gtk::Box {
 public:
  UpdateSheet(state::ProviderContainer& container, AppRelease release, std::function<void()> close);

  Gtk::Button& remindLaterButton() { return *remindLater_; }
  UpdateButton& updateButton() { return *update_; }

 private:
  Gtk::Button* remindLater_ = nullptr;
  UpdateButton* update_ = nullptr;
};

// Shows the gate for the pending update, if any, over `context`; true when the dialog or the sheet
// was shown (the forced dialog stays for the rest of the run). With `forcedOnly` an offered update
// shows nothing.
async::Task<bool> showUpdateGateIfAny(Gtk::Widget& context, state::ProviderContainer& container,
                                      bool forcedOnly = false);

// The sign-in screen's gate: forced updates only.
class SignInUpdateGate final : public authentication::UpdateGate {
 public:
  explicit SignInUpdateGate(state::ProviderContainer& container) : container_(container) {}
  void showIfRequired(Gtk::Widget& context) override;

 private:
  state::ProviderContainer& container_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::engagement
