#pragma once

// What the shell's collaborators share: the signed-in session and the shell's inputs, the provider
// registry, the two navigators, the root host's snack bars and the scope whose life is the shell's
// ("mounted": work started on it is dropped when the shell goes).

#include <functional>
#include <string>

#include "features/playback/application/play_callbacks.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/telemetry/telemetry_service.h"
#include "features/authentication/domain/auth_session.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class Navigator;
class SnackBarMessenger;
}  // namespace corvanta::widgets

namespace corvanta::shell {

using playback::PlayCallbacks;
using playback::QueuePageLoader;
using playback::ShelfPlayOptions;

// The shell's inputs, fixed for its life.
struct ShellInputs {
  authentication::AuthSession session;
  // The sign-out, handed on to the settings screen: completes when the account's data is wiped and
  // fails with the sign-out's failure.
  std::function<async::Task<void>()> signOut;
  // Used once at start-up.
  std::function<async::Task<void>()> ensureFreshSession;
  // Product events; empty: the telemetry service.
  std::function<void(const std::string& name, const telemetry::Properties& properties)> track;
};

class ShellContext {
 public:
  ShellContext(Gtk::Widget& shell, state::ProviderContainer& container, ShellInputs inputs);
  ~ShellContext();
  ShellContext(const ShellContext&) = delete;
  ShellContext& operator=(const ShellContext&) = delete;

  const authentication::AuthSession& session() const { return inputs_.session; }
  const std::string& userId() const { return inputs_.session.userId; }
  const ShellInputs& inputs() const { return inputs_; }
  state::ProviderContainer& container() { return container_; }

  // The application's root navigator (above the whole frame), or null outside one.
  widgets::Navigator* rootNavigator() const;
  // The content navigator above the tabs; null before the frame made it.
  widgets::Navigator* contentNavigator() const { return contentNavigator_; }
  void setContentNavigator(widgets::Navigator* navigator) { contentNavigator_ = navigator; }
  // The window's snack bars (the root host's), or null outside one.
  widgets::SnackBarMessenger* snackBars() const;

  async::TaskScope& mounted() { return mounted_; }
  // The play callbacks screens start playback with (empty before the shell made them).
  const PlayCallbacks& play() const { return play_; }
  void setPlay(PlayCallbacks play) { play_ = std::move(play); }
  // Reports a product event.
  void track(const std::string& name, const telemetry::Properties& properties = {});

 private:
  Gtk::Widget& shell_;
  state::ProviderContainer& container_;
  ShellInputs inputs_;
  widgets::Navigator* contentNavigator_ = nullptr;
  PlayCallbacks play_;
  async::TaskScope mounted_;
};

}  // namespace corvanta::shell
