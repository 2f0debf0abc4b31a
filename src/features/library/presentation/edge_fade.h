#pragma once

// The frame of a sideways-scrolling strip (chips, folder tabs): it fades the strip out at an edge
// beyond which more of it waits. The child is drawn into a group that a horizontal gradient masks.

#include <gtkmm/bin.h>

namespace Gtk {
class ScrolledWindow;
}

namespace corvanta::library {

// Which of the two edges fade, from the reading-direction flags.
struct FadingEdges {
  bool left = false;
  bool right = false;
};
FadingEdges fadingEdges(bool atStart, bool atEnd, bool rightToLeft);

class EdgeFade : public Gtk::Bin {
 public:
  explicit EdgeFade(Gtk::ScrolledWindow& child);

  bool atStart() const { return atStart_; }
  bool atEnd() const { return atEnd_; }
  FadingEdges edges() const;
  // How many times a flag changed (and the frame was redrawn for it).
  int flagChanges() const { return flagChanges_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_direction_changed(Gtk::TextDirection previous) override;

 private:
  void update();

  Gtk::ScrolledWindow& child_;
  bool atStart_ = true;
  bool atEnd_ = true;
  int flagChanges_ = 0;
};

}  // namespace corvanta::library
