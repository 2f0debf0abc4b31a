/*
 * Computes new colours from 32-bit ARGB values and writes them as CSS text. The functions take
 * channels apart and put them together again with the header's accessors, keep no state and can be
 * called in any order. Alpha replacement and interpolation work in doubles, then round and clamp
 * to 0..255, while compositing stays in integers and truncates.
 */
#include "app/domain/theme/argb.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace corvanta::theme {

namespace {

int clampChannel(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

}  // namespace

Argb withAlpha(Argb c, double alpha) { return (c & 0x00FFFFFFu) | (static_cast<Argb>(clampChannel(alpha * 255.0)) << 24); }

Argb over(Argb fg, Argb bg) {
  const int alpha = alphaOf(fg);
  if (alpha == 0) return bg;
  const int inv = 0xFF - alpha;
  int backAlpha = alphaOf(bg);
  if (backAlpha == 0xFF) {
    return argbOf(0xFF, (alpha * redOf(fg) + inv * redOf(bg)) / 0xFF, (alpha * greenOf(fg) + inv * greenOf(bg)) / 0xFF,
                  (alpha * blueOf(fg) + inv * blueOf(bg)) / 0xFF);
  }
  backAlpha = (backAlpha * inv) / 0xFF;
  // At least 1 here, because a fully transparent fg has already returned, so the divisions below
  // cannot divide by zero.
  const int outAlpha = alpha + backAlpha;
  return argbOf(outAlpha, (redOf(fg) * alpha + redOf(bg) * backAlpha) / outAlpha,
                (greenOf(fg) * alpha + greenOf(bg) * backAlpha) / outAlpha,
                (blueOf(fg) * alpha + blueOf(bg) * backAlpha) / outAlpha);
}

// Only the result is clamped, so a t beyond 1 overshoots up to the channel limit: 200 to 250 at t
// = 1.5 gives 275, stored as 255.
Argb lerpArgb(Argb a, Argb b, double t) {
  auto mix = [t](int x, int y) { return clampChannel(x + (y - x) * t); };
  return argbOf(mix(alphaOf(a), alphaOf(b)), mix(redOf(a), redOf(b)), mix(greenOf(a), greenOf(b)),
                mix(blueOf(a), blueOf(b)));
}

std::string cssColor(Argb c) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (alphaOf(c) == 0xFF) {
    std::string out = "#";
    for (int shift : {20, 16, 12, 8, 4, 0}) out.push_back(kHex[(c >> shift) & 0xF]);
    return out;
  }
  // Three decimals are finer than one step of an 8-bit alpha; to_chars never uses a locale's comma.
  std::array<char, 16> buf{};
  // An alpha of 38 is 0.14902 and prints as 0.149.
  const double a = std::round(alphaOf(c) / 255.0 * 1000.0) / 1000.0;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, 3);
  std::string alpha(buf.data(), res.ptr);
  return "rgba(" + std::to_string(redOf(c)) + "," + std::to_string(greenOf(c)) + "," + std::to_string(blueOf(c)) + "," +
         alpha + ")";
}

}  // namespace corvanta::theme
