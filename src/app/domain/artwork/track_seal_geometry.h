#pragma once

// The generated picture of a media item without cover art: a seed from the media id, one of six
// palettes per brightness, and the faint drawing (waveform bars or film perforations). Everything
// here depends only on the media id, kind, size and brightness, so a seal looks the same on every
// machine and at every start.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/domain/theme/argb.h"

namespace corvanta::artwork {

struct TrackSealPalette {
  theme::Argb start;
  theme::Argb end;
  theme::Argb ink;
  bool operator==(const TrackSealPalette&) const = default;

  // The palette of a media id: index seedOf(id) modulo 6 among the six of the brightness.
  static const TrackSealPalette& forMediaId(std::string_view mediaId, bool dark = true);
  // The six palettes of a brightness, in index order.
  static const TrackSealPalette* all(bool dark);
};

// FNV-1a over the id's UTF-16 code units, kept to 31 bits at every step.
std::uint32_t seedOf(std::string_view mediaId);

// Edge of the source-chat badge for a seal of this size: 0.28 × size, clamped to 14…26.
double sourceSize(double sealSize);

// Badges show on seals of at least this size.
constexpr double kSealBadgeMinimumSize = 56;

struct SealRect {
  double x0, y0, x1, y1, radius;
};

// The drawing of a w × h square: eight perforations for video, eleven bars for audio.
std::vector<SealRect> sealDrawing(std::uint32_t seed, bool video, double w, double h);

// The first `count` draws in [0, 1) of the seal's fixed generator for a seed (the seal takes
// eleven; the seek bar's waveform takes more from the same generator).
std::vector<double> sealBarDraws(std::uint32_t seed, std::size_t count = 11);

}  // namespace corvanta::artwork
