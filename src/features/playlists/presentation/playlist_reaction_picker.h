#pragma once

// The reaction picker of a partner playlist's entry: a sheet of six emoji chips (the viewer's own
// reaction shown selected) and, when the viewer has reacted, a chip that takes it back.

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Widget;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::playlists {

// The sheet's result: an emoji, or none to take the reaction back.
struct PlaylistReactionChoice {
  std::optional<std::string> emoji;
};

// Shows the sheet; its route closes with a PlaylistReactionChoice, or with nothing when dismissed.
std::shared_ptr<widgets::ModalRoute> showPlaylistReactionPicker(Gtk::Widget& context,
                                                                std::optional<std::string> myReaction);

// The choice: an emoji or none (take it back); nothing when the sheet was dismissed.
async::Task<std::optional<std::optional<std::string>>> pickPlaylistReaction(Gtk::Widget& context,
                                                                            std::optional<std::string> myReaction);

}  // namespace corvanta::playlists
