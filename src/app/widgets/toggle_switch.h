#pragma once

// The program's on/off switch. The toolkit draws a switch's knob at the left when off whatever the
// direction; a right-to-left page reads a switch the other way round, off at the right, so there it
// is drawn mirrored.

#include <gtkmm/switch.h>

namespace corvanta::widgets {

class ToggleSwitch : public Gtk::Switch {
 public:
  ToggleSwitch() = default;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

}  // namespace corvanta::widgets
