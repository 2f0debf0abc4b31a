#pragma once

// What assistive technology is told about a widget.

#include <functional>
#include <string>
#include <vector>

struct _AtkObject;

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

// Actions that assistive technology may run on a widget beyond a click (e.g. "dismiss"): `names`
// gives the ones that apply now; `run` gets the index of the chosen name and says whether it ran.
struct AccessibleActions {
  std::function<std::vector<std::string>()> names;
  std::function<bool(int)> run;
};
// A container accessible for `widget` that offers `actions`; a widget class returns it from its
// get_accessible_vfunc (created once, owned by the caller's reference).
_AtkObject* createActionAccessible(Gtk::Widget& widget, AccessibleActions actions);

}  // namespace corvanta::widgets
