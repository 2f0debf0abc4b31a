#pragma once

// How rows below a selection host find its selection: the host keeps it as object data on its
// widget, and a row walks up its parents to the nearest one.

#include <functional>
#include <memory>

#include "features/library/application/media_selection.h"

namespace Gtk {
class Widget;
}

namespace corvanta::library {

class MediaSelectionScope {
 public:
  // Makes `selection` the scope of `host` and everything below it.
  static void attach(Gtk::Widget& host, std::shared_ptr<MediaSelection> selection);
  // The nearest selection above (or on) `widget`, or null.
  static std::shared_ptr<MediaSelection> maybeOf(const Gtk::Widget& widget);
  // Calls `onChange` on every change of the nearest selection while `widget` is in a window (and
  // once when it finds one); it stops when the widget leaves the window or is destroyed.
  static void watch(Gtk::Widget& widget, std::function<void()> onChange);
};

}  // namespace corvanta::library
