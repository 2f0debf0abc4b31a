#pragma once

// Which widget has the keyboard, and keeping it through what the program changes under it: a view
// built again in place, a page closed over a control that was rebuilt meanwhile.

#include <memory>
#include <vector>

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// The widget that holds the keyboard focus of the window `widget` is in; null when nothing does or
// `widget` is in no window.
Gtk::Widget* keyboardFocus(const Gtk::Widget& widget);

// That widget when it is `scope` or lies inside it, else null.
Gtk::Widget* keyboardFocusIn(const Gtk::Widget& scope);

// Whether the keyboard is lost in `widget`'s window: it is in a window, and the focus is on nothing
// or on a widget that no longer shows.
bool keyboardFocusLost(const Gtk::Widget& widget);

// Whether `widget` can take the focus now: it shows, is sensitive and focusable.
bool takesFocusNow(const Gtk::Widget& widget);

// Left or Right (`towardsEnd`: towards the reading direction's end) among a row's `controls`, from
// the one holding the keyboard: on to the next that takes the focus (the last keeps it), back to the
// one before, and back past the first to the row's nearest ancestor that takes the focus (a list's
// cursor on the row). False when the keyboard is on none of them or nothing took it.
bool moveAmongControls(Gtk::Widget& row, const std::vector<Gtk::Widget*>& controls, bool towardsEnd);

// The first control inside `root` (itself included) that takes the focus now, in the order of the
// children: what the user sees first. A stack counts only the page it shows, also while the one
// it leaves still fades out.
Gtk::Widget* firstControlIn(Gtk::Widget& root);

// The keyboard handed on from a page that goes once the user's work in it is done (the sign-in
// screen, signed in) to the page that takes its place in the same window, which gives it to its first
// control once it shows. Marked on the window of `leaving`, while it is still in it.
void handKeyboardOn(Gtk::Widget& leaving);
// Whether the keyboard was handed on in `widget`'s window and not taken yet; taking it clears it.
bool takeHandedKeyboard(Gtk::Widget& widget);

// Where a widget sits under a root, as the positions of its ancestors among their siblings, so that
// the same place can be found under a root built again.
class FocusPlace {
 public:
  FocusPlace() = default;
  // The place of `focus` under `root`; empty when `focus` is null or not inside `root`.
  static FocusPlace under(const Gtk::Widget& root, const Gtk::Widget* focus);
  // The place of the focus under the first of `parts` that holds it, with that part's index.
  static FocusPlace underOneOf(const std::vector<Gtk::Widget*>& parts, const Gtk::Widget* focus);

  bool empty() const { return !found_; }
  int part() const { return part_; }

  // The control at this place under `root` if it takes the focus; else the first one that does in
  // what stands there, then the nearest one after it, then before it, all inside `root`. Null when
  // `root` holds none, and with `wholePath` when the place itself is not there any more.
  Gtk::Widget* findUnder(Gtk::Widget& root, bool wholePath = false) const;
  // Focuses that control; true when there was one.
  bool focusUnder(Gtk::Widget& root) const;
  // The same under the part of the same index.
  bool focusUnderOneOf(const std::vector<Gtk::Widget*>& parts) const;

 private:
  friend class FocusReturn;
  bool found_ = false;
  int part_ = -1;
  std::vector<int> path_;
};

// The control that holds the window's keyboard focus now, to be given it back when what it opened
// has closed (a page over it, a column beside it). A control built again meanwhile in the same place
// (a view rebuilt for the next item) stands for it.
class FocusReturn {
 public:
  FocusReturn() = default;
  // The focus of the window that holds `widget`; none when nothing has it.
  static FocusReturn of(Gtk::Widget& widget);
  // Focuses that control again, or the one now in its place, if it shows and can take the focus,
  // and the window's focus is lost (see keyboardFocusLost); true when it did.
  bool restore() const;

 private:
  struct Link {
    Gtk::Widget* widget = nullptr;
    std::weak_ptr<bool> alive;
    int index = -1;  // among its parent's children
  };
  // The focused control first, then each of its ancestors up to the window.
  std::vector<Link> chain_;
};

}  // namespace corvanta::widgets
