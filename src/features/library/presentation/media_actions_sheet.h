#pragma once

// The one menu of actions of a media item: a bottom sheet of the rows that fit this item in this
// place; a choice closes it with its action, which is then carried out while the opener is there.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/library/application/media_actions.h"

namespace Gtk {
class Widget;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::library {

struct MediaActionsOptions {
  std::function<async::Task<std::string>()> getAccessToken{};
  std::function<void()> onToggleFavorite{};
  std::optional<MediaRowRemoval> removal{};
  std::function<void()> onRemove{};
  std::function<void(MediaRowMove)> onMove{};
  bool canMoveUp = true;
  bool canMoveDown = true;
  bool queueActions = true;
  bool downloadAction = true;
};

// Opens the sheet (drag handle, at most 560 wide and 85 % of the window high). `done`, when given,
// runs once the chosen action was started, or at once on a dismissal.
std::shared_ptr<widgets::ModalRoute> showMediaActionsSheet(Gtk::Widget& context, state::ProviderContainer& container,
                                                           const MediaItem& item, const std::string& userId,
                                                           MediaActionsOptions options = {},
                                                           std::function<void()> done = nullptr);

// Plays the item when nothing plays, else queues it (next, or at the end); the text to show.
async::Task<std::string> queueMediaItem(state::ProviderContainer& container, const l10n::AppLocalizations& texts,
                                        MediaItem item, bool next);

}  // namespace corvanta::library
