// The player stage, its ripple, the video stage with a fake player, and the backdrop, under GTK.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/artwork/track_seal_geometry.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/tween.h"
#include "core/artwork/artwork_providers.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/playback/data/video_controller.h"
#include "features/playback/presentation/artwork_backdrop.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/player_stage.h"
#include "features/playback/presentation/video_controls.h"
#include "features/playback/presentation/video_stage.h"
#include "l10n/app_localizations_lookup.h"
#include "plugins/video_output/video_output.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;
using std::chrono::microseconds;

async::Task<artwork::ArtworkFile> stageArtworkAt(std::optional<std::string> path) { co_return path; }
async::Task<std::optional<theme::Argb>> stageNoTint() { co_return std::nullopt; }

// Records what the stage asked of the player page.
struct StageProbe {
  StageCommands commands() {
    StageCommands c;
    c.next = [this] { calls.push_back("next"); };
    c.previous = [this] { calls.push_back("previous"); };
    c.setSpeed = [this](double s) { speeds.push_back(s); };
    c.seekBy = [this](microseconds by) { seeks.push_back(by); };
    c.toggleFavourite = [this] { calls.push_back("favourite"); };
    c.openActions = [this] { calls.push_back("actions"); };
    return c;
  }
  std::vector<std::string> calls;
  std::vector<double> speeds;
  std::vector<microseconds> seeks;
};

class PlayerStageWidgetTest : public ::testing::Test {
 protected:
  PlayerStageWidgetTest()
      : container_({artwork::mediaArtworkFileProvider.overrideWith(
                        [](state::Ref&, const artwork::MediaArtworkKey&) { return stageArtworkAt(std::nullopt); }),
                    widgets::mediaArtworkTintProvider.overrideWith(
                        [](state::Ref&, const widgets::ArtworkTintKey&) { return stageNoTint(); })}) {}

  std::unique_ptr<PlayerStage> stage(MediaKind kind, bool compact, bool withVideo = true) {
    MediaItem item({.id = "m1", .title = "Item", .kind = kind, .durationSeconds = 200});
    return std::make_unique<PlayerStage>(container_, "u1", item, withVideo ? videoController_ : nullptr, player_,
                                         compact, probe_.commands());
  }

  std::shared_ptr<plugins::VideoOutput> output_ = plugins::makeVideoOutput();
  // A controller whose player is gone: no picture, but a video stage.
  std::shared_ptr<VideoController> videoController_ =
      std::make_shared<VideoController>(std::weak_ptr<MpvPlayer>(), *output_);
  std::shared_ptr<test::FakePlayer> player_ = std::make_shared<test::FakePlayer>();
  state::ProviderContainer container_;
  StageProbe probe_;
};

TEST_F(PlayerStageWidgetTest, SizesComeFromTheWindow) {
  auto audio = stage(MediaKind::audio, false);
  audio->layoutFor(500, 900);
  EXPECT_EQ(audio->stageWidth(), 324);
  // The same tag as the mini player's artwork.
  Gtk::Widget* art = corvanta::test::findByName(*audio, "player-stage-artwork");
  ASSERT_NE(art, nullptr);
  EXPECT_EQ(artworkHeroTag(*art), "artwork-m1");
  auto video = stage(MediaKind::video, false);
  video->layoutFor(500, 900);
  // 414 high at most, but no wider than the window at 16 : 9.
  EXPECT_DOUBLE_EQ(video->stageHeight(), 500 / (16.0 / 9.0));
  video->layoutFor(1000, 900);
  EXPECT_DOUBLE_EQ(video->stageHeight(), 414);

  auto compactAudio = stage(MediaKind::audio, true);
  compactAudio->layoutFor(1280, 720);
  EXPECT_EQ(compactAudio->stageWidth(), 260);
  auto compactVideo = stage(MediaKind::video, true);
  compactVideo->layoutFor(1280, 720);
  EXPECT_DOUBLE_EQ(compactVideo->stageHeight(), 129.6);
  // Without a video controller a video shows its artwork, sized like audio.
  auto noPlayer = stage(MediaKind::video, true, false);
  noPlayer->layoutFor(1280, 720);
  EXPECT_EQ(noPlayer->videoStage(), nullptr);
  EXPECT_EQ(noPlayer->stageWidth(), 260);
}

TEST_F(PlayerStageWidgetTest, AudioGesturesFollowTheTextDirection) {
  auto audio = stage(MediaKind::audio, false);
  // Not the process's default direction, which a test before may have left right to left.
  audio->set_direction(Gtk::TEXT_DIR_LTR);
  audio->fling(-500);  // to the left: forward in English
  audio->fling(200);   // too slow
  audio->fling(std::nullopt);
  audio->set_direction(Gtk::TEXT_DIR_RTL);
  audio->fling(500);  // to the right: forward in Persian
  audio->fling(-500);
  audio->doubleTapAt(10);
  audio->longPressBegin();
  audio->longPressEnd();
  EXPECT_EQ(probe_.calls, (std::vector<std::string>{"next", "next", "previous", "favourite", "actions"}));
  EXPECT_TRUE(probe_.speeds.empty());
}

TEST_F(PlayerStageWidgetTest, VideoDoubleTapsSeekByThirdsAndRestartTheRipple) {
  auto video = stage(MediaKind::video, false);
  video->layoutFor(500, 900);  // 500 wide
  video->doubleTapAt(500.0 / 3);   // exactly one third: the middle
  EXPECT_EQ(probe_.calls, std::vector<std::string>{"favourite"});
  EXPECT_EQ(video->ripple(), nullptr);
  video->doubleTapAt(1000.0 / 3);  // exactly two thirds: forward
  auto* first = video->ripple();
  ASSERT_NE(first, nullptr);
  video->doubleTapAt(480);
  EXPECT_EQ(video->rippleCount(), 2);
  EXPECT_NE(video->ripple(), nullptr);
  EXPECT_EQ(video->ripple()->direction(), SeekRippleDirection::forward);
  video->doubleTapAt(20);
  EXPECT_EQ(video->ripple()->direction(), SeekRippleDirection::backward);
  EXPECT_EQ(probe_.seeks, (std::vector<microseconds>{10s, 10s, -10s}));
  // No position known: the favourite.
  video->doubleTapAt(std::nullopt);
  EXPECT_EQ(probe_.calls.back(), "favourite");
  // Flings do nothing on a video.
  video->fling(-900);
  EXPECT_EQ(probe_.calls.size(), 2u);
}

TEST_F(PlayerStageWidgetTest, LongPressOnAVideoPlaysAtDoubleSpeedWhileHeld) {
  auto video = stage(MediaKind::video, false);
  video->setSpeed(1.25);
  video->longPressBegin();
  video->setSpeed(2.0);  // what the controller publishes meanwhile
  video->longPressEnd();
  video->longPressEnd();  // a second end (cancel after release) changes nothing
  EXPECT_EQ(probe_.speeds, (std::vector<double>{2.0, 1.25}));
  EXPECT_TRUE(std::find(probe_.calls.begin(), probe_.calls.end(), "actions") == probe_.calls.end());
}

TEST(DoubleTapSeekRippleTest, CallsDoneOnlyWhileItExists) {
  widgets::ManualFrames frames;
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  int kept = 0, dropped = 0;
  auto* keptRipple = new DoubleTapSeekRipple(SeekRippleDirection::forward, 550ms, [&kept] { ++kept; });
  auto* droppedRipple = new DoubleTapSeekRipple(SeekRippleDirection::backward, 550ms, [&dropped] { ++dropped; });
  frames.advance(16ms);
  frames.advance(165ms);  // 30 % in: fully shown
  EXPECT_NEAR(keptRipple->opacityNow(), 1.0, 0.05);
  delete droppedRipple;  // its stage went away
  frames.advance(400ms);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  EXPECT_NEAR(keptRipple->scaleNow(), 1.15, 1e-9);
  delete keptRipple;
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
}

TEST_F(PlayerStageWidgetTest, VideoStageOverlaysFitAndControls) {
  corvanta::test::FakeTimer timer;
  auto* stage = Gtk::make_managed<VideoStage>(videoController_, player_, VideoTransport{});
  stage->setTimer(timer);
  auto window = corvanta::test::showInWindow(*stage, 480, 270);
  EXPECT_DOUBLE_EQ(stage->aspectRatio(), 16.0 / 9.0);
  player_->reportPicture(PictureSize{640, 480});
  EXPECT_DOUBLE_EQ(stage->aspectRatio(), 4.0 / 3.0);
  player_->reportPicture(PictureSize{640, 0});
  EXPECT_DOUBLE_EQ(stage->aspectRatio(), 16.0 / 9.0);

  player_->reportBuffering(true);
  EXPECT_TRUE(stage->showsBuffering());
  player_->reportBuffering(false);
  EXPECT_FALSE(stage->showsBuffering());

  // The end shows replay; replay starts from 0 on the player itself; the overlay goes once the
  // player says it is no longer completed.
  player_->reportPosition(200s);
  player_->reportCompleted();
  EXPECT_TRUE(stage->showsReplay());
  Gtk::Widget* replayButton = corvanta::test::findByName(*stage, "video-replay");
  ASSERT_NE(replayButton, nullptr);
  EXPECT_EQ(corvanta::test::readingOf(*replayButton), "push button 'Replay'");
  stage->replay();
  EXPECT_EQ(player_->seeks.back(), 0us);
  EXPECT_EQ(player_->plays, 1);
  player_->reportNotCompleted();
  EXPECT_FALSE(stage->showsReplay());

  // Fit toggles between contain and cover; the fit button follows its stage.
  auto* fit = Gtk::make_managed<VideoFitButton>();
  Gtk::Box holder;
  holder.add(*fit);
  EXPECT_FALSE(fit->get_visible());  // no stage above it
  holder.remove(*fit);
  EXPECT_EQ(stage->fitMode(), VideoFitMode::contain);
  stage->toggleFit();
  EXPECT_EQ(stage->fitMode(), VideoFitMode::cover);

  // The bar shows on pointer motion and hides 3 s after it stops.
  EXPECT_FALSE(stage->controlsShown());
  stage->pointerMoved();
  EXPECT_TRUE(stage->controlsShown());
  timer.advance(2900ms);
  stage->pointerMoved();
  timer.advance(2900ms);
  EXPECT_TRUE(stage->controlsShown());
  timer.advance(200ms);
  EXPECT_FALSE(stage->controlsShown());

  // Idle is held off only while a video plays.
  player_->reportPlaying(true);
  EXPECT_TRUE(stage->inhibitingIdle());
  player_->reportPlaying(false);
  EXPECT_FALSE(stage->inhibitingIdle());
}

TEST_F(PlayerStageWidgetTest, FullScreenSwapsTheWindowContentAndBack) {
  Gtk::Box page;
  auto* stage = Gtk::make_managed<VideoStage>(videoController_, player_, VideoTransport{});
  page.pack_start(*stage, true, true);
  auto window = corvanta::test::showInWindow(page, 400, 600);
  stage->setFullScreen(true);
  corvanta::test::settle();
  EXPECT_TRUE(stage->fullScreen());
  EXPECT_NE(window->get_child(), &page);
  EXPECT_TRUE(stage->handleEscape());
  corvanta::test::settle();
  EXPECT_FALSE(stage->fullScreen());
  EXPECT_EQ(window->get_child(), &page);
  EXPECT_FALSE(stage->handleEscape());

  // A tall window made wide enters full screen; the first reading only records.
  stage->toplevelResized(400, 600);
  stage->toplevelResized(900, 600);
  corvanta::test::settle();
  EXPECT_TRUE(stage->fullScreen());
  stage->setFullScreen(false);
  corvanta::test::settle();
  EXPECT_EQ(window->get_child(), &page);
}

TEST(VideoControlsTest, TracksAndSpeedMenus) {
  auto en = l10n::lookupAppLocalizations("en");
  auto player = std::make_shared<test::FakePlayer>();
  PlayerTracks tracks;
  EXPECT_FALSE(videoTracksButtonShown(tracks));  // only "auto" and "no"
  tracks.audio.push_back({"1", "", "eng"});
  EXPECT_FALSE(videoTracksButtonShown(tracks));
  tracks.subtitle.push_back({"1", "<b>Director's</b>", ""});
  tracks.subtitleId = "1";
  ASSERT_TRUE(videoTracksButtonShown(tracks));
  auto menu = videoTracksMenu(tracks, *en, player);
  // No audio section for one audio track; titles stay plain text.
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_TRUE(menu[0].header);
  EXPECT_EQ(menu[0].label, en->videoTracksSubtitles());
  EXPECT_EQ(menu[1].checked, false);
  EXPECT_EQ(menu[2].label, "<b>Director's</b>");
  EXPECT_EQ(menu[2].checked, true);

  tracks.audio.push_back({"2", "", ""});
  menu = videoTracksMenu(tracks, *en, player);
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[1].label, "eng");
  EXPECT_EQ(menu[2].label, "#2");

  // The speed menu checks within 0.05 and sets the player's rate alone.
  auto speeds = videoSpeedMenu(1.27, *en, player);
  ASSERT_EQ(speeds.size(), 6u);
  EXPECT_EQ(speeds[3].checked, true);
  EXPECT_EQ(speeds[2].checked, false);
  speeds[5].action();
  EXPECT_EQ(player->rates, std::vector<double>{2.0});

  // The tracks button follows the player's track list.
  VideoTracksButton button(player);
  EXPECT_FALSE(button.get_visible());
  player->reportTracks(tracks);
  EXPECT_TRUE(button.get_visible());

  // The backward seek at 4 s goes to 0.
  VideoSeekButton back(player, false);
  player->reportPosition(4s);
  back.clicked();
  EXPECT_EQ(player->seeks.back(), 0us);
  VideoSeekButton forward(player, true);
  forward.clicked();
  EXPECT_EQ(player->seeks.back(), 10s);
}

// ---- the backdrop ----

class ArtworkBackdropWidgetTest : public ::testing::Test {
 protected:
  std::unique_ptr<state::ProviderContainer> containerWith(std::optional<std::string> file) {
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        artwork::mediaArtworkFileProvider.overrideWith(
            [file](state::Ref&, const artwork::MediaArtworkKey&) { return stageArtworkAt(file); }),
        widgets::mediaArtworkTintProvider.overrideWith(
            [](state::Ref&, const widgets::ArtworkTintKey&) { return stageNoTint(); })});
  }
  corvanta::test::TempDir dir_;
};

TEST_F(ArtworkBackdropWidgetTest, GradientWithoutAFileBlurredWithOneAndGradientForACorruptOne) {
  struct Case {
    std::string name;
    std::optional<std::string> contents;
    bool blurred;
  } cases[] = {{"none", std::nullopt, false},
               {"art.png", corvanta::test::pngBytes(64, 0x2080E0FF), true},
               {"corrupt.png", std::string("not a picture"), false}};
  for (const auto& c : cases) {
    std::optional<std::string> file;
    if (c.contents) {
      dir_.write(c.name, *c.contents);
      file = dir_.file(c.name);
    }
    auto container = containerWith(file);
    // The media id differs per case, so no cached picture answers.
    auto* backdrop = Gtk::make_managed<ArtworkBackdrop>(*container, "u1", "backdrop-" + c.name);
    auto window = corvanta::test::showInWindow(*backdrop, 320, 240);
    corvanta::test::runUntil([&] { return backdrop->settled(); }, std::chrono::seconds(5));
    corvanta::test::settle();
    EXPECT_EQ(backdrop->showsPicture(), c.blurred) << c.name;
    window.reset();
    container.reset();
  }
}

TEST(BackdropBlurTest, ABlurredPictureCoversThePageReduced) {
  corvanta::test::TempDir dir;
  dir.write("art.png", corvanta::test::pngBytes(512, 0xFF0000FF));
  GdkPixbuf* page = decodeBlurredBackdrop(dir.file("art.png"), 1280, 720);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(page), 80);
  EXPECT_EQ(gdk_pixbuf_get_height(page), 45);
  // A one-colour picture stays that colour under the blur.
  const guchar* px = gdk_pixbuf_get_pixels(page) + 22 * gdk_pixbuf_get_rowstride(page) + 40 * 4;
  EXPECT_EQ(px[0], 0xFF);
  EXPECT_EQ(px[1], 0x00);
  g_object_unref(page);
  dir.write("bad.png", "no");
  EXPECT_EQ(decodeBlurredBackdrop(dir.file("bad.png"), 1280, 720), nullptr);
  EXPECT_EQ(decodeBlurredBackdrop(dir.file("missing.png"), 1280, 720), nullptr);

  // The tint at 0.26 over the background, else the seal palette's start colour of the id.
  EXPECT_EQ(backdropColor(0xFFFFFFFFu, "x", true, 0xFF000000u), theme::over(0x42FFFFFFu, 0xFF000000u));
  EXPECT_EQ(backdropColor(std::nullopt, "x", false, 0xFFFFFFFFu),
            theme::over(theme::withAlpha(artwork::TrackSealPalette::forMediaId("x", false).start, 0.26), 0xFFFFFFFFu));
}

}  // namespace
}  // namespace corvanta::playback
