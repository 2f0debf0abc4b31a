#pragma once

// The one place where the Search tab builds a media result row. A plain stand-in row for now; the
// library's media tile takes its place here.

#include <cstdint>

namespace Gtk {
class Widget;
}

namespace corvanta::library {
class MediaItem;
}

namespace corvanta::search {

Gtk::Widget* createSearchMediaRow();
// `showKind`: the kind badge (the `all` scope only); `playlistCount`: 0 shows none.
void bindSearchMediaRow(Gtk::Widget& row, const library::MediaItem& item, std::int64_t playlistCount, bool showKind);

}  // namespace corvanta::search
