#pragma once

// Where assistive technology is told a widget is, and whether it shows, follow what the screen shows.
//
// A widget's extents are its whole rectangle, wherever it lies, as readers and magnifiers expect;
// "showing" alone says whether any of it can be seen. The toolkit's own test of being on screen
// looks only at the nearest viewport above the widget, the viewport itself included: a scrolled
// page's viewport, once scrolled down more than its height, reports not showing while its content
// shows; and a tile in a row that scrolls sideways is weighed against that row alone, so that it
// stays "showing" when the page has scrolled it out of sight or under the bar at the page's foot.
//
// Here one rule decides: a widget shows where it lies inside every widget around it (a viewport
// shows only its own area of what it scrolls) and where no layer stacked above it covers it: a bar
// laid over the page (`coversWhatLiesBeneath`) covers what lies under it, and a modal's dimming
// layer (`coversAllBeneath`) covers everything under it, dimmed and out of reach of the pointer and
// the keyboard. What shows of each widget is worked out once per change of the layout (an
// allocation, a scroll, a widget or layer mapped or restacked), however many of its descendants a
// reader then asks about. The accessibles of the toolkit's classes answer "showing" by it (see
// toolkit_accessibles.h), and so do the controls a widget paints (accessibility.h).

#include <optional>

namespace Gtk {
class Widget;
}

struct _GtkWidget;
struct _cairo_rectangle_int;
struct _AtkObject;

namespace corvanta::widgets {

// Marks an overlay's child as a bar laid over the page under it (the mini player and the navigation
// at the page's foot): what it covers of the page does not show.
void coversWhatLiesBeneath(Gtk::Widget& overlayChild);
// Marks an overlay's child as a modal's dimming layer: nothing that lies under it shows while it is
// mapped, whatever size it has been given yet.
void coversAllBeneath(Gtk::Widget& overlayChild);

// Whether any of `widget` shows, or with `part` (in the widget's own coordinates) any of that part.
bool showsOnScreen(_GtkWidget* widget, const _cairo_rectangle_int* part = nullptr);

// A reader was told that `accessible` shows (or not): each time a change of the layout changes
// what shows, `showingNow` answers for it anew (none once it cannot answer any more) and, where the
// answer differs from the last one told, the reader is told the new one. Kept for as long as the
// accessible lives.
void toldShowing(_AtkObject* accessible, bool showing, std::optional<bool> (*showingNow)(_AtkObject*));

}  // namespace corvanta::widgets
