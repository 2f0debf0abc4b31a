/*
 * Derives colours and shapes from a media id alone, so the same id gives the same picture each
 * time. seedOf() hashes the id to a 31-bit seed, which picks one of six palettes and starts the
 * generator behind the bar heights. Changing a hash or generator constant, or the order of the
 * draws, changes the pictures of existing ids.
 */
#include "app/domain/artwork/track_seal_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace corvanta::artwork {

namespace {

constexpr TrackSealPalette kDark[6] = {
    {0xFF4A3550, 0xFF2E2033, 0xFFFFFFFF}, {0xFF3B4A3A, 0xFF232E23, 0xFFFFFFFF},
    {0xFF55402E, 0xFF33261B, 0xFFFFFFFF}, {0xFF43454B, 0xFF292B2F, 0xFFFFFFFF},
    {0xFF2F4A48, 0xFF1C2E2C, 0xFFFFFFFF}, {0xFF3A3752, 0xFF232132, 0xFFFFFFFF},
};
constexpr TrackSealPalette kLight[6] = {
    {0xFFE8DCEE, 0xFFD6C4DF, 0xFF18151F}, {0xFFDCE8DA, 0xFFC6D9C3, 0xFF18151F},
    {0xFFF0E2D2, 0xFFE0CDB6, 0xFF18151F}, {0xFFE2E4E9, 0xFFCED1D8, 0xFF18151F},
    {0xFFD8E8E6, 0xFFC0D9D6, 0xFF18151F}, {0xFFDFDDEC, 0xFFC9C6DD, 0xFF18151F},
};

// Calls `unit` for each UTF-16 code unit of a UTF-8 text; a malformed byte counts as U+FFFD.
template <typename F>
void forEachUtf16Unit(std::string_view text, F unit) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t length = 1;
    if (byte < 0x80) {
      cp = byte;
    } else if ((byte >> 5) == 0x6) {
      length = 2;
    } else if ((byte >> 4) == 0xE) {
      length = 3;
    } else if ((byte >> 3) == 0x1E) {
      length = 4;
    }
    if (length > 1) {
      if (i + length > text.size()) {
        // A sequence cut off by the end of the text yields U+FFFD for this byte alone, and
        // decoding resumes at the next one.
        length = 1;
      } else {
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        cp = byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
          auto next = static_cast<unsigned char>(text[i + k]);
          if ((next >> 6) != 0x2) {
            cp = 0xFFFD;
            length = 1;
            break;
          }
          cp = (cp << 6) | (next & 0x3F);
        }
      }
    }
    if (cp >= 0x10000) {
      // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which gives
      // D83D and DE00.
      cp -= 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(static_cast<std::uint16_t>(cp));
    }
    i += length;
  }
}

// SplitMix64: small, fast and identical on every build, which is all the bar heights need.
class SealRandom {
 public:
  explicit SealRandom(std::uint32_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A 26-bit and a 27-bit draw make one number in [0, 1) with 53 bits.
  double nextDouble() {
    // The shifts keep the top 26 and 27 bits; the divisor is 2^53, so the result stays below 1.
    // The first draw supplies the high bits, so the two calls must stay in this order.
    std::uint64_t a = next() >> 38;
    std::uint64_t c = next() >> 37;
    return static_cast<double>((a << 27) + c) / 9007199254740992.0;
  }

 private:
  std::uint64_t state_;
};

}  // namespace

const TrackSealPalette* TrackSealPalette::all(bool dark) { return dark ? kDark : kLight; }

const TrackSealPalette& TrackSealPalette::forMediaId(std::string_view mediaId, bool dark) {
  // The index ignores `dark`, so an id keeps its palette position when the brightness changes.
  // Both tables need six entries for this remainder.
  return all(dark)[seedOf(mediaId) % 6];
}

std::uint32_t seedOf(std::string_view mediaId) {
  std::uint32_t h = 0x811C9DC5u;
  forEachUtf16Unit(mediaId, [&h](std::uint16_t u) {
    h = (h ^ u) * 16777619u;  // unsigned arithmetic wraps modulo 2^32
    // Masking at each step equals masking once at the end, because the low 31 bits of a product
    // depend only on the low 31 bits of its factors.
    h &= 0x7FFFFFFFu;
  });
  return h;
}

// 28% of the seal within limits: 80 gives 22.4, while sizes up to 50 stay at 14.
double sourceSize(double sealSize) { return std::clamp(sealSize * 0.28, 14.0, 26.0); }

// Repeats the sequence sealDrawing() uses for its bars: with a count of 11, the values match its
// draws from left to right.
std::vector<double> sealBarDraws(std::uint32_t seed, std::size_t count) {
  SealRandom random(seed);
  std::vector<double> draws(count);
  for (double& q : draws) q = random.nextDouble();
  return draws;
}

std::vector<SealRect> sealDrawing(std::uint32_t seed, bool video, double w, double h) {
  std::vector<SealRect> rects;
  if (video) {
    // Four rows of two marks, mirrored at the left and right edges; the seed plays no part. With h
    // = 100 the tops are at 13, 33, 53 and 73.
    for (int row = 0; row < 4; ++row) {
      double top = h / 5 * (row + 0.65);
      for (double x : {0.05 * w, 0.86 * w}) rects.push_back({x, top, x + 0.09 * w, top + 0.07 * h, 0.4 * 0.07 * h});
    }
    return rects;
  }
  // The bars' envelope, the same for every seal.
  static const auto envelope = [] {
    std::array<double, 11> e{};
    // Half a sine wave sampled at the bar centres: 1 at the middle bar (i = 5), about 0.14 at the
    // outer two.
    for (int i = 0; i < 11; ++i) e[static_cast<std::size_t>(i)] = std::sin((i + 0.5) / 11 * std::numbers::pi);
    return e;
  }();
  rects.reserve(11);
  SealRandom random(seed);
  for (int i = 0; i < 11; ++i) {
    const double draw = random.nextDouble();
    double x = (i + 0.5) * w / 11;
    // Half the bar's width, 42% of its slot: w = 110 gives slots of 10 and d = 2.1.
    double d = 0.42 * (w / 11) / 2;
    double e = envelope[static_cast<std::size_t>(i)];
    // Half the bar's height, measured from the middle line. The constants keep a minimum for low
    // draws: the middle bar's full height runs from 21.7% of h at draw 0 to just under 62% near 1.
    double k = 0.62 * h * (0.6 * e + 0.4) * (0.65 * draw + 0.35) / 2;
    rects.push_back({x - d, h / 2 - k, x + d, h / 2 + k, d});
  }
  return rects;
}

}  // namespace corvanta::artwork
