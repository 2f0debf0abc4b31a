#pragma once

// Where assistive technology is told a widget is, and whether it shows, follow what the screen shows.
//
// The toolkit decides "showing" and a widget's extents by its own test of being on screen, which
// looks only at the nearest viewport above the widget, the viewport itself included: a scrolled
// page's viewport, once scrolled down more than its height, compares its own place with the
// scrolled offset and reports neither showing nor extents while its content shows; and a tile in a
// row that scrolls sideways is weighed against that row alone, so that it stays "showing", at its
// full size, when the page has scrolled it out of sight or under the bar at the page's foot.
//
// Here a widget shows where it lies inside every widget around it (a viewport shows only its own
// area of what it scrolls) and where no bar laid over the page covers it (`coversWhatLiesBeneath`):
// a reader that prunes hidden nodes keeps the page, and a reader that presses at the middle of a
// row's extents presses the row, not the bar's control over it.

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// Marks an overlay's child as a bar laid over the page under it (the mini player and the navigation
// at the page's foot): what it covers of the page does not show. A dimming scrim under a modal is
// not one: the page under it still shows, dimmed.
void coversWhatLiesBeneath(Gtk::Widget& overlayChild);

// Makes every widget's accessible report "showing" and its extents by what of it shows, as above. Once, at start.
void keepAccessibleBoundsToWhatShows();

}  // namespace corvanta::widgets
