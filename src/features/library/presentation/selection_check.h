#pragma once

// The mark of a selected row on its leading artwork: the artwork dimmed and a check badge at its
// bottom end corner.

#include <gtkmm/overlay.h>

namespace corvanta::library {

class SelectionCheck : public Gtk::Overlay {
 public:
  SelectionCheck();
  // The row's leading artwork.
  void setChild(Gtk::Widget& child);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  Gtk::Widget& badge();

 private:
  Gtk::Widget* child_ = nullptr;
  Gtk::Widget* badge_ = nullptr;
  bool selected_ = false;
};

}  // namespace corvanta::library
