#pragma once

// What the batch actions need of the playlists feature: its add-to-playlist sheet and the words
// for its failures: by default the playlists feature's own; tests override them.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Widget;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

struct PlaylistSeams {
  // Shows the add-to-playlist sheet over `context` for `items` in batch mode; the number of items
  // it added, or none.
  std::function<async::Task<std::optional<int>>(Gtk::Widget& context, std::vector<MediaItem> items)>
      showAddToPlaylistSheet;
  // Shows the sheet for one item: the playlists that hold it ticked, unticking takes it out.
  std::function<async::Task<void>(Gtk::Widget& context, MediaItem item)> showAddOneToPlaylistSheet;
  // The text for a failed playlist change.
  std::function<std::string(const l10n::AppLocalizations& texts, std::exception_ptr error)> playlistErrorMessage;
};

extern const state::Provider<PlaylistSeams> playlistSeamsProvider;

// Reports "add_to_playlist_opened" with the first item's kind and the count, then shows the sheet
// for the items; the number it reports.
async::Task<std::optional<int>> openAddToPlaylistForSelection(Gtk::Widget& context, state::ProviderContainer& container,
                                                              std::vector<MediaItem> items);
// Reports "add_to_playlist_opened" with the item's kind and a count of 1, then shows the sheet for
// that one item.
async::Task<void> openAddToPlaylist(Gtk::Widget& context, state::ProviderContainer& container, MediaItem item);

}  // namespace corvanta::library
