#include "app/widgets/character_counter.h"

#include <gtkmm.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {

Gtk::Label* makeCharacterCounter(Gtk::Entry& entry) {
  auto* counter = Gtk::make_managed<Gtk::Label>();
  counter->set_name("character-counter");
  counter->set_xalign(1);
  theme::applyTextStyle(*counter, theme::TextRole::bodySmall);
  counter->get_style_context()->add_class("fg-textSecondary");
  auto update = [counter, &entry] {
    const int limit = entry.get_max_length();
    const std::string count = std::to_string(entry.get_text_length());
    counter->set_text(limit > 0 ? count + "/" + std::to_string(limit) : count);
  };
  // The connection ends when the label goes.
  entry.signal_changed().connect(sigc::track_obj(update, *counter));
  update();
  return counter;
}

}  // namespace corvanta::widgets
