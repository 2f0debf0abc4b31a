#pragma once

// Whether the application is in front of the user, as the one source every part asks: resumed while
// the main window is shown (mapped, not iconified, not hidden to the tray), focused or not; hidden
// and then paused while it is iconified or hidden; detached once it shuts down. Keyboard focus
// moving to another window is no change. The desktop side (a watch on the main window) feeds it.
//
//   auto sub = container.listen(platform::appLifecycleProvider, [](platform::AppLifecycleState s) {
//     if (s == platform::AppLifecycleState::resumed) ...;  // once per return to the front
//   });

#include <chrono>
#include <memory>
#include <string_view>

#include "core/async/task.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::platform {

// Declared from the front to the back; moves walk this order.
enum class AppLifecycleState { resumed, hidden, paused, detached };

std::string_view appLifecycleStateName(AppLifecycleState state);

class AppLifecycle final : public state::Controller<AppLifecycleState> {
 public:
  // The application starts in front of the user.
  AppLifecycle() : Controller(AppLifecycleState::resumed) {}

  // Moves to `target` through the states between (resumed, hidden, paused), so that listeners see
  // every step; nothing moves once detached.
  void moveTo(AppLifecycleState target);
  bool isResumed() const { return state() == AppLifecycleState::resumed; }

  // Work that must end before the process does, such as saving what the listener did; handed over
  // by a listener of the detached state. It runs at once.
  void keepForExit(async::Task<void> work);
  // The end of the process, after the main loop stopped: moves to detached, then runs the main
  // context until the work kept for the exit has ended, for at most `limit` (a stuck disk must not
  // keep a closed program alive). Whether all of it ended.
  bool shutDown(std::chrono::milliseconds limit);

 private:
  struct ExitWork;
  std::shared_ptr<ExitWork> exitWork_;
};

// One for the process; kept alive.
extern const state::ControllerProvider<AppLifecycle> appLifecycleProvider;

}  // namespace corvanta::platform
