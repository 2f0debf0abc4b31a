#pragma once

// Pointer events for the parts of swipeable rows (the row, its reorder handle) that take the pointer
// through input-only windows of their own.

#include <gtkmm/widget.h>

#include "tests/app/widgets/design_test_support.h"

namespace corvanta::test {

// The window that receives `widget`'s pointer events: its own input-only one, or the one it draws into.
inline GdkWindow* inputWindowOf(Gtk::Widget& widget) {
  GdkWindow* parent = widget.get_window()->gobj();
  for (GList* child = gdk_window_peek_children(parent); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == widget.gobj()) return GDK_WINDOW(child->data);
  }
  return parent;
}

// Presses at (x, the row's middle), moves by `step` `steps` times (20 ms apart) and, unless told
// not to, releases where the last move ended.
inline void swipeRowDrag(Gtk::Widget& row, double x, int step, int steps, bool release = true) {
  using design_detail::deliver;
  using design_detail::pointerEvent;
  GdkWindow* window = inputWindowOf(row);
  const double y = row.get_allocated_height() / 2.0;
  deliver(pointerEvent(GDK_BUTTON_PRESS, window, x, y));
  for (int i = 1; i <= steps; ++i) deliver(pointerEvent(GDK_MOTION_NOTIFY, window, x + step * i, y));
  if (release) deliver(pointerEvent(GDK_BUTTON_RELEASE, window, x + step * steps, y));
}

// A vertical drag by `dy` from (x, y) of `widget`, which has its own input-only window, in six steps.
inline void dragOnInputWindow(Gtk::Widget& widget, double x, double y, double dy) {
  using design_detail::deliver;
  using design_detail::pointerEvent;
  GdkWindow* window = inputWindowOf(widget);
  deliver(pointerEvent(GDK_BUTTON_PRESS, window, x, y));
  const int steps = 6;
  for (int i = 1; i <= steps; ++i) deliver(pointerEvent(GDK_MOTION_NOTIFY, window, x, y + dy * i / steps));
  deliver(pointerEvent(GDK_BUTTON_RELEASE, window, x, y + dy));
  settle();
}

}  // namespace corvanta::test
