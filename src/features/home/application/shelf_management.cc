/*
 * Turns the action picked for one shelf into calls on the HomeLayoutController and sends failures
 * back through the page's hooks. runShelfAction dispatches to hideShelf or moveShelf, and
 * restoreShelf reverses a hide. A move asks shelfNeighbour for positions just before it reorders,
 * so both indexes belong to the current list.
 */
#include "features/home/application/shelf_management.h"

#include <algorithm>
#include <utility>

#include "features/home/application/home_layout_controller.h"

namespace corvanta::home {

std::optional<ShelfNeighbour> shelfNeighbour(const std::vector<HomeShelf>& shelves, std::string_view key, bool up) {
  auto found = std::find_if(shelves.begin(), shelves.end(), [key](const HomeShelf& s) { return s.key == key; });
  if (found == shelves.end()) return std::nullopt;
  const std::int64_t own = found - shelves.begin();
  const std::int64_t step = up ? -1 : 1;
  // Signed indexes let the walk step to -1 and stop there. With A on, B off and C on, moving C up
  // starts at 1, passes B and returns {2, 0}.
  for (std::int64_t i = own + step; i >= 0 && i < static_cast<std::int64_t>(shelves.size()); i += step) {
    if (shelves[static_cast<std::size_t>(i)].enabled) return ShelfNeighbour{own, i};
  }
  return std::nullopt;
}

namespace {

bool stillShown(const ShelfActionHooks& hooks) { return !hooks.screenAlive || hooks.screenAlive(); }

async::Task<void> hideShelf(HomeLayoutController& controller, std::string key, ShelfActionHooks hooks) {
  co_await controller.setEnabled(key, false);
  // A failed setEnabled throws past this line, so undo is offered only for a hide that went
  // through. The page is asked again because it may have closed during the wait.
  if (stillShown(hooks) && hooks.offerUndo) hooks.offerUndo();
}

async::Task<void> moveShelf(HomeLayoutController& controller, std::string key, bool up) {
  // The layout may have changed while the sheet was open.
  const HomeLayout* layout = controller.state().valueOrNull();
  if (!layout) co_return;
  auto pair = shelfNeighbour(layout->shelves, key, up);
  if (!pair) co_return;
  co_await controller.reorder(pair->own, pair->neighbour);
}

}  // namespace

async::Task<void> runShelfAction(HomeLayoutController& controller, HomeShelf shelf, ShelfAction action,
                                 ShelfActionHooks hooks) {
  if (!stillShown(hooks)) co_return;
  if (action == ShelfAction::customize) {
    if (hooks.openShelfManager) hooks.openShelfManager();
    co_return;
  }
  std::exception_ptr failure;
  try {
    if (action == ShelfAction::hide) {
      co_await hideShelf(controller, shelf.key, hooks);
    } else {
      co_await moveShelf(controller, shelf.key, action == ShelfAction::up);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && stillShown(hooks) && hooks.reportFailure) hooks.reportFailure(failure);
}

// Unlike runShelfAction, this does not ask for the page first: the shelf is switched on even if
// the page is gone, and only the report depends on it.
async::Task<void> restoreShelf(HomeLayoutController& controller, std::string key, ShelfActionHooks hooks) {
  std::exception_ptr failure;
  try {
    co_await controller.setEnabled(key, true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && stillShown(hooks) && hooks.reportFailure) hooks.reportFailure(failure);
}

}  // namespace corvanta::home
