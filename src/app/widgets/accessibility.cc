#include "app/widgets/accessibility.h"

#include <gtkmm.h>

namespace corvanta::widgets {

void setAccessibleRole(Gtk::Widget& widget, int atkRole) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_role(acc, static_cast<AtkRole>(atkRole));
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_name(acc, name.c_str());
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
