#pragma once

// The character counter under a text field with a length limit: "3/16" at the field's trailing
// end, following every edit. The limit is the entry's maximum length.

namespace Gtk {
class Entry;
class Label;
}  // namespace Gtk

namespace corvanta::widgets {

// A new label (named "character-counter") that counts the characters of `entry`; it lives in the
// caller's layout, usually right under the field.
Gtk::Label* makeCharacterCounter(Gtk::Entry& entry);

}  // namespace corvanta::widgets
