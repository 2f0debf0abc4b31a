#include "app/widgets/frame_shortcut.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#endif
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvanta::widgets {

namespace {

long totalShortened = 0;
long long totalOnWindows = 0;
bool onWindowsAllowed = true;
// The shortcut whose square is being drawn off screen to check it.
FrameShortcut* checking = nullptr;

GQuark registryQuark() {
  static const GQuark quark = g_quark_from_static_string("corvanta-frame-shortcuts");
  return quark;
}

GQuark windowQuark() {
  static const GQuark quark = g_quark_from_static_string("corvanta-frame-shortcuts-window");
  return quark;
}

cairo_rectangle_int_t squareOf(int x, int y, int width, int height) { return {x, y, width, height}; }

// Whether the clip of `cr` holds the whole rectangle (in user coordinates).
bool clipHolds(cairo_t* cr, const cairo_rectangle_int_t& square) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  bool holds = false;
  if (list->status == CAIRO_STATUS_SUCCESS) {
    cairo_region_t* region = cairo_region_create();
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      const cairo_rectangle_int_t whole{static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                                        static_cast<int>(std::ceil(r.x + r.width) - std::floor(r.x)),
                                        static_cast<int>(std::ceil(r.y + r.height) - std::floor(r.y))};
      cairo_region_union_rectangle(region, &whole);
    }
    holds = cairo_region_contains_rectangle(region, &square) == CAIRO_REGION_OVERLAP_IN;
    cairo_region_destroy(region);
  }
  cairo_rectangle_list_destroy(list);
  return holds;
}

// The user space's origin in device pixels, when user space is device space moved by whole pixels.
bool wholePixelOrigin(cairo_t* cr, int& x, int& y) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) return false;
  if (m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0)) return false;
  x = static_cast<int>(m.x0);
  y = static_cast<int>(m.y0);
  return true;
}

// A copy of the square at (x, y) of `cr`'s target (in its user coordinates at identity).
cairo_surface_t* copySquare(cairo_surface_t* target, int x, int y, int width, int height) {
  cairo_surface_t* copy = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, width, height);
  cairo_t* c = cairo_create(copy);
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(c, target, -x, -y);
  cairo_paint(c);
  cairo_destroy(c);
  return copy;
}

void destroySurface(cairo_surface_t*& surface) {
  if (surface) cairo_surface_destroy(surface);
  surface = nullptr;
}

}  // namespace

// The shortcuts of one toplevel: what its content draws is replaced by theirs when a frame needs
// nothing else, and invalidations of the window drop copies they reach.
struct WindowShortcuts {
  GtkWidget* toplevel = nullptr;
  GtkWidget* content = nullptr;
  GdkWindow* gdkWindow = nullptr;
  glib::SignalConnection contentDraw;
  glib::SignalConnection unrealize;
  std::vector<FrameShortcut*> members;
  // The shortcut whose step is invalidating now: that invalidation keeps its copy.
  FrameShortcut* stepping = nullptr;
  // The window itself to paint on outside a frame, where the window system shows what is drawn
  // there at once (X11).
  cairo_surface_t* windowSurface = nullptr;

  static std::shared_ptr<WindowShortcuts> of(GtkWidget* toplevel) {
    if (auto* held = static_cast<std::shared_ptr<WindowShortcuts>*>(g_object_get_qdata(G_OBJECT(toplevel), registryQuark())))
      return *held;
    auto made = std::make_shared<WindowShortcuts>();
    made->toplevel = toplevel;
    // Before the window goes: what was drawn on it and the surface on it go first.
    made->unrealize = glib::SignalConnection::connect(toplevel, "unrealize", [raw = made.get()] {
      for (FrameShortcut* member : raw->members) member->forget();
      raw->unhookWindow();
    });
    g_object_set_qdata_full(G_OBJECT(toplevel), registryQuark(), new std::shared_ptr<WindowShortcuts>(made),
                            [](gpointer data) { delete static_cast<std::shared_ptr<WindowShortcuts>*>(data); });
    return made;
  }

  ~WindowShortcuts() { unhookWindow(); }

  // Follows the toplevel's content and window, which may have changed since the last frame.
  void hook() {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(toplevel));
    if (child != content) {
      contentDraw.disconnect();
      content = child;
      if (content) {
        contentDraw = glib::SignalConnection::connectWithValues(
            content, "draw", [this](const GValue* params, guint count, GValue* returnValue) {
              auto* cr = count > 1 ? static_cast<cairo_t*>(g_value_get_boxed(&params[1])) : nullptr;
              if (cr && returnValue && paintShort(cr)) g_value_set_boolean(returnValue, TRUE);
            });
      }
    }
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (window != gdkWindow) {
      unhookWindow();
      gdkWindow = window;
      if (gdkWindow) {
        g_object_set_qdata(G_OBJECT(gdkWindow), windowQuark(), this);
        gdk_window_set_invalidate_handler(gdkWindow, &WindowShortcuts::invalidated);
      }
    }
  }

  // A surface on the window as it is now, or null where painting outside a frame shows nothing.
  cairo_surface_t* surfaceOnWindow() {
#ifdef GDK_WINDOWING_X11
    if (!onWindowsAllowed || !gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow) || !gdk_window_is_viewable(gdkWindow)) return nullptr;
    const int width = gdk_window_get_width(gdkWindow);
    const int height = gdk_window_get_height(gdkWindow);
    const int scale = gdk_window_get_scale_factor(gdkWindow);
    if (!windowSurface) {
      windowSurface = cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow),
                                                GDK_VISUAL_XVISUAL(gdk_window_get_visual(gdkWindow)),
                                                width * scale, height * scale);
    } else {
      cairo_xlib_surface_set_size(windowSurface, width * scale, height * scale);
    }
    cairo_surface_set_device_scale(windowSurface, scale, scale);
    return cairo_surface_status(windowSurface) == CAIRO_STATUS_SUCCESS ? windowSurface : nullptr;
#else
    return nullptr;
#endif
  }

  void unhookWindow() {
    destroySurface(windowSurface);
    if (!gdkWindow) return;
    // The toplevel's window may have gone with an unrealize; its data went with it.
    if (gtk_widget_get_window(toplevel) == gdkWindow && g_object_get_qdata(G_OBJECT(gdkWindow), windowQuark()) == this) {
      gdk_window_set_invalidate_handler(gdkWindow, nullptr);
      g_object_set_qdata(G_OBJECT(gdkWindow), windowQuark(), nullptr);
    }
    gdkWindow = nullptr;
  }

  static void invalidated(GdkWindow* window, cairo_region_t* region) {
    auto* self = static_cast<WindowShortcuts*>(g_object_get_qdata(G_OBJECT(window), windowQuark()));
    if (!self) return;
    for (FrameShortcut* member : self->members) {
      if (member == self->stepping || !member->taken_) continue;
      const cairo_rectangle_int_t square = squareOf(member->windowX_, member->windowY_, member->width_, member->height_);
      if (cairo_region_contains_rectangle(region, &square) != CAIRO_REGION_OVERLAP_OUT) member->forget();
    }
  }

  // Paints a frame of the content the short way when its clip lies within squares of shortcuts
  // that are ready; otherwise leaves the frame to the content.
  bool paintShort(cairo_t* cr) {
    if (checking || !gdkWindow) return false;
    GdkDrawingContext* context = gdk_cairo_get_drawing_context(cr);
    if (!context || gdk_drawing_context_get_window(context) != gdkWindow) return false;
    int originX = 0, originY = 0;
    if (!wholePixelOrigin(cr, originX, originY)) return false;
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (list->status != CAIRO_STATUS_SUCCESS || list->num_rectangles == 0) {
      cairo_rectangle_list_destroy(list);
      return false;
    }
    // Each piece of the clip must lie within the square of a ready shortcut.
    std::vector<FrameShortcut*> painted;
    bool within = true;
    for (int i = 0; i < list->num_rectangles && within; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      within = false;
      for (FrameShortcut* member : members) {
        if (!member->ready()) continue;
        const double x = member->windowX_ - originX;
        const double y = member->windowY_ - originY;
        if (r.x >= x && r.y >= y && r.x + r.width <= x + member->width_ && r.y + r.height <= y + member->height_) {
          within = true;
          if (std::find(painted.begin(), painted.end(), member) == painted.end()) painted.push_back(member);
          break;
        }
      }
    }
    cairo_rectangle_list_destroy(list);
    if (!within) return false;
    for (FrameShortcut* member : painted) {
      cairo_save(cr);
      cairo_translate(cr, member->windowX_ - originX, member->windowY_ - originY);
      cairo_rectangle(cr, 0, 0, member->width_, member->height_);
      cairo_clip(cr);
      member->paintOver(cr, member->underlay_);
      cairo_restore(cr);
      ++totalShortened;
    }
    return true;
  }
};

FrameShortcut::FrameShortcut(Gtk::Widget& widget, Paint paint) : widget_(widget), paint_(std::move(paint)) {}

FrameShortcut::~FrameShortcut() {
  map_.disconnect();
  unmap_.disconnect();
  detach();
  if (checking == this) checking = nullptr;
}

long FrameShortcut::framesShortened() { return totalShortened; }
long long FrameShortcut::pixelsOnWindows() { return totalOnWindows; }
void FrameShortcut::allowPaintingOnWindows(bool allowed) { onWindowsAllowed = allowed; }

void FrameShortcut::followMapping() {
  if (mappingFollowed_) return;
  mappingFollowed_ = true;
  map_ = glib::SignalConnection::connect(widget_.gobj(), "map", [this] { setActive(true); });
  unmap_ = glib::SignalConnection::connect(widget_.gobj(), "unmap", [this] { setActive(false); });
  setActive(widget_.get_mapped());
}

void FrameShortcut::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_) {
    attach();
  } else {
    detach();
  }
}

void FrameShortcut::attach() {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget_.gobj());
  if (!GTK_IS_WINDOW(toplevel)) return;
  if (auto held = window_.lock(); held && held->toplevel == toplevel) return;
  detach();
  auto shortcuts = WindowShortcuts::of(toplevel);
  shortcuts->members.push_back(this);
  window_ = shortcuts;
}

void FrameShortcut::detach() {
  forget();
  if (auto held = window_.lock()) {
    std::erase(held->members, this);
    if (held->stepping == this) held->stepping = nullptr;
  }
  window_.reset();
}

void FrameShortcut::forget() {
  taken_ = clear_ = covered_ = false;
  destroySurface(underlay_);
  destroySurface(checkUnderlay_);
  destroySurface(composed_);
}

bool FrameShortcut::ready() const { return active_ && taken_ && clear_ && underlay_; }

void FrameShortcut::takeUnderlay(cairo_t* cr) {
  if (!active_) return;
  const int width = widget_.get_allocated_width();
  const int height = widget_.get_allocated_height();
  if (checking == this) {
    // The copy drawn off screen: what the tree has drawn under the widget so far.
    int x = 0, y = 0;
    destroySurface(checkUnderlay_);
    if (wholePixelOrigin(cr, x, y)) checkUnderlay_ = copySquare(cairo_get_target(cr), x, y, width, height);
    return;
  }
  GdkDrawingContext* context = gdk_cairo_get_drawing_context(cr);
  if (!context || width <= 0 || height <= 0) return;
  attach();
  auto shortcuts = window_.lock();
  if (!shortcuts) return;
  shortcuts->hook();
  if (gdk_drawing_context_get_window(context) != shortcuts->gdkWindow) return;
  if (!shortcuts->content || !gtk_widget_is_ancestor(widget_.gobj(), shortcuts->content)) return;
  int x = 0, y = 0;
  // Under a group (a widget's opacity) the target is not yet the window's picture.
  if (cairo_get_group_target(cr) != cairo_get_target(cr) || !wholePixelOrigin(cr, x, y) ||
      !clipHolds(cr, squareOf(0, 0, width, height))) {
    return;
  }
  // A copy taken anew keeps the check only if the widget has not moved or changed size.
  const bool same = taken_ && x == windowX_ && y == windowY_ && width == width_ && height == height_;
  destroySurface(underlay_);
  underlay_ = copySquare(cairo_get_target(cr), x, y, width, height);
  if (!same) {
    clear_ = covered_ = false;
    destroySurface(composed_);
  }
  taken_ = true;
  windowX_ = x;
  windowY_ = y;
  width_ = width;
  height_ = height;
}

void FrameShortcut::queueStep() {
  auto shortcuts = active_ ? window_.lock() : nullptr;
  if (!shortcuts) {
    widget_.queue_draw();
    return;
  }
  if (taken_ && !clear_ && !covered_) check();
  if (ready() && paintOnWindow(*shortcuts)) return;
  shortcuts->stepping = this;
  widget_.queue_draw();
  shortcuts->stepping = nullptr;
}

void FrameShortcut::paintOver(cairo_t* cr, cairo_surface_t* ground) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, ground, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  paint_(Cairo::RefPtr<Cairo::Context>(new Cairo::Context(cr, false)));
}

bool FrameShortcut::paintOnWindow(WindowShortcuts& shortcuts) {
  cairo_surface_t* window = shortcuts.surfaceOnWindow();
  if (!window) return false;
  // Composed apart and copied in one piece, so that the window never shows the bare copy.
  if (!composed_) composed_ = cairo_surface_create_similar(underlay_, CAIRO_CONTENT_COLOR_ALPHA, width_, height_);
  cairo_t* c = cairo_create(composed_);
  paintOver(c, underlay_);
  cairo_destroy(c);
  cairo_t* w = cairo_create(window);
  cairo_set_operator(w, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(w, composed_, windowX_, windowY_);
  cairo_rectangle(w, windowX_, windowY_, width_, height_);
  cairo_fill(w);
  cairo_destroy(w);
  cairo_surface_flush(window);
  ++totalShortened;
  totalOnWindows += static_cast<long long>(width_) * height_;
  return true;
}

void FrameShortcut::check() {
  auto shortcuts = window_.lock();
  if (!shortcuts || !shortcuts->content || !underlay_) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  cairo_t* cr = cairo_create(image);
  cairo_translate(cr, -windowX_, -windowY_);
  destroySurface(checkUnderlay_);
  checking = this;
  // The whole window, as a frame draws it: what lies above the content (a popover) counts too. Its
  // class draws it, not the signal: this is no frame to those who watch the window's frames.
  if (auto draw = GTK_WIDGET_GET_CLASS(shortcuts->toplevel)->draw) draw(shortcuts->toplevel, cr);
  checking = nullptr;
  cairo_destroy(cr);
  bool same = false;
  if (checkUnderlay_) {
    // The short way over the same ground: the widget's paint over what lay under it.
    cairo_surface_t* shortWay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_t* s = cairo_create(shortWay);
    paintOver(s, checkUnderlay_);
    cairo_destroy(s);
    cairo_surface_flush(image);
    cairo_surface_flush(shortWay);
    const int stride = cairo_image_surface_get_stride(image);
    same = stride == cairo_image_surface_get_stride(shortWay) &&
           std::memcmp(cairo_image_surface_get_data(image), cairo_image_surface_get_data(shortWay),
                       static_cast<size_t>(stride) * height_) == 0;
    cairo_surface_destroy(shortWay);
  }
  cairo_surface_destroy(image);
  // Not drawn at all (a parent that hides it) counts as covered: no short way until the square changes.
  destroySurface(checkUnderlay_);
  clear_ = same;
  covered_ = !same;
}

}  // namespace corvanta::widgets
