#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <string>
#include <vector>

#include "app/widgets/overlay_host.h"

namespace Gtk {
class Stack;
}

namespace corvanta::widgets {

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
  // Closes the current route whatever its guards say; false at the first route.
  bool pop();
  // A back attempt (Escape, Alt+Left, a back button): asks the current route's guards first.
  bool maybePop();
  // Back to the first route; sheets and dialogs open on this navigator close too.
  void popToFirst();
  // Replaces the current route's page.
  void replace(Gtk::Widget& page, const std::string& name = {});
  // Replaces the first route's page, keeping the routes above it.
  void replaceFirst(Gtk::Widget& page, const std::string& name = {});

  int depth() const { return static_cast<int>(routes_.size()); }
  Gtk::Widget* currentPage() const { return routes_.empty() ? nullptr : routes_.back().page; }
  Gtk::Widget* pageAt(int index) const { return routes_.at(index).page; }
  // The name the route at `index` was pushed with.
  const std::string& nameAt(int index) const { return routes_.at(index).name; }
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
  };
  void showPage(Gtk::Widget& page, bool forward);
  void drop(Gtk::Widget* page);

  Gtk::Stack* stack_;
  std::vector<Route> routes_;
  std::vector<std::pair<Gtk::Widget*, PopGuard*>> guards_;
  int serial_ = 0;
  sigc::signal<void()> changed_;
};

}  // namespace corvanta::widgets
