#pragma once

// Copying a text to the desktop's clipboard.

#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// Puts `text` on the clipboard of the widget's display; `done` gets true once the clipboard hands the
// text back, false when it could not be placed there. `done` may run after `context` has gone: the
// caller checks that what it updates is still there.
void copyToClipboard(Gtk::Widget& context, const std::string& text, std::function<void(bool copied)> done);

}  // namespace corvanta::widgets
