#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/widget.h>

namespace corvanta::test {

// Draws the widget with everything on it into a picture, without reading back from the X server.
Glib::RefPtr<Gdk::Pixbuf> renderWidget(Gtk::Widget& widget);

}  // namespace corvanta::test
