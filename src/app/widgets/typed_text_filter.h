#pragma once

#include <cstdint>

namespace Gtk {
class Entry;
}

namespace corvanta::widgets {

using CharacterTest = bool (*)(std::uint32_t character);

// Drops the characters `allowed` refuses from what is typed or pasted into `entry`, keeping the
// rest of the same insertion.
void keepOnlyTypedCharacters(Gtk::Entry& entry, CharacterTest allowed);

}  // namespace corvanta::widgets
