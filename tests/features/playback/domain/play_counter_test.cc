/*
 * Checks when listening to an item counts as a play, and when playback is active enough for the
 * battery help. A play counter is fed a series of observations (item, position, playing or not)
 * and adds up the progress between neighbours; the answer is true at the one observation that
 * reaches the threshold. Order matters, because each answer depends on the observations before it.
 */
#include "features/playback/domain/play_counter.h"

#include <gtest/gtest.h>

namespace corvanta::playback {
namespace {

using library::MediaItem;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// One step of a script: the first three fields are what the counter is told, and the last is the
// answer expected from it.
struct Observation {
  std::optional<std::string> id;
  PlaybackDuration position;
  bool playing;
  bool counts;
};

// Feeds the observations in order; answers the index of the first unexpected answer, or -1.
int firstMismatch(PlayCounter& counter, PlaybackDuration duration, const std::vector<Observation>& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const auto& o = script[i];
    // Stops at the first mismatch, since the counter's later answers build on the state reached
    // here.
    if (counter.observe(o.id, o.position, duration, o.playing) != o.counts) return static_cast<int>(i);
  }
  return -1;
}

TEST(PlayCounterTest, ThirtySecondsOfOneSecondStepsCountOnce) {
  PlayCounter counter;
  EXPECT_FALSE(counter.observe("a", seconds(0), minutes(4), true));
  // The loop goes on past 30 to show that the answer is true once and not again for the same
  // listen.
  for (int s = 1; s <= 40; ++s) {
    EXPECT_EQ(counter.observe("a", seconds(s), minutes(4), true), s == 30) << s;
  }
}

TEST(PlayCounterTest, Scripts) {
  struct Case {
    const char* name;
    PlaybackDuration duration;
    std::vector<Observation> script;
  };
  // The threshold is half the length for items under 60 s and 30 s from there on: 40 s gives 20 s,
  // 30 s gives 15 s. A forward step of up to 5 s is listening; a longer or backward one is a seek
  // and adds nothing. In the pause case the step from 10 s to 15 s counts, because the later
  // observation is playing: 5 + 25 = 30 s at position 35 s.
  const Case cases[] = {
      {"a 40-second item counts at 20 s",
       seconds(40),
       {{"a", seconds(0), true, false},
        {"a", seconds(5), true, false},
        {"a", seconds(10), true, false},
        {"a", seconds(15), true, false},
        {"a", milliseconds(19'999), true, false},
        {"a", seconds(20), true, true}}},
      {"half of an odd length is rounded down to the microsecond",
       PlaybackDuration(9'999'999),
       {{"a", seconds(0), true, false},
        {"a", PlaybackDuration(4'999'998), true, false},
        {"a", PlaybackDuration(4'999'999), true, true}}},
      {"exactly 60 s takes the 30 s threshold",
       seconds(60),
       {{"a", seconds(0), true, false}, {"a", seconds(5), true, false}, {"a", seconds(10), true, false},
        {"a", seconds(15), true, false}, {"a", seconds(20), true, false}, {"a", seconds(25), true, false},
        {"a", seconds(30), true, true}}},
      {"seeks add nothing and listening goes on from the new place",
       seconds(30),  // threshold 15 s
       {{"a", seconds(0), true, false},
        {"a", seconds(5), true, false},           // 5 s: a step of exactly 5 s listens
        {"a", milliseconds(15'001), true, false},  // a seek of just over 5 s
        {"a", seconds(2), true, false},           // backwards
        {"a", seconds(7), true, false},           // 10 s
        {"a", seconds(11), true, false},          // 14 s
        {"a", seconds(12), true, true}}},         // 15 s
      {"paused observations add nothing, even when the position moves; listening adds up around a pause",
       minutes(4),
       {{"a", seconds(0), true, false},
        {"a", seconds(5), true, false},
        {"a", seconds(8), false, false},
        {"a", seconds(10), false, false},
        {"a", seconds(15), true, false},
        {"a", seconds(20), true, false},
        {"a", seconds(25), true, false},
        {"a", seconds(30), true, false},
        {"a", seconds(35), true, true}}},  // 5 s before the pause and 25 s after it
      {"another item starts afresh and returning counts again",
       seconds(10),  // threshold 5 s
       {{"a", seconds(0), true, false},
        {"a", seconds(5), true, true},
        {"a", seconds(6), true, false},
        {"b", seconds(6), true, false},
        {"b", seconds(10), true, false},
        {"a", seconds(0), true, false},
        {"a", seconds(5), true, true}}},
      {"no item is tracked like an item",
       seconds(10),
       {{std::nullopt, seconds(0), true, false}, {std::nullopt, seconds(5), true, true}}},
  };
  for (const auto& c : cases) {
    // A new counter for each case keeps listened time from leaking into the next script.
    PlayCounter counter;
    EXPECT_EQ(firstMismatch(counter, c.duration, c.script), -1) << c.name;
  }
}

TEST(BatteryHelpTest, PlaybackActiveOnlyWhilePlayingInsideTheItem) {
  const PlaybackState active(
      {.current = MediaItem({.id = "a"}), .playing = true, .position = seconds(10), .duration = seconds(100)});
  EXPECT_TRUE(batteryHelpPlaybackActive(active));
  // A zero duration is taken as unknown, so the position is not judged to be past the end.
  EXPECT_TRUE(batteryHelpPlaybackActive(active.copyWith({.duration = seconds(0)})));

  const time::DateTime ends = time::DateTime::local(time::Instant(seconds(1)));
  struct Case {
    const char* name;
    PlaybackState state;
  };
  // Apart from the first row, each state differs from the active one in a single field, so a
  // failure points at the condition that was missed.
  const Case inactive[] = {
      {"no item", PlaybackState({.playing = true, .position = seconds(10)})},
      {"paused", active.copyWith({.playing = false})},
      {"at zero", active.copyWith({.position = seconds(0)})},
      {"at the end", active.copyWith({.position = seconds(100)})},
      {"buffering", active.copyWith({.buffering = true})},
      {"error", active.copyWith({.hasError = true})},
      {"sleep timer", active.copyWith({.sleepTimerEndsAt = ends})},
      {"sleep after item", active.copyWith({.sleepAfterCurrentTrack = true})},
  };
  for (const auto& c : inactive) EXPECT_FALSE(batteryHelpPlaybackActive(c.state)) << c.name;
  // A watch that has been told nothing yet must not ask for the help.
  EXPECT_FALSE(BackgroundPlaybackWatch().due());
}

}  // namespace
}  // namespace corvanta::playback
