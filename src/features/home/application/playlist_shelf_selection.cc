/*
 * Holds the ticked ids and works out everything else from the playlists passed to each call, so
 * the lock on a kind goes away once no listed playlist is selected. toggle checks neither the
 * limit nor the kind; a caller asks canChange first.
 */
#include "features/home/application/playlist_shelf_selection.h"

#include <algorithm>

namespace corvanta::home {

PlaylistShelfSelection::PlaylistShelfSelection(const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    if (!contains(id)) ids_.push_back(id);
  }
}

bool PlaylistShelfSelection::contains(const std::string& id) const {
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

std::optional<playlists::PlaylistKind> PlaylistShelfSelection::kind(const std::vector<playlists::Playlist>& listed) const {
  for (const auto& playlist : listed) {
    if (contains(playlist.id())) return playlist.kind();
  }
  return std::nullopt;
}

PlaylistShelfHelp PlaylistShelfSelection::help(const std::vector<playlists::Playlist>& listed) const {
  // Tested before the kind, so a full selection reports full even when its kind is known. The
  // constructor does not cut its input, hence >= and not ==.
  if (ids_.size() >= kPlaylistShelfPickLimit) return PlaylistShelfHelp::full;
  auto selected = kind(listed);
  if (!selected) return PlaylistShelfHelp::description;
  return *selected == playlists::PlaylistKind::audio ? PlaylistShelfHelp::lockedAudio : PlaylistShelfHelp::lockedVideo;
}

bool PlaylistShelfSelection::canChange(const std::string& id, playlists::PlaylistKind playlistKind,
                                       const std::vector<playlists::Playlist>& listed) const {
  // Comes before the limit, or a full selection could no longer be unticked.
  if (contains(id)) return true;
  if (ids_.size() >= kPlaylistShelfPickLimit) return false;
  auto selected = kind(listed);
  return !selected || *selected == playlistKind;
}

void PlaylistShelfSelection::toggle(const std::string& id) {
  auto found = std::find(ids_.begin(), ids_.end(), id);
  if (found != ids_.end()) {
    ids_.erase(found);
  } else {
    ids_.push_back(id);
  }
}

// An empty list makes all selected ids stale, so pass the playlists only once they are loaded.
std::vector<std::string> PlaylistShelfSelection::staleIds(const std::vector<playlists::Playlist>& listed) const {
  std::vector<std::string> out;
  for (const auto& id : ids_) {
    bool found = std::any_of(listed.begin(), listed.end(), [&id](const playlists::Playlist& p) { return p.id() == id; });
    if (!found) out.push_back(id);
  }
  return out;
}

}  // namespace corvanta::home
