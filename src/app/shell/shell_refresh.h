#pragma once

// The shell's refresh on the application's return to the front and on reconnection: it tells the
// network status whether the application is in front, saves playback when the application leaves,
// and refreshes what the selected tab shows. Downloads resume with the root's worker session, which
// follows every return by itself.

#include <functional>
#include <string>
#include <vector>

#include "core/network/network_status_controller.h"
#include "core/platform/app_lifecycle.h"
#include "core/refresh/stale_refresh.h"

namespace corvanta::shell {

// Stops a listener.
using ShellUnlisten = std::function<void()>;

// What the refresh reaches outside the shell; an empty operation does nothing.
struct ShellRefreshDeps {
  std::function<void(bool)> setForeground;
  std::function<ShellUnlisten(std::function<void(platform::AppLifecycleState)>)> listenLifecycle;
  std::function<ShellUnlisten(std::function<void(network::NetworkStatus)>)> listenNetwork;
  std::function<network::NetworkStatus()> networkStatus;
  std::function<void()> saveNow;
  // The save at the end of the process, which the exit waits for; without it, saveNow.
  std::function<void()> saveBeforeExit;
  // The user's playlists with automatic downloads (empty while not loaded).
  std::function<std::vector<std::string>()> playlistsWithAutoDownloads;
  std::function<void(const std::string&)> invalidatePlaylistItems;
  std::function<bool(refresh::RefreshScope, refresh::RefreshCause)> staleRefresh;
  std::function<void()> refreshRemoteConfig;
  std::function<int()> tab;
};

class ShellRefresh {
 public:
  explicit ShellRefresh(ShellRefreshDeps deps) : deps_(std::move(deps)) {}
  // Leaves the foreground work of the network status and stops listening.
  ~ShellRefresh();
  ShellRefresh(const ShellRefresh&) = delete;
  ShellRefresh& operator=(const ShellRefresh&) = delete;

  // Installed once by the start-up.
  void watchRefreshTriggers();
  void lifecycleChanged(platform::AppLifecycleState state);
  // The result of the stale-data refresh: false when it was skipped.
  bool refreshWhatIsOnScreen(refresh::RefreshCause cause);
  void refreshPlaylistDownloads();

  static refresh::RefreshScope tabScope(int tab);

 private:
  void networkChanged(network::NetworkStatus status);

  ShellRefreshDeps deps_;
  bool watching_ = false;
  network::NetworkStatus lastStatus_ = network::NetworkStatus::online;
  ShellUnlisten stopLifecycle_;
  ShellUnlisten stopNetwork_;
};

}  // namespace corvanta::shell
