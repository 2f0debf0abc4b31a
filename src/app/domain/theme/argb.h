#pragma once

#include <cstdint>
#include <string>

namespace corvanta::theme {

// A colour as a 32-bit ARGB value (0xAARRGGBB), the form every token is written in.
using Argb = std::uint32_t;

constexpr int alphaOf(Argb c) { return static_cast<int>((c >> 24) & 0xFF); }
constexpr int redOf(Argb c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int greenOf(Argb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(Argb c) { return static_cast<int>(c & 0xFF); }
constexpr Argb argbOf(int a, int r, int g, int b) {
  return (static_cast<Argb>(a & 0xFF) << 24) | (static_cast<Argb>(r & 0xFF) << 16) |
         (static_cast<Argb>(g & 0xFF) << 8) | static_cast<Argb>(b & 0xFF);
}

// The colour with its alpha channel replaced (not multiplied) by `alpha` in 0..1.
Argb withAlpha(Argb c, double alpha);

// `fg` composited onto `bg` by the source-over rule.
Argb over(Argb fg, Argb bg);

// Channel-by-channel linear interpolation at t (t is not clamped, as with any tween).
Argb lerpArgb(Argb a, Argb b, double t);

// CSS colour text, independent of the process locale: "#rrggbb" when opaque, else "rgba(r,g,b,a)".
std::string cssColor(Argb c);

}  // namespace corvanta::theme
