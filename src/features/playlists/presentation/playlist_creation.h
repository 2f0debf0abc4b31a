#pragma once

// Creating a playlist of the user's own: a name, a kind and whether what is added is copied to
// Saved Messages.

#include <optional>

#include "core/async/task.h"
#include "features/playlists/domain/playlist.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::playlists {

// Asks for the name (the kind picker only without `kind`, the Saved Messages switch preset to the
// archive consent), grants that consent when the switch is on, and creates the playlist. The new
// playlist, or none when the user gave up or the creation failed (its snack bar shown). A failed
// grant still creates the playlist, without the copies.
async::Task<std::optional<Playlist>> createPlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container,
                                                        std::optional<PlaylistKind> kind = std::nullopt);

}  // namespace corvanta::playlists
