#pragma once

// What assistive technology is told about a widget.

#include <atk/atk.h>
#include <atkmm/object.h>
#include <gdkmm/rectangle.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/widgets/toolkit_accessibles.h"

struct _AtkObject;
struct _GtkWidget;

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

// A subclass of the toolkit's accessible class `parent` that also implements `iface` through `init`,
// registered under `name` at its first ask.
GType accessibleTypeWithInterface(GType parent, const char* name, GType iface, GInterfaceInitFunc init);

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

// A value an accessible reads and sets (a slider's), in the accessible's own unit.
struct AccessibleValue {
  std::function<double()> current;
  std::function<double()> maximum;
  std::function<std::string()> text;  // the value as the control reads it
  std::function<void(double)> set;
};

// What an accessible calls back into its widget for: the one way from any accessible the program
// makes or extends to its widget. The accessible holds them, but only for as long as the widget
// lives: they are dropped the moment the widget goes (disposed, or let go by the OwnedAccessible or
// WidgetCallbacksBinding it belongs to), and every ask goes through `whileWidgetLives`, so none can
// reach into a widget that is gone, whatever a reader asks of an accessible it still holds.
class WidgetCallbacks {
 public:
  explicit WidgetCallbacks(_GtkWidget* widget);
  WidgetCallbacks(const WidgetCallbacks&) = delete;
  WidgetCallbacks& operator=(const WidgetCallbacks&) = delete;
  ~WidgetCallbacks();

  // Null once the widget is gone; the callbacks are then empty.
  _GtkWidget* widget() const { return widget_; }
  // Drops the callbacks now, as when the widget goes.
  void forget();

  AccessibleActions actions;
  std::vector<PaintedControl> controls;
  std::function<bool()> test;  // a button's own state
  AccessibleValue value;
  std::function<std::string()> name;         // read as the widget shows it
  std::function<std::string()> description;  // likewise
  std::function<void()> beforeChildren;      // makes what the children are made from

 private:
  static void gone(void* self, struct _GObject*);
  void drop();

  _GtkWidget* widget_;
};

// Binds new callbacks for `widget` to `accessible`, held by the accessible (for the accessible a
// widget's class names, bound when the widget first hands it out).
WidgetCallbacks& bindWidgetCallbacks(_AtkObject* accessible, _GtkWidget* widget);
// The callbacks bound to `accessible`, if any.
std::shared_ptr<WidgetCallbacks> widgetCallbacksOf(void* accessible);

// A copy of one of `accessible`'s callbacks, read by `read`, while its widget lives, else an empty
// one: a copy, so that a call may take the widget away.
template <class Read>
auto whileWidgetLives(void* accessible, Read read) -> std::decay_t<decltype(read(std::declval<WidgetCallbacks&>()))> {
  const auto callbacks = widgetCallbacksOf(accessible);
  if (!callbacks || !callbacks->widget()) return {};
  return read(*callbacks);
}

// The callbacks a widget binds to the accessible its class names (the toolkit makes it), held by
// the widget's C++ part, which may go before the widget does.
class WidgetCallbacksBinding {
 public:
  WidgetCallbacksBinding() = default;
  WidgetCallbacksBinding(const WidgetCallbacksBinding&) = delete;
  WidgetCallbacksBinding& operator=(const WidgetCallbacksBinding&) = delete;
  ~WidgetCallbacksBinding();

  // Binds them to `accessible` the first time; null after.
  WidgetCallbacks* bindOnce(_AtkObject* accessible, _GtkWidget* widget);
  // Drops them now: the widget's destructor calls it first, so that none reads what it destroys.
  void forget();

 private:
  std::weak_ptr<WidgetCallbacks> held_;
  bool done_ = false;
};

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
