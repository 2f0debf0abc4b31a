#pragma once

// A list tile that opens to show more under its title: a full-width pressable row with the title
// and, at its end, a chevron that turns while open; what it holds slides in below with the row's
// own insets. The row is one focus stop; Enter or Space opens and closes it, and assistive
// technology hears it as expandable and whether it is expanded.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <string>

namespace Gtk {
class Image;
class Label;
class Revealer;
}  // namespace Gtk

namespace corvanta::widgets {

class ExpandableTile : public Gtk::Box {
 public:
  ExpandableTile();

  Gtk::Button& row() { return *row_; }
  Gtk::Label& title() { return *title_; }
  // Where the tile's content goes; shown only while the tile is open.
  Gtk::Box& body() { return *body_; }

  bool expanded() const { return expanded_; }
  // Opens or closes the tile; `animate` false shows the end state at once (a tile rebuilt open).
  void setExpanded(bool expanded, bool animate = true);
  // After each change of `expanded`, whoever made it.
  sigc::signal<void(bool)>& signalExpandedChanged() { return expandedChanged_; }

 private:
  class Row;

  Row* rowWithState_ = nullptr;
  Gtk::Button* row_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Revealer* revealer_ = nullptr;
  Gtk::Box* body_ = nullptr;
  bool expanded_ = false;
  sigc::signal<void(bool)> expandedChanged_;
};

}  // namespace corvanta::widgets
