/*
 * Gives the playback enums their text names, works out the wait after a throttled failure, builds
 * changed copies of the playback state and decides what follows when an item ends. The functions
 * have no side effects: a copy starts from the old fields and leaves the old state untouched, and
 * the end-of-item decision depends on its arguments alone.
 */
#include "features/playback/domain/playback_state.h"

namespace corvanta::playback {

// These strings are the stored form of the mode, so they must stay the same even if an enumerator
// is renamed.
std::string_view playbackRepeatModeName(PlaybackRepeatMode mode) {
  switch (mode) {
    case PlaybackRepeatMode::off: return "off";
    case PlaybackRepeatMode::all: return "all";
    case PlaybackRepeatMode::one: return "one";
  }
  return "off";
}

std::string_view trackEndActionName(TrackEndAction action) {
  switch (action) {
    case TrackEndAction::pause: return "pause";
    case TrackEndAction::again: return "again";
    case TrackEndAction::next: return "next";
    case TrackEndAction::stop: return "stop";
  }
  return "stop";
}

std::string_view playbackFailureKindName(PlaybackFailureKind kind) {
  switch (kind) {
    case PlaybackFailureKind::audioFocus: return "audioFocus";
    case PlaybackFailureKind::gone: return "gone";
    case PlaybackFailureKind::offline: return "offline";
    case PlaybackFailureKind::skipped: return "skipped";
    case PlaybackFailureKind::throttled: return "throttled";
    case PlaybackFailureKind::unauthorized: return "unauthorized";
    case PlaybackFailureKind::unavailable: return "unavailable";
  }
  return "unavailable";
}

std::string toString(PlaybackRepeatMode mode) {
  return "PlaybackRepeatMode." + std::string(playbackRepeatModeName(mode));
}

std::string toString(TrackEndAction action) { return "TrackEndAction." + std::string(trackEndActionName(action)); }

std::string toString(PlaybackFailureKind kind) {
  return "PlaybackFailureKind." + std::string(playbackFailureKindName(kind));
}

std::optional<std::int64_t> PlaybackFailure::minutesLeft(time::Instant now) const {
  if (!f_.retryAt) return std::nullopt;
  const auto left = f_.retryAt->instant() - now;
  if (left <= left.zero()) return 1;
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
  // Adding 59 before the integer division rounds up: 60 s gives 1 and 61 s gives 2. With 0.4 s
  // left the cast above has already cut the seconds to 0, so the result is 0.
  return (seconds + 59) / 60;
}

// Unset changes keep the old value. The copy of the queue shares its items, while the set of
// unplayable ids is copied in full.
PlaybackState PlaybackState::copyWith(const Changes& c) const {
  Fields f = f_;
  // Fields that are optional in the state take the change as it is; the others need the value
  // unwrapped. The test in front means an unset change cannot wipe a value.
  if (c.current) f.current = c.current;
  if (c.playing) f.playing = *c.playing;
  if (c.position) f.position = *c.position;
  if (c.buffered) f.buffered = *c.buffered;
  if (c.duration) f.duration = *c.duration;
  if (c.buffering) f.buffering = *c.buffering;
  if (c.hasError) f.hasError = *c.hasError;
  if (c.hasNext) f.hasNext = *c.hasNext;
  if (c.hasPrevious) f.hasPrevious = *c.hasPrevious;
  if (c.queue) f.queue = *c.queue;
  if (c.queueIndex) f.queueIndex = *c.queueIndex;
  if (c.queueKind) f.queueKind = c.queueKind;
  if (c.sleepTimerEndsAt) f.sleepTimerEndsAt = c.sleepTimerEndsAt;
  if (c.sleepAfterCurrentTrack) f.sleepAfterCurrentTrack = *c.sleepAfterCurrentTrack;
  if (c.shuffle) f.shuffle = *c.shuffle;
  if (c.repeat) f.repeat = *c.repeat;
  if (c.speed) f.speed = *c.speed;
  if (c.audioFiltersSupported) f.audioFiltersSupported = *c.audioFiltersSupported;
  if (c.unplayable) f.unplayable = *c.unplayable;
  if (c.lastSkipped) f.lastSkipped = c.lastSkipped;
  // Must come after the sleep assignments above, so that clearing wins when both are given in one
  // change.
  if (c.clearSleepTimer) {
    f.sleepTimerEndsAt.reset();
    f.sleepAfterCurrentTrack = false;
  }
  // True only when `hasError` is given and false; an unset one does not match and leaves the
  // failure as it was. A failure passed together with `hasError` = false is dropped.
  if (c.hasError == false) {
    f.failure.reset();
  } else if (c.failure) {
    f.failure = c.failure;
  }
  return PlaybackState(std::move(f));
}

// The order of the checks sets the priority: the pause after the item beats repeat one, which
// beats moving on.
TrackEndAction trackEndAction(int index, int length, bool sleepAfterCurrent, PlaybackRepeatMode repeat) {
  if (sleepAfterCurrent) return TrackEndAction::pause;
  if (repeat == PlaybackRepeatMode::one) return TrackEndAction::again;
  // At index 4 of 5 there is no following item, so only repeat all gives `next`, and the caller
  // has to wrap to the start itself. An index of -1, meaning no current item, ends in `stop`.
  if (index >= 0 && length > 0 && (index + 1 < length || (repeat == PlaybackRepeatMode::all && length > 1))) {
    return TrackEndAction::next;
  }
  return TrackEndAction::stop;
}

}  // namespace corvanta::playback
