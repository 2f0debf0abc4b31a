#include "app/widgets/accessibility.h"

#include <gtk/gtk-a11y.h>
#include <gtkmm.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "app/widgets/localizations.h"
#include "l10n/app_localizations.h"

namespace corvanta::widgets {

namespace {

constexpr const char* kActionsKey = "corvanta-accessible-actions";

AccessibleActions* actionsOf(AtkAction* action) {
  return static_cast<AccessibleActions*>(g_object_get_data(G_OBJECT(action), kActionsKey));
}

std::vector<std::string> namesOf(AtkAction* action) {
  auto* actions = actionsOf(action);
  return actions && actions->names ? actions->names() : std::vector<std::string>{};
}

gint actionCount(AtkAction* action) { return static_cast<gint>(namesOf(action).size()); }

const gchar* actionName(AtkAction* action, gint index) {
  const auto names = namesOf(action);
  if (index < 0 || index >= static_cast<gint>(names.size())) return nullptr;
  return g_intern_string(names[static_cast<std::size_t>(index)].c_str());
}

gboolean actionRun(AtkAction* action, gint index) {
  auto* actions = actionsOf(action);
  if (!actions || !actions->run || index < 0 || index >= static_cast<gint>(namesOf(action).size())) return false;
  return actions->run(index);
}

}  // namespace

GType accessibleTypeWithInterface(GType parent, const char* name, GType iface, GInterfaceInitFunc init) {
  if (const GType made = g_type_from_name(name)) return made;
  GTypeQuery query;
  g_type_query(parent, &query);
  const GType type = g_type_register_static_simple(parent, name, static_cast<guint>(query.class_size), nullptr,
                                                   static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
  const GInterfaceInfo info{init, nullptr, nullptr};
  g_type_add_interface_static(type, iface, &info);
  return type;
}

namespace {

void actionInterfaceInit(gpointer data, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(data);
  iface->get_n_actions = actionCount;
  iface->get_name = actionName;
  iface->get_localized_name = actionName;
  iface->get_description = actionName;
  iface->do_action = actionRun;
}

GType actionAccessibleType() {
  static const GType type =
      accessibleTypeWithInterface(GTK_TYPE_CONTAINER_ACCESSIBLE, "CorvantaActionAccessible", ATK_TYPE_ACTION,
                                  actionInterfaceInit);
  return type;
}

constexpr const char* kButtonStatesKey = "corvanta-accessible-button-states";
gpointer buttonStatesParentClass = nullptr;

// What a button that keeps its own state says of it: one state always (checkable, expandable), the
// others while `test` says so.
struct ButtonStates {
  AtkStateType able;
  std::vector<AtkStateType> whileTrue;
  std::function<bool()> test;
};

AtkStateSet* buttonStateSet(AtkObject* accessible) {
  AtkStateSet* states = ATK_OBJECT_CLASS(buttonStatesParentClass)->ref_state_set(accessible);
  // Asked of an accessible whose widget is gone, the state set says "defunct" and nothing else.
  if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) return states;
  auto* data = static_cast<ButtonStates*>(g_object_get_data(G_OBJECT(accessible), kButtonStatesKey));
  if (!data) return states;
  atk_state_set_add_state(states, data->able);
  if (data->test && data->test())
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
          buttonStatesParentClass = g_type_class_peek_parent(klass);
          ATK_OBJECT_CLASS(klass)->ref_state_set = buttonStateSet;
        },
        static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
  }
  return type;
}

AtkObject* createButtonStatesAccessible(Gtk::Widget& widget, AtkRole role, ButtonStates states) {
  auto* accessible = ATK_OBJECT(g_object_new(buttonStatesAccessibleType(), "widget", widget.gobj(), nullptr));
  atk_object_initialize(accessible, widget.gobj());
  atk_object_set_role(accessible, role);
  g_object_set_data_full(G_OBJECT(accessible), kButtonStatesKey, new ButtonStates(std::move(states)),
                         [](gpointer data) { delete static_cast<ButtonStates*>(data); });
  return accessible;
}

}  // namespace

namespace {
AtkObjectClass* imageParentClass = nullptr;
// Only a name given to the image: the toolkit's own is made from the icon's name ("window-close" is
// "Close") in the system's language, not the program's.
const gchar* givenImageName(AtkObject* accessible) { return imageParentClass->get_name(accessible); }

// The toolkit's own text, as it would name a part in the system's language.
bool isToolkitText(const gchar* text, const char* toolkitText) {
  return text && (std::strcmp(text, toolkitText) == 0 || std::strcmp(text, g_dgettext("gtk30", toolkitText)) == 0);
}

// A text of the catalogue of the page `accessible`'s widget is on, kept for as long as the process.
const gchar* pageText(AtkObject* accessible, std::string (l10n::AppLocalizations::*text)() const) {
  GtkWidget* widget = GTK_IS_ACCESSIBLE(accessible) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) : nullptr;
  if (!widget) return nullptr;
  return g_intern_string((localizationsFor(*Glib::wrap(widget)).*text)().c_str());
}

// A spinner: the toolkit calls it "Spinner", "Provides visual indication of progress" in the
// system's language; it is the page's "Loading…", with no description.
AtkObjectClass* spinnerParentClass = nullptr;
const gchar* spinnerName(AtkObject* accessible) {
  const gchar* given = spinnerParentClass->get_name(accessible);
  if (given && !isToolkitText(given, "Spinner")) return given;
  const gchar* loading = pageText(accessible, &l10n::AppLocalizations::loadingContent);
  return loading ? loading : given;
}
const gchar* spinnerDescription(AtkObject* accessible) {
  const gchar* given = spinnerParentClass->get_description(accessible);
  return isToolkitText(given, "Provides visual indication of progress") ? nullptr : given;
}

// An icon in a text field: the toolkit names it after the icon's file ("system-search-symbolic").
// It is its tooltip's text, else the field's own name.
AtkObjectClass* entryIconParentClass = nullptr;
const gchar* entryIconName(AtkObject* accessible) {
  const gchar* given = entryIconParentClass->get_name(accessible);
  AtkObject* field = atk_object_get_parent(accessible);
  GtkWidget* widget = field && GTK_IS_ACCESSIBLE(field) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(field)) : nullptr;
  if (!given || !widget || !GTK_IS_ENTRY(widget)) return given;
  for (GtkEntryIconPosition position : {GTK_ENTRY_ICON_PRIMARY, GTK_ENTRY_ICON_SECONDARY}) {
    const gchar* icon = gtk_entry_get_icon_name(GTK_ENTRY(widget), position);
    if (!icon || std::strcmp(icon, given) != 0) continue;
    gchar* tooltip = gtk_entry_get_icon_tooltip_text(GTK_ENTRY(widget), position);
    const gchar* name = tooltip && *tooltip ? g_intern_string(tooltip) : atk_object_get_name(field);
    g_free(tooltip);
    return name;
  }
  return given;
}

// The window's close button in a header bar (GNOME, Wayland): the toolkit names it "Close" in the
// system's language, anew whenever it remakes the window's buttons. It is the catalogue's "Close" of
// the window's content.
const gchar* (*buttonName)(AtkObject*) = nullptr;
const gchar* windowButtonName(AtkObject* accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  GtkStyleContext* style = widget ? gtk_widget_get_style_context(widget) : nullptr;
  if (style && gtk_style_context_has_class(style, "titlebutton") && gtk_style_context_has_class(style, "close")) {
    GtkWidget* window = gtk_widget_get_toplevel(widget);
    GtkWidget* content = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    if (content) return g_intern_string(localizationsFor(*Glib::wrap(content)).close().c_str());
  }
  return buttonName(accessible);
}

// The class of a text field's icon's accessible, which the toolkit keeps to itself: read from one.
GType entryIconAccessibleType() {
  GtkWidget* entry = gtk_entry_new();
  g_object_ref_sink(entry);
  gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_PRIMARY, "edit-find-symbolic");
  GType type = G_TYPE_INVALID;
  AtkObject* field = gtk_widget_get_accessible(entry);
  if (field && atk_object_get_n_accessible_children(field) > 0) {
    if (AtkObject* icon = atk_object_ref_accessible_child(field, 0)) {
      type = G_OBJECT_TYPE(icon);
      g_object_unref(icon);
    }
  }
  gtk_widget_destroy(entry);
  g_object_unref(entry);
  return type;
}
}  // namespace

void keepIconNamesOutOfAccessibleNames() {
  static bool done = false;
  if (done) return;
  done = true;
  // The classes are kept for good.
  auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_IMAGE_ACCESSIBLE));
  imageParentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
  klass->get_name = givenImageName;

  auto* spinner = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_SPINNER_ACCESSIBLE));
  spinnerParentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(spinner));
  spinner->get_name = spinnerName;
  spinner->get_description = spinnerDescription;

  auto* button = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_BUTTON_ACCESSIBLE));
  buttonName = button->get_name;
  button->get_name = windowButtonName;

  const GType entryIcon = entryIconAccessibleType();
  if (entryIcon != G_TYPE_INVALID) {
    auto* icon = ATK_OBJECT_CLASS(g_type_class_ref(entryIcon));
    entryIconParentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(icon));
    icon->get_name = entryIconName;
  }
}

namespace {
// GTK 3's base widget accessible says "defunct" once its widget is gone, but the label, button,
// toggle button, link button, entry, expander, check menu item and window accessibles answer no
// state set at all then (their ref_state_set returns NULL before asking the base class), nor do
// their subclasses (spin button, menu button, ...). Such an accessible outlives its widget while
// the accessibility bridge holds it: a reader's lease keeps what it was sent for some seconds,
// and the bridge keeps it in its record of the tree until it is freed. A reader that connects
// meanwhile is sent the whole record, each node's states read anew: from no state set, the bridge
// logs four criticals per node.
using StateSetFunction = AtkStateSet* (*)(AtkObject*);
GType (*const kNoStatesWithoutWidget[])() = {
    gtk_label_accessible_get_type,  gtk_button_accessible_get_type,  gtk_toggle_button_accessible_get_type,
    gtk_link_button_accessible_get_type, gtk_entry_accessible_get_type, gtk_expander_accessible_get_type,
    gtk_check_menu_item_accessible_get_type, gtk_window_accessible_get_type};
constexpr std::size_t kNoStatesCount = std::size(kNoStatesWithoutWidget);
StateSetFunction toolkitStateSet[kNoStatesCount] = {};

// One per class: a subclass's own answer may ask its parent class's.
template <std::size_t Class>
AtkStateSet* statesOrDefunct(AtkObject* accessible) {
  if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  return toolkitStateSet[Class](accessible);
}

// Replaces `from` with `to` in `type`'s class and in those of its subclasses made already (a class
// made later copies its parent's).
void replaceStateSet(GType type, StateSetFunction from, StateSetFunction to) {
  if (auto* klass = static_cast<AtkObjectClass*>(g_type_class_peek(type)); klass && klass->ref_state_set == from)
    klass->ref_state_set = to;
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) replaceStateSet(children[i], from, to);
  g_free(children);
}

template <std::size_t... Class>
void guardStateSets(std::index_sequence<Class...>) {
  (
      [] {
        const GType type = kNoStatesWithoutWidget[Class]();
        auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(type));  // kept for good
        toolkitStateSet[Class] = klass->ref_state_set;
        replaceStateSet(type, klass->ref_state_set, statesOrDefunct<Class>);
      }(),
      ...);
}
}  // namespace

void answerDefunctWhenWidgetIsGone() {
  static bool done = false;
  if (done) return;
  done = true;
  guardStateSets(std::make_index_sequence<kNoStatesCount>());
}

AtkObject* createToggleAccessible(Gtk::Widget& widget, std::function<bool()> checked) {
  return createButtonStatesAccessible(widget, ATK_ROLE_TOGGLE_BUTTON,
                                      {ATK_STATE_CHECKABLE, {ATK_STATE_CHECKED, ATK_STATE_PRESSED}, std::move(checked)});
}

AtkObject* createExpandableAccessible(Gtk::Widget& widget, std::function<bool()> expanded) {
  return createButtonStatesAccessible(widget, ATK_ROLE_PUSH_BUTTON,
                                      {ATK_STATE_EXPANDABLE, {ATK_STATE_EXPANDED}, std::move(expanded)});
}

namespace {
// An accessible of `type` (one that offers actions) for `widget`, offering `actions`.
AtkObject* actionAccessible(GType type, Gtk::Widget& widget, AccessibleActions actions) {
  auto* accessible = ATK_OBJECT(g_object_new(type, "widget", widget.gobj(), nullptr));
  atk_object_initialize(accessible, widget.gobj());
  g_object_set_data_full(G_OBJECT(accessible), kActionsKey, new AccessibleActions(std::move(actions)),
                         [](gpointer data) { delete static_cast<AccessibleActions*>(data); });
  return accessible;
}
}  // namespace

AtkObject* createActionAccessible(Gtk::Widget& widget, AccessibleActions actions) {
  return actionAccessible(actionAccessibleType(), widget, std::move(actions));
}

OwnedAccessible::~OwnedAccessible() {
  if (!accessible_) return;
  gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible_), nullptr);
  g_object_unref(accessible_);
}

Glib::RefPtr<Atk::Object> OwnedAccessible::get(const std::function<AtkObject*()>& make) {
  if (!accessible_) accessible_ = make();
  return Glib::wrap(accessible_, true);
}

namespace {

// ---- painted controls ----

constexpr const char* kControlKey = "corvanta-painted-control";

struct ControlData {
  PaintedControl control;
  GtkWidget* widget = nullptr;  // weak: cleared when the widget goes
  AtkObject* parent = nullptr;  // weak: the parent holds its controls
  int slot = 0;                 // among the controls
};

ControlData* controlOf(gpointer accessible) {
  return static_cast<ControlData*>(g_object_get_data(G_OBJECT(accessible), kControlKey));
}

// Where the control is, in the widget's coordinates, or nothing while it cannot be seen.
std::optional<Gdk::Rectangle> controlBox(ControlData* data) {
  if (!data || !data->widget || !gtk_widget_get_mapped(data->widget) || !data->control.box) return std::nullopt;
  const Gdk::Rectangle box = data->control.box();
  if (box.get_width() <= 0 || box.get_height() <= 0) return std::nullopt;
  return box;
}

const gchar* controlName(AtkObject* accessible) {
  ControlData* data = controlOf(accessible);
  if (!data || !data->control.name) return nullptr;
  return g_intern_string(data->control.name().c_str());
}

gint (*containerChildCount)(AtkObject*) = nullptr;

gint controlIndex(AtkObject* accessible) {
  ControlData* data = controlOf(accessible);
  if (!data || !data->parent || !containerChildCount) return -1;
  return containerChildCount(data->parent) + data->slot;
}

AtkObject* controlParent(AtkObject* accessible) {
  ControlData* data = controlOf(accessible);
  return data ? data->parent : nullptr;
}

// Never without a state set: a control whose widget is gone says "defunct".
AtkStateSet* controlStates(AtkObject* accessible) {
  AtkStateSet* states = atk_state_set_new();
  ControlData* data = controlOf(accessible);
  if (!data || !data->widget) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  atk_state_set_add_state(states, ATK_STATE_ENABLED);
  atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  if (controlBox(data)) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  return states;
}

void controlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = 0;
  ControlData* data = controlOf(component);
  const auto box = controlBox(data);
  if (!box) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(data->widget);
  int tx = 0, ty = 0;
  if (!gtk_widget_translate_coordinates(data->widget, toplevel, box->get_x(), box->get_y(), &tx, &ty)) return;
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

void controlComponentInit(gpointer iface, gpointer) {
  static_cast<AtkComponentIface*>(iface)->get_extents = controlExtents;
}

gint controlActionCount(AtkAction*) { return 1; }
const gchar* controlActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }
gboolean controlActionRun(AtkAction* action, gint index) {
  ControlData* data = controlOf(action);
  if (index != 0 || !data || !data->widget || !data->control.press) return false;
  return data->control.press();
}

void controlActionInit(gpointer data, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(data);
  iface->get_n_actions = controlActionCount;
  iface->get_name = controlActionName;
  iface->get_localized_name = controlActionName;
  iface->do_action = controlActionRun;
}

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
  return own + (controls && gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) ? static_cast<gint>(controls->children.size()) : 0);
}

AtkObject* withControlsChild(AtkObject* accessible, gint index) {
  const gint own = containerChildCount(accessible);
  if (index < own) return containerChild(accessible, index);
  Controls* controls = controlsOf(accessible);
  if (!controls || !gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) return nullptr;
  const auto at = static_cast<std::size_t>(index - own);
  if (at >= controls->children.size()) return nullptr;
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

AtkObject* createActionAccessible(Gtk::Widget& widget, AccessibleActions actions, std::vector<PaintedControl> controls) {
  auto* accessible = actionAccessible(withControlsType(), widget, std::move(actions));
  auto* held = new Controls();
  for (PaintedControl& control : controls) {
    auto* child = ATK_OBJECT(g_object_new(paintedControlType(), nullptr));
    auto* data = new ControlData{std::move(control), widget.gobj(), accessible, static_cast<int>(held->children.size())};
    g_object_add_weak_pointer(G_OBJECT(widget.gobj()), reinterpret_cast<gpointer*>(&data->widget));
    g_object_set_data_full(G_OBJECT(child), kControlKey, data, [](gpointer gone) {
      auto* d = static_cast<ControlData*>(gone);
      if (d->widget) g_object_remove_weak_pointer(G_OBJECT(d->widget), reinterpret_cast<gpointer*>(&d->widget));
      delete d;
    });
    atk_object_set_role(child, ATK_ROLE_PUSH_BUTTON);
    held->children.push_back(child);
  }
  g_object_set_data_full(G_OBJECT(accessible), kControlsKey, held, [](gpointer data) { delete static_cast<Controls*>(data); });
  return accessible;
}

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

void setLiveRegion(Gtk::Widget& widget) {
  AtkObject* acc = gtk_widget_get_accessible(widget.gobj());
  if (!acc) return;
  atk_object_set_role(acc, ATK_ROLE_NOTIFICATION);
  auto* label = dynamic_cast<Gtk::Label*>(&widget);
  // Older toolkits lack the announcement signal; the role alone then has to do.
  if (!label || g_signal_lookup("announcement", G_OBJECT_TYPE(acc)) == 0) return;
  label->property_label().signal_changed().connect([label] {
    if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(label->gobj()))) {
      const Glib::ustring text = label->get_text();
      if (!text.empty()) g_signal_emit_by_name(accessible, "announcement", text.c_str());
    }
  });
}

}  // namespace corvanta::widgets
