#pragma once

// The page the player route shows, built from what the shell hands the full player.

#include <functional>
#include <string>

#include "app/widgets/navigator.h"
#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Widget;
}
namespace corvanta::playback {
class PlayerScreen;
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

// What the player route's keys do besides Escape.
struct PlayerRouteKeys {
  std::function<void()> toggle;             // Space
  std::function<void(int direction)> seek;  // the left arrow (-1), the right arrow (+1)
};

// The player route around `page` (a managed widget): Escape takes a full-screen video out of full
// screen, else asks the navigator to pop; Space and the arrows act on playback whichever of the
// page's controls has the keyboard (Return still presses a focused button). It opens with the
// keyboard on the page's first control.
Gtk::Widget& makePlayerRoute(playback::PlayerScreen& page, PlayerRouteKeys keys);

// Pushes the route on `navigator` with `transition`; once it has left, the keyboard goes back to
// the control that had it as the route came, then `closed` runs.
void pushPlayerRoute(widgets::Navigator& navigator, Gtk::Widget& route, const widgets::RouteTransition& transition,
                     std::function<void()> closed);

}  // namespace corvanta::shell
