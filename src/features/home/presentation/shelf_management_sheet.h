#pragma once

// The sheet a long press on a Home shelf opens: hide the shelf (with undo), move it past the nearest
// shown shelf, or open the customisation screen. The Home page keeps one ShelfManagement.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async/task_scope.h"
#include "features/home/application/shelf_management.h"
#include "features/home/domain/home_layout.h"

namespace Gtk {
class Widget;
}
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
}

namespace corvanta::home {

// The name of a shelf in the sheet and its undo message; a personal shelf whose group is unknown is
// "Personal shelf".
std::string shelfTitle(const l10n::AppLocalizations& texts, const HomeShelf& shelf,
                       const std::optional<std::string>& groupName);

class ShelfManagement {
 public:
  struct Callbacks {
    // The shell's customisation screen.
    std::function<void()> openShelfManager;
    // The name of a source group of the current library state, if loaded.
    std::function<std::optional<std::string>(const std::string& groupId)> groupName;
  };

  ShelfManagement(Gtk::Widget& page, state::ProviderContainer& container, Callbacks callbacks);

  // Shows the sheet for `shelf` and carries out the choice; nothing without a loaded layout.
  std::shared_ptr<widgets::ModalRoute> manageShelf(const HomeShelf& shelf);

 private:
  ShelfActionHooks hooksFor(const HomeShelf& shelf, const std::string& title);
  void carryOut(const HomeShelf& shelf, const std::string& title, ShelfAction action);

  Gtk::Widget& page_;
  state::ProviderContainer& container_;
  Callbacks callbacks_;
  std::weak_ptr<bool> pageAlive_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::home
