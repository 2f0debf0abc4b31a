#pragma once

#include <sigc++/connection.h>

#include <functional>

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// The desktop's "back to the foreground": calls `returned` each time the window holding `widget`
// becomes active again after it was left. Follows the widget into whichever window it is put in.
class WindowReturnWatch {
 public:
  WindowReturnWatch(Gtk::Widget& widget, std::function<void()> returned);
  ~WindowReturnWatch();
  WindowReturnWatch(const WindowReturnWatch&) = delete;
  WindowReturnWatch& operator=(const WindowReturnWatch&) = delete;

 private:
  void attach();

  Gtk::Widget& widget_;
  std::function<void()> returned_;
  sigc::connection hierarchy_;
  sigc::connection active_;  // the toplevel's "is-active"
  bool wasInactive_ = false;
};

}  // namespace corvanta::widgets
