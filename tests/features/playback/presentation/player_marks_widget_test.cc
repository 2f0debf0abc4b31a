// The seek bar, the now-playing bars and the now-playing marker as real GTK widgets.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/tween.h"
#include "core/state/provider.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

struct SeekBarProbe {
  explicit SeekBarProbe(WaveformSeekBar& bar) {
    bar.setOnSeek([this](microseconds at) { seeks.push_back(at); });
    bar.setOnScrub([this](std::optional<microseconds> at) { scrubs.push_back(at); });
  }
  std::vector<microseconds> seeks;
  std::vector<std::optional<microseconds>> scrubs;
};

TEST(WaveformSeekBarWidgetTest, PointerPreviewsAndSeeksOnRelease) {
  // A 216 px box: the painted area is 208 px from x = 4.
  auto* bar = Gtk::make_managed<WaveformSeekBar>("a", 48);
  Gtk::Box box;
  box.pack_start(*bar, false, false);
  bar->set_size_request(216, 48);
  auto window = corvanta::test::showInWindow(box, 216, 48);
  SeekBarProbe probe(*bar);
  bar->setTimes(20s, 30s, 60s);

  corvanta::test::clickAt(*bar, 0, 24);  // the very left edge
  corvanta::test::clickAt(*bar, 214, 24);  // inside the last 4 px
  EXPECT_EQ(probe.seeks, (std::vector<microseconds>{0us, 60s}));
  // Each tap previewed, then ended its preview.
  EXPECT_EQ(probe.scrubs, (std::vector<std::optional<microseconds>>{0us, std::nullopt, 60s, std::nullopt}));
  EXPECT_FALSE(bar->preview());

  // Dragging outside keeps the preview within the bar; a cancel seeks nothing.
  bar->previewAt(-80);
  EXPECT_EQ(bar->preview(), 0.0);
  bar->previewAt(900);
  EXPECT_EQ(bar->preview(), 1.0);
  EXPECT_EQ(bar->playedBars(), 56);
  bar->cancel();
  EXPECT_EQ(probe.seeks.size(), 2u);
  EXPECT_EQ(probe.scrubs.back(), std::nullopt);

  bar->setTimes(30s, 45s, 60s);
  EXPECT_EQ(bar->playedBars(), 28);
  EXPECT_EQ(bar->bufferedBars(), 42);
}

TEST(WaveformSeekBarWidgetTest, ArrowKeysStepFiveSecondsWithinTheItem) {
  auto* bar = Gtk::make_managed<WaveformSeekBar>("a", 48);
  auto window = corvanta::test::showInWindow(*bar, 216, 48);
  bar->grab_focus();
  SeekBarProbe probe(*bar);
  bar->setTimes(3s, 0us, 60s);
  corvanta::test::sendKey(*window, GDK_KEY_Left);
  bar->setTimes(58s, 0us, 60s);
  corvanta::test::sendKey(*window, GDK_KEY_Right);
  EXPECT_EQ(probe.seeks, (std::vector<microseconds>{0us, 60s}));

  // Right-to-left changes nothing: the row stays left to right.
  window->set_direction(Gtk::TEXT_DIR_RTL);
  bar->set_direction(Gtk::TEXT_DIR_RTL);
  bar->setTimes(10s, 0us, 60s);
  corvanta::test::sendKey(*window, GDK_KEY_Right);
  EXPECT_EQ(probe.seeks.back(), 15s);
}

TEST(WaveformSeekBarWidgetTest, WithoutADurationNothingSeeks) {
  auto* bar = Gtk::make_managed<WaveformSeekBar>("a", 48);
  auto window = corvanta::test::showInWindow(*bar, 216, 48);
  bar->grab_focus();
  SeekBarProbe probe(*bar);
  bar->setTimes(5s, 0us, 0us);
  EXPECT_EQ(bar->playedBars(), 0);
  corvanta::test::clickAt(*bar, 100, 24);
  corvanta::test::sendKey(*window, GDK_KEY_Right);
  EXPECT_TRUE(probe.seeks.empty());
  EXPECT_FALSE(bar->preview());
  EXPECT_EQ(probe.scrubs.back(), std::nullopt);

  // A new media id reshapes the bar at once.
  const auto before = bar->bars();
  bar->setMediaId("b");
  EXPECT_NE(bar->bars(), before);
}

TEST(NowPlayingBarsWidgetTest, MoveOnlyWhileAnimatingAndShown) {
  widgets::ManualFrames frames;
  auto* bars = Gtk::make_managed<NowPlayingBars>();
  auto window = corvanta::test::showInWindow(*bars, 18, 18);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  bars->setAnimate(true);
  EXPECT_TRUE(bars->ticking());
  frames.advance(16ms);
  frames.advance(225ms);
  EXPECT_NE(bars->phase(), 0.5);
  bars->setAnimate(false);
  EXPECT_FALSE(bars->ticking());
  EXPECT_EQ(bars->phase(), 0.5);

  // Hidden bars stop; reduced motion keeps them still.
  bars->setAnimate(true);
  bars->hide();
  EXPECT_FALSE(bars->ticking());
  bars->show();
  EXPECT_TRUE(bars->ticking());
  bars->setAnimate(false);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  bars->setAnimate(true);
  EXPECT_FALSE(bars->ticking());
  EXPECT_EQ(bars->phase(), 0.5);
}

class NowPlayingMarkerWidgetTest : public ::testing::Test {
 protected:
  std::shared_ptr<NowPlayingIndex> index_ = NowPlayingIndex::create();
  state::ProviderContainer container_{{nowPlayingIndexProvider.overrideWithValue(index_)}};
};

TEST_F(NowPlayingMarkerWidgetTest, ATrackChangeTellsTwoOfAThousandRows) {
  Gtk::Box list(Gtk::ORIENTATION_VERTICAL);
  std::vector<int> told(1000, 0);
  for (int i = 0; i < 1000; ++i) {
    auto* row = Gtk::make_managed<Gtk::Label>("row");
    list.pack_start(*row);
    watchNowPlaying(*row, container_, "m" + std::to_string(i), [&told, i](bool) { ++told[i]; });
  }
  EXPECT_EQ(index_->watchCount(), 1000u);
  std::fill(told.begin(), told.end(), 0);  // each was told its first answer

  index_->update(NowPlayingReading{"m10", true});
  index_->update(NowPlayingReading{"m20", true});
  EXPECT_EQ(told[10], 2);
  EXPECT_EQ(told[20], 1);
  EXPECT_EQ(std::count(told.begin(), told.end(), 0), 998);
  // A pause changes no title.
  index_->update(NowPlayingReading{"m20", false});
  EXPECT_EQ(told[20], 1);
  EXPECT_TRUE(isNowPlaying(container_, "m20"));
  EXPECT_FALSE(isNowPlaying(container_, "m10"));

  // Destroyed rows stop listening.
  for (auto* child : list.get_children()) delete child;
  EXPECT_EQ(index_->watchCount(), 0u);
}

TEST_F(NowPlayingMarkerWidgetTest, OverlayFollowsTheCurrentItemAndARecycledRow) {
  auto* thumb = Gtk::make_managed<Gtk::Label>("cover");
  auto* marker = Gtk::make_managed<NowPlayingMarker>(container_, "a", 8, *thumb);
  auto window = corvanta::test::showInWindow(*marker, 56, 56);
  EXPECT_EQ(marker->mark(), NowPlayingMark::none);
  EXPECT_EQ(marker->bars(), nullptr);

  index_->update(NowPlayingReading{"a", true});
  ASSERT_NE(marker->bars(), nullptr);
  EXPECT_TRUE(marker->bars()->animate());
  // Paused keeps the veil, with still bars.
  index_->update(NowPlayingReading{"a", false});
  ASSERT_NE(marker->bars(), nullptr);
  EXPECT_FALSE(marker->bars()->animate());
  EXPECT_EQ(marker->bars()->phase(), 0.5);
  EXPECT_NE(corvanta::test::findByName(*marker, "now-playing-veil"), nullptr);

  // The row is recycled for another item, then for the current one again.
  marker->setMediaId("b");
  EXPECT_EQ(marker->mark(), NowPlayingMark::none);
  EXPECT_EQ(corvanta::test::findByName(*marker, "now-playing-veil"), nullptr);
  index_->update(NowPlayingReading{"b", true});
  EXPECT_EQ(marker->mark(), NowPlayingMark::playing);
  marker->setMediaId("a");
  EXPECT_EQ(marker->mark(), NowPlayingMark::none);
  EXPECT_EQ(index_->watchCount(), 1u);
}

}  // namespace
}  // namespace corvanta::playback
