/*
 * Adds up the small forward steps between observed positions until they reach the item's
 * threshold, and separately judges whether a playback state is really under way. The counter
 * relies on being told of positions often enough that normal playback moves in steps within the
 * limit.
 */
#include "features/playback/domain/play_counter.h"

namespace corvanta::playback {

namespace {
constexpr PlaybackDuration kLongestListeningStep = std::chrono::seconds(5);
constexpr PlaybackDuration kPlayThreshold = std::chrono::seconds(30);
constexpr PlaybackDuration kShortItem = std::chrono::seconds(60);
}  // namespace

bool PlayCounter::observe(const std::optional<std::string>& mediaId, PlaybackDuration position,
                          PlaybackDuration duration, bool playing) {
  if (mediaId != trackedId_) {
    trackedId_ = mediaId;
    lastObserved_ = position;
    listened_ = PlaybackDuration::zero();
    counted_ = false;
    return false;
  }
  const PlaybackDuration step = position - lastObserved_;
  // Updated before the checks, so a seek or a move while paused is skipped but still becomes the
  // new base. From 14 s to 40 s adds nothing, and 40 s to 41 s then adds 1 s.
  lastObserved_ = position;
  if (counted_ || !playing || step < PlaybackDuration(1) || step > kLongestListeningStep) return false;
  listened_ += step;
  const PlaybackDuration threshold =
      duration > PlaybackDuration::zero() && duration < kShortItem ? duration / 2 : kPlayThreshold;
  counted_ = listened_ >= threshold;
  return counted_;
}

bool batteryHelpPlaybackActive(const PlaybackState& state) {
  return state.current().has_value() && state.playing() && !state.buffering() && !state.hasError() &&
         !state.sleepTimerEndsAt().has_value() && !state.sleepAfterCurrentTrack() &&
         state.position() > PlaybackDuration::zero() &&
         (state.duration() == PlaybackDuration::zero() || state.position() < state.duration());
}

}  // namespace corvanta::playback
