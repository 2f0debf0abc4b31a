#pragma once

// The seek bar's rules: its decorative waveform (from the media id, never from the audio), how far
// it shows played and buffered, where a pointer points and where the arrow keys step. And the
// height of each of the now-playing bars at a phase.

#include <optional>
#include <string_view>
#include <vector>

#include "features/playback/domain/playback_state.h"

namespace corvanta::playback {

inline constexpr int kWaveformBarCount = 56;
// The painted area is the box less this on every side.
inline constexpr double kWaveformInset = 4;

// 56 fractions in (0, 1], lower at both ends than in the middle; the same for one id on every build.
std::vector<double> waveformBarFractions(std::string_view mediaId);

// The played part: the preview when there is one, else position ÷ duration in whole milliseconds,
// 0 for a duration under 1 ms; clamped to [0, 1].
double waveformProgress(std::optional<double> preview, PlaybackDuration position, PlaybackDuration duration);
double waveformBufferedProgress(PlaybackDuration buffered, PlaybackDuration duration);

// The fraction a pointer at `localX` points at in a box `boxWidth` wide (0 for a box of 8 px or
// less); not clamped.
double waveformPointerFraction(double localX, double boxWidth);

// The position at a fraction: round(duration in ms × fraction) ms.
PlaybackDuration waveformPositionAt(PlaybackDuration duration, double fraction);

// position + step, kept within [0, duration].
PlaybackDuration waveformStep(PlaybackDuration position, PlaybackDuration step, PlaybackDuration duration);

// Bars coloured for a progress: round(56 × progress).
int waveformBarsFor(double progress);

// Whether the duration counts as known (at least 1 ms).
bool waveformHasDuration(PlaybackDuration duration);

// The height of now-playing bar `index` (0 … 2) at phase t in a box `height` high.
double nowPlayingBarHeight(int index, double phase, double height);

// The phase of a controller running 0 → 1 → 0 over `periodMs` each way, `elapsedMs` after it started.
double nowPlayingPhase(double elapsedMs, double periodMs);

}  // namespace corvanta::playback
