#include "app/widgets/cairo_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The four 8-bit channels of `pixel` each times `level` / 255, rounded (as pixman does: two
// channels at a time, 16 bits apart).
inline std::uint32_t mulPixel(std::uint32_t pixel, std::uint32_t level) {
  std::uint32_t rb = (pixel & 0xFF00FFu) * level + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  std::uint32_t ag = ((pixel >> 8) & 0xFF00FFu) * level + 0x800080u;
  ag = (ag + ((ag >> 8) & 0xFF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// The channels of `x` and `y` added, each held at 255.
inline std::uint32_t addPixels(std::uint32_t x, std::uint32_t y) {
  std::uint32_t rb = (x & 0xFF00FFu) + (y & 0xFF00FFu);
  rb = (rb | (0x10000100u - ((rb >> 8) & 0xFF00FFu))) & 0xFF00FFu;
  std::uint32_t ag = ((x >> 8) & 0xFF00FFu) + ((y >> 8) & 0xFF00FFu);
  ag = (ag | (0x10000100u - ((ag >> 8) & 0xFF00FFu))) & 0xFF00FFu;
  return rb | (ag << 8);
}

// `source` (premultiplied) through the levels of `mask` over `row`.
void blendRow(std::uint32_t* row, const std::uint8_t* mask, std::size_t count, std::uint32_t source) {
  for (std::size_t i = 0; i < count; ++i) {
    if (mask[i] == 0) continue;
    const std::uint32_t masked = mulPixel(source, mask[i]);
    row[i] = addPixels(masked, mulPixel(row[i], 255 - (masked >> 24)));
  }
}

// The part of pixel column `px` in [a, b), at most 1; not above 0 outside.
inline double spanPart(double a, double b, int px) {
  return std::min(b, px + 1.0) - std::max(a, static_cast<double>(px));
}

// A corner's sample: the span [left, right) of the row it covers, and its weight.
struct Sample {
  double left, right;
  float weight;
};

struct Corners {
  double x0, x1;
  double top, bottom;  // where the top corners end and the bottom ones start
  double radius;
};

// `n` samples across [from, to) of a row on a corner, each the span between the arcs at its height.
// Two at a time where SSE2 is there: the same IEEE operations in the same order, so the same values.
void cornerSamples(double from, double to, int n, const Corners& c, Sample* out) {
  const double length = to - from, count = n, rr = c.radius * c.radius;
  const float weight = static_cast<float>(length / n);
  int j = 0;
#if defined(__SSE2__)
  const __m128d vFrom = _mm_set1_pd(from), vLength = _mm_set1_pd(length), vCount = _mm_set1_pd(count);
  const __m128d vTop = _mm_set1_pd(c.top), vBottom = _mm_set1_pd(c.bottom), vRr = _mm_set1_pd(rr);
  const __m128d vRadius = _mm_set1_pd(c.radius), vX0 = _mm_set1_pd(c.x0), vX1 = _mm_set1_pd(c.x1);
  for (; j + 1 < n; j += 2) {
    const __m128d half = _mm_set_pd(j + 1.5, j + 0.5);
    const __m128d y = _mm_add_pd(vFrom, _mm_div_pd(_mm_mul_pd(vLength, half), vCount));
    const __m128d above = _mm_cmplt_pd(y, vTop);
    const __m128d dy = _mm_or_pd(_mm_and_pd(above, _mm_sub_pd(vTop, y)), _mm_andnot_pd(above, _mm_sub_pd(y, vBottom)));
    const __m128d rest = _mm_max_pd(_mm_sub_pd(vRr, _mm_mul_pd(dy, dy)), _mm_setzero_pd());
    const __m128d inset = _mm_sub_pd(vRadius, _mm_sqrt_pd(rest));
    alignas(16) double left[2], right[2];
    _mm_store_pd(left, _mm_add_pd(vX0, inset));
    _mm_store_pd(right, _mm_sub_pd(vX1, inset));
    out[j] = {left[0], right[0], weight};
    out[j + 1] = {left[1], right[1], weight};
  }
#endif
  for (; j < n; ++j) {
    const double y = from + length * (j + 0.5) / count;
    const double dy = y < c.top ? c.top - y : y - c.bottom;
    const double inset = c.radius - std::sqrt(std::max(0.0, rr - dy * dy));
    out[j] = {c.x0 + inset, c.x1 - inset, weight};
  }
}

// The coverage of the four pixel columns from `px`: the straight part's, then each sample's in
// turn, in float. Nothing of a span outside it adds 0: the same sums as adding only inside.
void columnSums(int px, double x0, double x1, float straightWeight, const Sample* samples, int count, float sums[4]) {
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
  const __m128d left = _mm_set_pd(px + 1.0, static_cast<double>(px)), right = _mm_set_pd(px + 3.0, px + 2.0);
  const __m128d leftEnd = _mm_add_pd(left, one), rightEnd = _mm_add_pd(right, one);
  auto parts = [&](double a, double b) {
    const __m128d va = _mm_set1_pd(a), vb = _mm_set1_pd(b);
    const __m128d low = _mm_max_pd(_mm_sub_pd(_mm_min_pd(leftEnd, vb), _mm_max_pd(left, va)), zero);
    const __m128d high = _mm_max_pd(_mm_sub_pd(_mm_min_pd(rightEnd, vb), _mm_max_pd(right, va)), zero);
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
  };
  __m128 total = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_set1_ps(straightWeight), parts(x0, x1)));
  for (int s = 0; s < count; ++s) {
    total = _mm_add_ps(total, _mm_mul_ps(_mm_set1_ps(samples[s].weight), parts(samples[s].left, samples[s].right)));
  }
  _mm_storeu_ps(sums, total);
#else
  for (int l = 0; l < 4; ++l) {
    sums[l] = 0.0f + straightWeight * static_cast<float>(std::max(0.0, spanPart(x0, x1, px + l)));
  }
  for (int s = 0; s < count; ++s) {
    for (int l = 0; l < 4; ++l) {
      sums[l] += samples[s].weight * static_cast<float>(std::max(0.0, spanPart(samples[s].left, samples[s].right, px + l)));
    }
  }
#endif
}

inline std::uint8_t levelOf(float coverage) {
  return static_cast<std::uint8_t>(std::clamp(coverage, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

namespace {

std::uint32_t premultiplied(theme::Argb color) {
  const auto alpha = static_cast<std::uint32_t>(theme::alphaOf(color));
  return (alpha << 24) | (mulPixel(color & 0xFFFFFFu, alpha) & 0xFFFFFFu);
}

// A box in device pixels: its edges, clamped radius and the pixel columns and rows it touches.
struct DeviceBox {
  double x0, x1, y0, y1, radius;
  int first, last, top, bottom;
};

std::optional<DeviceBox> deviceBox(const RoundedBox& box, double scaleX, double scaleY, int width, int height) {
  DeviceBox d{};
  d.x0 = box.x * scaleX, d.x1 = (box.x + box.width) * scaleX;
  d.y0 = box.y * scaleY, d.y1 = (box.y + box.height) * scaleY;
  if (d.x1 <= d.x0 || d.y1 <= d.y0) return std::nullopt;
  // Corners stay round at any device scale: the radius goes with the smaller of the two.
  d.radius = std::clamp(box.radius * std::min(scaleX, scaleY), 0.0, std::min(d.x1 - d.x0, d.y1 - d.y0) / 2);
  d.first = std::max(0, static_cast<int>(std::floor(d.x0)));
  d.last = std::min(width, static_cast<int>(std::ceil(d.x1)));
  if (d.last <= d.first) return std::nullopt;
  d.top = std::max(0, static_cast<int>(std::floor(d.y0)));
  d.bottom = std::min(height, static_cast<int>(std::ceil(d.y1)));
  return d;
}

// The levels of a row wholly between the box's corners.
void straightLevels(const DeviceBox& d, std::vector<std::uint8_t>& levels) {
  levels.resize(static_cast<std::size_t>(d.last - d.first));
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double part = spanPart(d.x0, d.x1, d.first + static_cast<int>(i));
    levels[i] = levelOf(part > 0 ? 0.0f + 1.0f * static_cast<float>(part) : 0.0f);
  }
}

inline std::uint32_t* rowOf(unsigned char* data, int stride, int y) {
  return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
}

}  // namespace

namespace {

PixelRows rowsOf(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  PixelRows rows{surface->get_data(), surface->get_stride(), surface->get_width(), surface->get_height()};
  cairo_surface_get_device_scale(surface->cobj(), &rows.scaleX, &rows.scaleY);
  return rows;
}

}  // namespace

void fillRoundedBoxes(const Cairo::RefPtr<Cairo::ImageSurface>& surface, std::span<const RoundedBox> boxes,
                      theme::Argb color, const Cairo::RefPtr<Cairo::ImageSurface>& columns) {
  surface->flush();
  PixelRows ready;
  if (columns) {
    columns->flush();
    ready = rowsOf(columns);
  }
  fillRoundedBoxes(rowsOf(surface), boxes, color, columns ? &ready : nullptr);
  surface->mark_dirty();
}

void fillRoundedBoxes(const PixelRows& pixels, std::span<const RoundedBox> boxes, theme::Argb color,
                      const PixelRows* columns) {
  // Per row of pixels: the exact coverage of the straight part, the corners sampled fifteen times
  // a pixel's height (as cairo's rasterizer samples). Each pixel's coverage adds up in float in one
  // fixed order (straight part, then the samples from the top): the same levels at any speed.
  constexpr int kSamples = 15;
  const double scaleX = pixels.scaleX, scaleY = pixels.scaleY;
  unsigned char* data = pixels.data;
  const int stride = pixels.stride;
  const int width = pixels.width, height = pixels.height;
  unsigned char* ready = nullptr;
  int readyStride = 0;
  if (columns && columns->width == width && columns->height == height) {
    ready = columns->data;
    readyStride = columns->stride;
  }
  const std::uint32_t source = premultiplied(color);
  alignas(16) Sample samples[2 * kSamples + 1];
  std::vector<std::uint8_t> between, mask;
  for (const RoundedBox& box : boxes) {
    const auto found = deviceBox(box, scaleX, scaleY, width, height);
    if (!found) continue;
    const auto [x0, x1, y0, y1, radius, first, last, top, bottom] = *found;
    const auto count = static_cast<std::size_t>(last - first);
    // Rows wholly between the corners all take the same levels.
    if (!ready) straightLevels(*found, between);
    mask.resize(count);
    for (int py = top; py < bottom; ++py) {
      std::uint32_t* row = rowOf(data, stride, py) + first;
      if (py >= y0 + radius && py + 1 <= y1 - radius) {
        if (ready) {
          std::memcpy(row, rowOf(ready, readyStride, py) + first, count * sizeof(std::uint32_t));
        } else {
          blendRow(row, between.data(), count, source);
        }
        continue;
      }
      const double a = std::max<double>(py, y0), b = std::min<double>(py + 1, y1);
      // Between the corners the box is as wide as it is: exact.
      const double straight = std::max(0.0, std::min(b, y1 - radius) - std::max(a, y0 + radius));
      // On a corner, samples across the part of the row it takes.
      int taken = 0;
      for (auto [from, to] : {std::pair{a, std::min(b, y0 + radius)}, std::pair{std::max(a, y1 - radius), b}}) {
        if (to <= from) continue;
        const int n = std::max(1, static_cast<int>(std::ceil((to - from) * kSamples)));
        cornerSamples(from, to, n, {x0, x1, y0 + radius, y1 - radius, radius}, samples + taken);
        taken += n;
      }
      // Four columns at a time.
      const float straightWeight = static_cast<float>(straight);
      for (std::size_t block = 0; block < count; block += 4) {
        float sums[4];
        columnSums(first + static_cast<int>(block), x0, x1, straightWeight, samples, taken, sums);
        for (std::size_t l = 0; l < 4 && block + l < count; ++l) mask[block + l] = levelOf(sums[l]);
      }
      blendRow(row, mask.data(), count, source);
    }
  }
}

Cairo::RefPtr<Cairo::ImageSurface> fillRoundedBoxColumns(const Cairo::RefPtr<Cairo::ImageSurface>& ground,
                                                         std::span<const RoundedBox> boxes, theme::Argb color) {
  ground->flush();
  auto filled = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, ground->get_width(), ground->get_height());
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(ground->cobj(), &scaleX, &scaleY);
  cairo_surface_set_device_scale(filled->cobj(), scaleX, scaleY);
  const int height = ground->get_height();
  for (int y = 0; y < height; ++y) {
    std::memcpy(rowOf(filled->get_data(), filled->get_stride(), y), rowOf(ground->get_data(), ground->get_stride(), y),
                static_cast<std::size_t>(ground->get_width()) * sizeof(std::uint32_t));
  }
  const std::uint32_t source = premultiplied(color);
  std::vector<std::uint8_t> levels;
  for (const RoundedBox& box : boxes) {
    const auto found = deviceBox(box, scaleX, scaleY, ground->get_width(), height);
    if (!found) continue;
    straightLevels(*found, levels);
    for (int y = 0; y < height; ++y) {
      blendRow(rowOf(filled->get_data(), filled->get_stride(), y) + found->first, levels.data(), levels.size(), source);
    }
  }
  filled->mark_dirty();
  return filled;
}

void paintLayerOver(const Cairo::RefPtr<Cairo::ImageSurface>& image, const Cairo::RefPtr<Cairo::ImageSurface>& layer,
                    const PixelBox& box) {
  image->flush();
  layer->flush();
  paintLayerOver(rowsOf(image), rowsOf(layer), box);
  image->mark_dirty();
}

void paintLayerOver(const PixelRows& image, const PixelRows& layer, const PixelBox& box) {
  const int x0 = std::max(0, box.x), y0 = std::max(0, box.y);
  const int x1 = std::min({box.x + box.width, image.width, layer.width});
  const int y1 = std::min({box.y + box.height, image.height, layer.height});
  for (int y = y0; y < y1; ++y) {
    auto* row = rowOf(image.data, image.stride, y);
    const auto* over = rowOf(layer.data, layer.stride, y);
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t s = over[x];
      if (s == 0) continue;
      // Over, premultiplied, as pixman composites it.
      row[x] = addPixels(s, mulPixel(row[x], 255 - (s >> 24)));
    }
  }
}

PixelBox visibleBox(const Cairo::RefPtr<Cairo::ImageSurface>& image) {
  image->flush();
  int left = image->get_width(), top = image->get_height(), right = 0, bottom = 0;
  for (int y = 0; y < image->get_height(); ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(image->get_data() + static_cast<std::ptrdiff_t>(y) * image->get_stride());
    for (int x = 0; x < image->get_width(); ++x) {
      if (row[x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right <= left) return {};
  return {left, top, right - left, bottom - top};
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
