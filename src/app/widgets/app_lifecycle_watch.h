#pragma once

// Feeds the application lifecycle source from the main window: resumed while the window holding
// `widget` is shown (mapped and not iconified), paused while it is iconified or hidden (to the
// tray), detached when the watch goes at shutdown. Focus is not watched: another window taking the
// keyboard leaves the application in front. Nothing is reported before the window was first shown,
// so the start (the window appears at its first frame) is no return. Follows the widget into
// whichever window it is put in.

#include <sigc++/connection.h>

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk
namespace corvanta::platform {
class AppLifecycle;
}

namespace corvanta::widgets {

class AppLifecycleWatch {
 public:
  AppLifecycleWatch(Gtk::Widget& widget, platform::AppLifecycle& lifecycle);
  ~AppLifecycleWatch();
  AppLifecycleWatch(const AppLifecycleWatch&) = delete;
  AppLifecycleWatch& operator=(const AppLifecycleWatch&) = delete;

 private:
  void attach();
  void report();

  Gtk::Widget& widget_;
  platform::AppLifecycle& lifecycle_;
  Gtk::Window* window_ = nullptr;
  bool iconified_ = false;
  bool everShown_ = false;
  // A hide whose unmap the window system may not have echoed yet. Without a window manager, an echo
  // that comes after the window was shown again reads to the toolkit as an iconify (and the map
  // that follows as its end): that pair is no change of the window. The server's map of the next
  // show comes after every earlier echo.
  bool hideUnechoed_ = false;
  sigc::connection hierarchy_, mapped_, unmapped_, mapEvent_, windowState_;
};

}  // namespace corvanta::widgets
