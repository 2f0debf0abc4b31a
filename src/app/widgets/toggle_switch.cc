#include "app/widgets/toggle_switch.h"

namespace corvanta::widgets {

bool ToggleSwitch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (get_direction() != Gtk::TEXT_DIR_RTL) return Gtk::Switch::on_draw(cr);
  cr->save();
  cr->translate(get_allocated_width(), 0);
  cr->scale(-1, 1);
  const bool handled = Gtk::Switch::on_draw(cr);
  cr->restore();
  return handled;
}

}  // namespace corvanta::widgets
