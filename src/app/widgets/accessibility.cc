#include "app/widgets/accessibility.h"

#include <gtkmm.h>

namespace corvanta::widgets {

void setAccessibleRole(Gtk::Widget& widget, int atkRole) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_role(acc, static_cast<AtkRole>(atkRole));
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_name(acc, name.c_str());
}

}  // namespace corvanta::widgets
