#pragma once

// What assistive technology is told about a widget.

#include <atk/atk.h>
#include <atkmm/object.h>
#include <gdkmm/rectangle.h>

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
// Gives `widget` an accessible description; an empty one stands in place of the tooltip's text,
// which the toolkit otherwise reads out as the description.
void setAccessibleDescription(Gtk::Widget& widget, const std::string& description);

// Gives `widget`'s accessible object a role, name and description at once.
void describeAccessible(Gtk::Widget& widget, int atkRole, const std::string& name, const std::string& description);

// An accessible object made only when an assistive technology asks for it: a page of rows or tiles
// then creates none of its own. The widget calls `firstAsk` from its get_accessible_vfunc (after the
// base class's) and describes itself when it answers true, and again on changes while `made`.
class DeferredAccessible {
 public:
  bool made() const { return made_; }
  bool firstAsk() {
    if (made_) return false;
    made_ = true;
    return true;
  }

 private:
  bool made_ = false;
};

// Images are named to assistive technology only by what the program gives them. The toolkit names
// an icon after its icon name, in the system's language ("Close" on a Persian page); the control
// around it carries the program's own name. Likewise a text field's icons take their tooltip's text
// or the field's name, not the icon's file name, a spinner is the page's "Loading…" rather than the
// toolkit's "Spinner", and a header bar's close button is the window content's "Close". Once, at start.
void keepIconNamesOutOfAccessibleNames();

// A subclass of the toolkit's accessible class `parent` that also implements `iface` through `init`,
// registered under `name` at its first ask.
GType accessibleTypeWithInterface(GType parent, const char* name, GType iface, GInterfaceInitFunc init);

// Every accessible of the toolkit's own whose widget is gone answers a state set saying "defunct",
// as assistive technology expects of it, where some of the toolkit's classes answer none at all.
// Once, at start.
void answerDefunctWhenWidgetIsGone();

// States `widget`'s accessible says beside the toolkit's reading of it, given by what holds the widget
// (a list says which of its rows its cursor stands for, and which are selected); each call replaces
// the last. Read through the guard of answerDefunctWhenWidgetIsGone.
void setAddedAccessibleStates(Gtk::Widget& widget, std::vector<AtkStateType> states);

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

// A control a widget paints itself and takes the pointer for (an icon with an action of its own),
// as assistive technology sees it: a push button with a name, a place in the widget (an empty box
// while it cannot be seen) and a press.
struct PaintedControl {
  std::function<std::string()> name;
  std::function<Gdk::Rectangle()> box;
  std::function<bool()> press;
  // Given, the control takes the keyboard's focus (focusable), and holds it while this says so.
  std::function<bool()> focused;
};
// The same container accessible, with `controls` as its last children.
_AtkObject* createActionAccessible(Gtk::Widget& widget, AccessibleActions actions, std::vector<PaintedControl> controls);
// The accessible of the painted control at `slot` of such an accessible, else null (not a new reference).
_AtkObject* paintedControlAccessible(_AtkObject* accessible, std::size_t slot);

// A toggle button's accessible for a button that keeps its own on/off state (a mode it only shows):
// a toggle button, checkable, and checked while `checked` says so. Returned from the widget class's
// get_accessible_vfunc as above; the widget reports changes with atk_object_notify_state_change.
_AtkObject* createToggleAccessible(Gtk::Widget& widget, std::function<bool()> checked);
// The same for a button that opens and closes something under it: a button, expandable, and
// expanded while `expanded` says so.
_AtkObject* createExpandableAccessible(Gtk::Widget& widget, std::function<bool()> expanded);

// The accessible a widget class makes for itself (one of the above), made the first time it is asked
// for and held for the widget's life. When the widget goes, a reader that still holds the accessible
// finds it without a widget: "defunct".
class OwnedAccessible {
 public:
  OwnedAccessible() = default;
  OwnedAccessible(const OwnedAccessible&) = delete;
  OwnedAccessible& operator=(const OwnedAccessible&) = delete;
  ~OwnedAccessible();

  // What the widget's get_accessible_vfunc returns: the accessible, made by `make` if not yet.
  Glib::RefPtr<Atk::Object> get(const std::function<_AtkObject*()>& make);
  // The accessible once made, else null.
  _AtkObject* made() const { return accessible_; }

 private:
  _AtkObject* accessible_ = nullptr;
};

}  // namespace corvanta::widgets
