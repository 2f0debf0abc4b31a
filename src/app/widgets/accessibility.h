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

// Marks `widget` as a live region (a counter, a status strip) so that screen readers report its
// changes. On a label each new text is also announced where the accessibility toolkit can (best
// effort: nothing happens without one).
void setLiveRegion(Gtk::Widget& widget);

}  // namespace corvanta::widgets
