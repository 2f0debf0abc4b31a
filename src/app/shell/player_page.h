#pragma once

// The page the player route shows, built from what the shell hands the full player.

#include <functional>
#include <string>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Widget;
}
namespace corvanta::widgets {
class Navigator;
}

namespace corvanta::shell {

class AppShell;

struct PlayerPageArgs {
  std::string userId;
  std::function<async::Task<void>(library::MediaItem item)> onToggleFavorite;
  // Closes the player and opens the item's source chat; absent until the media callbacks exist.
  std::function<void(const library::MediaItem& item)> onOpenSource;
  // Set while the playing queue is paged; completes with the number of entries it appended.
  std::function<async::Task<int>()> onLoadMore;
  bool withQueue = false;
  // Opens the support conversation about a playback problem on the root navigator.
  std::function<void(widgets::Navigator& root)> openSupport;
};

// The player page (a managed widget).
Gtk::Widget* makePlayerPage(AppShell& shell, const PlayerPageArgs& args);

}  // namespace corvanta::shell
