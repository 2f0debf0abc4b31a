/*
 * Stateless arithmetic that turns window sizes, fling velocities, tap positions and picture sizes
 * into layout numbers and gesture results.
 */
#include "features/playback/domain/player_stage_rules.h"

#include <algorithm>
#include <cmath>

namespace corvanta::playback {

std::optional<bool> transportFlingIsForward(bool rightToLeft, std::optional<double> velocity, double threshold) {
  const double v = velocity.value_or(0.0);
  if (!std::isfinite(v) || std::abs(v) < threshold) return std::nullopt;
  // Two booleans are compared: left-to-right with v = -500 gives false == false, so forward.
  return rightToLeft == (v > 0);
}

double stageArtworkSide(double windowWidth, double windowHeight, bool compact) {
  if (compact) return 260;
  // A 400 by 800 window gives min(312, 288) = 288. The clamp comes last, so a tiny window still
  // gets 180.
  return std::clamp(std::min(0.78 * windowWidth, 0.36 * windowHeight), 180.0, 340.0);
}

double videoStageHeight(double windowWidth, double windowHeight, bool compact) {
  if (compact) return std::clamp(0.18 * windowHeight, 120.0, 160.0);
  return std::clamp(std::min(0.95 * windowWidth, 0.46 * windowHeight), 200.0, 440.0);
}

StageDoubleTap videoStageDoubleTap(std::optional<double> x, double width) {
  // Written as !(width > 0) so that a NaN width ends here too.
  if (!x || !(width > 0)) return StageDoubleTap::favourite;
  if (*x < width / 3) return StageDoubleTap::seekBackward;
  if (*x >= width * 2 / 3) return StageDoubleTap::seekForward;
  return StageDoubleTap::favourite;
}

double videoAspectRatio(std::optional<int> width, std::optional<int> height) {
  if (!width || !height || *height <= 0 || *width <= 0) return 16.0 / 9.0;
  return static_cast<double>(*width) / static_cast<double>(*height);
}

}  // namespace corvanta::playback
