#pragma once

// The playlist header's offline lines: how many of the playlist's media are ready, waiting, failed,
// unavailable or never requested, the ready duration, the Wi-Fi line while something waits and
// downloads may not run, when the playlist was last saved, and "Try again" for failed downloads.
// Also the confirmation of "Keep offline" and the hooks that run that command on a screen.

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "features/playlists/application/playlist_download_updates.h"
#include "features/playlists/application/playlist_keep_offline.h"
#include "features/playlists/domain/playlist_item.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playlists {

class PlaylistOfflineReadinessBlock final : public Gtk::Box {
 public:
  PlaylistOfflineReadinessBlock(state::ProviderContainer& container, std::string userId);

  // The playlist's entries and its last change, from the screen's live summary.
  void setPlaylist(std::vector<PlaylistItem> items, std::optional<time::DateTime> updatedAt);

  // The texts shown now, in order (none while the block is left out).
  std::vector<std::string> shownLines() const;
  // "Try again", or null while nothing failed.
  Gtk::Button* retryButton() const;

 private:
  void refresh();
  void retryFailed();

  state::ProviderContainer& container_;
  std::string userId_;
  std::vector<PlaylistItem> items_;
  std::optional<time::DateTime> updatedAt_;
  bool hasPlaylist_ = false;
  const l10n::AppLocalizations* texts_ = nullptr;  // the catalogue the lines were written in
  std::set<std::string> shownFailed_;
  Gtk::Box* lines_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  async::TaskScope scope_;
};

// The text the playlist screen shows for a wait reason (the hint while there is none).
std::string playlistDownloadWaitText(const l10n::AppLocalizations& texts, std::optional<PlaylistDownloadWait> wait);

// Asks whether to keep the playlist offline at the cost given; true only for "Keep offline".
async::Task<bool> confirmKeepOffline(Gtk::Widget& context, KeepOfflineCost cost, bool wifiOnly);

// The hooks of "Keep offline" on `screen`: the dialog above, the queued count or the failure in a
// snack bar, and `changed` when the controls must follow `keepingOffline`.
PlaylistKeepOffline::Hooks keepOfflineHooks(Gtk::Widget& screen, std::function<void()> changed);

}  // namespace corvanta::playlists
