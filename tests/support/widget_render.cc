/*
 * Draws a widget into an in-memory cairo surface and copies that into a pixbuf.
 */
#include "tests/support/widget_render.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>

namespace corvanta::test {

Glib::RefPtr<Gdk::Pixbuf> renderWidget(Gtk::Widget& widget) {
  // The picture takes the current allocation, so the widget must be laid out first.
  const int w = widget.get_allocated_width();
  const int h = widget.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  // Completes pending drawing before the pixels are read.
  surface->flush();
  return Glib::wrap(gdk_pixbuf_get_from_surface(surface->cobj(), 0, 0, w, h));
}

}  // namespace corvanta::test
