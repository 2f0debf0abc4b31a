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
#include <functional>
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
  // every step; nothing moves once detached (only stay() leaves it).
  void moveTo(AppLifecycleState target);
  bool isResumed() const { return state() == AppLifecycleState::resumed; }

  // Work that must end before the process does, such as saving what the listener did; handed over
  // by a listener of the detached state. It runs at once.
  void keepForExit(async::Task<void> work);
  // The end of the program, with the main loop still running: moves to detached and calls `saved`
  // on the main loop once the work kept for the exit has ended, or `limit` after (a stuck disk must
  // not keep a closed program alive), whichever comes first; at once when there is none.
  void prepareExit(std::chrono::milliseconds limit, std::function<void()> saved);
  // Calls off an exit being prepared (the user launched the program again): back to paused, as a
  // hidden window; that exit's `saved` is never called. The work kept for it still runs to its end.
  void stay();
  // The end of the process, after the main loop stopped: moves to detached, then runs the main
  // context until the work kept for the exit has ended, for at most `limit` (a stuck disk must not
  // keep a closed program alive); not again when a prepared exit already gave it its time. Whether
  // all of it ended.
  bool shutDown(std::chrono::milliseconds limit);

 private:
  struct ExitWork;
  std::shared_ptr<ExitWork> exitWork_;
};

// One for the process; kept alive.
extern const state::ControllerProvider<AppLifecycle> appLifecycleProvider;

}  // namespace corvanta::platform
