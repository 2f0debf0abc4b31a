#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "features/playback/domain/playback_state.h"

namespace corvanta::playback {

// Decides when listening to an item counts as one play: 30 s of listening, or half the length of
// an item shorter than a minute. Only forward steps of at most 5 s while playing are listening;
// longer steps are seeks. Pausing keeps what was listened; another item starts afresh.
class PlayCounter {
 public:
  // Called at every change of the current item's id, position, duration or playing flag. True
  // exactly once per item, at the observation that completes its play.
  bool observe(const std::optional<std::string>& mediaId, PlaybackDuration position, PlaybackDuration duration,
               bool playing);

  const std::optional<std::string>& trackedId() const { return trackedId_; }
  PlaybackDuration listened() const { return listened_; }
  bool counted() const { return counted_; }

 private:
  std::optional<std::string> trackedId_;
  PlaybackDuration lastObserved_{0};
  PlaybackDuration listened_{0};
  bool counted_ = false;
};

// Whether playback is really under way: a current item playing past its start and before its end,
// not buffering, without an error and without a sleep timer or a pause after the item.
bool batteryHelpPlaybackActive(const PlaybackState& state);

// The help about battery optimisation that would keep background playback alive is never due on
// the desktop, which has no such optimisation.
class BackgroundPlaybackWatch {
 public:
  bool due() const { return false; }
};

}  // namespace corvanta::playback
