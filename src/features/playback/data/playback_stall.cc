/*
 * Tracks playback breaks: begin() says whether another attempt is allowed, nextDelay() counts it
 * and gives the wait, and enough newly heard playback clears the count.
 */
#include "features/playback/data/playback_stall.h"

#include <algorithm>

namespace corvanta::playback {

std::chrono::milliseconds PlaybackRecoveryPolicy::delayFor(int attempt) const {
  if (attempt <= 0) return baseDelay;
  // The wait doubles per attempt, so a base of 1 s gives 1, 2, 4 s; the clamp keeps the shift in
  // range.
  const int n = std::clamp(attempt, 0, 30);
  const auto delay = baseDelay * (std::int64_t{1} << n);
  return std::min(delay, maxDelay);
}

bool PlaybackStall::begin() {
  playedSinceBreak_ = std::chrono::microseconds::zero();
  active_ = true;
  return attempts_ < policy_.maxAttempts;
}

std::chrono::milliseconds PlaybackStall::nextDelay() {
  return policy_.delayFor(attempts_++);
}

void PlaybackStall::onPosition(std::chrono::microseconds position) {
  if (position > lastGoodPosition_) {
    active_ = false;
    const auto from = std::max(lastGoodPosition_, heardUpTo_);
    // Only short steps past everything heard count: with 12 s heard, a step from 11.8 to 12.3 s
    // adds 0.3 s.
    if (position - lastGoodPosition_ <= kLongestPlayStep && position > from) playedSinceBreak_ += position - from;
    if (playedSinceBreak_ >= kPlaysOnFor) attempts_ = 0;
  }
  heardUpTo_ = std::max(heardUpTo_, position);
  if (position > std::chrono::microseconds::zero()) lastGoodPosition_ = position;
}

void PlaybackStall::onSeek(std::chrono::microseconds position) {
  heardUpTo_ = position;
  lastGoodPosition_ = position;
}

void PlaybackStall::reset() {
  active_ = false;
  attempts_ = 0;
  lastGoodPosition_ = std::chrono::microseconds::zero();
  playedSinceBreak_ = std::chrono::microseconds::zero();
  heardUpTo_ = std::chrono::microseconds::zero();
}

}  // namespace corvanta::playback
