// The video stage's picture lent between two places, with real libmpv drawing through software GL.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>

#include "features/playback/data/mpv_player.h"
#include "features/playback/data/video_controller.h"
#include "features/playback/presentation/video_controls.h"
#include "features/playback/presentation/video_stage.h"
#include "plugins/video_output/video_output.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using corvanta::test::runUntil;

// A 12 s clip with a player and its video controller, ready for stages to show it.
class VideoStageLeaseTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::testPlayerLibrary(), nullptr);
    ASSERT_TRUE(test::makeVideo(clip, 12.0));
    std::string error;
    player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "libmpv"}, &error);
    ASSERT_NE(player, nullptr) << error;
    controller = std::make_shared<VideoController>(player, *output);
  }

  corvanta::test::TempDir dir;
  const std::string clip = dir.file("clip.mkv");
  std::shared_ptr<MpvPlayer> player;
  std::shared_ptr<plugins::VideoOutput> output = plugins::makeVideoOutput();
  std::shared_ptr<VideoController> controller;
};

TEST_F(VideoStageLeaseTest, ThePictureMovesToTheMostImportantPlaceAndBack) {

  Gtk::Window window;
  window.set_default_size(480, 400);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  window.add(box);
  auto* small = Gtk::make_managed<VideoStage>(controller, player, VideoTransport{}, VideoPlace::condensedStage, false);
  auto* large = Gtk::make_managed<VideoStage>(controller, player, VideoTransport{}, VideoPlace::playerStage);
  small->set_size_request(96, 54);
  large->set_size_request(320, 180);
  box.pack_start(*small, false, false);
  box.pack_start(*large, true, true);
  small->setStandIn(*Gtk::make_managed<Gtk::Label>("artwork"));
  large->setStandIn(*Gtk::make_managed<Gtk::Label>("artwork"));
  window.show_all();
  ASSERT_TRUE(runUntil([&] { return large->holdsPicture(); }));
  EXPECT_FALSE(small->holdsPicture());
  EXPECT_TRUE(small->showsStandIn());
  EXPECT_FALSE(large->showsStandIn());
  std::vector<std::string> errors;
  auto s = player->streams.error.listen([&](const std::string& e) { errors.push_back(e); });
  player->open(clip, std::nullopt, {});
  plugins::VideoSurface* surface = controller->surface();
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(runUntil([&] { return surface->framesRendered() >= 3; }, 20s)) << "no GL under this display";
  // Text subtitles arrive as text for the stage's own label; the two audio tracks make a menu.
  EXPECT_TRUE(videoTracksButtonShown(player->state().tracks));
  player->setSubtitleTrack("1", {});
  EXPECT_TRUE(runUntil([&] { return large->subtitleText() == "Hello"; }, 4s)) << large->subtitleText();

  // The large place goes off screen: the small one shows the picture, with new frames.
  large->hide();
  ASSERT_TRUE(runUntil([&] { return small->holdsPicture() && surface->rendering(); }));
  EXPECT_FALSE(small->showsStandIn());
  auto before = surface->framesRendered();
  ASSERT_TRUE(runUntil([&] { return surface->framesRendered() >= before + 3; }, 20s));
  // And back.
  large->show();
  ASSERT_TRUE(runUntil([&] { return large->holdsPicture() && surface->rendering(); }));
  before = surface->framesRendered();
  ASSERT_TRUE(runUntil([&] { return surface->framesRendered() >= before + 3; }, 20s));
  EXPECT_TRUE(errors.empty()) << errors.front();

  // A stage that goes gives the picture to the one left.
  delete large;
  ASSERT_TRUE(runUntil([&] { return small->holdsPicture(); }));
  player->stop({});
  corvanta::test::drainMainLoop();
}

// A page that rebuilds deletes its body, and the stage goes with it: the toolkit destroys the
// stage's children before the stage's own destructor runs. The picture must leave before that, or
// the next place gets a destroyed GL area that is never realized again and stays black.
TEST_F(VideoStageLeaseTest, AStageDestroyedWithItsPaneGivesOnAPictureThatStillDraws) {

  Gtk::Window window;
  window.set_default_size(480, 400);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  window.add(box);
  auto* small = Gtk::make_managed<VideoStage>(controller, player, VideoTransport{}, VideoPlace::condensedStage, false);
  small->set_size_request(96, 54);
  box.pack_start(*small, false, false);
  auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* large = Gtk::make_managed<VideoStage>(controller, player, VideoTransport{}, VideoPlace::playerStage);
  large->set_size_request(320, 180);
  pane->pack_start(*large, true, true);
  box.pack_start(*pane, true, true);
  window.show_all();
  ASSERT_TRUE(runUntil([&] { return large->holdsPicture(); }));
  player->open(clip, std::nullopt, {});
  plugins::VideoSurface* surface = controller->surface();
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(runUntil([&] { return surface->framesRendered() >= 3; }, 20s))
      << "no GL under this display";

  box.remove(*pane);
  delete pane;
  ASSERT_TRUE(runUntil([&] { return small->holdsPicture(); }));
  EXPECT_TRUE(runUntil([&] { return surface->rendering(); }));
  const auto before = surface->framesRendered();
  EXPECT_TRUE(runUntil([&] { return surface->framesRendered() >= before + 3; }, 20s));
  player->stop({});
  corvanta::test::drainMainLoop();
}

// The red and the blue shares among the pixels the window shows inside `area` (its coordinates).
struct Shares {
  double red = 0, blue = 0;
};
Shares windowColours(Gtk::Window& window, const Gdk::Rectangle& area) {
  Shares out;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window.get_window()->gobj(), area.get_x(), area.get_y(), area.get_width(),
                                               area.get_height());
  if (!shot) return out;
  const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guint8* pixels = gdk_pixbuf_get_pixels(shot);
  int red = 0, blue = 0, all = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x, ++all) {
      const guint8* p = pixels + y * stride + x * channels;
      if (p[0] > 160 && p[1] < 90 && p[2] < 90) ++red;
      if (p[2] > 160 && p[0] < 90 && p[1] < 90) ++blue;
    }
  }
  g_object_unref(shot);
  if (all > 0) out = {static_cast<double>(red) / all, static_cast<double>(blue) / all};
  return out;
}

// A widget that asks for a new frame at every frame and takes longer to draw than a frame lasts,
// as the program's window does with a playing item's animations under software GL: the main loop
// then never goes idle.
class SlowFrames : public Gtk::DrawingArea {
 public:
  SlowFrames() {
    set_size_request(200, 40);
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      return true;
    });
  }
  void stop() { remove_tick_callback(tick_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The frame's cost (work, not a wait): 40 ms, beyond any frame interval.
    const gint64 until = g_get_monotonic_time() + 40000;
    while (g_get_monotonic_time() < until) {
    }
    cr->set_source_rgb(0.5, 0.5, 0.5);
    cr->paint();
    ++frames;
    return true;
  }

 public:
  int frames = 0;

 private:
  guint tick_ = 0;
};

// A clip red on its left half and blue on its right, played through the real surface, reaches
// the window's own pixels in the player's place and in the mini player's square (cropped to fill it),
// also in a window whose drawing keeps the main loop busy.
TEST(VideoStagePictureTest, ThePlayingPictureReachesTheWindowInEveryPlace) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  const std::string clip = dir.file("halves.mp4");
  ASSERT_TRUE(test::makeMedia("-f lavfi -i color=c=red:size=160x90:rate=25:duration=30"
                              " -f lavfi -i sine=frequency=440:duration=30"
                              " -vf drawbox=x=80:y=0:w=80:h=90:color=blue:t=fill -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac",
                              clip));
  const struct {
    VideoPlace place;
    bool controls;
    int width, height;
    bool busyWindow;
  } places[] = {{VideoPlace::playerStage, true, 320, 180, false},
                {VideoPlace::miniPlayer, false, 48, 48, false},
                {VideoPlace::playerStage, true, 320, 180, true},
                {VideoPlace::miniPlayer, false, 48, 48, true}};
  for (const auto& c : places) {
    std::string error;
    auto player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "libmpv"}, &error);
    ASSERT_NE(player, nullptr) << error;
    auto output = plugins::makeVideoOutput();
    auto controller = std::make_shared<VideoController>(player, *output);
    Gtk::Window window;
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    window.add(box);
    auto* stage = Gtk::make_managed<VideoStage>(controller, player, VideoTransport{}, c.place, c.controls);
    if (c.place == VideoPlace::miniPlayer && stage->fitMode() != VideoFitMode::cover) stage->toggleFit();
    stage->set_size_request(c.width, c.height);
    stage->set_halign(Gtk::ALIGN_START);
    stage->set_valign(Gtk::ALIGN_START);
    box.pack_start(*stage, false, false);
    SlowFrames* slow = nullptr;
    if (c.busyWindow) {
      slow = Gtk::make_managed<SlowFrames>();
      box.pack_start(*slow, false, false);
    }
    // Playback starts before the picture has a place (the mini player comes after a tap on an item).
    player->open(clip, std::nullopt, {});
    ASSERT_TRUE(runUntil([&] { return player->state().position > 300ms; }, 20s));
    window.show_all();
    ASSERT_TRUE(runUntil([&] { return stage->holdsPicture(); }));
    if (slow) {
      ASSERT_TRUE(runUntil([&] { return slow->frames >= 3; }));
    }
    ASSERT_TRUE(runUntil([&] { return controller->surface()->framesRendered() >= 3; }, 20s))
        << "no frames drawn" << (c.busyWindow ? " while the window redraws all the time" : " (no GL under this display?)");

    // The halves as the window shows them, clear of the controls' bar at the bottom.
    Gtk::Allocation at = stage->get_allocation();
    const int w = at.get_width(), h = std::min(at.get_height(), 48);
    const Gdk::Rectangle left(at.get_x() + 2, at.get_y() + 2, w / 2 - 8, h - 4);
    const Gdk::Rectangle right(at.get_x() + w / 2 + 6, at.get_y() + 2, w / 2 - 8, h - 4);
    Shares l, r;
    const bool shown = runUntil([&] {
      l = windowColours(window, left);
      r = windowColours(window, right);
      return l.red > 0.9 && r.blue > 0.9;
    }, 20s);
    EXPECT_TRUE(shown) << static_cast<int>(c.place) << (c.busyWindow ? " in a busy window" : "") << ": red on the left " << l.red << ", blue on the right " << r.blue;
    if (slow) slow->stop();
    player->stop({});
    corvanta::test::drainMainLoop();
  }
}

}  // namespace
}  // namespace corvanta::playback
