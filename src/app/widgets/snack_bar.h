#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Revealer;
class Widget;
}  // namespace Gtk

namespace corvanta::widgets {

class OverlayHost;
class SnackBarMessenger;
class TextLookup;
class Timer;

enum class SnackBarClosedReason { action, dismiss, timeout, hide, remove };

// A queued or shown snack bar: closes it and reports how it ended.
class SnackBarController {
 public:
  void close(SnackBarClosedReason reason = SnackBarClosedReason::hide);
  bool isShowing() const;
  bool isClosed() const { return closed_; }
  void onClosed(std::function<void(SnackBarClosedReason)> callback) { callbacks_.push_back(std::move(callback)); }

 private:
  friend class SnackBarMessenger;
  SnackBarMessenger* messenger_ = nullptr;
  bool closed_ = false;
  std::vector<std::function<void(SnackBarClosedReason)>> callbacks_;
};

struct SnackBarContent {
  // Made when the snack bar shows: a widget before the message (a progress circle), `leadingGap`
  // pixels from it.
  std::function<Gtk::Widget*()> leading{};
  int leadingGap = 14;
  std::string message;
  // A line below the message, 4 apart, that the user can select and copy; always laid out left to
  // right (an address). Empty: none.
  std::string selectableDetail;
  std::string actionLabel;            // empty: no action
  std::function<void()> action;
  bool showCloseIcon = false;
  std::string closeTooltip;
  std::chrono::milliseconds duration{4000};
  bool persist = false;               // true: stays after its duration until action or close
};

// The floating snack bars of one host, shown one at a time in order.
class SnackBarMessenger {
 public:
  static constexpr int kFixedWidth = 560;  // used on windows at least 600 wide

  explicit SnackBarMessenger(OverlayHost& host);
  ~SnackBarMessenger();

  std::shared_ptr<SnackBarController> show(SnackBarContent content, Timer& timer);
  // Hides the snack bar that is showing (the next queued one follows).
  void hideCurrent();
  // Removes the snack bar that is showing and every queued one (what a session showed goes with it).
  void clear();
  // The snack bar on screen, if any.
  SnackBarController* current() const;
  // Its widget (for tests and accessibility), or null.
  Gtk::Widget* currentView() const;
  int queued() const { return static_cast<int>(queue_.size()); }

  Gtk::Widget& area();

 private:
  friend class SnackBarController;
  friend class OverlayHost;
  struct Entry;
  // A modal opened after the bar showing covers it (drawn under its scrim): its parts are then not
  // showing, as nothing under a scrim is, and a reader is told so.
  void setCovered(bool covered);
  void showNext();
  void finish(SnackBarController& controller, SnackBarClosedReason reason);

  OverlayHost& host_;
  // The messenger's own, whether or not its host has placed it (a host keeps a reference while
  // it shows it): one never placed goes with the messenger too.
  std::unique_ptr<Gtk::Revealer> revealer_;
  // The revealer's one child for its whole life: the toolkit's revealer hands a child added while
  // it is out of a window a drawing surface it has already freed, so bars change inside this.
  Gtk::Box* holder_;
  std::deque<std::unique_ptr<Entry>> queue_;
  std::unique_ptr<Entry> current_;
  bool covered_ = false;
};

struct UndoSnackBarOptions {
  SnackBarMessenger* messenger = nullptr;  // else the messenger of the context's window
  // An undo bar waits for the user (Undo, its close icon, or a bar that replaces it); one that is
  // not kept leaves after its 8 s.
  bool persist = true;
  bool replaceCurrent = false;
  Timer* timer = nullptr;                  // else main-loop timeouts
  const TextLookup* texts = nullptr;       // else the context's catalogue texts
};

// Shows "message" with an `undo` action and a close icon, kept until the user acts unless
// `persist` is off, when it leaves after 8 s. With `replaceCurrent` the one showing is hidden first
// instead of queueing behind it.
std::shared_ptr<SnackBarController> showUndoSnackBar(Gtk::Widget& context, const std::string& message,
                                                     std::function<void()> undo,
                                                     const UndoSnackBarOptions& options = {});

}  // namespace corvanta::widgets
