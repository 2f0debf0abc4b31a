/*
 * Approximates a Gaussian by turning sigma into a box radius and running the box blur three times,
 * each along rows and then columns. A running sum per channel keeps the cost per pixel independent
 * of the radius.
 */
#include "app/widgets/image_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace corvanta::widgets {

namespace {

// One horizontal then vertical box pass, in place.
void boxBlur(unsigned char* data, int width, int height, int stride, int radius) {
  if (radius < 1 || width < 1 || height < 1) return;
  std::vector<unsigned char> line(static_cast<std::size_t>(std::max(width, height)) * 4);
  auto pass = [&](int count, int length, auto at) {
    for (int n = 0; n < count; ++n) {
      // Works from a copy, because writing the output in place would destroy pixels that later
      // windows still have to subtract.
      for (int i = 0; i < length; ++i) std::copy_n(at(n, i), 4, &line[static_cast<std::size_t>(i) * 4]);
      int sums[4] = {0, 0, 0, 0};
      int window = 2 * radius + 1;
      for (int k = -radius; k <= radius; ++k) {
        // Positions beyond an end repeat the edge pixel, so the divisor stays the full window.
        int idx = std::clamp(k, 0, length - 1);
        for (int c = 0; c < 4; ++c) sums[c] += line[static_cast<std::size_t>(idx) * 4 + c];
      }
      for (int i = 0; i < length; ++i) {
        unsigned char* out = at(n, i);
        for (int c = 0; c < 4; ++c) out[c] = static_cast<unsigned char>(sums[c] / window);
        int drop = std::clamp(i - radius, 0, length - 1);
        int add = std::clamp(i + radius + 1, 0, length - 1);
        // Slides the window on by one: with radius 2 at i = 5 it covers 3 to 7, so pixel 3 leaves
        // and pixel 8 enters.
        for (int c = 0; c < 4; ++c) {
          sums[c] += line[static_cast<std::size_t>(add) * 4 + c] - line[static_cast<std::size_t>(drop) * 4 + c];
        }
      }
    }
  };
  pass(height, width, [&](int y, int x) { return data + y * stride + x * 4; });
  pass(width, height, [&](int x, int y) { return data + y * stride + x * 4; });
}

}  // namespace

void gaussianBlur32(unsigned char* data, int width, int height, int stride, double sigma) {
  // The box width whose three passes have the Gaussian's variance.
  const int radius = static_cast<int>(std::lround(std::sqrt(12.0 * sigma * sigma / 3 + 1) / 2));
  for (int i = 0; i < 3; ++i) boxBlur(data, width, height, stride, radius);
}

}  // namespace corvanta::widgets
