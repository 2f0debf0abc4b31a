#pragma once

// The tray menu's and the system media controls' side of the shell: the media bridge gets a binding
// with the labels of the current language and with favourite, shuffle and repeat acting on the
// current playback state; the audio handler gets the readings its controls show. A new binding
// replaces the previous one at creation and on every change of language; the shell's end unbinds it.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/playback/application/media_bridge.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::shell {

// What the binding reaches outside the shell; an empty operation does nothing.
struct ShellTrayDeps {
  std::function<const playback::PlaybackState&()> state;
  // Flips the item's favourite flag; fails when it could not.
  std::function<async::Task<void>(library::MediaItem)> toggleFavorite;
  std::function<async::Task<void>()> toggleShuffle;
  std::function<async::Task<void>()> cycleRepeat;
  std::function<void(std::shared_ptr<const playback::TrayBinding>)> bind;
  std::function<void(const std::shared_ptr<const playback::TrayBinding>&)> unbind;
  std::function<void()> refreshTray;
  // Reads the keep-in-tray setting (its first read tells the runner).
  std::function<void()> readKeepInTray;
  // Hands the audio handler its readings and lets it refresh its controls; only once the audio
  // service runs.
  std::function<void(const playback::SystemControlsBinding&)> setSystemControls;
};

// The tray's labels by the runner's keys, from `texts`.
std::map<std::string, std::string> trayLabels(const l10n::AppLocalizations& texts);

class ShellTray {
 public:
  explicit ShellTray(ShellTrayDeps deps);
  ~ShellTray();
  ShellTray(const ShellTray&) = delete;
  ShellTray& operator=(const ShellTray&) = delete;

  void syncTray(const l10n::AppLocalizations& texts);
  // The binding last handed to the bridge, or null.
  const std::shared_ptr<const playback::TrayBinding>& binding() const { return binding_; }

 private:
  struct Core;
  static async::Task<void> toggleFavorite(std::shared_ptr<Core> core);
  static async::Task<void> setShuffle(std::shared_ptr<Core> core, bool wanted);
  static async::Task<void> setRepeat(std::shared_ptr<Core> core, playback::PlaybackRepeatMode wanted);

  std::shared_ptr<Core> core_;
  std::shared_ptr<const playback::TrayBinding> binding_;
};

}  // namespace corvanta::shell
