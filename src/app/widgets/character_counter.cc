#include "app/widgets/character_counter.h"

#include <gtkmm.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {

namespace {

Gtk::Label* makeCounterLabel() {
  auto* counter = Gtk::make_managed<Gtk::Label>();
  counter->set_name("character-counter");
  counter->set_xalign(1);
  theme::applyTextStyle(*counter, theme::TextRole::bodySmall);
  counter->get_style_context()->add_class("fg-textSecondary");
  return counter;
}

void showCount(Gtk::Label& counter, int count, int limit) {
  const std::string text = std::to_string(count);
  counter.set_text(limit > 0 ? text + "/" + std::to_string(limit) : text);
}

}  // namespace

Gtk::Label* makeCharacterCounter(Gtk::Entry& entry) {
  auto* counter = makeCounterLabel();
  auto update = [counter, &entry] { showCount(*counter, entry.get_text_length(), entry.get_max_length()); };
  // The connection ends when the label goes.
  entry.signal_changed().connect(sigc::track_obj(update, *counter));
  update();
  return counter;
}

Gtk::Label* makeCharacterCounter(const Glib::RefPtr<Gtk::TextBuffer>& buffer, int limit) {
  auto* counter = makeCounterLabel();
  auto update = [counter, raw = buffer.get(), limit] { showCount(*counter, raw->get_char_count(), limit); };
  buffer->signal_changed().connect(sigc::track_obj(update, *counter));
  update();
  return counter;
}

}  // namespace corvanta::widgets
