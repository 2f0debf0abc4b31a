#pragma once

// What a long press on a Home shelf may do to that one shelf: hide it (with undo), move it past the
// nearest shown shelf above or below, or open the full customisation screen. Moves are worked out
// again against the layout current when they run, never against the one the sheet was opened on.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"
#include "features/home/domain/home_layout.h"

namespace corvanta::home {

class HomeLayoutController;

enum class ShelfAction { hide, up, down, customize };

// Both indexes are into the full shelf list, disabled shelves included.
struct ShelfNeighbour {
  std::int64_t own = 0;
  std::int64_t neighbour = 0;
  bool operator==(const ShelfNeighbour&) const = default;
};

// The nearest enabled shelf above (or below) the shelf with `key`; none at either end or for a key
// the list does not hold.
std::optional<ShelfNeighbour> shelfNeighbour(const std::vector<HomeShelf>& shelves, std::string_view key, bool up);

// How the page takes part in a shelf action. Every hook is called on the main loop.
struct ShelfActionHooks {
  // False once the Home page is gone: nothing more is shown then.
  std::function<bool()> screenAlive;
  // After a successful hide: offer to take it back (the page calls restoreShelf for it).
  std::function<void()> offerUndo;
  // A failed hide, move or restore, for a plain snack bar.
  std::function<void(std::exception_ptr)> reportFailure;
  // "Customize home".
  std::function<void()> openShelfManager;
};

// Carries out `action` for `shelf`. Failures go to reportFailure, never to the caller.
async::Task<void> runShelfAction(HomeLayoutController& controller, HomeShelf shelf, ShelfAction action,
                                 ShelfActionHooks hooks);
// Switches the shelf on again (the undo of a hide).
async::Task<void> restoreShelf(HomeLayoutController& controller, std::string key, ShelfActionHooks hooks);

}  // namespace corvanta::home
