/*
 * Each overload checks its widget's text on every change and, when it holds more graphemes than
 * the cap, writes back the shortened text. That write fires the change signal again, and the
 * nested run ends at the count check.
 */
#include "app/widgets/grapheme_cap.h"

#include <gtkmm/entry.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <string>

#include "core/localization/unicode_text.h"

namespace corvanta::widgets {

void capGraphemes(Gtk::Entry& entry, std::size_t cap) {
  entry.signal_changed().connect([&entry, cap] {
    const std::string text = entry.get_text().raw();
    if (localization::graphemeCount(text) <= cap) return;
    const int position = entry.get_position();
    entry.set_text(std::string(localization::firstGraphemes(text, cap)));
    // The old position may lie past the shortened end, so it is clamped.
    entry.set_position(std::min(position, static_cast<int>(entry.get_text_length())));
  });
}

void capGraphemes(Gtk::TextView& view, std::size_t cap) {
  auto buffer = view.get_buffer();
  // A raw pointer, since a counted one in the buffer's own handler would keep the buffer alive.
  buffer->signal_changed().connect([buffer = buffer.operator->(), cap] {
    const std::string text = buffer->get_text().raw();
    if (localization::graphemeCount(text) <= cap) return;
    buffer->set_text(std::string(localization::firstGraphemes(text, cap)));
    buffer->place_cursor(buffer->end());
  });
}

}  // namespace corvanta::widgets
