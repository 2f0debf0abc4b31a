/*
 * Works out what the playlists view shows from the values passed in: the filtered list, a row's
 * menu and the shelves on offer. The functions keep no state and call no service, so a caller runs
 * them again when the playlists, the online state or the layout change.
 */
#include "features/playlists/application/playlists_view_model.h"

#include <algorithm>

#include "features/home/domain/home_layout.h"

namespace corvanta::playlists {

std::vector<Playlist> filterPlaylists(const std::vector<Playlist>& playlists, std::optional<PlaylistType> type) {
  if (!type) return playlists;
  std::vector<Playlist> kept;
  for (const Playlist& playlist : playlists) {
    if (playlist.type() == *type) kept.push_back(playlist);
  }
  return kept;
}

std::vector<PlaylistRowMenuEntry> playlistRowMenu(const Playlist& playlist, bool online) {
  std::vector<PlaylistRowMenuEntry> entries{{PlaylistRowAction::addToShelf, true},
                                            {PlaylistRowAction::share, online},
                                            {PlaylistRowAction::copyLink, online}};
  // A private playlist gets the rename entry even when the viewer is not its owner, while the last
  // entry depends on ownership alone. An owner who is offline sees five entries with just the
  // first enabled.
  if (playlist.type() == PlaylistType::private_ || playlist.viewerIsOwner()) {
    entries.push_back({PlaylistRowAction::rename, online});
  }
  entries.push_back(
      {playlist.viewerIsOwner() ? PlaylistRowAction::deletePlaylist : PlaylistRowAction::leavePlaylist, online});
  return entries;
}

std::vector<PlaylistShelfChoice> playlistShelfChoices(const home::HomeLayout& layout,
                                                      const std::vector<telegram_sources::TelegramSourceGroup>& groups,
                                                      const std::string& playlistId) {
  std::vector<PlaylistShelfChoice> choices;
  auto add = [&](std::string key, std::string title) {
    // The lookup has to come before the push below, which moves the key away.
    const std::vector<std::string> ids = layout.playlistIdsFor(key);
    const bool holds = std::find(ids.begin(), ids.end(), playlistId) != ids.end();
    choices.push_back({std::move(key), std::move(title), static_cast<std::int64_t>(ids.size()), holds});
  };
  add("playlist_merge", "");
  for (const auto& group : groups) {
    if (group.content() == telegram_sources::ShelfContent::playlists) add("custom:" + group.id(), group.name());
  }
  return choices;
}

}  // namespace corvanta::playlists
