#pragma once

// The name of the screen the user sees ("home" at start), written by the shell's navigation and read
// by the crash reports and the feedback diagnostics.

#include <string>

#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::navigation {

class CurrentScreen : public state::Controller<std::string> {
 public:
  static constexpr const char* kInitial = "home";
  CurrentScreen() : Controller(kInitial) {}
  // Listeners hear only of real changes.
  void show(std::string name);
};

extern const state::ControllerProvider<CurrentScreen> currentScreenProvider;

}  // namespace corvanta::navigation
