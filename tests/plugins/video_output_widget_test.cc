#include "plugins/video_output/video_output.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "features/playback/data/mpv_player.h"
#include "features/playback/data/video_controller.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::plugins {
namespace {

using corvanta::test::runUntil;
using namespace std::chrono_literals;

// Only against a hang: software GL on a loaded machine is slow, and no wait passes by time.
constexpr auto kHangGuard = 60s;

// Whether the area's last picture, read back through GTK's own drawing, has any colour.
bool showsColour(GtkWidget* area) {
  const int w = gtk_widget_get_allocated_width(area);
  const int h = gtk_widget_get_allocated_height(area);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(image);
  gtk_widget_draw(area, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  bool colour = false;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < h && !colour; y += 4) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < w; x += 4) {
      if ((row[x] & 0xffffff) != 0) {
        colour = true;
        break;
      }
    }
  }
  cairo_surface_destroy(image);
  return colour;
}

class VideoOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(playback::test::testPlayerLibrary(), nullptr);
    clip_ = dir_.file("clip.mkv");
    ASSERT_TRUE(playback::test::makeVideo(clip_, 4.0));
    std::string error;
    player_ = playback::MpvPlayer::create(playback::test::testPlayerLibrary(), {"null", "libmpv"}, &error);
    ASSERT_NE(player_, nullptr) << error;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 320, 180);
    box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
  }

  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    corvanta::test::drainMainLoop();
  }

  // The clip repeats while the test waits for frames, so a machine that draws slowly still sees
  // them before the clip ends; turning the repeat off lets the item complete.
  void repeat(bool on) {
    std::optional<std::optional<std::string>> done;
    player_->setProperty("loop-file", on ? "inf" : "no",
                         [&](std::optional<std::string> error) { done.emplace(std::move(error)); });
    ASSERT_TRUE(runUntil([&] { return done.has_value(); }));
    ASSERT_FALSE(done->has_value()) << **done;
  }

  void show(GtkWidget* widget) {
    gtk_box_pack_start(GTK_BOX(box_), widget, TRUE, TRUE, 0);
    gtk_widget_show_all(window_);
  }

  corvanta::test::TempDir dir_;
  std::string clip_;
  std::shared_ptr<playback::MpvPlayer> player_;
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  std::shared_ptr<VideoOutput> output_ = makeVideoOutput();
};

TEST_F(VideoOutputTest, DrawsFramesOfThePlayingVideoIntoTheGlArea) {
  playback::VideoController controller(player_, *output_);
  GtkWidget* area = controller.widget();
  ASSERT_TRUE(GTK_IS_GL_AREA(area));
  // Nothing is made before the area is shown: no GL context, no render context.
  EXPECT_FALSE(controller.surface()->rendering());

  show(area);
  ASSERT_TRUE(runUntil([&] { return controller.surface()->rendering(); })) << "no GL under this display";
  repeat(true);
  player_->open(clip_, std::nullopt, {});
  ASSERT_TRUE(runUntil([&] { return controller.surface()->framesRendered() >= 10; }, kHangGuard));
  EXPECT_TRUE(showsColour(area));
  ASSERT_TRUE(runUntil([&] { return controller.pictureRect().has_value(); }));
  EXPECT_EQ(*controller.pictureRect(), (playback::PictureSize{160, 90}));

  // The player goes first: the render context is freed before the handle, and the area stays.
  const auto frames = controller.surface()->framesRendered();
  player_.reset();
  EXPECT_FALSE(controller.surface()->rendering());
  EXPECT_EQ(controller.pictureRect(), std::nullopt);
  gtk_widget_queue_draw(area);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(controller.surface()->framesRendered(), frames);
  // Shown again after its player went, the area stays black and touches nothing of the player.
  g_object_ref(area);
  gtk_container_remove(GTK_CONTAINER(box_), area);
  show(area);
  g_object_unref(area);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(controller.surface()->rendering());
  EXPECT_EQ(controller.widget(), area);
}

TEST_F(VideoOutputTest, HidingTheAreaFreesItsRenderContextAndShowingItAgainDrawsAgain) {
  auto surface = player_->createVideoSurface(*output_);
  GtkWidget* area = surface->widget();
  show(area);
  std::vector<std::string> errors;
  auto s = player_->streams.error.listen([&](const std::string& e) { errors.push_back(e); });
  repeat(true);
  player_->open(clip_, std::nullopt, {});
  ASSERT_TRUE(runUntil([&] { return surface->framesRendered() >= 3; }, kHangGuard));

  g_object_ref(area);
  gtk_container_remove(GTK_CONTAINER(box_), area);
  EXPECT_FALSE(surface->rendering());
  show(area);
  g_object_unref(area);
  ASSERT_TRUE(runUntil([&] { return surface->rendering(); }));
  const auto before = surface->framesRendered();
  ASSERT_TRUE(runUntil([&] { return surface->framesRendered() >= before + 3; }, kHangGuard));
  // Losing the picture for a while is no failure of the item.
  repeat(false);
  ASSERT_TRUE(runUntil([&] { return player_->state().completed || !errors.empty(); }, kHangGuard));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(VideoOutputTest, AVideoOpenedWithoutASurfaceShowsItsPictureOnceOneIsShown) {
  std::vector<std::string> errors;
  auto s = player_->streams.error.listen([&](const std::string& e) { errors.push_back(e); });
  repeat(true);
  player_->open(clip_, std::nullopt, {});
  ASSERT_TRUE(runUntil([&] { return player_->state().position > 500ms; }, kHangGuard));
  auto surface = player_->createVideoSurface(*output_);
  show(surface->widget());
  ASSERT_TRUE(runUntil([&] { return surface->framesRendered() >= 3; }, kHangGuard));
  repeat(false);
  ASSERT_TRUE(runUntil([&] { return player_->state().completed || !errors.empty(); }, kHangGuard));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(VideoOutputTest, TheSurfaceShownLastDrawsForItsPlayer) {
  auto first = player_->createVideoSurface(*output_);
  show(first->widget());
  ASSERT_TRUE(runUntil([&] { return first->rendering(); }));
  repeat(true);
  player_->open(clip_, std::nullopt, {});
  ASSERT_TRUE(runUntil([&] { return first->framesRendered() >= 2; }, kHangGuard));

  auto second = player_->createVideoSurface(*output_);
  show(second->widget());
  ASSERT_TRUE(runUntil([&] { return second->rendering(); }));
  EXPECT_FALSE(first->rendering());
  ASSERT_TRUE(runUntil([&] { return second->framesRendered() >= 2; }, kHangGuard));

  // Letting the surface go before the player is as safe as the other way round.
  second.reset();
  first.reset();
  player_.reset();
}

}  // namespace
}  // namespace corvanta::plugins
