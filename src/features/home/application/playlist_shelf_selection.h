#pragma once

// The rules of the playlist shelf picker: at most 10 playlists, all of one kind, kept in the order
// they were ticked. Ids of playlists deleted since still count and are saved again.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "features/playlists/domain/playlist.h"

namespace corvanta::home {

inline constexpr std::size_t kPlaylistShelfPickLimit = 10;

// Which help line the picker shows.
enum class PlaylistShelfHelp { full, lockedAudio, lockedVideo, description };

class PlaylistShelfSelection {
 public:
  // Repeated ids are kept once, where they first stand.
  explicit PlaylistShelfSelection(const std::vector<std::string>& ids = {});

  const std::vector<std::string>& ids() const { return ids_; }
  bool contains(const std::string& id) const;

  // The kind of the first listed playlist (in the list's order) that is selected; none when no
  // listed playlist is selected.
  std::optional<playlists::PlaylistKind> kind(const std::vector<playlists::Playlist>& listed) const;
  PlaylistShelfHelp help(const std::vector<playlists::Playlist>& listed) const;
  // A selected id can always change; another only below the limit and when its kind fits.
  bool canChange(const std::string& id, playlists::PlaylistKind playlistKind,
                 const std::vector<playlists::Playlist>& listed) const;
  // Ticking puts the id at the end; unticking removes it.
  void toggle(const std::string& id);
  // Selected ids that no listed playlist has, in selection order.
  std::vector<std::string> staleIds(const std::vector<playlists::Playlist>& listed) const;

 private:
  std::vector<std::string> ids_;
};

}  // namespace corvanta::home
