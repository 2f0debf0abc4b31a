// The full player page over a real playback controller (with a fake player) as real GTK widgets under
// Xvfb: its arrangements by size and text scale, drag to close, paging, the status line and the
// picture-in-picture flag.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/tween.h"
#include "core/artwork/artwork_providers.h"
#include "core/async/awaiters.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/data/system_media_session.h"
#include "features/playback/presentation/caption_panel.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/player_transport.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/playback/domain/playback_failure_message.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/playback/presentation/playback_rig.h"
#include "tests/support/critical_watch.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;

MediaItem pageSong(int n, std::string caption = {}) {
  return MediaItem({.id = "s" + std::to_string(n), .title = "Song " + std::to_string(n), .artist = "Artist",
                    .kind = MediaKind::audio, .durationSeconds = 200, .caption = caption});
}
MediaItem pageClip(int n) {
  return MediaItem({.id = "c" + std::to_string(n), .title = "Clip " + std::to_string(n), .kind = MediaKind::video,
                    .durationSeconds = 600});
}

async::Task<artwork::ArtworkFile> pageArtworkAt(std::optional<std::string> path) { co_return path; }
async::Task<std::optional<theme::Argb>> pageNoTint() { co_return std::nullopt; }

// A two-colour cover, so that the backdrop and the artwork show.
std::string pageCover(const corvanta::test::TempDir& dir) {
  const std::string cover = dir.file("cover.png");
  auto picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 256, 256);
  picture->fill(0xD96A3BFF);
  auto half = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 128, 256);
  half->fill(0x2B1D52FF);
  half->copy_area(0, 0, 128, 256, picture, 0, 0);
  picture->save(cover, "png");
  return cover;
}

class PlayerScreenTest : public ::testing::Test, protected rig::PlaybackRig {
 protected:
  PlayerScreenTest()
      : rig::PlaybackRig({artwork::mediaArtworkFileProvider.overrideWith(
                              [this](state::Ref&, const artwork::MediaArtworkKey&) { return pageArtworkAt(cover); }),
                          widgets::mediaArtworkTintProvider.overrideWith(
                              [](state::Ref&, const widgets::ArtworkTintKey&) { return pageNoTint(); })}) {}
  ~PlayerScreenTest() override {
    window.reset();
    corvanta::test::drainMainLoop();
    Gtk::Settings::get_default()->property_gtk_xft_dpi() = -1;
  }

  PlayerScreen& show(int width, int height, PlayerScreenInputs inputs = {}) {
    inputs.userId = "u1";
    if (!inputs.close) inputs.close = [this] { ++closes; };
    host = Gtk::make_managed<widgets::OverlayHost>();
    widgets::provideLocalizationScope(*host, scope);
    auto* page = Gtk::make_managed<PlayerScreen>(*container, std::move(inputs));
    host->add(*page);
    window = corvanta::test::showInWindow(*host, width, height);
    corvanta::test::settle();
    return *page;
  }

  corvanta::test::TempDir coverDir;
  std::string cover = pageCover(coverDir);
  l10n::LocalizationScope scope;
  widgets::OverlayHost* host = nullptr;
  std::unique_ptr<Gtk::Window> window;
  int closes = 0;
};

TEST(PlayerScreenRulesTest, PanesStageColumnsAndCondensing) {
  struct Size {
    double w, h;
    bool two;
  };
  for (const Size& s : {Size{899, 1000, false}, Size{900, 1000, true}, Size{700, 600, true}, Size{599, 400, false},
                        Size{600, 600, false}, Size{601, 600, true}})
    EXPECT_EQ(playerTwoPanes(s.w, s.h), s.two) << s.w << "x" << s.h;
  EXPECT_DOUBLE_EQ(playerStageColumnWidth(1000), 420);
  EXPECT_DOUBLE_EQ(playerStageColumnWidth(2000), 520);
  EXPECT_DOUBLE_EQ(playerStageColumnWidth(900), 378);
  EXPECT_DOUBLE_EQ(playerStageColumnWidth(600), 360);
  // Audio: 280 × s, at most 55 % of the height; video: 160 + 160 × s' held to 320…420.
  EXPECT_DOUBLE_EQ(playerQueueStageHeight(false, 1000, 1.0), 280);
  EXPECT_DOUBLE_EQ(playerQueueStageHeight(false, 1000, 2.0), 448);
  EXPECT_DOUBLE_EQ(playerQueueStageHeight(false, 400, 1.0), 220);
  EXPECT_DOUBLE_EQ(playerQueueStageHeight(true, 1000, 1.0), 320);
  EXPECT_DOUBLE_EQ(playerQueueStageHeight(true, 1000, 2.0), 384);
  EXPECT_DOUBLE_EQ(playerQueueStageHeight(true, 500, 1.4), 320);
  EXPECT_TRUE(playerCondensed(false, false, true, 1.0));
  EXPECT_TRUE(playerCondensed(false, false, false, 1.5));
  EXPECT_FALSE(playerCondensed(false, false, false, 1.49));
  EXPECT_FALSE(playerCondensed(false, true, true, 2.0));
  EXPECT_FALSE(playerCondensed(true, false, true, 2.0));
}

TEST_F(PlayerScreenTest, TheWindowSizeChoosesOneOrTwoPanes) {
  play({pageSong(0), pageSong(1)}, 0);
  struct Case {
    int w, h;
    bool two;
    int column;  // the stage column's width in two panes
  };
  for (const Case& c : {Case{899, 1000, false, 0}, Case{900, 1000, true, 378}, Case{700, 600, true, 0},
                        Case{599, 400, false, 0}, Case{1000, 800, true, 420}}) {
    PlayerScreen& page = show(c.w, c.h);
    EXPECT_EQ(page.twoPanes(), c.two) << c.w << "x" << c.h;
    if (c.two) {
      if (c.column) {
        EXPECT_EQ(page.stageColumnWidth(), c.column) << c.w;
      }
      // Two panes always show the queue, without the queue tool or the list's close button.
      ASSERT_NE(page.queueList(), nullptr);
      ASSERT_NE(page.body()->tools(), nullptr);
      EXPECT_EQ(page.body()->tools()->queueTool(), nullptr);
    } else {
      EXPECT_EQ(page.queueList(), nullptr);
      ASSERT_NE(page.body()->tools()->queueTool(), nullptr);
    }
    window.reset();
    corvanta::test::drainMainLoop();
  }
}

TEST_F(PlayerScreenTest, PositionUpdatesChangeThePageInPlace) {
  play({pageSong(0, "[00:01] first line\n[00:30] second line"), pageSong(1)}, 0);
  PlayerScreen& page = show(1000, 800);
  ASSERT_NE(page.queueList(), nullptr);
  const int arrangements = page.arrangements();
  PlayerQueueList* list = page.queueList();
  ASSERT_NE(page.body()->caption(), nullptr);
  const int captionBuilds = page.body()->caption()->builds();
  player->reportPosition(40s);
  corvanta::test::settle();
  EXPECT_EQ(page.arrangements(), arrangements);
  EXPECT_EQ(page.queueList(), list);
  EXPECT_EQ(page.body()->caption()->builds(), captionBuilds);
  EXPECT_EQ(page.body()->caption()->currentIndex(), std::optional<std::size_t>(1));

  // A new item builds the stage column again; the queue tool toggles the single-pane queue.
  corvanta::test::runTask(controller().next());
  corvanta::test::settle();
  EXPECT_GT(page.arrangements(), arrangements);
  EXPECT_EQ(page.body()->title()->get_text(), "Song 1");
}

// Two videos in a row: the play button's change of shape, begun as the first one ends, is still
// running when the next item's page takes the button away.
TEST_F(PlayerScreenTest, TheNextVideoReplacesAPlayButtonMidChangeQuietly) {
  play({pageClip(0), pageClip(1)}, 0);
  player->reportPlaying(true);
  PlayerScreen& page = show(1000, 800);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  corvanta::test::CriticalWatch criticals;
  player->reportPlaying(false);
  corvanta::test::runTask(controller().next());
  corvanta::test::settle();
  EXPECT_EQ(page.body()->title()->get_text(), "Clip 1");
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  EXPECT_TRUE(criticals.messages().empty()) << criticals.text();
}

TEST_F(PlayerScreenTest, TheQueueToolShowsTheQueueUnderTheStage) {
  play({pageSong(0), pageSong(1)}, 0);
  PlayerScreen& page = show(480, 900);
  EXPECT_FALSE(page.queueShown());
  page.body()->tools()->queueTool()->clicked();
  corvanta::test::settle();
  EXPECT_TRUE(page.queueShown());
  ASSERT_NE(page.queueList(), nullptr);
  // Audio with the queue shown is condensed: no tools, no caption.
  EXPECT_TRUE(page.condensed());
  EXPECT_EQ(page.body()->tools(), nullptr);
  EXPECT_EQ(page.body()->get_allocated_height(), 280);
  page.setQueueShown(false);
  corvanta::test::settle();
  EXPECT_EQ(page.queueList(), nullptr);
  EXPECT_FALSE(page.condensed());
}

TEST_F(PlayerScreenTest, LargeTextCondensesANarrowAudioPageButKeepsToolsAndCaption) {
  Gtk::Settings::get_default()->property_gtk_xft_dpi() = 96 * 1024 * 3 / 2;
  play({pageSong(0, "Some words about the song"), pageSong(1)}, 0);
  PlayerScreen& page = show(480, 900);
  EXPECT_TRUE(page.condensed());
  EXPECT_FALSE(page.queueShown());
  EXPECT_NE(page.body()->tools(), nullptr);
  EXPECT_NE(page.body()->caption(), nullptr);
}

TEST_F(PlayerScreenTest, DraggingTheHeaderClosesOrSpringsBack) {
  play({pageSong(0)}, 0);
  PlayerScreen& page = show(480, 900);
  struct Case {
    double distance;
    std::optional<double> velocity;
    bool closes;
  };
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  for (const Case& c : {Case{141, 0, true}, Case{140, 100, false}, Case{20, 701, true}, Case{140, std::nullopt, false}}) {
    widgets::ManualFrames frames;
    closes = 0;
    page.dragBy(c.distance);
    EXPECT_DOUBLE_EQ(page.dragOffset(), c.distance);
    page.dragEnd(c.velocity);
    EXPECT_EQ(closes, c.closes ? 1 : 0) << c.distance;
    if (!c.closes) {
      EXPECT_TRUE(page.animatingBack());
      frames.advance(1ms);
      frames.advance(300ms);
      EXPECT_DOUBLE_EQ(page.dragOffset(), 0);
      EXPECT_FALSE(page.animatingBack());
    } else {
      page.dragBy(-1000);
    }
  }
  page.dragBy(-50);
  EXPECT_DOUBLE_EQ(page.dragOffset(), 0);
  page.dragBy(300);
  page.dragBy(300);
  EXPECT_DOUBLE_EQ(page.dragOffset(), 400);
  // A new drag stops the spring and follows at once.
  widgets::ManualFrames frames;
  page.dragEnd(0.0);
  EXPECT_EQ(closes, 1);
}

// Beside the page: asks for a frame at every frame and takes longer to draw than a frame lasts, as
// the window does with a playing video under software GL, so the main loop never goes idle.
class BusyFrames : public Gtk::DrawingArea {
 public:
  BusyFrames() { set_size_request(40, 40); }
  // Started once the window is up: a draining main loop would never end.
  void start() {
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      return true;
    });
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>&) override {
    const gint64 until = g_get_monotonic_time() + 40000;
    while (g_get_monotonic_time() < until) {
    }
    return true;
  }
};

// Without a close input the page leaves its navigator itself; a window that never idles must not
// hold back that, nor the page's arrangement for its size.
TEST_F(PlayerScreenTest, ThePageArrangesAndClosesWhileTheWindowNeverIdles) {
  play({pageSong(0)}, 0);
  host = Gtk::make_managed<widgets::OverlayHost>();
  widgets::provideLocalizationScope(*host, scope);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* navigator = Gtk::make_managed<widgets::Navigator>();
  navigator->push(*Gtk::make_managed<Gtk::Label>("under"), "under");
  row->pack_start(*navigator, true, true);
  auto* busy = Gtk::make_managed<BusyFrames>();
  row->pack_start(*busy, false, false);
  host->add(*row);
  window = corvanta::test::showInWindow(*host, 1100, 800);
  busy->start();

  PlayerScreenInputs inputs;
  inputs.userId = "u1";
  auto* page = Gtk::make_managed<PlayerScreen>(*container, std::move(inputs));
  navigator->push(*page, "player");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return page->twoPanes(); })) << "the page kept its first arrangement";
  auto* close = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*page, "player-close"));
  ASSERT_NE(close, nullptr);
  close->clicked();
  EXPECT_TRUE(corvanta::test::runUntil([&] { return navigator->depth() == 1; })) << "the page stayed";
}

TEST_F(PlayerScreenTest, NearTheEndOfTheQueueTheNextStateAsksForMore) {
  std::vector<MediaItem> songs;
  for (int i = 0; i < 30; ++i) songs.push_back(pageSong(i));
  int asked = 0;
  std::optional<async::Completion<int>> pending;
  PlayerScreenInputs inputs;
  inputs.onLoadMore = [&]() -> async::Task<int> {
    ++asked;
    auto start = [&pending](async::Completion<int> done) { pending.emplace(done); };
    co_return co_await async::fromCallback<int>(start);
  };
  const auto at = [&](int index) {
    PlaybackState::Fields f;
    f.current = songs[static_cast<std::size_t>(index)];
    f.queue = MediaQueue(songs);
    f.queueIndex = index;
    return PlaybackState(f);
  };
  // One pane without the queue: only the page's own trigger asks. Nothing plays, so only the
  // states given here arrive.
  PlayerScreen& page = show(480, 900, inputs);
  EXPECT_EQ(asked, 0);
  page.present(at(18));
  EXPECT_EQ(asked, 0);  // 11 left
  page.present(at(19));
  EXPECT_EQ(asked, 1);  // 10 left
  EXPECT_TRUE(page.paging().isLoadingMore);
  page.present(at(19));
  EXPECT_EQ(asked, 1);  // one page at a time
  ASSERT_TRUE(pending);
  pending->resolve(0);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(page.paging().isLoadingMore);
  EXPECT_FALSE(page.paging().hasMore);
  page.present(at(20));
  EXPECT_EQ(asked, 1);  // nothing more to load
}

TEST_F(PlayerScreenTest, AFailedPageShowsRetryAndWithoutPagingNothingIsAsked) {
  std::vector<MediaItem> songs;
  for (int i = 0; i < 12; ++i) songs.push_back(pageSong(i));
  PlayerScreenInputs inputs;
  inputs.onLoadMore = []() -> async::Task<int> { throw std::runtime_error("offline"); co_return 0; };
  play(songs, 5);
  PlayerScreen& page = show(1000, 800, inputs);
  player->reportPosition(3s);
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(page.paging().loadMoreFailed);
  EXPECT_TRUE(page.paging().hasMore);
  window.reset();
  corvanta::test::drainMainLoop();

  PlayerScreen& plain = show(1000, 800);
  player->reportPosition(4s);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(plain.paging().hasMore);
  EXPECT_FALSE(plain.paging().isLoadingMore);
}

TEST_F(PlayerScreenTest, TheStatusLineShowsFailuresWithTheirButtonsAndBuffering) {
  play({pageSong(0), pageSong(1)}, 0);
  PlayerScreen& page = show(480, 900);
  PlaybackStatusLine& line = page.body()->statusLine();
  EXPECT_EQ(line.text(), "");
  // Whatever the line shows, the controls under it keep their places, and a failure shows whole.
  const auto transportY = [&page] {
    int x = 0, y = 0;
    page.body()->transport()->translate_coordinates(page, 0, 0, x, y);
    return y;
  };
  const int playingY = transportY();
  const auto stays = [&](const char* what) {
    corvanta::test::settle();
    EXPECT_EQ(transportY(), playingY) << what;
    if (Gtk::Label* message = corvanta::test::findLabel(line, line.text()); message && line.retryButton())
      EXPECT_FALSE(message->get_layout()->is_ellipsized()) << what;
  };
  struct Case {
    std::optional<PlaybackFailureKind> kind;
    bool retry, support;
  };
  for (const Case& c : {Case{PlaybackFailureKind::gone, false, false}, Case{PlaybackFailureKind::unavailable, true, true},
                        Case{std::nullopt, true, false}, Case{PlaybackFailureKind::offline, true, false}}) {
    PlaybackState::Fields f = state().fields();
    f.hasError = true;
    f.failure = c.kind ? std::optional(PlaybackFailure(PlaybackFailure::Fields{.kind = *c.kind})) : std::nullopt;
    page.present(PlaybackState(f));
    EXPECT_FALSE(line.text().empty());
    EXPECT_EQ(line.retryButton() != nullptr, c.retry);
    EXPECT_EQ(line.supportButton() != nullptr, c.support);
    stays(line.text().c_str());
  }
  PlaybackState::Fields f = state().fields();
  f.buffering = true;
  page.present(PlaybackState(f));
  stays("loading");
  EXPECT_EQ(line.text(), "Loading…");
  EXPECT_TRUE(line.spinning());
  EXPECT_EQ(line.retryButton(), nullptr);
  // A page built for an item that has already failed, with no button beside its text, holds the
  // same room.
  f = state().fields();
  f.current = pageSong(1);
  f.hasError = true;
  f.failure = PlaybackFailure(PlaybackFailure::Fields{.kind = PlaybackFailureKind::gone});
  page.present(PlaybackState(f));
  corvanta::test::settle();
  EXPECT_EQ(page.body()->statusLine().retryButton(), nullptr);
  EXPECT_EQ(transportY(), playingY);
}

// A failed item's page, built before it is placed on the Persian page, says the failure in
// Persian, as the mini player does, and follows the language when it changes.
TEST_F(PlayerScreenTest, TheFailureLineSpeaksThePagesLanguage) {
  play({pageSong(0), pageSong(1)}, 0);
  scope.setLocale("fa");
  PlayerScreen& page = show(480, 900);
  PlaybackState::Fields f = state().fields();
  f.current = pageSong(1);
  f.hasError = true;
  f.failure = PlaybackFailure(PlaybackFailure::Fields{.kind = PlaybackFailureKind::unavailable});
  page.present(PlaybackState(f));
  corvanta::test::settle();
  const auto failureIn = [&](const char* language) {
    return playbackFailureMessage(*l10n::lookupAppLocalizations(language), f.failure, time::Instant{});
  };
  ASSERT_NE(failureIn("fa"), failureIn("en"));
  EXPECT_EQ(page.body()->statusLine().text(), failureIn("fa"));
  scope.setLocale("en");
  corvanta::test::settle();
  EXPECT_EQ(page.body()->statusLine().text(), failureIn("en"));
}

TEST_F(PlayerScreenTest, PictureInPictureFollowsChangesOfTheVideoFlagOnly) {
  play({pageSong(0), pageSong(1)}, 0);
  PlayerScreen& page = show(480, 900);
  EXPECT_EQ(page.pictureInPictureCalls(), 0);
  corvanta::test::runTask(controller().next());
  player->reportPosition(2s);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(page.pictureInPictureCalls(), 0);
  play({pageClip(0), pageClip(1)}, 0);
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(page.videoAllowed());
  EXPECT_EQ(page.pictureInPictureCalls(), 1);
  corvanta::test::runTask(controller().next());
  player->reportPosition(3s);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(page.pictureInPictureCalls(), 1);
  corvanta::test::runTask(controller().activateQueue(MediaKind::audio));
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(page.videoAllowed());
  EXPECT_EQ(page.pictureInPictureCalls(), 2);
}

TEST_F(PlayerScreenTest, WithoutACurrentItemThePageIsEmpty) {
  PlayerScreen& page = show(480, 900);
  EXPECT_EQ(page.body(), nullptr);
  EXPECT_EQ(page.queueList(), nullptr);
}

// Renders the page in one and two panes, audio and video, in English and Persian, light and dark.
// With CORVANTA_GALLERY_DIR set, the pictures are saved there for a person to look at.
GALLERY_TEST_F(PlayerScreenTest, GalleryOfOneAndTwoPanesAudioAndVideo) {
  const char* out = corvanta::test::galleryDir();
  std::vector<MediaItem> songs;
  for (int i = 0; i < 8; ++i) {
    MediaItem song({.id = "g" + std::to_string(i), .title = i == 0 ? "Golden Hour" : "Track " + std::to_string(i),
                    .artist = "Ava Lind", .kind = MediaKind::audio, .sourceTitle = "Evening Radio",
                    .durationSeconds = 214, .caption = "[00:01] The light falls slow\n[00:20] over the river"});
    songs.push_back(song);
  }
  std::vector<MediaItem> clips = {MediaItem({.id = "v1", .title = "Concert film", .artist = "Ava Lind",
                                             .kind = MediaKind::video, .sourceTitle = "Live Room",
                                             .durationSeconds = 1800})};
  for (const char* language : {"en", "fa"}) {
    for (bool dark : {false, true}) {
      theme::ThemeApplier applier;
      applier.apply(dark ? theme::CorvantaTheme::darkFor(language) : theme::CorvantaTheme::lightFor(language));
      scope.setLocale(language);
      Gtk::Widget::set_default_direction(std::string(language) == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      struct Shot {
        const char* name;
        bool video;
        int w, h;
      };
      for (const Shot& shot : {Shot{"audio-one-pane", false, 480, 900}, Shot{"audio-two-panes", false, corvanta::test::screenWidth(1100), corvanta::test::screenHeight(760)},
                               Shot{"video-one-pane", true, 480, 900}, Shot{"video-two-panes", true, corvanta::test::screenWidth(1100), corvanta::test::screenHeight(760)}}) {
        // Every picture shows the same moment: the first item of the queue 50 s in, with the length
        // the player reports for it once loaded. The player reports where it is ten times a second
        // while it plays, as libmpv does, and the state takes one report a second.
        const std::vector<MediaItem>& queue = shot.video ? clips : songs;
        player->durationOfEveryFile = std::chrono::seconds(queue[0].durationSeconds().value_or(0));
        play(queue, 0);
        auto reports = Glib::signal_timeout().connect(
            [this, at = std::chrono::microseconds(50s)]() mutable {
              player->reportPosition(at += 1ms);
              return true;
            },
            100);
        EXPECT_TRUE(corvanta::test::runUntil([&] { return state().position() >= 50s; }));
        reports.disconnect();
        PlayerScreen& page = show(shot.w, shot.h);
        EXPECT_EQ(page.twoPanes(), shot.w > 900);
        // Styled as under the program's root view (its current queue row, its buttons).
        host->get_style_context()->add_class("corvanta-root");
        corvanta::test::settle();
        auto picture = corvanta::test::renderWidget(*host);
        ASSERT_TRUE(picture);
        if (out)
          picture->save(std::string(out) + "/player-" + shot.name + "-" + language + (dark ? "-dark" : "-light") + ".png",
                        "png");
        window.reset();
        corvanta::test::drainMainLoop();
      }
    }
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::playback
