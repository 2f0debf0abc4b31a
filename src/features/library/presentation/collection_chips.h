#pragma once

// The Library tab's strip of collection pills (favourites, playlists, downloads, tracks, the shelf
// manager, artists, videos), which scrolls sideways inside an edge fade.

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/library/domain/library_state.h"
#include "features/library/presentation/selectable_tab.h"

namespace Gtk {
class Image;
class Label;
}  // namespace Gtk

namespace corvanta::library {

class EdgeFade;

// One pill: an icon and a label, filled with the accent while selected.
class LibraryPillTab : public SelectableTab {
 public:
  LibraryPillTab(std::string icon, std::function<void()> tap);

  void setLabel(const std::string& label);
  Gtk::Label& label() { return *label_; }

 private:
  Gtk::Label* label_ = nullptr;
};

class CollectionChips : public Gtk::Box {
 public:
  struct Entry {
    std::optional<LibraryCollection> collection;  // none: the shelf manager
    std::string icon;
  };
  // The entries in their order.
  static const std::vector<Entry>& entries();

  CollectionChips(LibraryCollection selected, std::function<void(LibraryCollection)> select,
                  std::function<void()> manage);

  void setSelected(LibraryCollection selected);
  const std::vector<LibraryPillTab*>& pills() const { return pills_; }
  EdgeFade& fade() { return *fade_; }

 private:
  std::vector<LibraryPillTab*> pills_;
  EdgeFade* fade_ = nullptr;
};

}  // namespace corvanta::library
