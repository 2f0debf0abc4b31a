#pragma once

// Work that outlives the view which began it: whether a widget still exists, and the window's
// snack-bar messenger taken before the work starts.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Bin;
class Container;
class Widget;
}

namespace corvanta::widgets {

class SnackBarMessenger;

// A flag that is true while `widget` exists (kept on the widget itself).
std::weak_ptr<bool> lifeOf(Gtk::Widget& widget);

// Runs `work` on a later main-loop turn (once the handler that asks has returned), if `owner` is
// still part of a view then: the call is dropped when `owner` is destroyed, and skipped when it was
// taken out of its parent meanwhile (a discarded widget lives on for a turn; what `work` captured,
// such as the screen that discarded it, may not).
void runLater(Gtk::Widget& owner, std::function<void()> work);

// A managed widget just removed from its container belongs to nobody and would live on, with its
// watches and timers. Destroys and frees it once the current main-loop turn is over (its caller may
// still read it now), unless it was added to a container again meanwhile.
void destroyOnceUnparented(Gtk::Widget& widget);

// For the owner of a managed widget it referenced to move in and out of its parts: destroys the
// widget wherever it sits (its parent may be gone already) and drops that reference, freeing it.
void releaseKept(Gtk::Widget& widget);

// Takes a child out for good. gtkmm keeps a removed managed widget alive, so a managed child is then
// destroyed as above; one owned by C++ code is only removed and stays its owner's to free.
void discardChild(Gtk::Container& parent, Gtk::Widget& child);
// The same for a bin's child, if it has one.
void discardChild(Gtk::Bin& bin);
// The same for every child of `parent`.
void discardChildren(Gtk::Container& parent);

// The window's snack-bar messenger (that of the outermost overlay host), taken before an action so
// that its outcome can be shown after the view that began it has gone. Showing does nothing once the
// messenger's host is destroyed.
class MessengerRef {
 public:
  MessengerRef() = default;
  static MessengerRef of(Gtk::Widget& widget);
  void show(const std::string& text, std::chrono::milliseconds duration = std::chrono::seconds(4)) const;
  SnackBarMessenger* get() const;

 private:
  SnackBarMessenger* messenger_ = nullptr;
  std::weak_ptr<bool> alive_;
};

}  // namespace corvanta::widgets
