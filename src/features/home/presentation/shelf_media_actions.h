#pragma once

// What Home's media tiles need of the library screens: the compact "more" button of an item and the
// opening of its actions sheet: the library's compact more button and its actions sheet; tests
// override both.

#include <functional>
#include <string>

#include "core/state/provider.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Widget;
}

namespace corvanta::home {

struct ShelfMediaActions {
  // Opens the item's actions sheet over `context`: the sheet's default options (queue actions and
  // the download action), no favourite toggle, removal or move.
  std::function<void(Gtk::Widget& context, const library::MediaItem& item, const std::string& userId)> open;
  // A managed compact button that opens the same sheet.
  std::function<Gtk::Widget*(const library::MediaItem& item, const std::string& userId)> moreButton;
};

extern const state::Provider<ShelfMediaActions> shelfMediaActionsProvider;

}  // namespace corvanta::home
