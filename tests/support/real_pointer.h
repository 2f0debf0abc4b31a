#pragma once

// Presses widgets as a person does with a mouse: the X server's own pointer is moved and its button
// pressed and released through XTest, so the X server sends each event to the window under the
// pointer, and GTK routes it from there, as it does for a mouse. A test that hands an event to the
// window it picks would miss a window in the way, which takes a real press for itself.
//
// The pointer is one for the whole display: such tests run on a display of their own
// (CORVANTA_TEST_OWN_DISPLAY; see tests/CMakeLists.txt), and skip in the shared shares.

#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace corvanta::test {

// Whether this process may move the display's pointer: a display of the test's own, on X, with
// the XTest extension.
bool realPointerAvailable();

// Moves the pointer over `widget`'s point (x, y), in its allocation's coordinates, and waits until
// GTK has handled the motion there. Raises the widget's window first. False (with a test failure)
// when the motion never came.
bool movePointerTo(Gtk::Widget& widget, double x, double y);

// A click of the primary button at `widget`'s point (x, y) (its centre without one): the pointer
// moved there, the button pressed, the press handled, the button held for about a tenth of a
// second as a mouse holds it, released, and the release handled. False (with a test failure) when
// an event never came.
bool clickWithPointer(Gtk::Widget& widget, double x, double y);
bool clickWithPointer(Gtk::Widget& widget);

// The same click with the pointer coming from over `from` and its arrival and the press handed to
// the program together, as a busy program reads them: the press's window is chosen before the
// program has seen the pointer come.
bool clickWithPointerArrivingWithThePress(Gtk::Widget& widget, double x, double y, Gtk::Widget& from);

// The shown windows inside the buttons under `root` that take presses (a control's inside the
// button, such as a switch, and pass-through windows aside), one line each naming the button and
// the widget that owns the window. The X server gives a press to the topmost window under the
// pointer: such a window inside a button takes the presses meant for it.
std::vector<std::string> windowsInsideButtons(Gtk::Widget& root);

}  // namespace corvanta::test
