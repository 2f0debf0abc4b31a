#pragma once

// A box that shows one body at a time: a screen's list, or its loading, empty or error block.
// Showing the body already shown does nothing, so blocks are not rebuilt on every change.

#include <gtkmm/box.h>

#include "app/widgets/widget_life.h"

namespace corvanta::home {

class BodySlot : public Gtk::Box {
 public:
  BodySlot() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {}

  // `body` is packed to fill the slot; null empties it. A replaced body goes, unless it is the
  // kept one.
  void showBody(Gtk::Widget* body) {
    if (shown_ == body) return;
    if (shown_ && shown_ == kept_) {
      remove(*shown_);
    } else if (shown_) {
      widgets::discardChild(*this, *shown_);
    }
    shown_ = body;
    if (body) {
      pack_start(*body, true, true);
      body->show_all();
    }
  }
  // The body its owner holds, to show it again after a block.
  void keep(Gtk::Widget& body) { kept_ = &body; }
  Gtk::Widget* shown() const { return shown_; }
  bool showsNamed(const char* name) const { return shown_ && shown_->get_name() == name; }

 private:
  Gtk::Widget* shown_ = nullptr;
  Gtk::Widget* kept_ = nullptr;
};

}  // namespace corvanta::home
