#include "app/widgets/accessible_bounds.h"

#include <gtk/gtk-a11y.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <optional>

#include "app/widgets/accessibility.h"

namespace corvanta::widgets {

namespace {

constexpr const char* kCoversKey = "corvanta-covers-what-lies-beneath";
constexpr const char* kShownKey = "corvanta-shown-area";
constexpr int kCoversPart = 1;
constexpr int kCoversAll = 2;

// Counts the changes of the layout; what shows of a widget is kept until the next one.
guint64 layoutGeneration = 1;

gboolean layoutChanged(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  ++layoutGeneration;
  return TRUE;  // stays hooked
}

void hook(GType type, const char* signal) {
  g_type_class_unref(g_type_class_ref(type));
  if (const guint id = g_signal_lookup(signal, type)) g_signal_add_emission_hook(id, 0, layoutChanged, nullptr, nullptr);
}

// Any allocation, scroll, or widget mapped or unmapped changes what shows; a layer that covers
// others also changes it by its place in its overlay's stack.
void watchLayout() {
  static bool done = false;
  if (done) return;
  done = true;
  hook(GTK_TYPE_WIDGET, "size-allocate");
  hook(GTK_TYPE_WIDGET, "map");
  hook(GTK_TYPE_WIDGET, "unmap");
  hook(GTK_TYPE_ADJUSTMENT, "value-changed");
}

// `widget`'s allocation in `top`'s coordinates, or none when the two are not placed together.
std::optional<cairo_rectangle_int_t> placeIn(GtkWidget* widget, GtkWidget* top) {
  int x = 0, y = 0;
  if (widget != top && !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return std::nullopt;
  return cairo_rectangle_int_t{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

// Takes from `area` what the layers stacked above `child` in `overlay` cover.
void subtractCovering(cairo_region_t* area, GtkOverlay* overlay, GtkWidget* child, GtkWidget* top) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  GtkWidget* main = gtk_bin_get_child(GTK_BIN(overlay));
  // The main child lies under every overlay; an overlay lies under those added after it.
  bool above = child == main;
  for (GList* it = children; it && !cairo_region_is_empty(area); it = it->next) {
    auto* other = static_cast<GtkWidget*>(it->data);
    if (other == main) continue;
    if (other == child) {
      above = true;
      continue;
    }
    const int covers = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(other), kCoversKey));
    if (!above || !covers || !gtk_widget_get_mapped(other)) continue;
    if (covers == kCoversAll) {
      const cairo_rectangle_int_t nothing{0, 0, 0, 0};
      cairo_region_intersect_rectangle(area, &nothing);
    } else if (const auto cover = placeIn(other, top)) {
      cairo_region_subtract_rectangle(area, &*cover);
    }
  }
  g_list_free(children);
}

// What shows of a widget, in its toplevel's coordinates, as of one generation of the layout.
struct Shown {
  guint64 generation = 0;
  cairo_region_t* area = nullptr;
  ~Shown() {
    if (area) cairo_region_destroy(area);
  }
};

// What of `widget` can be seen, in its toplevel's coordinates: empty when nothing of it shows
// (unmapped, scrolled away, or covered). Worked out from its parent's, each kept for the
// generation of the layout it was read in. Owned by the widget.
const cairo_region_t* shownArea(GtkWidget* widget) {
  watchLayout();
  auto* shown = static_cast<Shown*>(g_object_get_data(G_OBJECT(widget), kShownKey));
  if (shown && shown->generation == layoutGeneration) return shown->area;
  if (!shown) {
    shown = new Shown();
    g_object_set_data_full(G_OBJECT(widget), kShownKey, shown, [](gpointer data) { delete static_cast<Shown*>(data); });
  }
  if (shown->area) cairo_region_destroy(shown->area);
  shown->area = cairo_region_create();
  shown->generation = layoutGeneration;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!gtk_widget_get_mapped(widget)) return shown->area;
  if (widget == top || !parent) {
    if (const auto own = placeIn(widget, top)) cairo_region_union_rectangle(shown->area, &*own);
    return shown->area;
  }
  const auto own = placeIn(widget, top);
  if (!own) return shown->area;
  // A widget of no width or height shows where its point lies within the others.
  cairo_rectangle_int_t probe = *own;
  probe.width = std::max(probe.width, 1);
  probe.height = std::max(probe.height, 1);
  cairo_region_union_rectangle(shown->area, &probe);
  cairo_region_intersect(shown->area, const_cast<cairo_region_t*>(shownArea(parent)));
  if (GTK_IS_OVERLAY(parent)) subtractCovering(shown->area, GTK_OVERLAY(parent), widget, top);
  return shown->area;
}

void markCovering(Gtk::Widget& overlayChild, int how) {
  watchLayout();
  GObject* object = G_OBJECT(overlayChild.gobj());
  g_object_set_data(object, kCoversKey, GINT_TO_POINTER(how));
  // Restacked in its overlay, it covers other widgets than before.
  g_signal_connect(object, "child-notify", G_CALLBACK(+[](GtkWidget*, GParamSpec*, gpointer) { ++layoutGeneration; }),
                   nullptr);
}

// The toolkit's own, kept to chain to.
void (*toolkitExtents)(AtkComponent*, gint*, gint*, gint*, gint*, AtkCoordType) = nullptr;
void (*toolkitSize)(AtkComponent*, gint*, gint*) = nullptr;

GtkWidget* widgetOf(gpointer accessible) {
  return GTK_IS_ACCESSIBLE(accessible) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) : nullptr;
}

// The widget's whole rectangle, wherever it lies; whether it shows is for its states to say.
void wholeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  GtkWidget* widget = widgetOf(component);
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  const auto place = widget && widget != top && gtk_widget_get_mapped(widget) ? placeIn(widget, top) : std::nullopt;
  if (!place) {
    toolkitExtents(component, x, y, width, height, type);
    return;
  }
  int originX = 0, originY = 0;
  // Window coordinates are the toplevel window's; any other kind is the screen's.
  GdkWindow* window = gtk_widget_get_window(top);
  if (type != ATK_XY_WINDOW && window) gdk_window_get_origin(window, &originX, &originY);
  *x = place->x + originX;
  *y = place->y + originY;
  *width = place->width;
  *height = place->height;
}

void wholeSize(AtkComponent* component, gint* width, gint* height) {
  gint x = 0, y = 0;
  wholeExtents(component, &x, &y, width, height, ATK_XY_WINDOW);
}

// Puts the replacements in every class that still has the toolkit's own: classes made before this
// ran copied them from their parents; classes made later copy the replacements.
void replaceIn(GType type) {
  if (auto* klass = static_cast<AtkObjectClass*>(g_type_class_peek(type))) {
    if (auto* component = static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT))) {
      if (component->get_extents == toolkitExtents) component->get_extents = wholeExtents;
      if (toolkitSize && component->get_size == toolkitSize) component->get_size = wholeSize;
    }
  }
  guint count = 0;
  GType* children = g_type_children(type, &count);
  for (guint i = 0; i < count; ++i) replaceIn(children[i]);
  g_free(children);
}

bool showingRuleOn = false;

}  // namespace

void coversWhatLiesBeneath(Gtk::Widget& overlayChild) { markCovering(overlayChild, kCoversPart); }

void coversAllBeneath(Gtk::Widget& overlayChild) { markCovering(overlayChild, kCoversAll); }

bool showsOnScreen(GtkWidget* widget, const cairo_rectangle_int_t* part) {
  if (!widget) return false;
  const cairo_region_t* area = shownArea(widget);
  if (cairo_region_is_empty(area)) return false;
  if (!part) return true;
  if (part->width <= 0 || part->height <= 0) return false;
  int x = 0, y = 0;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (widget != top && !gtk_widget_translate_coordinates(widget, top, part->x, part->y, &x, &y)) return false;
  if (widget == top) x = part->x, y = part->y;
  const cairo_rectangle_int_t placed{x, y, part->width, part->height};
  return cairo_region_contains_rectangle(area, &placed) != CAIRO_REGION_OVERLAP_OUT;
}

namespace detail {
void applyShowing(GtkWidget* widget, AtkStateSet* states) {
  // A toplevel is the window manager's to place.
  if (!showingRuleOn || !widget || !states || gtk_widget_is_toplevel(widget)) return;
  if (atk_state_set_contains_state(states, ATK_STATE_VISIBLE) && showsOnScreen(widget))
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  else
    atk_state_set_remove_state(states, ATK_STATE_SHOWING);
}
}  // namespace detail

void keepAccessibleBoundsToWhatShows() {
  static bool done = false;
  if (done) return;
  done = true;
  // "Showing" is read where every toolkit class's state set is.
  answerDefunctWhenWidgetIsGone();
  showingRuleOn = true;
  // The class is kept for good.
  auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_WIDGET_ACCESSIBLE));
  auto* component = static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT));
  if (!component || !component->get_extents) return;
  toolkitExtents = component->get_extents;
  toolkitSize = component->get_size;
  replaceIn(GTK_TYPE_WIDGET_ACCESSIBLE);
}

}  // namespace corvanta::widgets
