/*
 * Turns the map, unmap and iconify signals of a widget's window into application lifecycle states.
 * When the widget's hierarchy changes, its window is looked up again and the handlers move to the
 * new one. They update a few flags, from which one function derives the state to report.
 */
#include "app/widgets/app_lifecycle_watch.h"

#include <gtkmm/window.h>

#include "core/platform/app_lifecycle.h"

namespace corvanta::widgets {

using platform::AppLifecycleState;

AppLifecycleWatch::AppLifecycleWatch(Gtk::Widget& widget, platform::AppLifecycle& lifecycle)
    : widget_(widget), lifecycle_(lifecycle) {
  hierarchy_ = widget_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
  attach();
}

// Disconnecting comes first, so no window signal can report resumed or paused after detached.
AppLifecycleWatch::~AppLifecycleWatch() {
  hierarchy_.disconnect();
  mapped_.disconnect();
  unmapped_.disconnect();
  mapEvent_.disconnect();
  windowState_.disconnect();
  lifecycle_.moveTo(AppLifecycleState::detached);
}

void AppLifecycleWatch::attach() {
  auto* window = dynamic_cast<Gtk::Window*>(widget_.get_toplevel());
  if (window && !window->get_is_toplevel()) window = nullptr;
  if (window == window_) return;
  mapped_.disconnect();
  unmapped_.disconnect();
  mapEvent_.disconnect();
  windowState_.disconnect();
  window_ = window;
  hideUnechoed_ = false;
  if (!window_) return;
  iconified_ = window_->get_window() && (window_->get_window()->get_state() & Gdk::WINDOW_STATE_ICONIFIED);
  mapped_ = window_->signal_map().connect([this] { report(); });
  unmapped_ = window_->signal_unmap().connect([this] {
    hideUnechoed_ = true;
    report();
  });
  mapEvent_ = window_->signal_map_event().connect(
      [this](GdkEventAny*) {
        hideUnechoed_ = false;
        return false;
      },
      false);
  windowState_ = window_->signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        // Only iconification: being withdrawn is the window system's late echo of a hide, which
        // the widget's own unmap has told already.
        const bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        // Take a hide followed at once by a show: the unmap sets the flag, the map reports
        // resumed, and a late iconified event that comes before the map event is dropped here.
        // Otherwise it would report paused for a window in view.
        if (iconified && !event->send_event && hideUnechoed_ && window_->get_mapped()) return false;
        iconified_ = iconified;
        report();
        return false;
      },
      false);
  report();
}

void AppLifecycleWatch::report() {
  if (!window_) return;
  const bool shown = window_->get_mapped() && !iconified_;
  if (shown) everShown_ = true;
  // The flag outlives a change of window, so moving to one not yet mapped reports paused.
  if (!everShown_) return;
  lifecycle_.moveTo(shown ? AppLifecycleState::resumed : AppLifecycleState::paused);
}

}  // namespace corvanta::widgets
