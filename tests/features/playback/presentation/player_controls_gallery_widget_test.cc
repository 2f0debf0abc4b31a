// Renders the mini player's three forms, the transport and tools, the sleep-timer sheet and the
// caption panel in English and Persian, light and dark. With CORVANTA_GALLERY_DIR set, the
// pictures are saved there as PNG files for a person to look at.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "core/artwork/artwork_providers.h"
#include "core/state/provider.h"
#include "features/playback/presentation/caption_panel.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/player_transport.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;

// No artwork for any key, so the pictures depend on no image file.
async::Task<artwork::ArtworkFile> controlsGalleryNoArt() { co_return std::nullopt; }
async::Task<std::optional<theme::Argb>> controlsGalleryTint() { co_return theme::Argb{0xFF8A4FD9}; }

// Four passes, two languages by two brightnesses, each with its own theme, container and window,
// and two pictures from each: eight in all. The assertions only require that a picture was
// rendered; how it looks is left to the person.
GALLERY(PlayerControlsGalleryTest, FormsSheetsAndCaptionsInBothLanguages) {
  // May be null: both pictures are still rendered and asserted, and only the saving is skipped.
  const char* dir = corvanta::test::galleryDir();
  for (const char* language : {"en", "fa"}) {
    for (bool dark : {false, true}) {
      theme::ThemeApplier applier;
      applier.apply(dark ? theme::CorvantaTheme::darkFor(language) : theme::CorvantaTheme::lightFor(language));
      // Declared before the window, so it is still alive when the window is destroyed at the end
      // of the pass.
      l10n::LocalizationScope scope;
      scope.setLocale(language);
      const bool persian = std::string(language) == "fa";
      // Direction is a GTK default separate from the locale, so it is set on its own, before the
      // pass creates its widgets.
      Gtk::Widget::set_default_direction(persian ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      state::ProviderContainer container(
          {artwork::mediaArtworkFileProvider.overrideWith(
               [](state::Ref&, const artwork::MediaArtworkKey&) { return controlsGalleryNoArt(); }),
           widgets::mediaArtworkTintProvider.overrideWith(
               [](state::Ref&, const widgets::ArtworkTintKey&) { return controlsGalleryTint(); })});
      // Gives, for example, `fa-dark`, which ends up in `player-controls-fa-dark.png`.
      const std::string name = std::string(language) + (dark ? "-dark" : "-light");
      auto player = std::make_shared<test::FakePlayer>();
      PlaybackCommands commands;
      // The lambda holds its own reference to the fake player, so copies of `commands` keep it
      // alive.
      commands.player = [player] { return player; };
      commands.canGoPrevious = [] { return true; };
      PlaybackState::Fields f;
      f.current = library::MediaItem({.id = "m1",
                                      .title = persian ? "نوای شب" : "Morning Light",
                                      .artist = persian ? "همایون" : "Anna Reed",
                                      .kind = library::MediaKind::audio});
      // 72 s of 180 s is 40 % played and 120 s is two thirds buffered, so the played, buffered and
      // remaining parts can be told apart.
      f.position = 72s;
      f.buffered = 120s;
      f.duration = 180s;
      f.playing = true;
      f.hasNext = true;
      f.shuffle = true;
      f.repeat = PlaybackRepeatMode::all;
      f.speed = 1.25;
      // Counted from the real clock, so about 14 minutes are left whenever this runs. The cast is
      // needed where the system clock ticks finer than microseconds, as that conversion is not
      // implicit.
      f.sleepTimerEndsAt = time::DateTime::local(
          std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()) + 14min);
      const PlaybackState state(f);

      // The page sits inside the overlay host because the sheet opened later needs one to appear
      // over it; the same host closes it again.
      auto* host = Gtk::make_managed<widgets::OverlayHost>();
      widgets::provideLocalizationScope(*host, scope);
      auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
      page->set_margin_top(16);
      host->add(*page);
      for (bool desktop : {false, true}) {
        for (bool compact : {false, true}) {
          // Leaves three forms: mobile, compact mobile and desktop.
          if (desktop && compact) continue;
          MiniPlayerInputs inputs;
          inputs.desktop = desktop;
          inputs.compact = compact;
          auto* mini = Gtk::make_managed<MiniPlayerHost>(container, "u1", inputs, commands);
          // The constructor takes no playback state, so the mini player gets it here.
          mini->present(state);
          page->pack_start(*mini, false, false);
        }
      }
      auto* transport = Gtk::make_managed<TransportRow>(state, commands, false);
      transport->update(state);
      page->pack_start(*transport, false, false);
      auto* scrubber = Gtk::make_managed<AudioScrubber>("m1", state, commands);
      scrubber->set_margin_start(24);
      scrubber->set_margin_end(24);
      page->pack_start(*scrubber, false, false);
      ToolsRowOptions tools;
      // Nothing is clicked in this test, so empty callbacks are enough.
      tools.toggleQueue = [] {};
      tools.sendFile = [] {};
      auto* row = Gtk::make_managed<ToolsRow>(state, commands, tools);
      row->update(state);
      page->pack_start(*row, false, false);
      CaptionPanelInputs caption;
      // Mixes scripts in both languages and includes a line without a time. At 25 s the last time
      // reached is 20 s, the Persian line; the next is 90 s.
      caption.caption = "[00:05.00] The night is long\n[00:20.00] شب است و ماه پیداست\n(instrumental)\n[01:30.00] Good night";
      caption.hashtags = {"lyrics", "شب"};
      caption.position = 25s;
      caption.duration = 180s;
      auto* panel = Gtk::make_managed<CaptionPanel>(caption);
      panel->set_margin_start(24);
      page->pack_start(*panel, false, false);
      auto window = corvanta::test::showInWindow(*host, 900, 1100);
      // On the page colour, as the controls sit in the program's window.
      corvanta::test::paintAsProgramWindow(*window);
      // Lets pending layout and drawing finish before the picture is taken.
      corvanta::test::settle();
      auto picture = corvanta::test::renderWidget(*window);
      ASSERT_TRUE(picture);
      if (dir) picture->save(std::string(dir) + "/player-controls-" + name + ".png", "png");

      // The sleep-timer sheet over the page, in the desktop window.
      corvanta::test::showAtDesktopSize(*window);
      // Changes the fields to the other kind of timer, stopping after the current track. Only the
      // sheet receives this new state; the page behind it was given the 14-minute one.
      f.sleepTimerEndsAt.reset();
      f.sleepAfterCurrentTrack = true;
      showSleepTimerSheet(*row, PlaybackState(f), commands);
      corvanta::test::settle();
      auto sheet = corvanta::test::renderWidget(*window);
      ASSERT_TRUE(sheet);
      if (dir) sheet->save(std::string(dir) + "/player-sleep-sheet-" + name + ".png", "png");
      // The sheet is closed and the loop settled while the window, `commands` and `container`
      // still exist, as they all end with this pass.
      host->closeAllModals();
      corvanta::test::settle();
    }
  }
  // The default direction belongs to the whole process and the last pass leaves it right to left,
  // which would turn round the widgets of later tests.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::playback
