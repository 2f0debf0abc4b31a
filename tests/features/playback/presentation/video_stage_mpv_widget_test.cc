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

TEST(VideoStageLeaseTest, ThePictureMovesToTheMostImportantPlaceAndBack) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  const std::string clip = dir.file("clip.mkv");
  ASSERT_TRUE(test::makeVideo(clip, 12.0));
  std::string error;
  auto player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "libmpv"}, &error);
  ASSERT_NE(player, nullptr) << error;
  auto output = plugins::makeVideoOutput();
  auto controller = std::make_shared<VideoController>(player, *output);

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

}  // namespace
}  // namespace corvanta::playback
