#pragma once

// A box that shows one body at a time: a screen's list, or its loading, empty or error block.
// Showing the body already shown does nothing, so blocks are not rebuilt on every change.

#include <gtkmm/box.h>

namespace corvanta::home {

class BodySlot : public Gtk::Box {
 public:
  BodySlot() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {}

  // `body` is packed to fill the slot; null empties it. A managed body that is not kept
  // referenced elsewhere goes when replaced.
  void showBody(Gtk::Widget* body) {
    if (shown_ == body) return;
    if (shown_) remove(*shown_);
    shown_ = body;
    if (body) {
      pack_start(*body, true, true);
      body->show_all();
    }
  }
  Gtk::Widget* shown() const { return shown_; }
  bool showsNamed(const char* name) const { return shown_ && shown_->get_name() == name; }

 private:
  Gtk::Widget* shown_ = nullptr;
};

}  // namespace corvanta::home
