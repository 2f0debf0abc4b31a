#include "app/widgets/toggle_switch.h"

#include <gtkmm/stylecontext.h>

namespace corvanta::widgets {

bool ToggleSwitch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  bool handled = false;
  if (get_direction() != Gtk::TEXT_DIR_RTL) {
    handled = Gtk::Switch::on_draw(cr);
  } else {
    cr->save();
    cr->translate(get_allocated_width(), 0);
    cr->scale(-1, 1);
    handled = Gtk::Switch::on_draw(cr);
    cr->restore();
  }
  // The toolkit's switch draws no focus of its own: the theme's ring for a focused switch, drawn
  // here, shows where the keyboard is.
  if (has_visible_focus())
    get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return handled;
}

}  // namespace corvanta::widgets
