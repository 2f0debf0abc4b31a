#pragma once

// A short way to the screen for a small widget that repaints often (a moving mark, a ticking time).
// GTK paints every frame from the window's background up through each widget under the invalidated
// square, so a step of an 18 px mark costs a frame of the window: a wake-up of the frame clock, the
// walk of the widget tree and every background around it. This keeps what lies under the widget, as
// a full frame left it, and paints a step from that copy and the widget's own paint alone: straight
// onto the window where the window system shows that at once (X11), else in a frame whose drawing of
// the window's content it replaces.
//
// It only does so while that gives the picture a full frame would: the copy is taken in a frame that
// drew the whole widget, and before it is first used the widget's square is drawn once more through
// the whole window off screen and compared, so that anything drawn above it (an overlay, a popover)
// keeps the full frames. Anything else that invalidates the square (a scroll, a new theme, a hover,
// a resize) drops the copy until the next full frame takes it again.

#include <cairo.h>
#include <cairomm/context.h>

#include <functional>
#include <memory>

#include "core/glib/signal_connection.h"

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

struct WindowShortcuts;

class FrameShortcut {
 public:
  using Paint = std::function<void(const Cairo::RefPtr<Cairo::Context>&)>;

  // `paint` draws what the widget draws over what lies under it, in the widget's coordinates.
  FrameShortcut(Gtk::Widget& widget, Paint paint);
  ~FrameShortcut();
  FrameShortcut(const FrameShortcut&) = delete;
  FrameShortcut& operator=(const FrameShortcut&) = delete;

  // Whether its repaints may take the short way; off, queueStep is a plain queue_draw.
  void setActive(bool active);
  // Active while the widget is mapped.
  void followMapping();

  // Called first by the widget's draw handler: takes the copy of what lies under it, when this is a
  // frame on screen that draws all of it.
  void takeUnderlay(cairo_t* cr);
  // Asks for a repaint of the widget's square that may take the short way.
  void queueStep();

  // Whether the next step may take the short way.
  bool ready() const;
  // Frames painted the short way in this process.
  static long framesShortened();
  // Pixels painted straight onto windows, outside any frame, in this process.
  static long long pixelsOnWindows();
  // Whether steps may be painted straight onto windows (the default). Off, each takes a frame, as
  // where the window system offers no such way; for tests of that path.
  static void allowPaintingOnWindows(bool allowed);

 private:
  friend struct WindowShortcuts;

  void attach();
  void detach();
  void forget();
  // Draws the square through the whole tree off screen and compares it with the short way.
  void check();
  // The short way: `ground` (the widget's square) with the widget's paint over it, at the origin of `cr`.
  void paintOver(cairo_t* cr, cairo_surface_t* ground);
  // Paints the step straight onto the window, where the window system shows that without a frame.
  bool paintOnWindow(WindowShortcuts& shortcuts);

  Gtk::Widget& widget_;
  Paint paint_;
  std::weak_ptr<WindowShortcuts> window_;
  bool active_ = false;
  bool mappingFollowed_ = false;
  bool taken_ = false;    // the copy is as the screen holds it
  bool clear_ = false;    // and checked: nothing is drawn above the widget
  bool covered_ = false;  // checked, and something is: full frames until the square changes
  int width_ = 0;
  int height_ = 0;
  int windowX_ = 0;  // the widget's origin in its toplevel's window when the copy was taken
  int windowY_ = 0;
  cairo_surface_t* underlay_ = nullptr;
  cairo_surface_t* checkUnderlay_ = nullptr;
  cairo_surface_t* composed_ = nullptr;
  glib::SignalConnection map_;
  glib::SignalConnection unmap_;
};

}  // namespace corvanta::widgets
