#pragma once

// Pull-to-refresh for any scrolled page: scrolling on past the top (a touchpad's kinetic
// overscroll, a touch drag, GTK's "edge-overshot") runs the page's refresh once; a spinner shows
// over the top of the page until the refresh ends. Keyboards use the page's own refresh command,
// which calls refresh() here so that both share the spinner and the one-at-a-time rule.

#include <gtkmm/overlay.h>

#include <functional>
#include <memory>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace Gtk {
class Box;
class ScrolledWindow;
class Spinner;
}  // namespace Gtk

namespace corvanta::widgets {

class PullToRefresh : public Gtk::Overlay {
 public:
  using Action = std::function<async::Task<void>()>;

  PullToRefresh();
  ~PullToRefresh() override;

  // The scrolled page (a virtual list's or grid's scroller, or any other); it becomes the child.
  void setChild(Gtk::ScrolledWindow& scroller);
  void setAction(Action action);

  // Starts the action unless one runs (or none is set); whether it started. A failure of the
  // action ends it and goes to the unhandled-error handler.
  bool refresh();
  bool isRefreshing() const { return refreshing_; }
  // The spinner's card (shown while refreshing).
  Gtk::Widget& indicator();

 private:
  void onOvershot(int position);
  void rearm();
  void finish();

  Action action_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* indicator_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  sigc::connection overshot_, scrolled_, released_, moved_;
  bool refreshing_ = false;
  // One pull runs one refresh: GTK reports an overscroll on every event of the gesture, so the
  // next refresh waits until this gesture has ended.
  bool armed_ = true;
  async::TaskScope scope_;
};

}  // namespace corvanta::widgets
