#include "app/widgets/cairo_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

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

namespace {

// x · y / 255 rounded, for 8-bit levels (as pixman does).
inline std::uint32_t mulLevels(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Adds `weight` times the part of each pixel column in [a, b) to `coverage` (columns from `first`).
void addSpan(std::vector<float>& coverage, int first, double a, double b, float weight) {
  if (b <= a) return;
  const int from = std::max(first, static_cast<int>(std::floor(a)));
  const int to = std::min(first + static_cast<int>(coverage.size()), static_cast<int>(std::ceil(b)));
  for (int px = from; px < to; ++px) {
    const double part = std::min(b, px + 1.0) - std::max(a, static_cast<double>(px));
    if (part > 0) coverage[px - first] += weight * static_cast<float>(part);
  }
}

}  // namespace

void fillRoundedBoxes(const Cairo::RefPtr<Cairo::ImageSurface>& surface, std::span<const RoundedBox> boxes,
                      theme::Argb color) {
  // Per row of pixels: the exact coverage of the straight part, the corners sampled fifteen times
  // a pixel's height (as cairo's rasterizer samples).
  constexpr int kSamples = 15;
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(surface->cobj(), &scaleX, &scaleY);
  surface->flush();
  unsigned char* data = surface->get_data();
  const int stride = surface->get_stride();
  const int width = surface->get_width(), height = surface->get_height();
  const auto alpha = static_cast<std::uint32_t>(theme::alphaOf(color));
  const std::uint32_t red = mulLevels(static_cast<std::uint32_t>(theme::redOf(color)), alpha),
                      green = mulLevels(static_cast<std::uint32_t>(theme::greenOf(color)), alpha),
                      blue = mulLevels(static_cast<std::uint32_t>(theme::blueOf(color)), alpha);
  std::vector<float> coverage, between;
  for (const RoundedBox& box : boxes) {
    const double x0 = box.x * scaleX, x1 = (box.x + box.width) * scaleX;
    const double y0 = box.y * scaleY, y1 = (box.y + box.height) * scaleY;
    if (x1 <= x0 || y1 <= y0) continue;
    // Corners stay round at any device scale: the radius goes with the smaller of the two.
    const double radius = std::clamp(box.radius * std::min(scaleX, scaleY), 0.0, std::min(x1 - x0, y1 - y0) / 2);
    const int first = std::max(0, static_cast<int>(std::floor(x0)));
    const int last = std::min(width, static_cast<int>(std::ceil(x1)));
    if (last <= first) continue;
    coverage.assign(static_cast<std::size_t>(last - first), 0.0f);
    const int top = std::max(0, static_cast<int>(std::floor(y0)));
    const int bottom = std::min(height, static_cast<int>(std::ceil(y1)));
    // Rows wholly between the corners all take the same coverage.
    between.assign(coverage.size(), 0.0f);
    addSpan(between, first, x0, x1, 1.0f);
    for (int py = top; py < bottom; ++py) {
      const bool wholly = py >= y0 + radius && py + 1 <= y1 - radius;
      if (wholly) {
        coverage = between;
      } else {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        const double a = std::max<double>(py, y0), b = std::min<double>(py + 1, y1);
        // Between the corners the box is as wide as it is: exact.
        const double straight = std::min(b, y1 - radius) - std::max(a, y0 + radius);
        addSpan(coverage, first, x0, x1, static_cast<float>(std::max(0.0, straight)));
        // On a corner, samples across the part of the row it takes.
        for (auto [from, to] : {std::pair{a, std::min(b, y0 + radius)}, std::pair{std::max(a, y1 - radius), b}}) {
          if (to <= from) continue;
          const int samples = std::max(1, static_cast<int>(std::ceil((to - from) * kSamples)));
          const float weight = static_cast<float>((to - from) / samples);
          for (int j = 0; j < samples; ++j) {
            const double y = from + (to - from) * (j + 0.5) / samples;
            const double dy = y < y0 + radius ? y0 + radius - y : y - (y1 - radius);
            const double inset = radius - std::sqrt(std::max(0.0, radius * radius - dy * dy));
            addSpan(coverage, first, x0 + inset, x1 - inset, weight);
          }
        }
      }
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride) + first;
      for (std::size_t i = 0; i < coverage.size(); ++i) {
        const auto mask = static_cast<std::uint32_t>(std::clamp(coverage[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        if (mask == 0) continue;
        // Over, premultiplied: the colour through the mask, then what shows of the pixel below.
        const std::uint32_t sa = mulLevels(alpha, mask), keep = 255 - sa;
        const std::uint32_t d = row[i];
        row[i] = (std::min(255u, sa + mulLevels(d >> 24, keep)) << 24) |
                 (std::min(255u, mulLevels(red, mask) + mulLevels((d >> 16) & 255, keep)) << 16) |
                 (std::min(255u, mulLevels(green, mask) + mulLevels((d >> 8) & 255, keep)) << 8) |
                 std::min(255u, mulLevels(blue, mask) + mulLevels(d & 255, keep));
      }
    }
  }
  surface->mark_dirty();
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

Cairo::RefPtr<Cairo::Surface> keptOnDisplay(const Cairo::RefPtr<Cairo::Context>& cr,
                                            const Cairo::RefPtr<Cairo::Surface>& image) {
  cairo_surface_t* target = cr->get_target()->cobj();
  if (!image || cairo_surface_get_type(image->cobj()) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    return image;
  }
  using Key = std::pair<cairo_surface_t*, cairo_device_t*>;
  // The value holds the image too: its address stays its own while it is a key. Icons of a few
  // styles and sizes, placeholders of the chats on screen: a few hundred at most are in use.
  static RecentPictures<Key, std::pair<Cairo::RefPtr<Cairo::Surface>, Cairo::RefPtr<Cairo::Surface>>> kept(384);
  const Key key{image->cobj(), cairo_surface_get_device(target)};
  if (auto found = kept.find(key); found.second) return found.second;
  double targetX = 1, targetY = 1, imageX = 1, imageY = 1;
  cairo_surface_get_device_scale(target, &targetX, &targetY);
  cairo_surface_get_device_scale(image->cobj(), &imageX, &imageY);
  const int pixelsX = cairo_image_surface_get_width(image->cobj()), pixelsY = cairo_image_surface_get_height(image->cobj());
  // A similar surface is sized in the target's units: the image's pixels must make whole ones.
  const long width = std::lround(pixelsX / targetX), height = std::lround(pixelsY / targetY);
  if (width < 1 || height < 1 || width * targetX != pixelsX || height * targetY != pixelsY) return image;
  auto copy = Cairo::Surface::create(cr->get_target(), Cairo::CONTENT_COLOR_ALPHA, static_cast<int>(width),
                                     static_cast<int>(height));
  // The image's own scale, so that its pixels land on the copy's one for one.
  cairo_surface_set_device_scale(copy->cobj(), imageX, imageY);
  copy = keepLikeTarget(cr, image, static_cast<int>(width), static_cast<int>(height), std::move(copy));
  kept.put(key, {image, copy});
  return copy;
}

}  // namespace corvanta::widgets
