#pragma once

// A length cap counted in user-perceived characters (a flag or a joined emoji counts once): text
// typed or pasted past the cap keeps its first characters.

#include <cstddef>

namespace Gtk {
class Entry;
class TextView;
}  // namespace Gtk

namespace corvanta::widgets {

void capGraphemes(Gtk::Entry& entry, std::size_t cap);
void capGraphemes(Gtk::TextView& view, std::size_t cap);

}  // namespace corvanta::widgets
