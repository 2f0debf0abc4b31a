/*
 * Sends motion and button events through XTest and learns of their arrival by standing in for
 * GTK's event handler while a Recording lives. A click turns the widget's point into screen
 * coordinates, moves the pointer there, presses, holds and releases. Each step turns the main loop
 * until the handler has noted the event, since the X server delivers it back only as later input.
 * A separate search walks the GDK windows under mapped buttons and reports those that would take a
 * press.
 */
#include "tests/support/real_pointer.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/main_loop.h"

// After every other header: Xlib's macros (None, True, Status…) would clash with theirs.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace corvanta::test {

namespace {

// What GTK has handled since the recording began.
struct Handled {
  double targetX = 0, targetY = 0;
  bool reachedTarget = false;
  int presses = 0;
  int releases = 0;
};

// The handler finds the current recording through this pointer, which is null outside one. Only
// one Recording may live at a time: the end of an inner one would clear it for the outer one too.
Handled* handled = nullptr;

// GTK's own handler, as GDK calls a handler: put back when the recording ends.
void handOnToGtk(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

// Counts each event only after GTK has handled it, so that waiting on the count waits on the handling.
void handleAndCount(GdkEvent* event, gpointer) {
  gtk_main_do_event(event);
  if (!handled) return;
  double x = 0, y = 0;
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY:
      // Targets are whole pixels while events carry fractions, so less than half a pixel off still
      // counts: for 200, 200.4 matches and 200.5 does not.
      if (gdk_event_get_root_coords(event, &x, &y) && std::abs(x - handled->targetX) < 0.5 &&
          std::abs(y - handled->targetY) < 0.5)
        handled->reachedTarget = true;
      break;
    case GDK_BUTTON_PRESS:
      // GDK reports a double click as an extra event of another type, which falls to the default,
      // so each press counts once.
      if (event->button.button == 1) ++handled->presses;
      break;
    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1) ++handled->releases;
      break;
    default:
      break;
  }
}

class Recording {
 public:
  Recording() {
    handled = &state;
    gdk_event_handler_set(handleAndCount, nullptr, nullptr);
  }
  ~Recording() {
    gdk_event_handler_set(handOnToGtk, nullptr, nullptr);
    handled = nullptr;
  }
  // `handled` points at this object's own state, which a copy would not share.
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  Handled state;
};

Display* xDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

// `widget`'s point in the screen's coordinates.
bool rootPoint(Gtk::Widget& widget, double x, double y, int& rootX, int& rootY) {
  // Rounds the point, moves it into the toplevel's coordinates and adds the window's origin:
  // (12.5, 8) in a widget at (20, 30) of a window at (100, 50) gives (133, 88). Fails while the
  // toplevel has no GDK window.
  Gtk::Widget* top = widget.get_toplevel();
  if (!top || !top->get_window()) return false;
  int tx = 0, ty = 0;
  if (!widget.translate_coordinates(*top, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), tx, ty))
    return false;
  int ox = 0, oy = 0;
  top->get_window()->get_origin(ox, oy);
  rootX = ox + tx;
  rootY = oy + ty;
  return true;
}

void pointerAt(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}

bool moveTo(Display* display, Recording& recording, int x, int y) {
  recording.state.targetX = x;
  recording.state.targetY = y;
  // Cleared before the motion is sent, so the arrival of an earlier move cannot end this wait.
  recording.state.reachedTarget = false;
  pointerAt(display, x, y);
  return runUntil([&] { return recording.state.reachedTarget; });
}

bool pointerIsAt(Display* display, int x, int y) {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // Asks the X server itself, so the answer does not depend on which events GTK has handled so
  // far.
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return rx == x && ry == y;
}

// Moves the pointer onto (x, y) from beside it: a pointer already there would make no motion,
// and the widgets under it would not hear of it.
bool moveOnto(Gtk::Widget& widget, Display* display, Recording& recording, int x, int y) {
  if (auto window = widget.get_toplevel()->get_window()) window->raise();
  // Steps one pixel to the left, or to the right when x is 0 and there is no pixel further left.
  if (pointerIsAt(display, x, y) && !moveTo(display, recording, x > 0 ? x - 1 : x + 1, y)) {
    ADD_FAILURE() << "the pointer's motion beside the target was never handled";
    return false;
  }
  if (!moveTo(display, recording, x, y)) {
    ADD_FAILURE() << "the pointer's motion to (" << x << ", " << y << ") was never handled";
    return false;
  }
  drainMainLoop();
  return true;
}

}  // namespace

bool realPointerAvailable() {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) return false;
  Display* display = xDisplay();
  int event = 0, error = 0, major = 0, minor = 0;
  return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

bool movePointerTo(Gtk::Widget& widget, double x, double y) {
  Display* display = xDisplay();
  int rootX = 0, rootY = 0;
  if (!display || !rootPoint(widget, x, y, rootX, rootY)) {
    ADD_FAILURE() << "no point on the screen for the widget";
    return false;
  }
  Recording recording;
  return moveOnto(widget, display, recording, rootX, rootY);
}

namespace {

// Plain click when `from` is null; otherwise the arrival and the press are read as one batch. Both
// ways meet at the wait for the press, and a failed step adds a test failure and returns false.
bool click(Gtk::Widget& widget, double x, double y, Gtk::Widget* from) {
  Display* display = xDisplay();
  int rootX = 0, rootY = 0;
  if (!display || !rootPoint(widget, x, y, rootX, rootY)) {
    ADD_FAILURE() << "no point on the screen for the widget";
    return false;
  }
  Recording recording;
  if (from) {
    // Over `from` first, then onto the point and down before the program reads either.
    int fromX = 0, fromY = 0;
    if (!rootPoint(*from, from->get_allocated_width() / 2.0, from->get_allocated_height() / 2.0, fromX, fromY)) {
      ADD_FAILURE() << "no point on the screen for the widget the pointer comes from";
      return false;
    }
    if (!moveOnto(widget, display, recording, fromX, fromY)) return false;
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    // Waits until the server has processed both requests; the main loop has not turned since the
    // motion was sent, so GTK has handled neither.
    XSync(display, False);
    // Read up to the press before handling any, as a program does that is busy with a frame.
    std::vector<GdkEvent*> read;
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    bool pressRead = false;
    while (!pressRead && g_get_monotonic_time() < deadline) {
      // Takes an event off GDK's queue without handing it to GTK; it now belongs to this code,
      // which frees it below.
      GdkEvent* event = gdk_display_get_event(gdk_display_get_default());
      if (!event) {
        g_usleep(1000);
        continue;
      }
      pressRead = event->type == GDK_BUTTON_PRESS;
      read.push_back(event);
    }
    for (GdkEvent* event : read) {
      // Goes through the same counter as events from the main loop, so the wait below finds the
      // press already counted.
      handleAndCount(event, nullptr);
      gdk_event_free(event);
    }
  } else if (!moveOnto(widget, display, recording, rootX, rootY)) {
    return false;
  } else {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
  }

  if (!runUntil([&] { return recording.state.presses > 0; })) {
    ADD_FAILURE() << "the button press was never handled";
    // The button's state lives in the X server, so leaving it down would spoil the next click.
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return false;
  }
  // Held as a mouse button is held in a click.
  bool held = false;
  const guint timer = g_timeout_add(100, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &held);
  runUntil([&] { return held; });
  // If the wait ran out first, the timer would still write to `held` after this function returned.
  if (!held) g_source_remove(timer);

  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  if (!runUntil([&] { return recording.state.releases > 0; })) {
    ADD_FAILURE() << "the button release was never handled";
    return false;
  }
  drainMainLoop();
  return true;
}

}  // namespace

bool clickWithPointer(Gtk::Widget& widget, double x, double y) { return click(widget, x, y, nullptr); }

bool clickWithPointerArrivingWithThePress(Gtk::Widget& widget, double x, double y, Gtk::Widget& from) {
  return click(widget, x, y, &from);
}

namespace {

std::string describe(GtkWidget* widget) {
  std::string text = G_OBJECT_TYPE_NAME(widget);
  const char* name = gtk_widget_get_name(widget);
  // GTK gives the type's name for a widget that was never named, so only a name set on purpose is
  // added.
  if (name && std::string(name) != text) text += std::string(" \"") + name + "\"";
  return text;
}

void collectInside(GtkWidget* button, GdkWindow* window, std::vector<std::string>& out) {
  for (GList* child = gdk_window_peek_children(window); child; child = child->next) {
    auto* inner = GDK_WINDOW(child->data);
    gpointer data = nullptr;
    gdk_window_get_user_data(inner, &data);
    auto* owner = static_cast<GtkWidget*>(data);
    // A pass-through window lets presses through to what is under it (its own windows aside).
    if (owner && owner != button && gtk_widget_is_ancestor(owner, button) && gdk_window_is_visible(inner) &&
        !gdk_window_get_pass_through(inner)) {
      // A control inside the button (another button, a switch) takes its own presses.
      GtkWidget* nearest = owner;
      while (nearest && !GTK_IS_BUTTON(nearest) && !GTK_IS_SWITCH(nearest)) nearest = gtk_widget_get_parent(nearest);
      if (nearest == button) out.push_back(describe(button) + " holds a window of " + describe(owner));
    }
    // Goes deeper even when this window was passed over, because a pass-through window can hold
    // one that does take presses.
    collectInside(button, inner, out);
  }
}

void collectButtons(GtkWidget* widget, std::vector<std::string>& out) {
  if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget)) {
    // A GtkButton draws on its parent's window, so this walk also meets windows of its neighbours;
    // the ancestor check in collectInside leaves those out.
    if (GdkWindow* window = gtk_widget_get_window(widget)) collectInside(widget, window, out);
  }
  if (GTK_IS_CONTAINER(widget)) {
    // Unlike gtk_container_foreach, this visits internal children too, and it goes into buttons,
    // so a nested button is checked for itself.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer found) { collectButtons(child, *static_cast<std::vector<std::string>*>(found)); },
        &out);
  }
}

}  // namespace

std::vector<std::string> windowsInsideButtons(Gtk::Widget& root) {
  std::vector<std::string> out;
  collectButtons(root.gobj(), out);
  return out;
}

bool clickWithPointer(Gtk::Widget& widget) {
  // An odd size gives a half, which rootPoint rounds up: a width of 81 gives 40.5, then 41.
  return clickWithPointer(widget, widget.get_allocated_width() / 2.0, widget.get_allocated_height() / 2.0);
}

}  // namespace corvanta::test
