#include "core/platform/app_lifecycle.h"

namespace corvanta::platform {

std::string_view appLifecycleStateName(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      return "resumed";
    case AppLifecycleState::hidden:
      return "hidden";
    case AppLifecycleState::paused:
      return "paused";
    case AppLifecycleState::detached:
      return "detached";
  }
  return "resumed";
}

void AppLifecycle::moveTo(AppLifecycleState target) {
  // The states are declared front to back; a move walks them one step at a time.
  while (state() != target && state() != AppLifecycleState::detached) {
    const int from = static_cast<int>(state());
    setState(static_cast<AppLifecycleState>(static_cast<int>(target) > from ? from + 1 : from - 1));
  }
}

const state::ControllerProvider<AppLifecycle> appLifecycleProvider(
    [](state::Ref&) { return std::make_unique<AppLifecycle>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::platform
