#include "app/widgets/accessible_bounds.h"

#include <gtk/gtk-a11y.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <optional>

namespace corvanta::widgets {

namespace {

// The toolkit's own, kept to chain to.
AtkStateSet* (*toolkitStates)(AtkObject*) = nullptr;
void (*toolkitExtents)(AtkComponent*, gint*, gint*, gint*, gint*, AtkCoordType) = nullptr;
void (*toolkitSize)(AtkComponent*, gint*, gint*) = nullptr;

// `widget`'s allocation in `top`'s coordinates, or none when the two are not placed together.
std::optional<cairo_rectangle_int_t> placeIn(GtkWidget* widget, GtkWidget* top) {
  int x = 0, y = 0;
  if (widget != top && !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return std::nullopt;
  return cairo_rectangle_int_t{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

constexpr const char* kCoversKey = "corvanta-covers-what-lies-beneath";

// Takes from `area` what the bars stacked above `child` in `overlay` cover.
void subtractCovering(cairo_region_t* area, GtkOverlay* overlay, GtkWidget* child, GtkWidget* top) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  GtkWidget* main = gtk_bin_get_child(GTK_BIN(overlay));
  // The main child lies under every overlay; an overlay lies under those added after it.
  bool above = child == main;
  for (GList* it = children; it; it = it->next) {
    auto* other = static_cast<GtkWidget*>(it->data);
    if (other == main) continue;
    if (other == child) {
      above = true;
      continue;
    }
    if (!above || !gtk_widget_get_mapped(other) || !g_object_get_data(G_OBJECT(other), kCoversKey)) continue;
    if (const auto cover = placeIn(other, top)) cairo_region_subtract_rectangle(area, &*cover);
  }
  g_list_free(children);
}

// The part of `widget` that can be seen, in its toplevel's coordinates: none when nothing of it
// shows (unmapped, scrolled away, or covered).
std::optional<cairo_rectangle_int_t> shownPart(GtkWidget* widget) {
  if (!gtk_widget_get_mapped(widget)) return std::nullopt;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  const auto own = placeIn(widget, top);
  if (!own) return std::nullopt;
  // A widget of no width or height shows where its point lies within the others.
  cairo_rectangle_int_t probe = *own;
  probe.width = std::max(probe.width, 1);
  probe.height = std::max(probe.height, 1);
  cairo_region_t* area = cairo_region_create_rectangle(&probe);
  for (GtkWidget *child = widget, *parent = gtk_widget_get_parent(widget); parent && !cairo_region_is_empty(area);
       child = parent, parent = gtk_widget_get_parent(parent)) {
    if (const auto around = placeIn(parent, top)) cairo_region_intersect_rectangle(area, &*around);
    if (GTK_IS_OVERLAY(parent)) subtractCovering(area, GTK_OVERLAY(parent), child, top);
  }
  std::optional<cairo_rectangle_int_t> shown;
  if (!cairo_region_is_empty(area)) {
    cairo_rectangle_int_t box;
    cairo_region_get_extents(area, &box);
    box.width = std::min(box.width, own->width);
    box.height = std::min(box.height, own->height);
    shown = box;
  }
  cairo_region_destroy(area);
  return shown;
}

GtkWidget* widgetOf(gpointer accessible) {
  return GTK_IS_ACCESSIBLE(accessible) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) : nullptr;
}

AtkStateSet* statesAsShown(AtkObject* accessible) {
  AtkStateSet* states = toolkitStates(accessible);
  GtkWidget* widget = widgetOf(accessible);
  // A toplevel is the window manager's to place; a widget that is gone says so its own way.
  if (!states || !widget || gtk_widget_is_toplevel(widget)) return states;
  if (atk_state_set_contains_state(states, ATK_STATE_VISIBLE) && shownPart(widget))
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  else
    atk_state_set_remove_state(states, ATK_STATE_SHOWING);
  return states;
}

void extentsAsShown(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  GtkWidget* widget = widgetOf(component);
  if (!widget || gtk_widget_is_toplevel(widget)) {
    toolkitExtents(component, x, y, width, height, type);
    return;
  }
  const auto shown = shownPart(widget);
  if (!shown) {
    // As the toolkit reports a widget off the screen.
    *x = *y = G_MININT;
    *width = gtk_widget_get_allocated_width(widget);
    *height = gtk_widget_get_allocated_height(widget);
    return;
  }
  int originX = 0, originY = 0;
  // Window coordinates are the toplevel window's; any other kind is the screen's.
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
  if (type != ATK_XY_WINDOW && window) gdk_window_get_origin(window, &originX, &originY);
  *x = shown->x + originX;
  *y = shown->y + originY;
  *width = shown->width;
  *height = shown->height;
}

void sizeAsShown(AtkComponent* component, gint* width, gint* height) {
  gint x = 0, y = 0;
  extentsAsShown(component, &x, &y, width, height, ATK_XY_WINDOW);
}

// Puts the replacements in every class that still has the toolkit's own: classes made before this
// ran copied them from their parents; classes made later copy the replacements.
void replaceIn(GType type) {
  if (auto* klass = static_cast<AtkObjectClass*>(g_type_class_peek(type))) {
    if (klass->ref_state_set == toolkitStates) klass->ref_state_set = statesAsShown;
    if (auto* component = static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT))) {
      if (component->get_extents == toolkitExtents) component->get_extents = extentsAsShown;
      if (toolkitSize && component->get_size == toolkitSize) component->get_size = sizeAsShown;
    }
  }
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) replaceIn(children[i]);
  g_free(children);
}

}  // namespace

void coversWhatLiesBeneath(Gtk::Widget& overlayChild) {
  g_object_set_data(G_OBJECT(overlayChild.gobj()), kCoversKey, GINT_TO_POINTER(1));
}

void keepAccessibleBoundsToWhatShows() {
  static bool done = false;
  if (done) return;
  done = true;
  // The class is kept for good.
  auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_WIDGET_ACCESSIBLE));
  auto* component = static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT));
  if (!klass->ref_state_set || !component || !component->get_extents) return;
  toolkitStates = klass->ref_state_set;
  toolkitExtents = component->get_extents;
  toolkitSize = component->get_size;
  replaceIn(GTK_TYPE_WIDGET_ACCESSIBLE);
}

}  // namespace corvanta::widgets
