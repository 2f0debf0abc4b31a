/*
 * Computes the numbers for drawing a waveform, seeking in it and animating now-playing bars.
 * Shares of a duration are taken in whole milliseconds, so a duration below one millisecond counts
 * as none. The fraction from waveformPointerFraction() has the form that waveformPositionAt()
 * turns into a position.
 */
#include "features/playback/domain/waveform_bars.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "app/domain/artwork/track_seal_geometry.h"

namespace corvanta::playback {

namespace {

std::int64_t wholeMs(PlaybackDuration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

double ratio(PlaybackDuration part, PlaybackDuration whole) {
  const std::int64_t total = wholeMs(whole);
  // Keeps a zero or negative duration out of the division.
  if (total < 1) return 0;
  return std::clamp(static_cast<double>(wholeMs(part)) / static_cast<double>(total), 0.0, 1.0);
}

}  // namespace

std::vector<double> waveformBarFractions(std::string_view mediaId) {
  // The seal's generator, so that the program draws one kind of pseudo-random shape.
  const std::vector<double> draws = artwork::sealBarDraws(artwork::seedOf(mediaId), kWaveformBarCount);
  std::vector<double> bars(kWaveformBarCount);
  for (int i = 0; i < kWaveformBarCount; ++i) {
    const double s = std::sin(static_cast<double>(i) / kWaveformBarCount * std::numbers::pi);
    // The sine arch lowers the ends to 0.55 and leaves the middle at 1. A draw of 0 in the first
    // bar still gives 0.25 * 0.55 = 0.1375.
    bars[i] = (draws[i] * 0.75 + 0.25) * (s * 0.45 + 0.55);
  }
  return bars;
}

double waveformProgress(std::optional<double> preview, PlaybackDuration position, PlaybackDuration duration) {
  if (preview) return std::clamp(*preview, 0.0, 1.0);
  return ratio(position, duration);
}

double waveformBufferedProgress(PlaybackDuration buffered, PlaybackDuration duration) {
  return ratio(buffered, duration);
}

double waveformPointerFraction(double localX, double boxWidth) {
  if (boxWidth <= 2 * kWaveformInset) return 0;
  // Not clamped: a pointer within the left inset gives a negative fraction, one within the right
  // inset more than 1.
  return (localX - kWaveformInset) / (boxWidth - 2 * kWaveformInset);
}

PlaybackDuration waveformPositionAt(PlaybackDuration duration, double fraction) {
  const auto ms = static_cast<std::int64_t>(std::llround(static_cast<double>(wholeMs(duration)) * fraction));
  return std::chrono::milliseconds(ms);
}

PlaybackDuration waveformStep(PlaybackDuration position, PlaybackDuration step, PlaybackDuration duration) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  return std::clamp(position + step, PlaybackDuration{0}, std::max(duration, PlaybackDuration{0}));
}

int waveformBarsFor(double progress) {
  return static_cast<int>(std::lround(kWaveformBarCount * std::clamp(progress, 0.0, 1.0)));
}

bool waveformHasDuration(PlaybackDuration duration) { return wholeMs(duration) >= 1; }

double nowPlayingBarHeight(int index, double phase, double height) {
  // The height swings between 0.35 and 1 of the given one; bars are a third of a cycle apart, so
  // index 3 repeats index 0.
  const double wave = std::abs(std::sin((index / 3.0 + phase) * 2 * std::numbers::pi));
  return (wave * 0.65 + 0.35) * height;
}

double nowPlayingPhase(double elapsedMs, double periodMs) {
  if (periodMs <= 0) return 0.5;
  // Rises for one period and falls for the next: with a period of 1000, both 500 and 1500 give
  // 0.5, and 2000 wraps to 0.
  const double cycle = std::fmod(std::max(elapsedMs, 0.0), 2 * periodMs);
  return cycle <= periodMs ? cycle / periodMs : 2 - cycle / periodMs;
}

}  // namespace corvanta::playback
