/*
 * Listens to the active state of the toplevel that holds the widget and calls back when it goes
 * from inactive to active. Each hierarchy change drops the old listener and attaches to the new
 * toplevel.
 */
#include "app/widgets/window_return_watch.h"

#include <gtkmm/window.h>

namespace corvanta::widgets {

WindowReturnWatch::WindowReturnWatch(Gtk::Widget& widget, std::function<void()> returned)
    : widget_(widget), returned_(std::move(returned)) {
  hierarchy_ = widget_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
  attach();
}

WindowReturnWatch::~WindowReturnWatch() {
  hierarchy_.disconnect();
  active_.disconnect();
}

void WindowReturnWatch::attach() {
  active_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(widget_.get_toplevel());
  if (!window || !window->get_is_toplevel()) return;
  // A mapped but inactive window counts as left already; one not yet shown does not, so its first
  // activation stays silent.
  wasInactive_ = !window->is_active() && window->get_mapped();
  active_ = window->property_is_active().signal_changed().connect([this, window] {
    if (!window->is_active()) {
      wasInactive_ = true;
    } else if (wasInactive_) {
      wasInactive_ = false;
      returned_();
    }
  });
}

}  // namespace corvanta::widgets
