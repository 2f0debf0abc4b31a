#pragma once

#include <gtkmm/enums.h>

namespace corvanta::widgets {

// Sets the direction that every widget without one of its own follows (right to left for Arabic
// and Persian). The toolkit puts a start or an end margin on the left or the right side when it is
// set and leaves it there when the direction changes; the margins of every widget in a window whose
// direction turns here are turned with it, so that a page that stays open through a change of
// language is laid out as it would be built anew.
void setDefaultDirection(Gtk::TextDirection direction);

}  // namespace corvanta::widgets
