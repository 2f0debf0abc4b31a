/*
 * Checks the playback state as a value that is never edited in place: a change makes a copy in
 * which the fields not given keep their old values. Several tests cover the arguments that
 * override others, such as clearing an error or a sleep timer. The rest cover the rules beside the
 * state: what happens when a track ends, how the wait after throttling is rounded, and how enum
 * values print.
 */
#include "features/playback/domain/playback_state.h"

#include <gtest/gtest.h>

namespace corvanta::playback {
namespace {

using library::MediaItem;
using std::chrono::milliseconds;
using std::chrono::seconds;

time::DateTime localAt(time::Instant instant) { return time::DateTime::local(instant); }

TEST(PlaybackStateTest, DefaultsAreTheInitialValues) {
  const PlaybackState state;
  // With no queue there is no valid position in it, and -1 marks that.
  EXPECT_EQ(state.queueIndex(), -1);
  EXPECT_EQ(state.speed(), 1.0);
  EXPECT_TRUE(state.audioFiltersSupported());
  EXPECT_EQ(state.repeat(), PlaybackRepeatMode::off);
  EXPECT_FALSE(state.current().has_value());
  EXPECT_EQ(state.position(), PlaybackDuration::zero());
}

TEST(PlaybackStateTest, CopyKeepsWhatIsNotGivenAndNeverClearsOptionalsThroughArguments) {
  const PlaybackState state({.revision = 4, .sourceLabel = "Chat", .current = MediaItem({.id = "a"}),
                             .queueKind = library::MediaKind::video, .repeat = PlaybackRepeatMode::all});
  // The arguments left out are empty, and empty means keep. That is why passing nothing can't
  // clear an optional such as the current item.
  const auto copy = state.copyWith({.playing = true, .speed = 1.5});
  EXPECT_EQ(copy.revision(), 4);
  EXPECT_EQ(copy.sourceLabel(), "Chat");
  ASSERT_TRUE(copy.current().has_value());
  EXPECT_EQ(copy.current()->id(), "a");
  EXPECT_EQ(copy.queueKind(), library::MediaKind::video);
  EXPECT_EQ(copy.repeat(), PlaybackRepeatMode::all);
  EXPECT_TRUE(copy.playing());
  EXPECT_EQ(copy.speed(), 1.5);

  const auto replaced = copy.copyWith({.current = MediaItem({.id = "b"})});
  EXPECT_EQ(replaced.current()->id(), "b");
}

TEST(PlaybackStateTest, CopiesShareTheQueueUntilANewOneIsGiven) {
  const PlaybackState state({.queue = std::vector<MediaItem>{MediaItem({.id = "a"}), MediaItem({.id = "b"})},
                             .queueIndex = 1});
  const auto ticked = state.copyWith({.position = seconds(3)});
  // Compares addresses, not contents: a position update must reuse the same list, or each tick
  // would copy the whole queue.
  EXPECT_EQ(&ticked.queue().items(), &state.queue().items());
  const auto replaced = ticked.copyWith({.queue = std::vector<MediaItem>{MediaItem({.id = "c"})}, .queueIndex = 0});
  ASSERT_EQ(replaced.queue().size(), 1u);
  EXPECT_EQ(replaced.queue()[0].id(), "c");
  // The older state still sees its own two items, so giving a copy a new queue doesn't touch the
  // shared one.
  EXPECT_EQ(state.queue().size(), 2u);
  EXPECT_TRUE(PlaybackState().queue().empty());
}

TEST(PlaybackStateTest, HasErrorFalseDropsTheFailureEvenWhenOneIsGiven) {
  const PlaybackFailure gone({.kind = PlaybackFailureKind::gone});
  const PlaybackFailure offline({.kind = PlaybackFailureKind::offline});
  const PlaybackState failed({.hasError = true, .failure = gone});

  // The failure belongs to the error flag: once the flag is false, even a failure given in the
  // same call is dropped.
  const auto cleared = failed.copyWith({.hasError = false, .failure = offline});
  EXPECT_FALSE(cleared.hasError());
  EXPECT_FALSE(cleared.failure().has_value());

  // A new failure replaces the old one while the flag, not being given, stays true.
  const auto onlyFailure = failed.copyWith({.failure = offline});
  EXPECT_TRUE(onlyFailure.hasError());
  EXPECT_EQ(onlyFailure.failure()->kind(), PlaybackFailureKind::offline);

  const auto keep = failed.copyWith({.hasError = true});
  EXPECT_EQ(keep.failure()->kind(), PlaybackFailureKind::gone);
}

TEST(PlaybackStateTest, ClearSleepTimerWinsOverGivenValuesAndTwoStepsSetIt) {
  const auto ends = localAt(time::Instant(seconds(1000)));
  const PlaybackState running({.sleepTimerEndsAt = ends, .sleepAfterCurrentTrack = true});

  const auto cleared = running.copyWith(
      {.sleepTimerEndsAt = localAt(time::Instant(seconds(2000))), .sleepAfterCurrentTrack = true, .clearSleepTimer = true});
  EXPECT_FALSE(cleared.sleepTimerEndsAt().has_value());
  EXPECT_FALSE(cleared.sleepAfterCurrentTrack());

  const auto later = localAt(time::Instant(seconds(3000)));
  // Clearing beats values given in the same call, so a new timer has to be set by a second copy.
  const auto restarted = cleared.copyWith({.sleepTimerEndsAt = later});
  EXPECT_EQ(restarted.sleepTimerEndsAt(), later);
}

TEST(PlaybackStateTest, TrackEndAction) {
  struct Case {
    int index, length;
    bool sleepAfter;
    PlaybackRepeatMode repeat;
    TrackEndAction expected;
  };
  using R = PlaybackRepeatMode;
  using A = TrackEndAction;
  // Pausing after the item is decided first, then repeat one, then whether there is a next item.
  // Repeat all wraps from index 2 of 3 to the start, but needs more than one item to do so.
  const Case cases[] = {
      {0, 1, false, R::all, A::stop},   // a single item does not wrap
      {0, 1, false, R::one, A::again},  //
      {-1, 3, false, R::off, A::stop},  //
      {2, 3, false, R::all, A::next},   // wraps
      {2, 3, false, R::off, A::stop},   //
      {1, 3, false, R::off, A::next},   //
      {0, 0, false, R::all, A::stop},   //
      {0, 1, true, R::one, A::pause},   // pausing after the item beats repeat one
      {1, 3, true, R::off, A::pause},   //
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trackEndAction(c.index, c.length, c.sleepAfter, c.repeat), c.expected)
        << c.index << "/" << c.length << " " << toString(c.repeat);
  }
}

TEST(PlaybackStateTest, MinutesLeftRoundsWholeSecondsUp) {
  // A fixed moment passed in as now keeps the results independent of the real clock.
  const time::Instant now(seconds(10'000));
  auto minutes = [&](time::Instant retryAt) {
    return PlaybackFailure({.kind = PlaybackFailureKind::throttled, .retryAt = localAt(retryAt)}).minutesLeft(now);
  };
  EXPECT_EQ(minutes(now + seconds(61)), 2);
  EXPECT_EQ(minutes(now + seconds(60)), 1);
  EXPECT_EQ(minutes(now + seconds(1)), 1);
  // The remainder is cut to whole seconds before rounding up to minutes: 61 s gives 2, but 500 ms
  // becomes 0 s and so 0 minutes. A time that is now or past gives 1 instead.
  EXPECT_EQ(minutes(now + milliseconds(500)), 0);
  EXPECT_EQ(minutes(now), 1);
  EXPECT_EQ(minutes(now - seconds(1)), 1);
  EXPECT_FALSE(PlaybackFailure({.kind = PlaybackFailureKind::gone}).minutesLeft(now).has_value());
}

TEST(PlaybackStateTest, EnumsPrintWithTheirTypeName) {
  EXPECT_EQ(toString(PlaybackFailureKind::audioFocus), "PlaybackFailureKind.audioFocus");
  EXPECT_EQ(toString(PlaybackRepeatMode::one), "PlaybackRepeatMode.one");
  EXPECT_EQ(toString(TrackEndAction::again), "TrackEndAction.again");
}

}  // namespace
}  // namespace corvanta::playback
