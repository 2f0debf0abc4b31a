#pragma once

namespace Gtk {
class Widget;
}

namespace corvanta::app {

// The page shown until the root view exists.
Gtk::Widget* createPlaceholderPage();

}  // namespace corvanta::app
