// Rounded boxes filled straight into an image against cairo's own fill of the same shapes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/widgets/cairo_paint.h"

namespace corvanta::widgets {
namespace {

struct RoundedBoxCase {
  std::string name;
  int edge;
  int scale;
  std::vector<RoundedBox> boxes;
};

// Capsules as thin as the seal's bars, rounded boxes, plain boxes at fractional places, one reaching
// past the edge.
std::vector<RoundedBoxCase> roundedBoxCases() {
  std::vector<RoundedBox> bars;
  for (int i = 0; i < 11; ++i) {
    const double x = (i + 0.5) * 40 / 11.0, d = 0.42 * (40 / 11.0) / 2, k = 3.1 + 1.37 * i;
    bars.push_back({x - d, 20 - k, 2 * d, 2 * k, d});
  }
  const std::vector<RoundedBox> shapes{{2.3, 3.7, 12.4, 6.1, 2.2}, {20.5, 4.25, 9, 9, 0}, {5.1, 18.6, 30, 14.3, 6},
                                       {33.4, 30.2, 10, 12, 3}};
  return {{"bars", 40, 1, bars}, {"barsScaled", 40, 2, bars}, {"shapes", 40, 1, shapes},
          {"shapesScaled", 40, 2, shapes}};
}

Cairo::RefPtr<Cairo::ImageSurface> roundedBoxGround(int edge, int scale) {
  auto surface = scaledImageSurface(edge, edge, scale);
  auto cr = Cairo::Context::create(surface);
  fillDiagonalGradient(cr, 0, 0, edge, edge, theme::argbOf(0xFF, 0x20, 0x40, 0xA0),
                       theme::argbOf(0xC0, 0xE0, 0x60, 0x30));
  return surface;
}

// Corners may differ by 1/14 of the colour's alpha (cairo draws arcs as polygons); nothing more.
TEST(FillRoundedBoxesTest, MatchesCairosFillUpToItsArcs) {
  for (theme::Argb color : {theme::argbOf(0x29, 0xFF, 0xFF, 0xFF), theme::argbOf(0xFF, 0x10, 0x80, 0x20)}) {
    for (const RoundedBoxCase& c : roundedBoxCases()) {
      SCOPED_TRACE(c.name);
      auto expected = roundedBoxGround(c.edge, c.scale);
      {
        auto cr = Cairo::Context::create(expected);
        setSourceArgb(cr, color);
        for (const RoundedBox& b : c.boxes) roundedRectangle(cr, b.x, b.y, b.width, b.height, b.radius);
        cr->fill();
      }
      expected->flush();
      auto actual = roundedBoxGround(c.edge, c.scale);
      const auto before = std::string(reinterpret_cast<const char*>(actual->get_data()),
                                       static_cast<std::size_t>(actual->get_stride()) * actual->get_height());
      fillRoundedBoxes(actual, c.boxes, color);
      int worst = 0, changed = 0;
      for (int i = 0; i < actual->get_stride() * actual->get_height(); ++i) {
        worst = std::max(worst, std::abs(actual->get_data()[i] - expected->get_data()[i]));
        changed += actual->get_data()[i] != static_cast<unsigned char>(before[i]);
      }
      EXPECT_LE(worst, 1 + theme::alphaOf(color) / 14);
      EXPECT_GT(changed, 0);
    }
  }
}

}  // namespace
}  // namespace corvanta::widgets
