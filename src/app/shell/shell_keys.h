#pragma once

// The shell's keys: the media keys act whatever has the focus, single keys and Ctrl shortcuts only
// while no text is being edited. GTK 3 does not flag auto-repeat, so the keys held down are
// remembered by their hardware code and a press of a held key counts as a repeat.

#include <functional>
#include <set>

namespace corvanta::shell {

// What the keys act on; an empty action does nothing.
struct ShellKeyActions {
  std::function<void()> toggle;
  std::function<void()> next;
  std::function<void()> previous;
  std::function<void()> toggleShuffle;
  std::function<void()> cycleRepeat;
  std::function<void()> focusSearch;
  // The focus lies inside a text field.
  std::function<bool()> editing;
  // The shell's own focus node holds the focus (no button or other control does).
  std::function<bool()> shellFocused;
};

class ShellKeyboard {
 public:
  explicit ShellKeyboard(ShellKeyActions actions) : actions_(std::move(actions)) {}

  // A key went down (`modifiers`: GDK modifier bits); true when handled. A repeat is never handled
  // here, so the shortcut bindings around the shell still get it.
  bool pressed(unsigned keyval, unsigned modifiers, unsigned hardwareKeycode);
  void released(unsigned hardwareKeycode) { held_.erase(hardwareKeycode); }
  // Play/pause, next and previous: they act whatever covers the frame.
  static bool isMediaKey(unsigned keyval);
  // The window lost the keyboard: keys released elsewhere are not reported to it.
  void releaseAll() { held_.clear(); }

 private:
  bool handle(unsigned keyval, unsigned modifiers);
  static void run(const std::function<void()>& action) {
    if (action) action();
  }

  ShellKeyActions actions_;
  std::set<unsigned> held_;
};

}  // namespace corvanta::shell
