#pragma once

// What assistive technology reads of a widget, as one line a table of cases can compare:
// "role 'name' description", then "[checked]" when it says so. The description part is left out
// when it is empty.

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>
#include <vector>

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

// What a reader that only listens is told of a list's cursor: the rows its accessible announced as
// its active descendant, in order, while this lives.
class CursorRowsTold {
 public:
  explicit CursorRowsTold(Gtk::Widget& list) : accessible_(gtk_widget_get_accessible(list.gobj())) {
    handler_ = g_signal_connect(accessible_, "active-descendant-changed",
                                G_CALLBACK(+[](AtkObject*, gpointer row, gpointer self) {
                                  static_cast<CursorRowsTold*>(self)->rows_.push_back(ATK_OBJECT(row));
                                }),
                                this);
  }
  ~CursorRowsTold() { stop(); }
  CursorRowsTold(const CursorRowsTold&) = delete;
  CursorRowsTold& operator=(const CursorRowsTold&) = delete;
  // Stops listening (before the list's accessible may go, say).
  void stop() {
    if (handler_) g_signal_handler_disconnect(accessible_, handler_);
    handler_ = 0;
  }
  bool empty() const { return rows_.empty(); }
  AtkObject* last() const { return rows_.empty() ? nullptr : rows_.back(); }

 private:
  AtkObject* accessible_;
  gulong handler_ = 0;
  std::vector<AtkObject*> rows_;
};

}  // namespace corvanta::test
