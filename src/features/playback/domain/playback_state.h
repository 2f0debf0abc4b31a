#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/date_time.h"
#include "features/library/domain/media_item.h"

namespace corvanta::playback {

// Durations of playback (positions, lengths) are kept in microseconds.
using PlaybackDuration = std::chrono::microseconds;

// Stored and pushed to the account by name.
enum class PlaybackRepeatMode { off, all, one };

// What the audio handler does when an item ends by itself.
enum class TrackEndAction { pause, again, next, stop };

// Never stored or sent; screens turn the kinds into catalogue texts.
enum class PlaybackFailureKind { audioFocus, gone, offline, skipped, throttled, unauthorized, unavailable };

std::string_view playbackRepeatModeName(PlaybackRepeatMode mode);
std::string_view trackEndActionName(TrackEndAction action);
std::string_view playbackFailureKindName(PlaybackFailureKind kind);
// "PlaybackRepeatMode.all", "TrackEndAction.next", "PlaybackFailureKind.gone".
std::string toString(PlaybackRepeatMode mode);
std::string toString(TrackEndAction action);
std::string toString(PlaybackFailureKind kind);

// Why the current item failed.
class PlaybackFailure {
 public:
  struct Fields {
    PlaybackFailureKind kind = PlaybackFailureKind::unavailable;
    std::optional<library::MediaItem> item{};
    // Set only for `throttled`: the item may be tried again after this local time.
    std::optional<time::DateTime> retryAt{};
  };

  explicit PlaybackFailure(Fields fields) : f_(std::move(fields)) {}

  const Fields& fields() const { return f_; }
  PlaybackFailureKind kind() const { return f_.kind; }
  const std::optional<library::MediaItem>& item() const { return f_.item; }
  const std::optional<time::DateTime>& retryAt() const { return f_.retryAt; }

  // Whole minutes to wait, rounded up from the whole seconds left: 0 during the last second, 1 once
  // the time has passed (the wait is about to end rather than unknown); none without a retry time.
  std::optional<std::int64_t> minutesLeft(time::Instant now) const;

 private:
  Fields f_;
};

// An unmodifiable play queue shared between states: a state is published at every position tick,
// and copying a long queue each time would cost more than the tick itself.
class MediaQueue {
 public:
  MediaQueue() : items_(noItems()) {}
  // Implicit, so that a list of items can be given wherever a queue is expected.
  MediaQueue(std::vector<library::MediaItem> items)
      : items_(std::make_shared<const std::vector<library::MediaItem>>(std::move(items))) {}

  const std::vector<library::MediaItem>& items() const { return *items_; }
  // The shared vector itself, for list models that show the queue without copying it.
  const std::shared_ptr<const std::vector<library::MediaItem>>& shared() const { return items_; }
  std::size_t size() const { return items_->size(); }
  bool empty() const { return items_->empty(); }
  const library::MediaItem& operator[](std::size_t index) const { return (*items_)[index]; }
  auto begin() const { return items_->begin(); }
  auto end() const { return items_->end(); }

 private:
  static const std::shared_ptr<const std::vector<library::MediaItem>>& noItems() {
    static const auto none = std::make_shared<const std::vector<library::MediaItem>>();
    return none;
  }

  std::shared_ptr<const std::vector<library::MediaItem>> items_;
};

// Raised, before anything changes, when one queue would hold both media kinds.
class MixedPlaybackQueueException : public std::exception {
 public:
  const char* what() const noexcept override { return "MixedPlaybackQueueException"; }
};

// The one immutable state the playback controller publishes. No equality: every publication is a
// new object, and watchers hear of each one even when no value changed.
class PlaybackState {
 public:
  struct Fields {
    // Revision of the active queue when an item was last opened or restored.
    std::int64_t revision = 0;
    // What the active queue was started from, as passed to play.
    std::optional<std::string> sourceLabel{};
    std::optional<library::MediaItem> current{};
    bool playing = false;
    PlaybackDuration position{0};
    PlaybackDuration buffered{0};
    PlaybackDuration duration{0};
    bool buffering = false;
    bool hasError = false;
    bool hasNext = false;
    bool hasPrevious = false;
    MediaQueue queue{};
    int queueIndex = -1;
    std::optional<library::MediaKind> queueKind{};
    std::optional<time::DateTime> sleepTimerEndsAt{};
    bool sleepAfterCurrentTrack = false;
    bool shuffle = false;
    PlaybackRepeatMode repeat = PlaybackRepeatMode::off;
    double speed = 1.0;
    bool audioFiltersSupported = true;
    std::optional<PlaybackFailure> failure{};
    // Media ids of this queue's items that were passed over as unplayable.
    std::set<std::string> unplayable{};
    std::optional<library::MediaItem> lastSkipped{};
  };

  // Every field but `revision` and `sourceLabel`, which a copy always keeps. Nothing optional can
  // be cleared through a copy, except the sleep timer (`clearSleepTimer`) and the failure
  // (`hasError` = false).
  struct Changes {
    std::optional<library::MediaItem> current{};
    std::optional<bool> playing{};
    std::optional<PlaybackDuration> position{};
    std::optional<PlaybackDuration> buffered{};
    std::optional<PlaybackDuration> duration{};
    std::optional<bool> buffering{};
    std::optional<bool> hasError{};
    std::optional<bool> hasNext{};
    std::optional<bool> hasPrevious{};
    std::optional<MediaQueue> queue{};
    std::optional<int> queueIndex{};
    std::optional<library::MediaKind> queueKind{};
    std::optional<time::DateTime> sleepTimerEndsAt{};
    std::optional<bool> sleepAfterCurrentTrack{};
    std::optional<bool> shuffle{};
    std::optional<PlaybackRepeatMode> repeat{};
    std::optional<double> speed{};
    std::optional<bool> audioFiltersSupported{};
    std::optional<PlaybackFailure> failure{};
    std::optional<std::set<std::string>> unplayable{};
    std::optional<library::MediaItem> lastSkipped{};
    // Stops the sleep timer and the pause after the current item, whatever else is given for them.
    bool clearSleepTimer = false;
  };

  PlaybackState() = default;
  explicit PlaybackState(Fields fields) : f_(std::move(fields)) {}

  const Fields& fields() const { return f_; }
  PlaybackState copyWith(const Changes& changes) const;

  std::int64_t revision() const { return f_.revision; }
  const std::optional<std::string>& sourceLabel() const { return f_.sourceLabel; }
  const std::optional<library::MediaItem>& current() const { return f_.current; }
  bool playing() const { return f_.playing; }
  PlaybackDuration position() const { return f_.position; }
  PlaybackDuration buffered() const { return f_.buffered; }
  PlaybackDuration duration() const { return f_.duration; }
  bool buffering() const { return f_.buffering; }
  bool hasError() const { return f_.hasError; }
  bool hasNext() const { return f_.hasNext; }
  bool hasPrevious() const { return f_.hasPrevious; }
  const MediaQueue& queue() const { return f_.queue; }
  int queueIndex() const { return f_.queueIndex; }
  const std::optional<library::MediaKind>& queueKind() const { return f_.queueKind; }
  const std::optional<time::DateTime>& sleepTimerEndsAt() const { return f_.sleepTimerEndsAt; }
  bool sleepAfterCurrentTrack() const { return f_.sleepAfterCurrentTrack; }
  bool shuffle() const { return f_.shuffle; }
  PlaybackRepeatMode repeat() const { return f_.repeat; }
  double speed() const { return f_.speed; }
  bool audioFiltersSupported() const { return f_.audioFiltersSupported; }
  const std::optional<PlaybackFailure>& failure() const { return f_.failure; }
  const std::set<std::string>& unplayable() const { return f_.unplayable; }
  const std::optional<library::MediaItem>& lastSkipped() const { return f_.lastSkipped; }

 private:
  Fields f_;
};

// The action for an item that ended by itself, given the handler's queue index and length, its
// pause-after-item flag and its repeat mode. A single item never wraps under repeat all.
TrackEndAction trackEndAction(int index, int length, bool sleepAfterCurrent, PlaybackRepeatMode repeat);

}  // namespace corvanta::playback
