#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/keyboard_focus.h"
#include "app/widgets/overlay_host.h"

namespace Gtk {
class Stack;
}

namespace corvanta::widgets {

class Tween;
enum class Curve;

// How a route comes and goes. `slide` is the sideways page change every route has by default;
// `slideUp` brings the page up from one full height below over the page under it (ease-out-cubic)
// and takes it down the same way when it is popped. Durations of 0, or animations off: at once.
struct RouteTransition {
  enum class Kind { slide, slideUp };
  Kind kind = Kind::slide;
  std::chrono::milliseconds duration{200};
  std::chrono::milliseconds reverseDuration{200};
};

// What a route says to a back attempt.
enum class PopDisposition { allow, block };

// A widget inside a route that may hold a back attempt (the draft guard). `onBlocked` runs when
// the attempt it blocked was made.
class Navigator;
class PopGuard {
 public:
  virtual ~PopGuard();
  virtual PopDisposition backAttempt() = 0;
  virtual void onBlocked() = 0;

 private:
  friend class Navigator;
  Navigator* navigator_ = nullptr;  // where it is registered; cleared when that navigator goes
};

// A stack of pages (routes): push, pop, pop to the first, replace. It is also an overlay host,
// so sheets and dialogs opened from its pages sit over it. Page changes slide unless animations
// are off. Pages are managed widgets; a popped page is destroyed.
class Navigator : public OverlayHost {
 public:
  Navigator();
  ~Navigator() override;

  static Navigator* of(Gtk::Widget& widget);
  static Navigator* rootOf(Gtk::Widget& widget);

  void push(Gtk::Widget& page, const std::string& name = {});
  // With its own transition; `closed` runs once when the route has left the navigator (popped or
  // replaced; not when the navigator itself goes).
  void push(Gtk::Widget& page, const std::string& name, const RouteTransition& transition,
            std::function<void()> closed = {});
  // Closes the current route whatever its guards say; false at the first route.
  bool pop();
  // A back attempt (Escape, Alt+Left, a back button): asks the current route's guards first.
  bool maybePop();
  // Back to the first route; sheets and dialogs open on this navigator close too.
  void popToFirst();
  // Replaces the current route's page, cross-fading to it unless `crossFade` is false.
  void replace(Gtk::Widget& page, const std::string& name = {}, bool crossFade = true);
  // Replaces the first route's page, keeping the routes above it (as replace when it is the only one).
  void replaceFirst(Gtk::Widget& page, const std::string& name = {}, bool crossFade = true);

  int depth() const { return static_cast<int>(routes_.size()); }
  Gtk::Widget* currentPage() const { return routes_.empty() ? nullptr : routes_.back().page; }
  Gtk::Widget* pageAt(int index) const { return routes_.at(index).page; }
  // The name the route at `index` was pushed with.
  const std::string& nameAt(int index) const { return routes_.at(index).name; }
  // A route transition is under way.
  bool transitionRunning() const;
  // The page (route) of this navigator that holds `widget`, or null.
  Gtk::Widget* pageOf(Gtk::Widget& widget) const;
  bool isCurrent(Gtk::Widget& page) const { return currentPage() == &page; }

  void addGuard(Gtk::Widget& page, PopGuard& guard);
  void removeGuard(PopGuard& guard);

  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  struct Route {
    Gtk::Widget* page;
    std::string name;
    Gtk::Widget* holder = nullptr;  // what the stack holds: the page, or the slide layer around it
    RouteTransition transition{};
    std::function<void()> closed{};
    FocusReturn opener{};  // what had the keyboard when the route was pushed
  };
  class SlideLayer;
  bool backKey(GdkEventKey* event);
  void showPage(Route& route, bool forward);
  // Shows `holder` (through `show`) again under a route that closes, which gives the keyboard back.
  void showAgain(Gtk::Widget& holder, const FocusReturn& opener, const std::function<void()>& show);
  void drop(Route route);
  void finishTransition();
  void runTransition(std::chrono::milliseconds duration, Curve curve, std::function<void(double)> apply,
                     std::function<void()> end);
  void slideIn(Route& route, Gtk::Widget* under);
  // Shows a slide-up route's layer, over a picture of `under` when given.
  void reveal(SlideLayer& layer, Gtk::Widget* under);
  void slideOut(Route route);

  Gtk::Stack* stack_;
  std::vector<Route> routes_;
  std::vector<std::pair<Gtk::Widget*, PopGuard*>> guards_;
  int serial_ = 0;
  sigc::signal<void()> changed_;
  std::unique_ptr<Tween> transition_;
  std::function<void()> transitionEnd_;
  // A slide-up route waiting for the layout of the page under it before it shows.
  sigc::connection revealing_;
  sigc::connection windowKeys_;
  std::function<void()> pendingReveal_;
};

}  // namespace corvanta::widgets
