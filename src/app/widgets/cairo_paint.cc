#include "app/widgets/cairo_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvanta::widgets {

void setSourceArgb(const Cairo::RefPtr<Cairo::Context>& cr, theme::Argb c) {
  cr->set_source_rgba(theme::redOf(c) / 255.0, theme::greenOf(c) / 255.0, theme::blueOf(c) / 255.0,
                      theme::alphaOf(c) / 255.0);
}

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double radius) {
  double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
  if (r <= 0) {
    cr->rectangle(x, y, w, h);
    return;
  }
  constexpr double pi = std::numbers::pi;
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -pi / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, pi / 2);
  cr->arc(x + r, y + h - r, r, pi / 2, pi);
  cr->arc(x + r, y + r, r, pi, 3 * pi / 2);
  cr->close_path();
}

void fillDiagonalGradient(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                          theme::Argb from, theme::Argb to) {
  auto gradient = Cairo::LinearGradient::create(x, y, x + w, y + h);
  gradient->add_color_stop_rgba(0, theme::redOf(from) / 255.0, theme::greenOf(from) / 255.0,
                                theme::blueOf(from) / 255.0, theme::alphaOf(from) / 255.0);
  gradient->add_color_stop_rgba(1, theme::redOf(to) / 255.0, theme::greenOf(to) / 255.0, theme::blueOf(to) / 255.0,
                                theme::alphaOf(to) / 255.0);
  cr->set_source(gradient);
  cr->fill();
}

Cairo::RefPtr<Cairo::ImageSurface> scaledImageSurface(int width, int height, int scale) {
  scale = std::max(1, scale);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, width * scale), std::max(1, height * scale));
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  return surface;
}

Cairo::RefPtr<Cairo::Surface> keepLikeTarget(const Cairo::RefPtr<Cairo::Context>& cr,
                                             const Cairo::RefPtr<Cairo::Surface>& picture, int width, int height,
                                             Cairo::RefPtr<Cairo::Surface> kept) {
  // The similar surface takes the target's device scale: sizes stay logical.
  if (!kept) kept = Cairo::Surface::create(cr->get_target(), Cairo::CONTENT_COLOR_ALPHA, std::max(1, width), std::max(1, height));
  auto copy = Cairo::Context::create(kept);
  copy->set_operator(Cairo::OPERATOR_SOURCE);
  copy->set_source(picture, 0, 0);
  copy->paint();
  return kept;
}

}  // namespace corvanta::widgets
