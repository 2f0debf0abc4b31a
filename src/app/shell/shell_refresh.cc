/*
 * Turns lifecycle and network events into saves and refreshes. Once the watch is on, a return to
 * the front and a reconnection both invalidate the automatic-download playlists first and then
 * refresh the scope of the selected tab. The destructor undoes only what the watch began.
 */
#include "app/shell/shell_refresh.h"

namespace corvanta::shell {

using platform::AppLifecycleState;

ShellRefresh::~ShellRefresh() {
  if (!watching_) return;
  if (deps_.setForeground) deps_.setForeground(false);
  if (stopLifecycle_) stopLifecycle_();
  if (stopNetwork_) stopNetwork_();
}

void ShellRefresh::watchRefreshTriggers() {
  if (watching_) return;
  watching_ = true;
  if (deps_.setForeground) deps_.setForeground(true);
  if (deps_.listenLifecycle)
    stopLifecycle_ = deps_.listenLifecycle([this](AppLifecycleState state) { lifecycleChanged(state); });
  // Read before listening, so that a shell started offline takes the first online status for a
  // reconnection; the initial value, online, would hide it.
  if (deps_.networkStatus) lastStatus_ = deps_.networkStatus();
  if (deps_.listenNetwork)
    stopNetwork_ = deps_.listenNetwork([this](network::NetworkStatus status) { networkChanged(status); });
}

void ShellRefresh::lifecycleChanged(AppLifecycleState state) {
  const bool resumed = state == AppLifecycleState::resumed;
  if (deps_.setForeground) deps_.setForeground(resumed);
  // Detached falls back to saveNow when there is no saveBeforeExit; states other than paused and
  // detached save nothing.
  if (state == AppLifecycleState::detached && deps_.saveBeforeExit) {
    deps_.saveBeforeExit();
  } else if (state == AppLifecycleState::paused || state == AppLifecycleState::detached) {
    if (deps_.saveNow) deps_.saveNow();
  }
  if (!resumed) return;
  refreshPlaylistDownloads();
  refreshWhatIsOnScreen(refresh::RefreshCause::foreground);
  if (deps_.refreshRemoteConfig) deps_.refreshRemoteConfig();
}

void ShellRefresh::networkChanged(network::NetworkStatus status) {
  const network::NetworkStatus previous = lastStatus_;
  lastStatus_ = status;
  // Offline to online refreshes; online to online or offline to offline only updates lastStatus_.
  if (previous != network::NetworkStatus::offline || status == network::NetworkStatus::offline) return;
  refreshPlaylistDownloads();
  refreshWhatIsOnScreen(refresh::RefreshCause::reconnect);
}

bool ShellRefresh::refreshWhatIsOnScreen(refresh::RefreshCause cause) {
  if (!deps_.staleRefresh) return false;
  return deps_.staleRefresh(tabScope(deps_.tab ? deps_.tab() : 0), cause);
}

void ShellRefresh::refreshPlaylistDownloads() {
  if (!deps_.playlistsWithAutoDownloads || !deps_.invalidatePlaylistItems) return;
  for (const std::string& id : deps_.playlistsWithAutoDownloads()) deps_.invalidatePlaylistItems(id);
}

refresh::RefreshScope ShellRefresh::tabScope(int tab) {
  switch (tab) {
    case 0:
      return refresh::RefreshScope::home;
    case 1:
      return refresh::RefreshScope::chats;
    case 2:
      return refresh::RefreshScope::search;
    // Tab 3, and also a number outside the tabs.
    default:
      return refresh::RefreshScope::library;
  }
}

}  // namespace corvanta::shell
