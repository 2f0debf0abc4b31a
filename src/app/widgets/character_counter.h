#pragma once

// The character counter under a text field with a length limit: "3/16" at the field's trailing
// end, following every edit. The limit is the entry's maximum length, or the one given for a
// multi-line buffer.

#include <glibmm/refptr.h>

namespace Gtk {
class Entry;
class Label;
class TextBuffer;
}  // namespace Gtk

namespace corvanta::widgets {

// A new label (named "character-counter") that counts the characters of `entry`; it lives in the
// caller's layout, usually right under the field.
Gtk::Label* makeCharacterCounter(Gtk::Entry& entry);
// The same counter over a multi-line buffer capped at `limit` characters (0: no cap shown).
Gtk::Label* makeCharacterCounter(const Glib::RefPtr<Gtk::TextBuffer>& buffer, int limit);

}  // namespace corvanta::widgets
