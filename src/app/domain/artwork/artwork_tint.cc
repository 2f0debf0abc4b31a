/*
 * Reduces a picture to one background colour. The pixels are averaged in RGB, the mean goes to HSL
 * to have its lightness replaced, and the result passes through the saturation clamp. Hue is in
 * degrees from 0 up to 360; saturation and lightness run from 0 to 1.
 */
#include "app/domain/artwork/artwork_tint.h"

#include <algorithm>
#include <cmath>

namespace corvanta::artwork {

namespace {

struct Hsl {
  double h, s, l;
};

Hsl toHsl(theme::Argb c) {
  double r = theme::redOf(c) / 255.0, g = theme::greenOf(c) / 255.0, b = theme::blueOf(c) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double l = (mx + mn) / 2, d = mx - mn;
  // Greys leave here, since the divisions below would be by zero: by `d` for the hue, and for
  // black and white in the saturation too.
  if (d == 0) return {0, 0, l};
  double s = d / (1 - std::abs(2 * l - 1));
  double h;
  if (mx == r) {
    h = std::fmod((g - b) / d, 6.0);
  } else if (mx == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  h *= 60;
  // Reds that lean to blue come out negative: (255, 0, 128) gives about -30, which becomes 330.
  if (h < 0) h += 360;
  return {h, s, l};
}

// Inverse of toHsl. For {0, 0.42, 0.30}, c is 0.252 and m is 0.174, so red is 0.426 and the others
// 0.174: (109, 44, 44).
theme::Argb fromHsl(Hsl hsl, int alpha) {
  double c = (1 - std::abs(2 * hsl.l - 1)) * hsl.s;
  double x = c * (1 - std::abs(std::fmod(hsl.h / 60, 2.0) - 1));
  double m = hsl.l - c / 2;
  double r = 0, g = 0, b = 0;
  int sector = static_cast<int>(hsl.h / 60) % 6;
  switch (sector) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  auto channel = [m](double v) { return static_cast<int>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255)); };
  return theme::argbOf(alpha, channel(r), channel(g), channel(b));
}

}  // namespace

theme::Argb clampTintSaturation(theme::Argb color) {
  Hsl hsl = toHsl(color);
  // Returning the input itself spares a colour within the limit the rounding of a trip through
  // HSL.
  if (hsl.s <= kTintMaxSaturation) return color;
  hsl.s = kTintMaxSaturation;
  return fromHsl(hsl, theme::alphaOf(color));
}

std::optional<theme::Argb> tintFromPixels(const std::vector<std::uint8_t>& rgb, bool dark) {
  // Integer division ignores an incomplete last triple: 7 bytes count as 2 pixels.
  std::size_t count = rgb.size() / 3;
  if (count == 0) return std::nullopt;
  double sum[3] = {0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) sum[c] += rgb[i * 3 + c];
  }
  theme::Argb mean = theme::argbOf(255, static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
                                   static_cast<int>(sum[2] / count));
  Hsl hsl = toHsl(mean);
  hsl.l = dark ? 0.30 : 0.85;  // container tones of a dark and of a light scheme
  return clampTintSaturation(fromHsl(hsl, 255));
}

}  // namespace corvanta::artwork
