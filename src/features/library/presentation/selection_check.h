#pragma once

// The mark of a selected row on its leading artwork: the artwork dimmed and a check badge at its
// bottom end corner.

#include "app/widgets/artwork_layer.h"

namespace corvanta::library {

class SelectionCheck : public widgets::ArtworkLayer {
 public:
  SelectionCheck();
  // The row's leading artwork.
  void setChild(Gtk::Widget& child);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  Gtk::Widget& badge();

 private:
  Gtk::Widget* badge_ = nullptr;
  bool selected_ = false;
};

}  // namespace corvanta::library
