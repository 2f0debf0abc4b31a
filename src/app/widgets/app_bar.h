#pragma once

namespace Gtk {
class Box;
class Label;
}  // namespace Gtk

namespace corvanta::widgets {

// A page's top row: a back button (shown when the page sits above another on its navigator) and a
// title, handed back in `title`.
Gtk::Box* makeAppBar(Gtk::Label*& title);

}  // namespace corvanta::widgets
