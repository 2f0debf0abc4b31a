#pragma once

// A tab or pill whose selection belongs to its owner: a tap reports itself and the button keeps
// showing what the owner last set. Announced as a toggle button with its state.

#include <gtkmm/togglebutton.h>

#include <functional>

namespace corvanta::library {

class SelectableTab : public Gtk::ToggleButton {
 public:
  explicit SelectableTab(std::function<void()> tap);

  void setSelected(bool selected);
  bool selected() const { return selected_; }

 private:
  std::function<void()> tap_;
  bool selected_ = false;
  bool syncing_ = false;
};

}  // namespace corvanta::library
