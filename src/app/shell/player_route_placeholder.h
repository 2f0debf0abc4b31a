#pragma once

// The page the player route shows: what the full player is given. Until the full player exists,
// `makePlayerPage` builds a plain stand-in from these.

#include <functional>
#include <string>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Widget;
}

namespace corvanta::shell {

class AppShell;

struct PlayerPageArgs {
  std::string userId;
  std::function<async::Task<void>(library::MediaItem item)> onToggleFavorite;
  std::function<async::Task<void>(library::MediaItem item)> onOpenSource;
  // Set while the playing queue is paged; completes with the number of entries it appended.
  std::function<async::Task<int>()> onLoadMore;
  bool withQueue = false;
};

// The player page (a managed widget).
Gtk::Widget* makePlayerPage(AppShell& shell, const PlayerPageArgs& args);

}  // namespace corvanta::shell
