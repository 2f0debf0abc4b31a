#include "app/widgets/accessible_bounds.h"

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvanta::widgets {

namespace {

constexpr const char* kCoversKey = "corvanta-covers-what-lies-beneath";
constexpr const char* kShownKey = "corvanta-shown-area";
constexpr int kCoversPart = 1;
constexpr int kCoversAll = 2;

// Counts the changes of the layout; what shows of a widget is kept until the next one.
guint64 layoutGeneration = 1;

// What readers were last told of whether each accessible shows, and how to answer for it anew.
struct Told {
  bool showing;
  std::optional<bool> (*showingNow)(AtkObject*);
};
// Never destroyed: an accessible let go while the process ends still takes itself out.
std::unordered_map<AtkObject*, Told>& told() {
  static auto* all = new std::unordered_map<AtkObject*, Told>();
  return *all;
}
guint showingCheck = 0;

// Tells readers of each accessible they were told of whose answer the new layout changed.
gboolean checkShowing(gpointer) {
  showingCheck = 0;
  std::vector<AtkObject*> seen;
  seen.reserve(told().size());
  for (const auto& [accessible, _] : told()) seen.push_back(ATK_OBJECT(g_object_ref(accessible)));
  for (AtkObject* accessible : seen) {
    // A reader told of one change may have read (or let go of) others meanwhile.
    auto found = told().find(accessible);
    if (found != told().end()) {
      const std::optional<bool> now = found->second.showingNow(accessible);
      if (!now) {
        told().erase(found);
      } else if (*now != found->second.showing) {
        found->second.showing = *now;
        atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, *now);
      }
    }
    g_object_unref(accessible);
  }
  return G_SOURCE_REMOVE;
}

// A new generation: what shows is worked out anew when next asked, and readers are told what
// changed for the accessibles they were told of, once the turn that changed the layout is over.
void newGeneration() {
  ++layoutGeneration;
  if (!told().empty() && !showingCheck) showingCheck = g_idle_add(checkShowing, nullptr);
}

gboolean layoutChanged(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  newGeneration();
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
  const bool marked = g_object_get_data(object, kCoversKey) != nullptr;
  g_object_set_data(object, kCoversKey, GINT_TO_POINTER(how));
  // It covers from now on, mapped already or not.
  newGeneration();
  if (marked) return;
  // Restacked in its overlay, it covers other widgets than before.
  g_signal_connect(object, "child-notify", G_CALLBACK(+[](GtkWidget*, GParamSpec*, gpointer) { newGeneration(); }),
                   nullptr);
}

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

void toldShowing(AtkObject* accessible, bool showing, std::optional<bool> (*showingNow)(AtkObject*)) {
  watchLayout();
  auto [at, added] = told().insert_or_assign(accessible, Told{showing, showingNow});
  (void)at;
  if (!added) return;
  g_object_weak_ref(
      G_OBJECT(accessible), [](gpointer, GObject* gone) { told().erase(reinterpret_cast<AtkObject*>(gone)); }, nullptr);
}

}  // namespace corvanta::widgets
