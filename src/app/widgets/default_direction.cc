/*
 * Changes the toolkit's default text direction in two passes: the widgets under the toplevel
 * windows are first recorded with their direction, then those that turned get their left and right
 * margins exchanged.
 */
#include "app/widgets/default_direction.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <utility>
#include <vector>

namespace corvanta::widgets {
namespace {

using Directions = std::vector<std::pair<GtkWidget*, GtkTextDirection>>;

void collect(GtkWidget* widget, gpointer data) {
  auto& all = *static_cast<Directions*>(data);
  // The reference keeps the widget valid until the second pass, which drops it.
  all.emplace_back(GTK_WIDGET(g_object_ref(widget)), gtk_widget_get_direction(widget));
  // Every child, internal ones and hidden pages among them.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collect, data);
}

}  // namespace

void setDefaultDirection(Gtk::TextDirection direction) {
  Directions before;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) collect(GTK_WIDGET(l->data), &before);
  g_list_free(toplevels);
  Gtk::Widget::set_default_direction(direction);
  for (auto& [widget, was] : before) {
    if (gtk_widget_get_direction(widget) != was) {
      int left = 0, right = 0;
      g_object_get(widget, "margin-left", &left, "margin-right", &right, nullptr);
      // Left 24 and right 0 become left 0 and right 24.
      if (left != right) g_object_set(widget, "margin-left", right, "margin-right", left, nullptr);
    }
    g_object_unref(widget);
  }
}

}  // namespace corvanta::widgets
