#pragma once

// The frame of the sleep-timer choices inside the app sheet: a header with the title and a close
// button that stays in place, and the rows below it, scrolling when the sheet is short, in one
// keyboard focus chain.

#include <gtkmm/box.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class ScrolledWindow;
}  // namespace Gtk

namespace corvanta::playback {

class SleepTimerSheet : public Gtk::Box {
 public:
  // `options` are managed widgets; `onClose` closes the sheet without a choice.
  SleepTimerSheet(const std::string& title, const std::string& closeTooltip, const std::vector<Gtk::Widget*>& options,
                  std::function<void()> onClose);

  Gtk::Button& closeButton() { return *close_; }
  Gtk::ScrolledWindow& rows() { return *scroller_; }
  Gtk::Widget& header() { return *header_; }

 private:
  Gtk::Button* close_;
  Gtk::ScrolledWindow* scroller_;
  Gtk::Widget* header_;
};

}  // namespace corvanta::playback
