#pragma once

// What assistive technology is told about a widget.

#include <string>

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// Gives `widget` an accessible role (an AtkRole) / name.
void setAccessibleRole(Gtk::Widget& widget, int atkRole);
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

}  // namespace corvanta::widgets
