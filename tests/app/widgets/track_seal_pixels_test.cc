// The seal's pixels and the kit's rounded boxes against the first way of drawing them, kept here
// as the reference: gradient and glyph (the kit's own glyph drawing) painted by cairo on a new image,
// coverage blended pixel by pixel in scalar 8-bit steps. Any faster way must give the very same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/domain/artwork/track_seal_geometry.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/track_seal.h"

namespace corvanta::widgets {
namespace {

namespace reference {

// Draws rounded boxes and whole seals in a plain, slow way and requires the widgets' own drawing
// to match it byte for byte. The reference fill works out each pixel's coverage along a row, turns
// it into a 0 to 255 mask and blends the colour over what is there; the reference seal lays
// gradient, boxes and glyph on one image in that order. The tests start both ways from equal
// images, or draw over an earlier seal, and compare the raw memory. Rounding and the order of
// additions are therefore part of the expected result.
std::uint32_t mulLevels(std::uint32_t x, std::uint32_t y) {
  // Gives x * y / 255 rounded to the nearest level without dividing, for levels of 0 to 255: 41 *
  // 128 = 5248 becomes 5376, then (5376 + 21) >> 8 = 21, where the exact quotient is 20.58.
  const std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Adds to each pixel the share of it that lies between a and b, times weight; coverage[0] stands
// for pixel column `first`. From 2.3 to 4.5 at weight 1, pixel 2 gains 0.7, pixel 3 gains 1 and
// pixel 4 gains 0.5. What falls outside the buffer is cut off.
void addSpan(std::vector<float>& coverage, int first, double a, double b, float weight) {
  if (b <= a) return;
  const int from = std::max(first, static_cast<int>(std::floor(a)));
  const int to = std::min(first + static_cast<int>(coverage.size()), static_cast<int>(std::ceil(b)));
  for (int px = from; px < to; ++px) {
    const double part = std::min(b, px + 1.0) - std::max(a, static_cast<double>(px));
    if (part > 0) coverage[px - first] += weight * static_cast<float>(part);
  }
}

// Boxes come in logical units and are scaled to device pixels here. They are blended one after
// another, so where two overlap the colour is laid on twice. Pixels are read as 32-bit words with
// alpha on top and colours already multiplied by it.
void fillRoundedBoxes(const Cairo::RefPtr<Cairo::ImageSurface>& surface, const std::vector<RoundedBox>& boxes,
                      theme::Argb color) {
  constexpr int kSamples = 15;
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(surface->cobj(), &scaleX, &scaleY);
  // Finishes cairo's pending drawing before the pixels are touched directly; mark_dirty at the end
  // tells cairo that they changed.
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
    // A radius over half the shorter side would make the top and bottom corner bands overlap and
    // count rows twice.
    const double radius = std::clamp(box.radius * std::min(scaleX, scaleY), 0.0, std::min(x1 - x0, y1 - y0) / 2);
    // Columns are clipped to the image: a box starting at -3.5 begins at column 0, while x0 keeps
    // its true value for the corner curve.
    const int first = std::max(0, static_cast<int>(std::floor(x0)));
    const int last = std::min(width, static_cast<int>(std::ceil(x1)));
    if (last <= first) continue;
    coverage.assign(static_cast<std::size_t>(last - first), 0.0f);
    const int top = std::max(0, static_cast<int>(std::floor(y0)));
    const int bottom = std::min(height, static_cast<int>(std::ceil(y1)));
    // Rows clear of the corners all have the same coverage, so it is worked out once per box.
    between.assign(coverage.size(), 0.0f);
    addSpan(between, first, x0, x1, 1.0f);
    for (int py = top; py < bottom; ++py) {
      const bool wholly = py >= y0 + radius && py + 1 <= y1 - radius;
      if (wholly) {
        coverage = between;
      } else {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        const double a = std::max<double>(py, y0), b = std::min<double>(py + 1, y1);
        // The height of this row's part between the corner bands. It is negative when the row lies
        // wholly inside one, hence the max with 0 below.
        const double straight = std::min(b, y1 - radius) - std::max(a, y0 + radius);
        addSpan(coverage, first, x0, x1, static_cast<float>(std::max(0.0, straight)));
        // The row's parts in the top and bottom corner bands, either of which may be empty; with
        // radius 0 both are. Samples follow the height: a part 0.5 high takes ceil(7.5) = 8
        // samples of weight 0.0625, which add up to 0.5 again.
        for (auto [from, to] : {std::pair{a, std::min(b, y0 + radius)}, std::pair{std::max(a, y1 - radius), b}}) {
          if (to <= from) continue;
          const int samples = std::max(1, static_cast<int>(std::ceil((to - from) * kSamples)));
          const float weight = static_cast<float>((to - from) / samples);
          for (int j = 0; j < samples; ++j) {
            const double y = from + (to - from) * (j + 0.5) / samples;
            const double dy = y < y0 + radius ? y0 + radius - y : y - (y1 - radius);
            // How far the curve pulls in each side at this height: with radius 6 and dy 3.6, 6 -
            // sqrt(36 - 12.96) = 1.2. The max keeps rounding from handing sqrt a negative number.
            const double inset = radius - std::sqrt(std::max(0.0, radius * radius - dy * dy));
            addSpan(coverage, first, x0 + inset, x1 - inset, weight);
          }
        }
      }
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride) + first;
      for (std::size_t i = 0; i < coverage.size(); ++i) {
        // Sums of float shares can land slightly above 1, so they are clamped before rounding to a
        // level.
        const auto mask = static_cast<std::uint32_t>(std::clamp(coverage[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        if (mask == 0) continue;
        // Source over destination: at alpha 41 and mask 128, sa is 21 and 234/255 of the old pixel
        // is kept. The two products are rounded separately, so each sum is capped at 255 to keep
        // it from carrying into the next channel.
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

// The seal as first drawn: base, drawing and glyph painted in turn on a new image.
Cairo::RefPtr<Cairo::ImageSurface> seal(std::uint32_t seed, bool video, int w, int h, int scale, bool dark,
                                        double radius) {
  const artwork::TrackSealPalette& palette = artwork::TrackSealPalette::all(dark)[seed % 6];
  auto base = scaledImageSurface(w, h, scale);
  {
    auto cr = Cairo::Context::create(base);
    roundedRectangle(cr, 0, 0, w, h, radius);
    fillDiagonalGradient(cr, 0, 0, w, h, palette.start, palette.end);
  }
  auto glyph = scaledImageSurface(w, h, scale);
  {
    auto cr = Cairo::Context::create(glyph);
    const double g = 0.3 * std::min(w, h);
    // The glyph is drawn whole in a group and then faded once, so strokes that overlap do not come
    // out darker than the rest.
    cr->push_group();
    setSourceArgb(cr, palette.ink);
    drawSealGlyph(cr, video, w / 2.0, h / 2.0, g);
    cr->pop_group_to_source();
    cr->paint_with_alpha(0.72);
  }
  auto surface = scaledImageSurface(w, h, scale);
  auto paint = Cairo::Context::create(surface);
  paint->set_source(base, 0, 0);
  paint->paint();
  // The drawing gives opposite corners, while RoundedBox takes a place and a size.
  std::vector<RoundedBox> boxes;
  for (const artwork::SealRect& r : artwork::sealDrawing(seed, video, w, h)) {
    boxes.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, r.radius});
  }
  fillRoundedBoxes(surface, boxes, theme::withAlpha(palette.ink, 0.16));
  paint->set_source(glyph, 0, 0);
  paint->paint();
  surface->flush();
  return surface;
}

}  // namespace reference

// Takes every row at its full stride, so alpha and any padding are compared along with the
// colours.
std::string bytesOf(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  surface->flush();
  return std::string(reinterpret_cast<const char*>(surface->get_data()),
                     static_cast<std::size_t>(surface->get_stride()) * surface->get_height());
}

// Over a ground that is not flat, in a faint colour and an opaque one: thin capsules like the seal's
// bars, rounded and plain boxes at fractional places, a box reaching past the edge, at both scales.
TEST(FillRoundedBoxesTest, GivesTheReferenceBytes) {
  // Eleven capsules about 3.64 px apart, centred on y = 20. The radius d is half the width, about
  // 0.76, so the ends are full half circles; half-heights run from 3.1 to 16.8.
  std::vector<RoundedBox> bars;
  for (int i = 0; i < 11; ++i) {
    const double x = (i + 0.5) * 40 / 11.0, d = 0.42 * (40 / 11.0) / 2, k = 3.1 + 1.37 * i;
    bars.push_back({x - d, 20 - k, 2 * d, 2 * k, d});
  }
  const std::vector<RoundedBox> shapes{{2.3, 3.7, 12.4, 6.1, 2.2}, {20.5, 4.25, 9, 9, 0},   {5.1, 18.6, 30, 14.3, 6},
                                       {33.4, 30.2, 10, 12, 3},    {-3.5, -2.2, 8, 7, 1.5}, {10, 36.5, 6, 0.4, 0.2}};
  for (theme::Argb color : {theme::argbOf(0x29, 0xFF, 0xFF, 0xFF), theme::argbOf(0xFF, 0x10, 0x80, 0x20),
                            theme::argbOf(0x29, 0x18, 0x15, 0x1F)}) {
    for (const std::vector<RoundedBox>* boxes : std::initializer_list<const std::vector<RoundedBox>*>{&bars, &shapes}) {
      for (int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << std::hex << color << std::dec << " scale " << scale << " "
                                        << (boxes == &bars ? "bars" : "shapes"));
        // Each call paints the same gradient, so both fills start from equal bytes. Its end colour
        // is translucent, which brings the destination's alpha into the blend.
        auto ground = [&] {
          auto surface = scaledImageSurface(40, 40, scale);
          auto cr = Cairo::Context::create(surface);
          fillDiagonalGradient(cr, 0, 0, 40, 40, theme::argbOf(0xFF, 0x20, 0x40, 0xA0),
                               theme::argbOf(0xC0, 0xE0, 0x60, 0x30));
          return surface;
        };
        auto expected = ground(), actual = ground();
        reference::fillRoundedBoxes(expected, *boxes, color);
        fillRoundedBoxes(actual, *boxes, color);
        EXPECT_EQ(bytesOf(actual), bytesOf(expected));
        // On plain memory whose rows are further apart than the image's: the same pixels, and
        // nothing written between the rows.
        auto image = ground();
        // Twelve extra bytes per row, preset to 0xA5, show up any write past a row's end.
        const int stride = image->get_stride() + 12;
        std::vector<unsigned char> plain(static_cast<std::size_t>(stride) * image->get_height(), 0xA5);
        for (int y = 0; y < image->get_height(); ++y) {
          std::memcpy(plain.data() + static_cast<std::ptrdiff_t>(y) * stride,
                      image->get_data() + static_cast<std::ptrdiff_t>(y) * image->get_stride(),
                      static_cast<std::size_t>(image->get_stride()));
        }
        // Plain memory carries no device scale, so it is passed along with the rows.
        fillRoundedBoxes(PixelRows{plain.data(), stride, image->get_width(), image->get_height(), double(scale), double(scale)},
                         *boxes, color);
        std::string rows, gaps;
        for (int y = 0; y < image->get_height(); ++y) {
          const auto* row = reinterpret_cast<const char*>(plain.data()) + static_cast<std::ptrdiff_t>(y) * stride;
          rows.append(row, static_cast<std::size_t>(image->get_stride()));
          gaps.append(row + image->get_stride(), 12);
        }
        EXPECT_EQ(rows, bytesOf(expected));
        EXPECT_EQ(gaps, std::string(gaps.size(), '\xA5'));
      }
    }
  }
}

// Every palette of both brightnesses, both kinds, both scales, sizes of the lists and tiles (odd
// ones too, and one too small to share memory with a display) with and without rounded corners.
TEST(TrackSealPixelsTest, EverySealGivesTheReferenceBytes) {
  struct Shape {
    int w, h;
    double radius;
  };
  const std::vector<Shape> shapes{{40, 40, 8}, {48, 48, 12}, {44, 44, 0}, {96, 96, 14}, {24, 24, 4.5}, {33, 29, 6.25}};
  std::set<std::uint32_t> palettes;
  for (int id = 0; id < 12; ++id) {
    const std::uint32_t seed = artwork::seedOf("media-" + std::to_string(id * 7919));
    for (bool video : {false, true}) {
      for (bool dark : {true, false}) {
        for (int scale : {1, 2}) {
          // Shapes rotate instead of multiplying the cases: id 0 at scale 1 takes shape 1 for
          // audio and shape 4 for video. Over twelve ids each combination of kind, brightness and
          // scale meets every shape twice.
          const Shape& shape = shapes[static_cast<std::size_t>(id + scale + (video ? 3 : 0)) % shapes.size()];
          SCOPED_TRACE(testing::Message() << "seed " << seed << (video ? " video" : " audio") << (dark ? " dark" : " light")
                                          << " " << shape.w << "x" << shape.h << " r " << shape.radius << " @" << scale);
          auto expected = reference::seal(seed, video, shape.w, shape.h, scale, dark, shape.radius);
          // Drawn twice on one image: nothing of the seal before shows through.
          auto actual = scaledImageSurface(shape.w, shape.h, scale);
          drawTrackSeal(actual, artwork::seedOf("media-other"), !video, dark, shape.radius);
          drawTrackSeal(actual, seed, video, dark, shape.radius);
          EXPECT_EQ(bytesOf(actual), bytesOf(expected));
          palettes.insert(seed % 6);
        }
      }
    }
  }
  // Fails if the chosen ids stop reaching all six palettes, which would otherwise narrow the test
  // unnoticed.
  EXPECT_EQ(palettes.size(), 6u);
}

}  // namespace
}  // namespace corvanta::widgets
