#pragma once

// The player stage's sizes (taken from the window, not the pane), its fling rule and its double-tap
// zones, and the video picture's aspect ratio.

#include <optional>

namespace corvanta::playback {

// Flings slower than these do nothing.
inline constexpr double kStageFlingThreshold = 320;
inline constexpr double kMiniPlayerFlingThreshold = 180;

// true for forward, false for backward, none below the threshold. A missing velocity counts as 0.
// Left-to-right, a fling to the left (negative velocity) goes forward; right-to-left, one to the right.
std::optional<bool> transportFlingIsForward(bool rightToLeft, std::optional<double> velocity, double threshold);

// The side of the square audio artwork.
double stageArtworkSide(double windowWidth, double windowHeight, bool compact);
// The greatest height of the video stage (its width is at most the window's).
double videoStageHeight(double windowWidth, double windowHeight, bool compact);

enum class StageDoubleTap { favourite, seekBackward, seekForward };
// A double tap on a video stage `width` wide at `x`: the outer thirds seek, the middle (and a stage
// without size or a tap without position) toggles the favourite. Exactly at a third is the middle;
// exactly at two thirds seeks forward.
StageDoubleTap videoStageDoubleTap(std::optional<double> x, double width);

// Width ÷ height of the picture, 16 : 9 while unknown or of zero height.
double videoAspectRatio(std::optional<int> width, std::optional<int> height);

// The long press on a video plays at this speed while held.
inline constexpr double kHeldVideoSpeed = 2.0;

}  // namespace corvanta::playback
