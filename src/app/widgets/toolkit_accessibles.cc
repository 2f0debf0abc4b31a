#include "app/widgets/toolkit_accessibles.h"

#include <gtk/gtk-a11y.h>
#include <gtkmm.h>

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/widgets/accessible_bounds.h"
#include "app/widgets/localizations.h"
#include "l10n/app_localizations.h"

// Public accessible classes whose headers <gtk/gtk-a11y.h> leaves out.
extern "C" {
GType gtk_file_chooser_widget_accessible_get_type(void);
GType gtk_header_bar_accessible_get_type(void);
}

namespace corvanta::widgets {

namespace {

// Runs `change` on the class of `type` and of every type registered under it, each class made now
// if not yet and kept for good.
template <class Change>
void eachClass(GType type, const Change& change) {
  change(type, g_type_class_ref(type));
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) eachClass(children[i], change);
  g_free(children);
}

// Puts `mine` in place of `type`'s own function `field` and of the copies its subclasses keep of
// it; answers the function it replaced.
template <class Function>
Function replaceFunction(GType type, Function AtkObjectClass::*field, Function mine) {
  const Function toolkit = ATK_OBJECT_CLASS(g_type_class_ref(type))->*field;
  eachClass(type, [&](GType, gpointer klass) {
    if (ATK_OBJECT_CLASS(klass)->*field == toolkit) ATK_OBJECT_CLASS(klass)->*field = mine;
  });
  return toolkit;
}

// ---- names ----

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

void patchNames() {
  imageParentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(g_type_class_ref(GTK_TYPE_IMAGE_ACCESSIBLE)));
  replaceFunction(GTK_TYPE_IMAGE_ACCESSIBLE, &AtkObjectClass::get_name, givenImageName);

  spinnerParentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(g_type_class_ref(GTK_TYPE_SPINNER_ACCESSIBLE)));
  replaceFunction(GTK_TYPE_SPINNER_ACCESSIBLE, &AtkObjectClass::get_name, spinnerName);
  replaceFunction(GTK_TYPE_SPINNER_ACCESSIBLE, &AtkObjectClass::get_description, spinnerDescription);

  buttonName = replaceFunction(GTK_TYPE_BUTTON_ACCESSIBLE, &AtkObjectClass::get_name, windowButtonName);

  const GType entryIcon = gtk_entry_icon_accessible_get_type();
  entryIconParentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(g_type_class_ref(entryIcon)));
  replaceFunction(entryIcon, &AtkObjectClass::get_name, entryIconName);
}

// ---- states ----

// GTK 3's base widget accessible says "defunct" once its widget is gone, but many of its
// subclasses read their widget before asking the base class: the label, button, entry and window
// accessibles answer no state set at all then, the popover's asks a gone popover whether it is
// modal (a critical), and so on. Such an accessible outlives its widget while the accessibility
// bridge holds it: a reader's lease keeps what it was sent for some seconds, and the bridge keeps
// it in its record of the tree until it is freed. A reader that connects meanwhile is sent the
// whole record, each node's states read anew.
//
// So every accessible class of the toolkit's (and every one made from them) answers its state set
// through one guard: without a widget, "defunct" and nothing else; with one, the class's own answer,
// with "showing" decided by the program's rule. A class's own answer that asks its parent class's
// comes through the guard again, which then runs the parent's own.
using StateSetFunction = AtkStateSet* (*)(AtkObject*);

// Each class's own ref_state_set, for the classes that have one of their own.
std::unordered_map<GType, StateSetFunction>& ownStateSets() {
  static auto* own = new std::unordered_map<GType, StateSetFunction>();  // read until the process ends
  return *own;
}

// The accessible whose state set is being read, and the class whose own answer is running for it.
struct Reading {
  AtkObject* accessible;
  GType at;
};
std::vector<Reading>& readings() {
  static auto* running = new std::vector<Reading>();
  return *running;
}

AtkStateSet* defunctStates() {
  AtkStateSet* states = atk_state_set_new();
  atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
  return states;
}

// Whether `widget`'s accessible shows, for one that is visible.
std::optional<bool> widgetShowingNow(AtkObject* accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  if (!widget) return std::nullopt;
  return gtk_widget_get_visible(widget) && showsOnScreen(widget);
}

// Sets or clears "showing" in `states`, read for `widget`'s accessible, by what of it shows. A
// toplevel is the window manager's to place.
void applyShowing(AtkObject* accessible, GtkWidget* widget, AtkStateSet* states) {
  if (gtk_widget_is_toplevel(widget)) return;
  const bool showing = atk_state_set_contains_state(states, ATK_STATE_VISIBLE) && showsOnScreen(widget);
  if (showing)
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  else
    atk_state_set_remove_state(states, ATK_STATE_SHOWING);
  toldShowing(accessible, showing, widgetShowingNow);
}

// The states a widget's holder adds (setAddedAccessibleStates), kept on the widget.
constexpr const char* kAddedStatesKey = "corvanta-added-accessible-states";

AtkStateSet* guardedStateSet(AtkObject* accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  if (!widget) return defunctStates();
  auto& running = readings();
  const bool outermost = running.empty() || running.back().accessible != accessible;
  // Asked by a class's own answer for its parent's: the nearest class above that one with its own.
  GType at = outermost ? G_OBJECT_TYPE(accessible) : g_type_parent(running.back().at);
  const auto& own = ownStateSets();
  auto found = own.end();
  for (; at != G_TYPE_INVALID && (found = own.find(at)) == own.end(); at = g_type_parent(at)) {
  }
  if (found == own.end()) return defunctStates();
  running.push_back({accessible, at});
  AtkStateSet* states = found->second(accessible);
  running.pop_back();
  if (outermost && states && GTK_IS_WIDGET_ACCESSIBLE(accessible)) {
    applyShowing(accessible, widget, states);
    if (auto* added = static_cast<std::vector<AtkStateType>*>(g_object_get_data(G_OBJECT(widget), kAddedStatesKey)))
      for (AtkStateType state : *added) atk_state_set_add_state(states, state);
  }
  return states;
}

// Puts the guard in `type`'s class and its subclasses', keeping each one's own answer. A class
// without one of its own copied its parent's: the guard finds the parent's.
void guardStateSets(GType type, StateSetFunction inherited) {
  auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(type));  // kept for good
  StateSetFunction mine = klass->ref_state_set;
  if (mine != guardedStateSet) {
    // Its own answer, or the first guarded class's, which the others come to at last.
    if (mine != inherited || type == GTK_TYPE_ACCESSIBLE) ownStateSets()[type] = mine;
    klass->ref_state_set = guardedStateSet;
  } else {
    mine = inherited;
  }
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) guardStateSets(children[i], mine);
  g_free(children);
}

// A class registered after the guard went in copies the guard from its parent, unless it brings an
// answer of its own: such a class is guarded when its first accessible is set up for a widget, as
// every accessible a reader can reach is, before any reader can ask it.
void (*toolkitInitialize)(AtkObject*, gpointer) = nullptr;
void initializeGuarded(AtkObject* accessible, gpointer data) {
  toolkitInitialize(accessible, data);
  if (ATK_OBJECT_GET_CLASS(accessible)->ref_state_set != guardedStateSet)
    guardStateSets(G_OBJECT_TYPE(accessible), guardedStateSet);
}

// ---- extents ----

// The toolkit's own, kept to chain to.
void (*toolkitExtents)(AtkComponent*, gint*, gint*, gint*, gint*, AtkCoordType) = nullptr;
void (*toolkitSize)(AtkComponent*, gint*, gint*) = nullptr;

// The widget's whole rectangle, wherever it lies; whether it shows is for its states to say.
void wholeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  GtkWidget* widget = GTK_IS_ACCESSIBLE(component) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(component)) : nullptr;
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  int placeX = 0, placeY = 0;
  if (!widget || widget == top || !gtk_widget_get_mapped(widget) ||
      !gtk_widget_translate_coordinates(widget, top, 0, 0, &placeX, &placeY)) {
    toolkitExtents(component, x, y, width, height, type);
    return;
  }
  int originX = 0, originY = 0;
  // Window coordinates are the toplevel window's; any other kind is the screen's.
  GdkWindow* window = gtk_widget_get_window(top);
  if (type != ATK_XY_WINDOW && window) gdk_window_get_origin(window, &originX, &originY);
  *x = placeX + originX;
  *y = placeY + originY;
  *width = gtk_widget_get_allocated_width(widget);
  *height = gtk_widget_get_allocated_height(widget);
}

void wholeSize(AtkComponent* component, gint* width, gint* height) {
  gint x = 0, y = 0;
  wholeExtents(component, &x, &y, width, height, ATK_XY_WINDOW);
}

void patchExtents() {
  auto* klass = g_type_class_ref(GTK_TYPE_WIDGET_ACCESSIBLE);
  auto* component = static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT));
  if (!component || !component->get_extents) return;
  toolkitExtents = component->get_extents;
  toolkitSize = component->get_size;
  // Classes made before copied the toolkit's from their parents; classes made later copy these.
  eachClass(GTK_TYPE_WIDGET_ACCESSIBLE, [](GType, gpointer made) {
    if (auto* own = static_cast<AtkComponentIface*>(g_type_interface_peek(made, ATK_TYPE_COMPONENT))) {
      if (own->get_extents == toolkitExtents) own->get_extents = wholeExtents;
      if (toolkitSize && own->get_size == toolkitSize) own->get_size = wholeSize;
    }
  });
}

// ---- when ----

// Registers every accessible class the toolkit makes public, so that each is changed now, not
// left to be made later with an answer of its own. The toolkit's widget classes stay unmade.
void registerToolkitAccessibleTypes() {
  const GType types[] = {
      gtk_arrow_accessible_get_type(),        gtk_boolean_cell_accessible_get_type(),
      gtk_button_accessible_get_type(),       gtk_cell_accessible_get_type(),
      gtk_check_menu_item_accessible_get_type(), gtk_combo_box_accessible_get_type(),
      gtk_container_accessible_get_type(),    gtk_container_cell_accessible_get_type(),
      gtk_entry_accessible_get_type(),        gtk_entry_icon_accessible_get_type(),
      gtk_expander_accessible_get_type(),     gtk_file_chooser_widget_accessible_get_type(),
      gtk_flow_box_accessible_get_type(),     gtk_flow_box_child_accessible_get_type(),
      gtk_frame_accessible_get_type(),        gtk_header_bar_accessible_get_type(),
      gtk_icon_view_accessible_get_type(),    gtk_image_accessible_get_type(),
      gtk_image_cell_accessible_get_type(),   gtk_label_accessible_get_type(),
      gtk_level_bar_accessible_get_type(),    gtk_link_button_accessible_get_type(),
      gtk_list_box_accessible_get_type(),     gtk_list_box_row_accessible_get_type(),
      gtk_lock_button_accessible_get_type(),  gtk_menu_accessible_get_type(),
      gtk_menu_button_accessible_get_type(),  gtk_menu_item_accessible_get_type(),
      gtk_menu_shell_accessible_get_type(),   gtk_notebook_accessible_get_type(),
      gtk_notebook_page_accessible_get_type(), gtk_paned_accessible_get_type(),
      gtk_popover_accessible_get_type(),      gtk_progress_bar_accessible_get_type(),
      gtk_radio_button_accessible_get_type(), gtk_radio_menu_item_accessible_get_type(),
      gtk_range_accessible_get_type(),        gtk_renderer_cell_accessible_get_type(),
      gtk_scale_accessible_get_type(),        gtk_scale_button_accessible_get_type(),
      gtk_scrolled_window_accessible_get_type(), gtk_spin_button_accessible_get_type(),
      gtk_spinner_accessible_get_type(),      gtk_stack_accessible_get_type(),
      gtk_statusbar_accessible_get_type(),    gtk_switch_accessible_get_type(),
      gtk_text_cell_accessible_get_type(),    gtk_text_view_accessible_get_type(),
      gtk_toggle_button_accessible_get_type(), gtk_toplevel_accessible_get_type(),
      gtk_tree_view_accessible_get_type(),    gtk_widget_accessible_get_type(),
      gtk_window_accessible_get_type(),
#ifdef GDK_WINDOWING_X11
      gtk_plug_accessible_get_type(),         gtk_socket_accessible_get_type(),
#endif
  };
  (void)types;
}

bool patched = false;

// What the accessibility toolkit answered before the program waited on it, put back once patched.
AtkUtilClass* utilClass = nullptr;
guint (*toolkitAddListener)(GSignalEmissionHook, const gchar*) = nullptr;
guint (*toolkitAddKeyListener)(AtkKeySnoopFunc, gpointer) = nullptr;
AtkObject* (*toolkitRoot)() = nullptr;

guint mapSignal = 0;
gulong toplevelMapped = 0;
guint afterFirstFrame = 0;

// Stops waiting: nothing of it is left running once the changes are made.
void stopWaiting() {
  if (utilClass) {
    utilClass->add_global_event_listener = toolkitAddListener;
    utilClass->add_key_event_listener = toolkitAddKeyListener;
    utilClass->get_root = toolkitRoot;
    utilClass = nullptr;
  }
  if (toplevelMapped) g_signal_remove_emission_hook(mapSignal, toplevelMapped);
  toplevelMapped = 0;
  if (afterFirstFrame) g_source_remove(afterFirstFrame);
  afterFirstFrame = 0;
}

// A reader starting to listen to the program, or asking for its root.
guint addListenerPatched(GSignalEmissionHook listener, const gchar* event) {
  patchToolkitAccessibles();
  return atk_add_global_event_listener(listener, event);
}
guint addKeyListenerPatched(AtkKeySnoopFunc listener, gpointer data) {
  patchToolkitAccessibles();
  return atk_add_key_event_listener(listener, data);
}
AtkObject* rootPatched() {
  patchToolkitAccessibles();
  return atk_get_root();
}

void afterFirstPaint(GdkFrameClock* clock, gpointer) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterFirstPaint), nullptr);
  // Made once the frame is done, not inside it.
  if (!patched && !afterFirstFrame)
    afterFirstFrame = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer) -> gboolean {
          afterFirstFrame = 0;
          patchToolkitAccessibles();
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

gboolean waitForFirstPaint(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  GdkFrameClock* clock = gtk_widget_is_toplevel(widget) ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (clock && !g_object_get_data(G_OBJECT(clock), "corvanta-waits-for-first-paint")) {
    g_object_set_data(G_OBJECT(clock), "corvanta-waits-for-first-paint", GINT_TO_POINTER(1));
    g_signal_connect(clock, "after-paint", G_CALLBACK(afterFirstPaint), nullptr);
  }
  return TRUE;  // until a frame is painted: a window may go before it paints
}

}  // namespace

void patchToolkitAccessibles() {
  if (patched) return;
  patched = true;
  stopWaiting();
  registerToolkitAccessibleTypes();
  patchNames();
  guardStateSets(GTK_TYPE_ACCESSIBLE, ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_ACCESSIBLE))->ref_state_set);
  toolkitInitialize = replaceFunction(GTK_TYPE_WIDGET_ACCESSIBLE, &AtkObjectClass::initialize, initializeGuarded);
  patchExtents();
}

bool toolkitAccessiblesPatched() { return patched; }

void patchToolkitAccessiblesWhenNeeded() {
  if (patched || utilClass) return;
  utilClass = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));  // kept for good
  toolkitAddListener = utilClass->add_global_event_listener;
  toolkitAddKeyListener = utilClass->add_key_event_listener;
  toolkitRoot = utilClass->get_root;
  // Each ask is passed on to the toolkit's own answer, put back first.
  if (toolkitAddListener) utilClass->add_global_event_listener = addListenerPatched;
  if (toolkitAddKeyListener) utilClass->add_key_event_listener = addKeyListenerPatched;
  if (toolkitRoot) utilClass->get_root = rootPatched;
  // The first frame is the first paint of a window's frame clock (a widget's "draw" is no signal
  // to wait on: the toolkit calls the class's own unless a handler is connected).
  mapSignal = g_signal_lookup("map", GTK_TYPE_WIDGET);
  toplevelMapped = g_signal_add_emission_hook(mapSignal, 0, waitForFirstPaint, nullptr, nullptr);
}

void setAddedAccessibleStates(Gtk::Widget& widget, std::vector<AtkStateType> states) {
  g_object_set_data_full(G_OBJECT(widget.gobj()), kAddedStatesKey, new std::vector<AtkStateType>(std::move(states)),
                         [](gpointer data) { delete static_cast<std::vector<AtkStateType>*>(data); });
}

}  // namespace corvanta::widgets
