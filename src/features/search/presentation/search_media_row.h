#pragma once

// The one place where the Search tab builds a media result row: the library's media tile.

#include <cstdint>
#include <functional>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Widget;
}

namespace corvanta::library {
class MediaItem;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::search {

struct SearchMediaRowActions {
  // Given: the row's favourite button and the favourite entry of its actions sheet.
  std::function<void()> onToggleFavorite;
  std::function<async::Task<std::string>()> getAccessToken;
};

Gtk::Widget* createSearchMediaRow(state::ProviderContainer& container);
// `showKind`: the kind badge (the `all` scope only); `playlistCount`: 0 shows none. The list's
// activation plays the row, so the tile itself is given no tap.
void bindSearchMediaRow(Gtk::Widget& row, const library::MediaItem& item, const std::string& userId,
                        std::int64_t playlistCount, bool showKind, SearchMediaRowActions actions = {});

}  // namespace corvanta::search
