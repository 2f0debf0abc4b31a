#pragma once

// The program's changes to the toolkit's own accessible classes, all made here and nowhere else:
//
// - Names. Images are named only by what the program gives them (the toolkit names an icon after
//   its icon name, in the system's language: "Close" on a Persian page); a text field's icons take
//   their tooltip's text or the field's name, not the icon's file name; a spinner is the page's
//   "Loading…" rather than the toolkit's "Spinner"; a header bar's close button is the window
//   content's "Close".
// - States. Every accessible of the toolkit's whose widget is gone answers a state set saying
//   "defunct" and nothing else, where some of the toolkit's classes answer none at all or ask the
//   gone widget; with a widget, "showing" follows what the screen shows (accessible_bounds.h).
// - Extents. A widget's extents are its whole rectangle, wherever it lies.
//
// A class is changed where the toolkit's own answer is: in the classes registered by the time the
// changes are made, and so in every class made later from one of them that keeps its parent's
// answer. A widget's accessible class registered later with a state set of its own is guarded when
// its first accessible is set up for a widget; its names and extents of its own stay its own.

#include <atk/atk.h>

#include <vector>

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// Makes the changes now, once; later calls do nothing.
void patchToolkitAccessibles();

// Makes the changes when they may first be needed and no sooner: when an assistive technology
// starts listening to the program (a reader connects) or asks for its root, or else once the first
// frame has been drawn, whichever comes first. Nothing of it is paid before the first frame of a
// program no reader is connected to. Once, at start.
void patchToolkitAccessiblesWhenNeeded();

// States `widget`'s accessible says beside the toolkit's reading of it, given by what holds the widget
// (a list says which of its rows its cursor stands for, and which are selected); each call replaces
// the last. Read through the state guard.
void setAddedAccessibleStates(Gtk::Widget& widget, std::vector<AtkStateType> states);

// Whether the changes have been made.
bool toolkitAccessiblesPatched();

// The names the callers used before the changes were one set; each makes all of them now.
inline void keepIconNamesOutOfAccessibleNames() { patchToolkitAccessibles(); }
inline void answerDefunctWhenWidgetIsGone() { patchToolkitAccessibles(); }
inline void keepAccessibleBoundsToWhatShows() { patchToolkitAccessibles(); }

}  // namespace corvanta::widgets
