// Renders the player's stage over its backdrop (audio, with the seek bar, a marked row and a failure
// sentence) and the video stage playing a real clip, in English and Persian, light and dark. `make
// gallery` saves the pictures for a person to look at.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/localizations.h"
#include "core/artwork/artwork_providers.h"
#include "core/state/provider.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/video_controller.h"
#include "features/playback/presentation/artwork_backdrop.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "features/playback/presentation/playback_failure_text.h"
#include "features/playback/presentation/player_stage.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "l10n/localization_scope.h"
#include "plugins/video_output/video_output.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;

// Builds the audio page and, when a player library and a generated clip are available, the video
// page, once for each pairing of language and brightness: four passes. Each pass makes its own
// theme applier, localization scope and provider container, whose overrides replace the real
// artwork and tint lookups. Artwork, tracks and subtitles arrive asynchronously, so a page is
// built, shown in a window, and then the main loop runs until the wanted state is reached, before
// anything is checked or captured.
async::Task<artwork::ArtworkFile> galleryArtworkAt(std::optional<std::string> path) { co_return path; }
async::Task<std::optional<theme::Argb>> galleryNoTint() { co_return std::nullopt; }

GALLERY_TEST(PlayerStageGalleryTest, AudioAndVideoStagesInBothLanguages) {
  // Null when no pictures are wanted: the pages are still built and checked, and only the saving
  // is skipped.
  const char* dir = corvanta::test::galleryDir();
  corvanta::test::TempDir files;
  const std::string art = files.file("art.png");
  // A two-colour cover, so the blur shows.
  {
    auto cover = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 256, 256);
    // The fill value is 0xRRGGBBAA; this pixbuf has no alpha channel, so the last byte has no
    // effect.
    cover->fill(0xD96A3BFF);
    Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 128, 256)->copy_area(0, 0, 0, 0, cover, 0, 0);
    auto half = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 128, 256);
    half->fill(0x2B1D52FF);
    // Covers columns 0 to 127 with the dark half, leaving 128 to 255 orange.
    half->copy_area(0, 0, 128, 256, cover, 0, 0);
    cover->save(art, "png");
  }
  const std::string clip = files.file("clip.mkv");
  // The clip is only generated when a player library was found. If either step fails, the video
  // block is skipped and the audio pages are still drawn.
  const bool haveVideo = test::testPlayerLibrary() && test::makeVideo(clip, 30.0);

  for (const char* language : {"en", "fa"}) {
    for (bool dark : {false, true}) {
      theme::ThemeApplier applier;
      applier.apply(dark ? theme::CorvantaTheme::darkFor(language) : theme::CorvantaTheme::lightFor(language));
      l10n::LocalizationScope scope;
      scope.setLocale(language);
      const auto direction = std::string(language) == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR;
      // Widgets without a direction of their own take this process-wide default, so it is set
      // before any widget of the pass is built.
      Gtk::Widget::set_default_direction(direction);
      state::ProviderContainer container({artwork::mediaArtworkFileProvider.overrideWith(
                                              [art](state::Ref&, const artwork::MediaArtworkKey& key) {
                                                return galleryArtworkAt(key.mediaId == "song" ? std::optional(art)
                                                                                              : std::nullopt);
                                              }),
                                          widgets::mediaArtworkTintProvider.overrideWith(
                                              [](state::Ref&, const widgets::ArtworkTintKey&) { return galleryNoTint(); }),
                                          nowPlayingIndexProvider.overrideWithValue(NowPlayingIndex::create())});
      // The id is the one given to the NowPlayingMarker below, which is how that row comes to be
      // marked.
      NowPlayingIndex::of(container)->update(NowPlayingReading{"song", true});
      const std::string name = std::string(language) + (dark ? "-dark" : "-light");

      // The audio page: backdrop, stage, seek bar, a marked row, the failure sentence.
      {
        auto page = std::make_unique<Gtk::Overlay>();
        widgets::provideLocalizationScope(*page, scope);
        auto* backdrop = Gtk::make_managed<ArtworkBackdrop>(container, "u1", "song");
        // The overlay's main child lies underneath; the column added later with add_overlay is
        // drawn over it.
        page->add(*backdrop);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
        column->set_valign(Gtk::ALIGN_CENTER);
        column->set_halign(Gtk::ALIGN_CENTER);
        library::MediaItem song({.id = "song", .title = "Golden Hour", .kind = library::MediaKind::audio});
        // An audio stage needs neither a video controller nor a player, hence the two nulls. The
        // commands stay empty because no gesture is sent to it.
        auto* stage = Gtk::make_managed<PlayerStage>(container, "u1", song, nullptr, nullptr, false, StageCommands{});
        column->pack_start(*stage, false, false);
        auto* bar = Gtk::make_managed<WaveformSeekBar>("song", 48);
        bar->set_size_request(340, 48);
        bar->setTimes(72s, 120s, 200s);
        column->pack_start(*bar, false, false);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        auto* thumb = Gtk::make_managed<Gtk::DrawingArea>();
        thumb->set_size_request(48, 48);
        thumb->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
          // Nearly the cover's orange, 0xD96A3B: 0.85 × 255 is about 217, or 0xD9.
          cr->set_source_rgb(0.85, 0.42, 0.23);
          cr->paint();
          return true;
        });
        row->pack_start(*Gtk::make_managed<NowPlayingMarker>(container, "song", 8, *thumb), false, false);
        row->pack_start(*Gtk::make_managed<Gtk::Label>("Golden Hour"), false, false);
        column->pack_start(*row, false, false);
        auto* failure = Gtk::make_managed<Gtk::Label>();
        failure->set_line_wrap(true);
        failure->set_max_width_chars(40);
        column->pack_start(*failure, false, false);
        page->add_overlay(*column);
        auto window = corvanta::test::showInWindow(*page, 520, 900);
        // The sentence is looked up through the label, so it is set once the label sits inside the
        // page that carries the localization scope.
        failure->set_text(playbackFailureMessage(*failure, PlaybackFailure({.kind = PlaybackFailureKind::throttled})));
        // Settling alone is not enough: a backdrop that falls back to its gradient settles too,
        // without showing a picture.
        corvanta::test::runUntil([&] { return backdrop->settled() && backdrop->showsPicture(); }, 5s);
        corvanta::test::settle();
        // The widget test gets the same 324 from a 500 by 900 layout, so the 20 extra pixels of
        // width here make no difference.
        EXPECT_EQ(stage->stageWidth(), 324);
        auto picture = corvanta::test::renderWidget(*page);
        ASSERT_TRUE(picture);
        if (dir) picture->save(std::string(dir) + "/player-audio-" + name + ".png", "png");
      }

      // The video stage playing a clip, with its bar shown.
      if (haveVideo) {
        std::string error;
        // With mpv's null audio output the clip makes no sound, and its libmpv video output hands
        // frames to the embedding program instead of opening a window.
        auto player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "libmpv"}, &error);
        ASSERT_NE(player, nullptr) << error;
        auto output = plugins::makeVideoOutput();
        // The controller is handed the output by reference, not a share in it, so the output is
        // declared first and destroyed after it.
        auto controller = std::make_shared<VideoController>(player, *output);
        auto page = std::make_unique<Gtk::Overlay>();
        widgets::provideLocalizationScope(*page, scope);
        // The artwork override has no file for "clip", so this backdrop is the gradient.
        page->add(*Gtk::make_managed<ArtworkBackdrop>(container, "u1", "clip"));
        library::MediaItem video({.id = "clip", .title = "Clip", .kind = library::MediaKind::video});
        auto* stage = Gtk::make_managed<PlayerStage>(container, "u1", video, controller, player, false, StageCommands{});
        page->add_overlay(*stage);
        auto window = corvanta::test::showInWindow(*page, 520, 900);
        player->open(clip, std::nullopt, {});
        // The list starts with the two entries "auto" and "no", so a third means the clip's own
        // subtitle track is known and "1" can be selected.
        corvanta::test::runUntil([&] { return player->state().tracks.subtitle.size() > 2; }, 5s);
        player->setSubtitleTrack("1", {});
        corvanta::test::runUntil([&] { return stage->videoStage()->subtitleText() == "Hello"; }, 4s);
        // The bar hides 3 s after the last motion, so this comes after the waits above, which
        // could outlast it. The 300 ms below fit well inside that time.
        stage->videoStage()->pointerMoved();
        // A few frames only: the playing video keeps the frame clock busy.
        const auto until = std::chrono::steady_clock::now() + 300ms;
        corvanta::test::runUntil([&] { return std::chrono::steady_clock::now() >= until; }, 1s);
        EXPECT_TRUE(stage->videoStage()->controlsShown());
        EXPECT_FALSE(stage->videoStage()->showsReplay());
        if (dir) {
          // GL is drawn straight to the window: read the screen back for it.
          auto shot = Gdk::Pixbuf::create(window->get_window(), 0, 0, 520, 900);
          if (shot) shot->save(std::string(dir) + "/player-video-" + name + ".png", "png");
        }
        // Playback stops and the window goes first; the main loop is then drained while the
        // player, controller and output still exist, so work already queued does not run after
        // they are gone.
        player->stop({});
        window.reset();
        corvanta::test::drainMainLoop();
      }
      // Puts the default back, as it would otherwise carry over into tests run later in the same
      // process.
      Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    }
  }
}

}  // namespace
}  // namespace corvanta::playback
