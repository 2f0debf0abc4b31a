/*
 * Builds the ATK objects through which assistive technology reads and operates widgets, including
 * controls that a widget merely paints. Each factory creates a GObject, initialises it and binds a
 * WidgetCallbacks to it as object data; the ATK handlers later find that data by key and call a
 * copy of the callback they need. The callbacks and the widget end separately from the accessible,
 * which a reader may still hold, so handlers check the widget first and fall back to empty, null
 * or "defunct" answers. Subclass types are registered once and keep their per-object data under
 * string keys, since they add no instance fields.
 */
#include "app/widgets/accessibility.h"

#include <gtk/gtk-a11y.h>
#include <gtkmm.h>

#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/widgets/accessible_bounds.h"

namespace corvanta::widgets {

// `widget` must not be null. The weak reference keeps nothing alive; it makes GObject call `gone`
// when the widget is disposed.
WidgetCallbacks::WidgetCallbacks(GtkWidget* widget) : widget_(widget) { g_object_weak_ref(G_OBJECT(widget), gone, this); }

WidgetCallbacks::~WidgetCallbacks() { forget(); }

// May be called repeatedly: once `widget_` is null there is no weak reference left to remove.
// Removing it first also keeps `gone` from later being called with a pointer to a deleted object.
void WidgetCallbacks::forget() {
  if (!widget_) return;
  g_object_weak_unref(G_OBJECT(widget_), gone, this);
  drop();
}

// Calls `drop` and not `forget`, because GObject has already taken the weak reference off by the
// time it notifies.
void WidgetCallbacks::gone(void* self, GObject*) { static_cast<WidgetCallbacks*>(self)->drop(); }

// Cleared before anything else, so that a question arriving while the callbacks are destroyed
// already finds no widget.
void WidgetCallbacks::drop() {
  widget_ = nullptr;
  // Moved out first: what the lambdas hold may itself ask this accessible as it goes.
  auto actionsGone = std::move(actions);
  // These locals are destroyed when the function returns, after the members below have been
  // emptied. Code run by a lambda's destructor therefore meets empty members, not half-destroyed
  // ones.
  auto controlsGone = std::move(controls);
  auto testGone = std::move(test);
  auto valueGone = std::move(value);
  auto nameGone = std::move(name);
  auto descriptionGone = std::move(description);
  auto childrenGone = std::move(beforeChildren);
  actions = {};
  controls.clear();
  test = nullptr;
  value = {};
  name = nullptr;
  description = nullptr;
  beforeChildren = nullptr;
}

namespace {
constexpr const char* kCallbacksKey = "corvanta-accessible-callbacks";
}  // namespace

// The accessible owns the callbacks from here on. Binding again under the same key releases the
// earlier holder, so an accessible has one current set at a time.
WidgetCallbacks& bindWidgetCallbacks(AtkObject* accessible, GtkWidget* widget) {
  // Object data stores one raw pointer, so the shared_ptr itself lives on the heap and is deleted
  // by the destroy function below.
  auto* held = new std::shared_ptr<WidgetCallbacks>(std::make_shared<WidgetCallbacks>(widget));
  g_object_set_data_full(G_OBJECT(accessible), kCallbacksKey, held,
                         [](gpointer data) { delete static_cast<std::shared_ptr<WidgetCallbacks>*>(data); });
  return **held;
}

// Hands out a shared copy, which keeps the WidgetCallbacks object in memory for the caller even if
// the accessible is finalised meanwhile. Its widget may still become null during that time.
std::shared_ptr<WidgetCallbacks> widgetCallbacksOf(void* accessible) {
  auto* held = static_cast<std::shared_ptr<WidgetCallbacks>*>(g_object_get_data(G_OBJECT(accessible), kCallbacksKey));
  return held ? *held : nullptr;
}

WidgetCallbacksBinding::~WidgetCallbacksBinding() { forget(); }

// The lock fails once the accessible has gone and taken the callbacks with it; then nothing is
// left to drop.
void WidgetCallbacksBinding::forget() {
  if (auto callbacks = held_.lock()) callbacks->forget();
}

WidgetCallbacks* WidgetCallbacksBinding::bindOnce(AtkObject* accessible, GtkWidget* widget) {
  // A null accessible does not use up the one binding: `done_` stays false and a later call can
  // still bind.
  if (done_ || !accessible) return nullptr;
  done_ = true;
  WidgetCallbacks& callbacks = bindWidgetCallbacks(accessible, widget);
  // Kept weakly, so the accessible alone decides how long the callbacks exist.
  held_ = widgetCallbacksOf(accessible);
  return &callbacks;
}

namespace {

std::shared_ptr<WidgetCallbacks> callbacksOf(gpointer accessible) { return widgetCallbacksOf(accessible); }
WidgetCallbacks& bindCallbacks(AtkObject* accessible, GtkWidget* widget) { return bindWidgetCallbacks(accessible, widget); }

// A copy of one of the callbacks while the widget lives, else an empty one.
template <class Read>
auto whileAlive(const std::shared_ptr<WidgetCallbacks>& callbacks, Read read) -> std::decay_t<decltype(read(*callbacks))> {
  // The empty braces give a value-initialised result: for a std::function, one that tests false,
  // which the callers check before calling.
  if (!callbacks || !callbacks->widget()) return {};
  return read(*callbacks);
}

// The list is asked for afresh at each call, so count, name and run follow whatever applies at
// that moment.
std::vector<std::string> namesOf(AtkAction* action) {
  const auto names = whileAlive(callbacksOf(action), [](WidgetCallbacks& c) { return c.actions.names; });
  return names ? names() : std::vector<std::string>{};
}

gint actionCount(AtkAction* action) { return static_cast<gint>(namesOf(action).size()); }

const gchar* actionName(AtkAction* action, gint index) {
  const auto names = namesOf(action);
  if (index < 0 || index >= static_cast<gint>(names.size())) return nullptr;
  // The vector dies on return, while ATK expects a string it need not free. Interning gives a
  // pointer that stays valid for the life of the process.
  return g_intern_string(names[static_cast<std::size_t>(index)].c_str());
}

gboolean actionRun(AtkAction* action, gint index) {
  // Checked against the current names: if a reader saw three actions and one remains, index 2
  // returns false and `run` is not called.
  if (index < 0 || index >= static_cast<gint>(namesOf(action).size())) return false;
  const auto run = whileAlive(callbacksOf(action), [](WidgetCallbacks& c) { return c.actions.run; });
  return run && run(index);
}

}  // namespace

// Type names are unique in the process, so a second ask returns the registered type whatever
// `parent` and `iface` it passes. Use one name for one combination only.
GType accessibleTypeWithInterface(GType parent, const char* name, GType iface, GInterfaceInitFunc init) {
  if (const GType made = g_type_from_name(name)) return made;
  GTypeQuery query;
  g_type_query(parent, &query);
  // The parent's sizes are reused because the subclass adds no fields to its class or instance
  // structure.
  const GType type = g_type_register_static_simple(parent, name, static_cast<guint>(query.class_size), nullptr,
                                                   static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
  const GInterfaceInfo info{init, nullptr, nullptr};
  g_type_add_interface_static(type, iface, &info);
  return type;
}

namespace {

// One function answers for name, localized name and description, so a reader gets the same text
// from all three.
void actionInterfaceInit(gpointer data, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(data);
  iface->get_n_actions = actionCount;
  iface->get_name = actionName;
  iface->get_localized_name = actionName;
  iface->get_description = actionName;
  iface->do_action = actionRun;
}

// Derives from the toolkit's container accessible, so the widget's real children are still
// reported by the inherited code.
GType actionAccessibleType() {
  static const GType type =
      accessibleTypeWithInterface(GTK_TYPE_CONTAINER_ACCESSIBLE, "CorvantaActionAccessible", ATK_TYPE_ACTION,
                                  actionInterfaceInit);
  return type;
}

constexpr const char* kButtonStatesKey = "corvanta-accessible-button-states";
// Set by the class initialiser, which GObject runs before the first instance exists, so
// `buttonStateSet` can use it without a null check.
gpointer buttonStatesParentClass = nullptr;

// What a button that keeps its own state says of it: one state always (checkable, expandable), the
// others while its widget's test (among its callbacks) says so.
struct ButtonStates {
  AtkStateType able;
  std::vector<AtkStateType> whileTrue;
};

AtkStateSet* buttonStateSet(AtkObject* accessible) {
  // The parent class returns a new reference; the states are added to that set, and the reference
  // passes on to the caller.
  AtkStateSet* states = ATK_OBJECT_CLASS(buttonStatesParentClass)->ref_state_set(accessible);
  // Asked of an accessible whose widget is gone, the state set says "defunct" and nothing else.
  if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) return states;
  auto* data = static_cast<ButtonStates*>(g_object_get_data(G_OBJECT(accessible), kButtonStatesKey));
  // The data is attached as the last step of `createButtonStatesAccessible`; an ask before that
  // gets the plain button's states.
  if (!data) return states;
  atk_state_set_add_state(states, data->able);
  // The test is copied out and run afterwards, so the call does not depend on the stored callback
  // still being there.
  const auto test = whileAlive(callbacksOf(accessible), [](WidgetCallbacks& c) { return c.test; });
  if (test && test())
    for (AtkStateType state : data->whileTrue) atk_state_set_add_state(states, state);
  return states;
}

GType buttonStatesAccessibleType() {
  static GType type = 0;
  if (!type) {
    GTypeQuery query;
    g_type_query(GTK_TYPE_BUTTON_ACCESSIBLE, &query);
    type = g_type_register_static_simple(
        GTK_TYPE_BUTTON_ACCESSIBLE, "CorvantaButtonStatesAccessible", static_cast<guint>(query.class_size),
        [](gpointer klass, gpointer) {
          // Peeked here because the parent's `ref_state_set` is replaced in this class only and
          // must stay reachable for `buttonStateSet`.
          buttonStatesParentClass = g_type_class_peek_parent(klass);
          ATK_OBJECT_CLASS(klass)->ref_state_set = buttonStateSet;
        },
        static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
  }
  return type;
}

AtkObject* createButtonStatesAccessible(Gtk::Widget& widget, AtkRole role, ButtonStates states,
                                        std::function<bool()> test) {
  auto* accessible = ATK_OBJECT(g_object_new(buttonStatesAccessibleType(), "widget", widget.gobj(), nullptr));
  atk_object_initialize(accessible, widget.gobj());
  // Comes after initialisation, so that it overrides any role the toolkit's class chose there.
  atk_object_set_role(accessible, role);
  bindCallbacks(accessible, widget.gobj()).test = std::move(test);
  g_object_set_data_full(G_OBJECT(accessible), kButtonStatesKey, new ButtonStates(std::move(states)),
                         [](gpointer data) { delete static_cast<ButtonStates*>(data); });
  return accessible;
}

}  // namespace

// When `checked` returns true the button adds CHECKABLE, CHECKED and PRESSED to the usual button
// states; when false, CHECKABLE alone.
AtkObject* createToggleAccessible(Gtk::Widget& widget, std::function<bool()> checked) {
  return createButtonStatesAccessible(widget, ATK_ROLE_TOGGLE_BUTTON,
                                      {ATK_STATE_CHECKABLE, {ATK_STATE_CHECKED, ATK_STATE_PRESSED}}, std::move(checked));
}

// An open button adds EXPANDABLE and EXPANDED, a closed one EXPANDABLE alone. The role stays a
// push button, as it opens something and is not itself on or off.
AtkObject* createExpandableAccessible(Gtk::Widget& widget, std::function<bool()> expanded) {
  return createButtonStatesAccessible(widget, ATK_ROLE_PUSH_BUTTON, {ATK_STATE_EXPANDABLE, {ATK_STATE_EXPANDED}},
                                      std::move(expanded));
}

namespace {
// An accessible of `type` (one that offers actions) for `widget`, offering `actions`.
AtkObject* actionAccessible(GType type, Gtk::Widget& widget, AccessibleActions actions) {
  // The new object's reference goes to the caller; OwnedAccessible keeps it and releases it in its
  // destructor.
  auto* accessible = ATK_OBJECT(g_object_new(type, "widget", widget.gobj(), nullptr));
  atk_object_initialize(accessible, widget.gobj());
  bindCallbacks(accessible, widget.gobj()).actions = std::move(actions);
  return accessible;
}
}  // namespace

AtkObject* createActionAccessible(Gtk::Widget& widget, AccessibleActions actions) {
  return actionAccessible(actionAccessibleType(), widget, std::move(actions));
}

OwnedAccessible::~OwnedAccessible() {
  if (!accessible_) return;
  // The widget is going: its callbacks go with it, before anything it holds does.
  if (auto callbacks = callbacksOf(accessible_)) callbacks->forget();
  // Must precede the unref: a reader's own reference can keep the object alive, and the handlers
  // recognise a departed widget by the null returned from `gtk_accessible_get_widget`.
  gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible_), nullptr);
  g_object_unref(accessible_);
}

Glib::RefPtr<Atk::Object> OwnedAccessible::get(const std::function<AtkObject*()>& make) {
  if (!accessible_) accessible_ = make();
  // `true` makes the wrapper take a reference of its own, so the caller may drop the result while
  // `accessible_` keeps the original one.
  return Glib::wrap(accessible_, true);
}

namespace {

// ---- painted controls ----

constexpr const char* kControlKey = "corvanta-painted-control";

// Ties a painted control to the widget that paints it. `slot` is the same index in
// `WidgetCallbacks::controls` and in `Controls::children`, so both lists must keep the same order.
struct ControlData {
  std::shared_ptr<WidgetCallbacks> callbacks;  // the widget's, shared with its accessible
  AtkObject* parent = nullptr;                 // weak: the parent holds its controls
  std::size_t slot = 0;                        // among the controls

  // The widget while it lives, else null.
  GtkWidget* widget() const { return callbacks ? callbacks->widget() : nullptr; }
  // A copy of one of the control's callbacks while its widget lives, else an empty one.
  template <class Callback>
  Callback read(Callback PaintedControl::*which) const {
    return whileAlive(callbacks, [&](WidgetCallbacks& c) {
      // The slot can be out of range: the list is filled only after the child objects are made,
      // and `drop` clears it. The result is then an empty callback.
      return slot < c.controls.size() ? c.controls[slot].*which : Callback();
    });
  }
};

ControlData* controlOf(gpointer accessible) {
  return static_cast<ControlData*>(g_object_get_data(G_OBJECT(accessible), kControlKey));
}

// Where the control is, in the widget's coordinates, or nothing while it is not laid out.
std::optional<Gdk::Rectangle> controlBox(ControlData* data) {
  // An unmapped widget is not on screen, so its controls have no place even if their box callback
  // would still give one.
  if (!data || !data->widget() || !gtk_widget_get_mapped(data->widget())) return std::nullopt;
  const auto box = data->read(&PaintedControl::box);
  if (!box) return std::nullopt;
  const Gdk::Rectangle place = box();
  // A box with either side at zero counts as no place: 24 by 0 gives nothing, as 0 by 0 does.
  if (place.get_width() <= 0 || place.get_height() <= 0) return std::nullopt;
  return place;
}

const gchar* controlName(AtkObject* accessible) {
  ControlData* data = controlOf(accessible);
  const auto name = data ? data->read(&PaintedControl::name) : nullptr;
  // Interned for the same reason as an action's name: the std::string is a temporary.
  return name ? g_intern_string(name().c_str()) : nullptr;
}

// The container's own child counter, saved by the class initialiser in `withControlsType`. It is
// null until that class is first used.
gint (*containerChildCount)(AtkObject*) = nullptr;

gint controlIndex(AtkObject* accessible) {
  ControlData* data = controlOf(accessible);
  if (!data || !data->parent || !containerChildCount) return -1;
  // Controls follow the container's own children: with three of those, slot 1 has index 4. The
  // saved counter is used because the overriding one already includes the controls.
  return containerChildCount(data->parent) + static_cast<gint>(data->slot);
}

AtkObject* controlParent(AtkObject* accessible) {
  ControlData* data = controlOf(accessible);
  // Returned without a new reference; `~Controls` nulls the pointer, so a control that outlives
  // its parent reports none.
  return data ? data->parent : nullptr;
}

// Whether the control shows: where the part of its widget it is painted on shows. None once its
// widget is gone.
std::optional<bool> controlShowing(AtkObject* accessible) {
  ControlData* data = controlOf(accessible);
  if (!data || !data->widget()) return std::nullopt;
  const auto box = controlBox(data);
  // A living widget without a usable box gives a definite false, kept apart from the empty answer
  // that means the widget is gone.
  if (!box) return false;
  const cairo_rectangle_int_t part{box->get_x(), box->get_y(), box->get_width(), box->get_height()};
  return showsOnScreen(data->widget(), &part);
}

// Never without a state set: a control whose widget is gone says "defunct". It shows by the same
// rule as any widget.
AtkStateSet* controlStates(AtkObject* accessible) {
  AtkStateSet* states = atk_state_set_new();
  ControlData* data = controlOf(accessible);
  if (!data || !data->widget()) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  atk_state_set_add_state(states, ATK_STATE_ENABLED);
  atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  // Whether the callback was given decides FOCUSABLE; what it returns decides FOCUSED.
  if (const auto focused = data->read(&PaintedControl::focused)) {
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (focused()) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  }
  // VISIBLE needs only a mapped widget and a non-empty box. SHOWING also needs that part of the
  // widget to show on screen, so a control can be VISIBLE without SHOWING.
  if (controlBox(data)) atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  const bool showing = controlShowing(accessible).value_or(false);
  if (showing) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  toldShowing(accessible, showing, controlShowing);
  return states;
}

// The outputs are zeroed first and filled only at the end, so each early return leaves an empty
// rectangle, not a partial one.
void controlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = 0;
  ControlData* data = controlOf(component);
  const auto box = controlBox(data);
  if (!box) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(data->widget());
  int tx = 0, ty = 0;
  if (!gtk_widget_translate_coordinates(data->widget(), toplevel, box->get_x(), box->get_y(), &tx, &ty)) return;
  // Window coordinates are complete here; screen ones add the toplevel's origin. A box at (10, 4)
  // in a widget at (100, 200) of its window gives (110, 204), and with the window at (50, 30)
  // gives (160, 234) on screen.
  if (type != ATK_XY_WINDOW) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (!window) return;
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    tx += ox;
    ty += oy;
  }
  *x = tx;
  *y = ty;
  *width = box->get_width();
  *height = box->get_height();
}

// Only the extents are supplied; ATK's default position, size and hit-test handlers work from
// them.
void controlComponentInit(gpointer iface, gpointer) {
  static_cast<AtkComponentIface*>(iface)->get_extents = controlExtents;
}

gint controlActionCount(AtkAction*) { return 1; }
const gchar* controlActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }
gboolean controlActionRun(AtkAction* action, gint index) {
  ControlData* data = controlOf(action);
  // An index other than 0 leaves `press` empty, so the call returns false and runs nothing.
  const auto press = index == 0 && data ? data->read(&PaintedControl::press) : nullptr;
  return press && press();
}

void controlActionInit(gpointer data, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(data);
  iface->get_n_actions = controlActionCount;
  iface->get_name = controlActionName;
  iface->get_localized_name = controlActionName;
  iface->do_action = controlActionRun;
}

// Derives from plain AtkObject, since a painted control has no GtkWidget of its own. Name, parent,
// index and states must therefore all be answered by the handlers set here.
GType paintedControlType() {
  static GType type = 0;
  if (!type) {
    GTypeQuery query;
    g_type_query(ATK_TYPE_OBJECT, &query);
    type = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "CorvantaPaintedControlAccessible", static_cast<guint>(query.class_size),
        [](gpointer klass, gpointer) {
          auto* atk = ATK_OBJECT_CLASS(klass);
          atk->get_name = controlName;
          atk->get_index_in_parent = controlIndex;
          atk->get_parent = controlParent;
          atk->ref_state_set = controlStates;
        },
        static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
    // Both interfaces are added before the type is first returned, so each instance is created
    // with them.
    const GInterfaceInfo component{controlComponentInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    const GInterfaceInfo action{controlActionInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
  }
  return type;
}

// The controls a widget's accessible holds as its last children.
constexpr const char* kControlsKey = "corvanta-painted-controls";
struct Controls {
  std::vector<AtkObject*> children;
  ~Controls() {
    for (AtkObject* child : children) {
      // One the reader still holds has no parent any more.
      if (ControlData* data = controlOf(child)) data->parent = nullptr;
      // Releases the reference the child was created with. A reader's own reference may keep the
      // child alive, which is why its parent pointer is cleared first.
      g_object_unref(child);
    }
  }
};
AtkObject* (*containerChild)(AtkObject*, gint) = nullptr;

Controls* controlsOf(AtkObject* accessible) {
  return static_cast<Controls*>(g_object_get_data(G_OBJECT(accessible), kControlsKey));
}

gint withControlsCount(AtkObject* accessible) {
  const gint own = containerChildCount(accessible);
  Controls* controls = controlsOf(accessible);
  // With three own children and two controls the count is 5. Once the widget is gone the controls
  // no longer count, and `withControlsChild` applies the same condition.
  return own + (controls && gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) ? static_cast<gint>(controls->children.size()) : 0);
}

AtkObject* withControlsChild(AtkObject* accessible, gint index) {
  const gint own = containerChildCount(accessible);
  if (index < own) return containerChild(accessible, index);
  Controls* controls = controlsOf(accessible);
  if (!controls || !gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) return nullptr;
  // Cannot be negative, since smaller indexes were passed to the container above. With three own
  // children, index 3 is slot 0.
  const auto at = static_cast<std::size_t>(index - own);
  if (at >= controls->children.size()) return nullptr;
  // ATK's `ref_child` gives the caller a reference to release, so one is added beside the
  // reference `Controls` keeps.
  return ATK_OBJECT(g_object_ref(controls->children[at]));
}

GType withControlsType() {
  static GType type = 0;
  if (!type) {
    GTypeQuery query;
    g_type_query(actionAccessibleType(), &query);
    type = g_type_register_static_simple(
        actionAccessibleType(), "CorvantaControlsAccessible", static_cast<guint>(query.class_size),
        [](gpointer klass, gpointer) {
          auto* atk = ATK_OBJECT_CLASS(klass);
          // A class structure starts as a copy of its parent's, so these fields still hold the
          // container's functions. They must be saved before being replaced, or
          // `withControlsCount` would call itself without end.
          containerChildCount = atk->get_n_children;
          containerChild = atk->ref_child;
          atk->get_n_children = withControlsCount;
          atk->ref_child = withControlsChild;
        },
        static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
  }
  return type;
}

}  // namespace

// The order matters: creating the accessible initialises its class and binds the callbacks, and
// the children then need both.
AtkObject* createActionAccessible(Gtk::Widget& widget, AccessibleActions actions, std::vector<PaintedControl> controls) {
  auto* accessible = actionAccessible(withControlsType(), widget, std::move(actions));
  const auto callbacks = callbacksOf(accessible);
  auto* held = new Controls();
  for (std::size_t slot = 0; slot < controls.size(); ++slot) {
    auto* child = ATK_OBJECT(g_object_new(paintedControlType(), nullptr));
    // The children share the accessible's WidgetCallbacks, so one `forget` empties the parent and
    // its controls together. The parent pointer takes no reference, which avoids a cycle with
    // `Controls`.
    g_object_set_data_full(G_OBJECT(child), kControlKey, new ControlData{callbacks, accessible, slot},
                           [](gpointer gone) { delete static_cast<ControlData*>(gone); });
    atk_object_set_role(child, ATK_ROLE_PUSH_BUTTON);
    held->children.push_back(child);
  }
  // Moved only after the loop, which still reads the size of `controls`.
  callbacks->controls = std::move(controls);
  // From here the accessible owns the child list and frees it when it is finalised.
  g_object_set_data_full(G_OBJECT(accessible), kControlsKey, held, [](gpointer data) { delete static_cast<Controls*>(data); });
  return accessible;
}

// Null also covers a null accessible, one made without controls, and a slot past the end.
AtkObject* paintedControlAccessible(AtkObject* accessible, std::size_t slot) {
  Controls* controls = accessible ? controlsOf(accessible) : nullptr;
  return controls && slot < controls->children.size() ? controls->children[slot] : nullptr;
}

// The toolkit lends the accessible and keeps its reference, so nothing is released here; the
// setters below do the same.
void setAccessibleRole(Gtk::Widget& widget, int atkRole) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_role(acc, static_cast<AtkRole>(atkRole));
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_name(acc, name.c_str());
}

void setAccessibleDescription(Gtk::Widget& widget, const std::string& description) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_description(acc, description.c_str());
}

void describeAccessible(Gtk::Widget& widget, int atkRole, const std::string& name, const std::string& description) {
  AtkObject* accessible = gtk_widget_get_accessible(widget.gobj());
  if (!accessible) return;
  atk_object_set_role(accessible, static_cast<AtkRole>(atkRole));
  atk_object_set_name(accessible, name.c_str());
  atk_object_set_description(accessible, description.c_str());
}

// Call it once per label: each call connects another handler, and each handler announces the new
// text.
void setLiveRegion(Gtk::Widget& widget) {
  AtkObject* acc = gtk_widget_get_accessible(widget.gobj());
  if (!acc) return;
  atk_object_set_role(acc, ATK_ROLE_NOTIFICATION);
  auto* label = dynamic_cast<Gtk::Label*>(&widget);
  // Older toolkits lack the announcement signal; the role alone then has to do.
  if (!label || g_signal_lookup("announcement", G_OBJECT_TYPE(acc)) == 0) return;
  // The raw pointer is captured by a handler on the label's own property signal, so the connection
  // does not outlast the label.
  label->property_label().signal_changed().connect([label] {
    // Looked up at each change instead of captured, so the handler holds no pointer to an
    // accessible that may have been released.
    if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(label->gobj()))) {
      const Glib::ustring text = label->get_text();
      // Clearing the label announces nothing.
      if (!text.empty()) g_signal_emit_by_name(accessible, "announcement", text.c_str());
    }
  });
}

}  // namespace corvanta::widgets
