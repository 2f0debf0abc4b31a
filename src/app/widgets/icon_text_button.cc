/*
 * Nests managed widgets as button, box, then icon and label, and returns plain pointers to them.
 * The containers own what they hold, so the pointers are good only while the button's tree lives,
 * and the caller must place the button.
 */
#include "app/widgets/icon_text_button.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace corvanta::widgets {

IconTextButton makeIconTextButton(const std::string& iconName, const std::string& text) {
  IconTextButton parts;
  parts.button = Gtk::make_managed<Gtk::Button>();
  parts.box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  parts.icon = Gtk::make_managed<Gtk::Image>();
  parts.icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  parts.box->pack_start(*parts.icon, Gtk::PACK_SHRINK);
  parts.label = Gtk::make_managed<Gtk::Label>(text);
  parts.label->set_line_wrap(true);
  parts.box->pack_start(*parts.label, Gtk::PACK_SHRINK);
  parts.button->add(*parts.box);
  return parts;
}

}  // namespace corvanta::widgets
