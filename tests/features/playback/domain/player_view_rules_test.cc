/*
 * Checks the small calculations behind the player views, with no widget involved: waveform bars
 * and seeking, the now-playing animation and row marks, failure messages, fling and double-tap
 * gestures, and stage sizes. They are called as plain functions on given values, so the expected
 * numbers can be worked out by hand. The waveform heights are the exception and are held against
 * recorded values. Many cases sit right at a limit, where a changed comparison or rounding would
 * show.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "features/playback/domain/now_playing_mark.h"
#include "features/playback/domain/playback_failure_message.h"
#include "features/playback/domain/player_stage_rules.h"
#include "features/playback/domain/waveform_bars.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

TEST(WaveformBarsTest, ShapeIsFixedByTheMediaId) {
  // Golden values: any change of generator, seed or formula moves them.
  const auto a = waveformBarFractions("a");
  const auto b = waveformBarFractions("7f2c9a40-1111-4e2b-9c7a-000000000001");
  ASSERT_EQ(a.size(), 56u);
  ASSERT_EQ(b.size(), 56u);
  EXPECT_NEAR(a[0], 0.53479159089909134, 1e-12);
  EXPECT_NEAR(a[28], 0.91528920970924932, 1e-12);
  EXPECT_NEAR(b[0], 0.30717465304018654, 1e-12);
  EXPECT_NEAR(b[55], 0.2686315477926759, 1e-12);
  // The same id must give identical bars on a second call, so no state may carry over between
  // calls.
  EXPECT_EQ(a, waveformBarFractions("a"));
  for (double f : a) {
    EXPECT_GT(f, 0.0);
    EXPECT_LE(f, 1.0);
  }
  // The ends are damped: the first bar is at most 0.55 of its draw's full height.
  EXPECT_LE(a[0], 0.55);
}

TEST(WaveformBarsTest, ProgressPointerAndSteps) {
  // Zero or negative durations show nothing played and nothing buffered.
  for (microseconds d : {0us, 999us, -5000us}) {
    EXPECT_EQ(waveformProgress(std::nullopt, 3s, d), 0.0);
    EXPECT_EQ(waveformBufferedProgress(3s, d), 0.0);
    EXPECT_FALSE(waveformHasDuration(d));
  }
  // One whole millisecond is the least that counts as a duration; the 999 µs in the loop above do
  // not.
  EXPECT_TRUE(waveformHasDuration(1ms));
  EXPECT_EQ(waveformProgress(std::nullopt, 90s, 60s), 1.0);  // past the end
  EXPECT_EQ(waveformProgress(std::nullopt, 30s, 60s), 0.5);
  // A given fraction, as during a drag, takes the place of the position and is clamped to 0
  // through 1; 30 s of 60 s would otherwise give 0.5.
  EXPECT_EQ(waveformProgress(1.7, 30s, 60s), 1.0);
  EXPECT_EQ(waveformProgress(-0.2, 30s, 60s), 0.0);
  // Half of the 56 bars.
  EXPECT_EQ(waveformBarsFor(0.5), 28);
  EXPECT_EQ(waveformBarsFor(1.0), 56);

  // The left edge is 0; the last 4 px are past 1 and clamp to the end; a tiny box answers 0.
  EXPECT_LE(waveformPointerFraction(0, 208), 0.0);
  EXPECT_GE(waveformPointerFraction(205, 208), 1.0);
  EXPECT_EQ(waveformPointerFraction(5, 8), 0.0);
  EXPECT_EQ(waveformPositionAt(61s, 0.5), 30500ms);
  // The result is rounded to whole milliseconds: 1001 / 3 is 333.67, which gives 334.
  EXPECT_EQ(waveformPositionAt(1001ms, 1.0 / 3), 334ms);

  // Steps are clamped to the item: 3 s - 5 s would be negative and stops at 0, and 58 s + 5 s
  // stops at 60 s.
  EXPECT_EQ(waveformStep(3s, -5s, 60s), 0us);
  EXPECT_EQ(waveformStep(58s, 5s, 60s), 60s);
  EXPECT_EQ(waveformStep(10s, 5s, 60s), 15s);
}

TEST(WaveformBarsTest, NowPlayingBarsFollowThePhase) {
  // (|sin((i/3 + t)·2π)|·0.65 + 0.35)·H
  EXPECT_NEAR(nowPlayingBarHeight(0, 0.5, 18), 0.35 * 18, 1e-9);
  // A quarter turn makes the sine 1, so the bar has its full height: (0.65 + 0.35) · 18 = 18. At
  // half a turn the sine is 0 and only the 0.35 share remains.
  EXPECT_NEAR(nowPlayingBarHeight(0, 0.25, 18), 18, 1e-9);
  // The phase rises during the first 900 and falls during the next 900, so 450 and 1350 both give
  // 0.5 and a full cycle takes 1800.
  EXPECT_NEAR(nowPlayingPhase(450, 900), 0.5, 1e-12);
  EXPECT_NEAR(nowPlayingPhase(900, 900), 1.0, 1e-12);
  EXPECT_NEAR(nowPlayingPhase(1350, 900), 0.5, 1e-12);  // on the way back
  EXPECT_NEAR(nowPlayingPhase(1800, 900), 0.0, 1e-12);
}

TEST(NowPlayingMarkTest, ATrackChangeTellsOnlyTheTwoRowsInvolved) {
  const NowPlayingReading none{};
  const NowPlayingReading aPlaying{"a", true};
  const NowPlayingReading aPaused{"a", false};
  const NowPlayingReading bPlaying{"b", true};
  using Ids = std::vector<std::string>;
  EXPECT_EQ(nowPlayingChangedIds(none, aPlaying), Ids{"a"});
  // Both rows change, the one that loses its mark and the one that gains it, with the old item
  // listed first.
  EXPECT_EQ(nowPlayingChangedIds(aPlaying, bPlaying), (Ids{"a", "b"}));
  EXPECT_EQ(nowPlayingChangedIds(aPlaying, aPaused), Ids{"a"});
  // Equal readings give an empty list, so no row is told to redraw.
  EXPECT_EQ(nowPlayingChangedIds(aPlaying, aPlaying), Ids{});
  EXPECT_EQ(nowPlayingChangedIds(aPaused, none), Ids{"a"});
  // Playing without a current item marks nothing.
  EXPECT_EQ(nowPlayingChangedIds(none, NowPlayingReading{std::nullopt, true}), Ids{});
  EXPECT_EQ(aPaused.markFor("a"), NowPlayingMark::paused);
  EXPECT_EQ(aPaused.markFor("b"), NowPlayingMark::none);
}

TEST(PlaybackFailureMessageTest, EachKindHasItsSentence) {
  // The expected texts come from the same lookup, so the test checks which sentence is chosen and
  // with what argument, not its wording.
  auto en = l10n::lookupAppLocalizations("en");
  // A fixed now makes the resume times below exact offsets from it.
  const time::Instant now = time::Instant{} + std::chrono::hours(24 * 365 * 50);
  library::MediaItem song({.id = "s", .title = "Song S", .kind = library::MediaKind::audio});
  // Returns an optional because the function under test also accepts having no failure, as in the
  // first case.
  auto failure = [](PlaybackFailureKind kind, std::optional<library::MediaItem> item = std::nullopt,
                    std::optional<time::DateTime> retryAt = std::nullopt) {
    return std::optional<PlaybackFailure>(PlaybackFailure({.kind = kind, .item = item, .retryAt = retryAt}));
  };
  struct Case {
    std::optional<PlaybackFailure> failure;
    std::string text;
  } cases[] = {
      {std::nullopt, en->playbackError()},
      {failure(PlaybackFailureKind::offline), en->playbackError()},
      {failure(PlaybackFailureKind::gone), en->playbackGone()},
      {failure(PlaybackFailureKind::unauthorized), en->sessionEndedError()},
      {failure(PlaybackFailureKind::audioFocus), en->playbackAudioFocusDenied()},
      {failure(PlaybackFailureKind::unavailable), en->playbackFailed()},
      {failure(PlaybackFailureKind::skipped, song), en->playbackSkipped("Song S")},
      {failure(PlaybackFailureKind::skipped), en->playbackSkipped("")},
      // No resume time, and one already past, read as one minute.
      {failure(PlaybackFailureKind::throttled), en->playbackThrottled(1)},
      {failure(PlaybackFailureKind::throttled, std::nullopt, time::DateTime::local(now - 5min)), en->playbackThrottled(1)},
      // In its last second the wait is 0 minutes, not "or 1".
      {failure(PlaybackFailureKind::throttled, std::nullopt, time::DateTime::local(now + 500ms)),
       en->playbackThrottled(0)},
      {failure(PlaybackFailureKind::throttled, std::nullopt, time::DateTime::local(now + 61s)), en->playbackThrottled(2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playbackFailureMessage(*en, c.failure, now), c.text)
        << (c.failure ? std::string(playbackFailureKindName(c.failure->kind())) : "none");
  }
  // Guards the two throttled cases above: if both texts were equal, mixing up 0 and 1 minutes
  // would go unnoticed.
  EXPECT_NE(en->playbackThrottled(1), en->playbackThrottled(0));
}

TEST(PlayerStageRulesTest, FlingsFollowTheTextDirection) {
  struct Case {
    bool rtl;
    std::optional<double> velocity;
    std::optional<bool> forward;
  } cases[] = {
      {false, -400, true}, {false, 400, false}, {true, 400, true}, {true, -400, false},
      {true, 319.9, std::nullopt}, {false, -320, true}, {false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transportFlingIsForward(c.rtl, c.velocity, kStageFlingThreshold), c.forward)
        << c.rtl << " " << c.velocity.value_or(-1);
  }
  // The mini player accepts a slower fling: 200 would be too slow for the stage.
  EXPECT_EQ(transportFlingIsForward(false, -200, kMiniPlayerFlingThreshold), true);
}

TEST(PlayerStageRulesTest, SizesComeFromTheWindow) {
  // 324 and 414 are 0.36 and 0.46 of the 900 height, and 129.6 is 0.18 of 720. The same shares of
  // 300 and 2000 would give 108, 920 and 360, so the 180, 440 and 160 expected for those windows
  // come from limits.
  EXPECT_DOUBLE_EQ(stageArtworkSide(500, 900, false), 324);
  EXPECT_DOUBLE_EQ(videoStageHeight(500, 900, false), 414);
  EXPECT_DOUBLE_EQ(stageArtworkSide(1280, 720, true), 260);
  EXPECT_DOUBLE_EQ(videoStageHeight(1280, 720, true), 129.6);
  EXPECT_DOUBLE_EQ(stageArtworkSide(200, 300, false), 180);
  EXPECT_DOUBLE_EQ(videoStageHeight(2000, 2000, false), 440);
  EXPECT_DOUBLE_EQ(videoStageHeight(600, 2000, true), 160);
}

TEST(PlayerStageRulesTest, DoubleTapThirdsAndAspect) {
  EXPECT_EQ(videoStageDoubleTap(99.9, 300), StageDoubleTap::seekBackward);
  // A border belongs to the third on its right: with a width of 300, 100 is already the middle and
  // 200 already seeks forward.
  EXPECT_EQ(videoStageDoubleTap(100, 300), StageDoubleTap::favourite);
  EXPECT_EQ(videoStageDoubleTap(199.9, 300), StageDoubleTap::favourite);
  EXPECT_EQ(videoStageDoubleTap(200, 300), StageDoubleTap::seekForward);
  // Without a tap position, or with a zero width, no third can be told, and the tap counts as one
  // in the middle.
  EXPECT_EQ(videoStageDoubleTap(std::nullopt, 300), StageDoubleTap::favourite);
  EXPECT_EQ(videoStageDoubleTap(10, 0), StageDoubleTap::favourite);
  EXPECT_DOUBLE_EQ(videoAspectRatio(std::nullopt, std::nullopt), 16.0 / 9.0);
  // A zero height falls back to 16:9 like missing sizes do, which avoids dividing by it.
  EXPECT_DOUBLE_EQ(videoAspectRatio(640, 0), 16.0 / 9.0);
  EXPECT_DOUBLE_EQ(videoAspectRatio(640, 480), 4.0 / 3.0);
}

}  // namespace
}  // namespace corvanta::playback
