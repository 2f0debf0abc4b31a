#pragma once

// Whether closing the window keeps the program running in the tray. One switch for the machine
// (not per user), on unless stored otherwise; the runner is told at the first read and at every
// change.
//
//   bool keep = container.read(keepInTrayProvider);
//   co_await container.controller(keepInTrayProvider).set(false);   // LocalSettingsException on failure

#include <memory>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::playback {

class LinuxMprisBridge;

class KeepInTray : public state::Controller<bool> {
 public:
  static constexpr const char* kKey = "desktop.keep_in_tray";

  KeepInTray(std::shared_ptr<storage::Preferences> store, LinuxMprisBridge& bridge);
  ~KeepInTray() override { *alive_ = false; }

  // Stores the switch, tells the runner, then publishes it. When either fails the previous value
  // stays published and LocalSettingsException is raised.
  async::Task<void> set(bool keep);

 private:
  static async::Task<void> tellRunner(LinuxMprisBridge* bridge, bool keep);

  std::shared_ptr<storage::Preferences> store_;
  LinuxMprisBridge& bridge_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope scope_;
};

// Over the process-wide preferences and media bridge; kept for the process.
extern const state::ControllerProvider<KeepInTray> keepInTrayProvider;

}  // namespace corvanta::playback
