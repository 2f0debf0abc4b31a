#pragma once

// What assistive technology reads of a widget, as one line a table of cases can compare:
// "role 'name' description", then "[checked]" when it says so. The description part is left out
// when it is empty.

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>

namespace corvanta::test {

inline std::string readingOf(AtkObject* accessible) {
  if (!accessible) return "(no accessible)";
  const gchar* name = atk_object_get_name(accessible);
  const gchar* description = atk_object_get_description(accessible);
  std::string out = std::string(atk_role_get_name(atk_object_get_role(accessible))) + " '" + (name ? name : "") + "'";
  if (description && *description) out += std::string(" ") + description;
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  if (states && atk_state_set_contains_state(states, ATK_STATE_CHECKED)) out += " [checked]";
  if (states) g_object_unref(states);
  return out;
}

inline std::string readingOf(Gtk::Widget& widget) { return readingOf(gtk_widget_get_accessible(widget.gobj())); }

}  // namespace corvanta::test
