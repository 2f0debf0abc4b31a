// The transport controls of the mini player and the player page pressed with the display's real
// pointer (XTest) over real libmpv: the press has to reach the button the way a mouse's does.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <mpv/client.h>

#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "core/artwork/artwork_providers.h"
#include "core/network/network_providers.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/data/system_media_session.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/player_transport.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/support/main_loop.h"
#include "tests/support/real_pointer.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using library::MediaItem;
using library::MediaKind;

// These four coroutines finish without awaiting anything, so what they stand in for answers
// without a file or a network. The user id is the same "u1" that the mini player and the player
// page are given below; an empty optional means there is no artwork file and no tint.
async::Task<std::optional<std::string>> pointerUser() { co_return std::string("u1"); }
async::Task<artwork::ArtworkFile> pointerNoArtwork() { co_return std::nullopt; }
async::Task<std::optional<theme::Argb>> pointerNoTint() { co_return std::nullopt; }
async::Task<void> pointerSheetClosed() { co_return; }

// Gives the same token whether asked for the current one or a fresh one. The audio handler and the
// provider container each get an instance of their own, which is fine because it holds no state.
class PointerTokens final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { co_return "tok"; }
  async::Task<std::string> refresh() override { co_return "tok"; }
};

// Builds the queue item for one of the three known ids; any other id makes `names.at` throw. The
// last character of the id sets the length: "t2" gives 60 + 20 * 2 = 100 seconds, "t1" 80 and "t3"
// 120.
MediaItem tone(const std::string& id) {
  // Names and lengths of their own: the queue keeps only one of items that look alike.
  const std::map<std::string, std::pair<std::string, std::string>> names{
      {"t1", {"Morning Tide", "Ava"}}, {"t2", {"Harbour Lights", "Bruno"}}, {"t3", {"Quiet Fields", "Celeste"}}};
  const auto& [title, artist] = names.at(id);
  return MediaItem({.id = id, .title = title, .artist = artist, .kind = MediaKind::audio,
                    .durationSeconds = 60 + 20 * (id.back() - '0')});
}

// Three long tones playing through libmpv (no audio output), the second one current, behind a real
// playback controller; the favourite and add-to-playlist slots recorded.
class TransportRealPointerTest : public ::testing::Test {
 protected:
  // Builds from the bottom up: files, player, handler, container, then playback. A skip or a
  // failed ASSERT returns from here and the test body does not run, but gtest still calls
  // TearDown, which therefore has to cope with members that were never filled.
  void SetUp() override {
    if (!corvanta::test::realPointerAvailable()) GTEST_SKIP() << "runs on a display of its own";
    ASSERT_NE(test::testPlayerLibrary(), nullptr);
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir.file("support"), dir.file("cache")));
    for (const char* id : {"t1", "t2", "t3"}) {
      // The key has to be the id that `tone` puts in the queue, since that is how an item and its
      // file are matched.
      media->cached[id] = dir.file(std::string(id) + ".wav");
      ASSERT_TRUE(test::makeTone(media->cached[id], 60));
    }
    std::string error;
    player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "null"}, &error);
    ASSERT_NE(player, nullptr) << error;
    handler = std::make_unique<CorvantaAudioHandler>(
        session, CorvantaAudioHandler::Dependencies{.player = player,
                                                    .store = std::make_shared<test::FakeSessionStore>(),
                                                    .tokens = std::make_shared<PointerTokens>(),
                                                    .media = media,
                                                    .serviceBaseUrl = "http://127.0.0.1:9/api/v1"});
    auto preferences = std::make_shared<SharedPlaybackPreferences>(
        [] { return pointerUser(); }, storage::Preferences::openSync(dir.file("support/preferences.json")));
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(std::string("http://127.0.0.1:9/api/v1")),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<PointerTokens>())),
        playbackControllerProvider.overrideWith([this, preferences](state::Ref&) {
          PlaybackControllerServices services;
          services.handler = [this] { return handler.get(); };
          services.preferences = preferences;
          services.telemetryGeneration = [] { return std::uint64_t{0}; };
          return std::make_unique<PlaybackController>(services);
        }),
        artwork::mediaArtworkFileProvider.overrideWith(
            [](state::Ref&, const artwork::MediaArtworkKey&) { return pointerNoArtwork(); }),
        widgets::mediaArtworkTintProvider.overrideWith(
            [](state::Ref&, const widgets::ArtworkTintKey&) { return pointerNoTint(); }),
        library::playlistSeamsProvider.overrideWith([this](state::Ref&) {
          library::PlaylistSeams seams;
          // A plain lambda, not a coroutine: the entry is recorded as soon as the slot is called,
          // and the returned task only reports a sheet that has already closed.
          seams.showAddOneToPlaylistSheet = [this](Gtk::Widget&, MediaItem item) {
            calls.push_back("add " + item.id());
            return pointerSheetClosed();
          };
          return seams;
        }),
    });
    // The callback does nothing; what counts is the subscription, which is held for the whole test
    // and given up in TearDown before the container.
    keepPlayback = container->listen(playbackControllerProvider, [](const PlaybackState&) {});
    // Restoring has to finish before `play` is called, so that a restored session cannot arrive on
    // top of the queue set here.
    corvanta::test::runTask(controller().restored());
    const std::vector<MediaItem> queue{tone("t1"), tone("t2"), tone("t3")};
    // Starting with the middle item leaves a neighbour on either side, t1 and t3, so both skip
    // buttons have somewhere to go.
    ASSERT_TRUE(corvanta::test::runTask(controller().play(queue[1], queue)).ok());
    ASSERT_TRUE(playingIn("t2"));
  }

  // Takes things down from the user inwards: the widgets refer to the container, and the
  // container's controller refers to the handler, which was built with the player. The main loop
  // is drained after the window goes and again at the end, so that queued callbacks run while the
  // fixture's remaining members still exist. Each reset also works on an empty member, as after a
  // skipped SetUp.
  void TearDown() override {
    window.reset();
    corvanta::test::drainMainLoop();
    keepPlayback = {};
    container.reset();
    handler.reset();
    player.reset();
    corvanta::test::drainMainLoop();
  }

  PlaybackController& controller() { return container->controller(playbackControllerProvider); }
  const PlaybackState& state() { return container->read(playbackControllerProvider); }

  // libmpv's own word on whether it is paused.
  std::string mpvPause() {
    // libmpv allocates the string, so it is copied and then handed back to libmpv's own `free`. A
    // flag read as a string is "yes" or "no"; the "?" for a failed read equals neither, so both
    // `playingIn` and `pausedIn` go on waiting.
    char* value = nullptr;
    if (player->api().get_property(player->handle(), "pause", MPV_FORMAT_STRING, &value) < 0) return "?";
    std::string text = value;
    player->api().free(value);
    return text;
  }
  std::chrono::microseconds mpvPosition() { return player->state().position; }

  // `id` is current, shown playing, and libmpv plays it on.
  bool playingIn(const std::string& id) {
    // Holds the position seen when the item was first found playing; it stays empty until then. If
    // the wait runs out, the right side of the `||` adds a failure with the state of both the
    // controller and libmpv, and the comma makes the result false.
    const auto from = std::make_shared<std::optional<std::chrono::microseconds>>();
    return corvanta::test::runUntil([&] {
      if (!state().current() || state().current()->id() != id || !state().playing() || mpvPause() != "no") return false;
      // Being unpaused is not enough, the position must also move. If the first match is at 1.20
      // s, that becomes the mark, and a later poll at 1.25 s passes.
      if (!*from) *from = mpvPosition();
      return mpvPosition() > **from;
    }) || (ADD_FAILURE() << "now: " << (state().current() ? state().current()->id() : "none") << " next " << state().hasNext() << " queue " << state().queue().size() << " playing "
                         << state().playing() << " mpv pause " << mpvPause() << " at " << mpvPosition().count(),
           false);
  }
  bool pausedIn(const std::string& id) {
    // Asks the controller and libmpv alike, so a button that changed only the shown state would
    // not pass. Unlike `playingIn` it adds no failure of its own; the caller's EXPECT reports it.
    return corvanta::test::runUntil(
        [&] { return state().current() && state().current()->id() == id && !state().playing() && mpvPause() == "yes"; });
  }

  // The localization scope is put on the host before the content is added, so the content can find
  // its texts from the moment it has a parent.
  void show(Gtk::Widget& content, int width, int height) {
    host = Gtk::make_managed<widgets::OverlayHost>();
    widgets::provideLocalizationScope(*host, scope);
    host->add(content);
    window = corvanta::test::showInWindow(*host, width, height);
    corvanta::test::settle();
  }

  // Opens the window 1000 wide for the desktop form and 420 for the narrow one, then waits,
  // because the host may not have built its mini player yet when the window appears.
  void showMiniPlayer(bool desktop) {
    MiniPlayerInputs inputs;
    inputs.desktop = desktop;
    inputs.onToggleFavorite = [this](const MediaItem& item) -> async::Task<void> {
      calls.push_back("favourite " + item.id());
      co_return;
    };
    miniHost = Gtk::make_managed<MiniPlayerHost>(*container, std::optional<std::string>("u1"), inputs);
    show(*miniHost, desktop ? 1000 : 420, 200);
    EXPECT_TRUE(corvanta::test::runUntil([&] { return miniHost->miniPlayer() != nullptr; }));
  }
  // A part of the mini player shown now: a new item builds the mini player afresh.
  Gtk::Widget& mini(const std::string& name) {
    // Lets a pending rebuild finish before looking the part up. The reference is good only until
    // the next rebuild, so the tests call this anew for each press. It returns a reference and so
    // cannot report a missing part as null; it throws, and gtest counts that as a failure.
    corvanta::test::settle();
    Gtk::Widget* part = miniHost->miniPlayer() ? miniHost->miniPlayer()->part(name) : nullptr;
    if (!part) throw std::runtime_error("no mini player part " + name);
    return *part;
  }

  // Members are destroyed in reverse order, so the directory, declared first, outlasts everything
  // that may still have a file open in it. In the same way `session` outlives the handler built
  // with it.
  corvanta::test::TempDir dir;
  std::shared_ptr<test::FakeMediaSource> media = std::make_shared<test::FakeMediaSource>();
  std::shared_ptr<MpvPlayer> player;
  SystemMediaSession session{AudioServiceConfig{}};
  std::unique_ptr<CorvantaAudioHandler> handler;
  std::unique_ptr<state::ProviderContainer> container;
  state::Subscription keepPlayback;
  l10n::LocalizationScope scope;
  // Not owned here: `host` and `miniHost` are managed widgets that belong to the window's tree,
  // and both pointers are stale once the window is reset.
  widgets::OverlayHost* host = nullptr;
  std::unique_ptr<Gtk::Window> window;
  std::vector<std::string> calls;
  MiniPlayerHost* miniHost = nullptr;
};

TEST_F(TransportRealPointerTest, TheDesktopMiniPlayersControlsTakeTheirPress) {
  showMiniPlayer(true);
  // The X server delivers a press to the innermost window under the pointer, so a child window
  // lying inside a button could take the press meant for it. The list has to be empty before any
  // click is worth trying.
  EXPECT_EQ(corvanta::test::windowsInsideButtons(*window), std::vector<std::string>{});

  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("play")));
  EXPECT_TRUE(pausedIn("t2"));
  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("play")));
  EXPECT_TRUE(playingIn("t2"));

  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("next")));
  EXPECT_TRUE(playingIn("t3"));
  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("previous")));
  EXPECT_TRUE(playingIn("t2"));

  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("favourite")));
  // Compares the whole record, so it also shows that none of the earlier presses reached the
  // favourite button.
  EXPECT_EQ(calls, std::vector<std::string>{"favourite t2"});
}

TEST_F(TransportRealPointerTest, TheNarrowWindowsPillPausesResumesAndSkips) {
  showMiniPlayer(false);
  EXPECT_EQ(corvanta::test::windowsInsideButtons(*window), std::vector<std::string>{});

  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("play")));
  EXPECT_TRUE(pausedIn("t2"));
  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("play")));
  EXPECT_TRUE(playingIn("t2"));
  ASSERT_TRUE(corvanta::test::clickWithPointer(mini("next")));
  EXPECT_TRUE(playingIn("t3"));
}

TEST_F(TransportRealPointerTest, ThePlayerPagesControlsTakeTheirPress) {
  PlayerScreenInputs inputs;
  inputs.userId = "u1";
  inputs.close = [] {};
  inputs.onToggleFavorite = [this](const MediaItem& item) -> async::Task<void> {
    calls.push_back("favourite " + item.id());
    co_return;
  };
  auto* page = Gtk::make_managed<PlayerScreen>(*container, std::move(inputs));
  show(*page, 1000, 760);
  EXPECT_EQ(corvanta::test::windowsInsideButtons(*window), std::vector<std::string>{});
  // The cast gives null both when the name is not found and when the widget found is of another
  // type; the ASSERT covers the two.
  auto* row = dynamic_cast<TransportRow*>(corvanta::test::findByName(*window, "transport-row"));
  ASSERT_NE(row, nullptr);

  ASSERT_TRUE(corvanta::test::clickWithPointer(row->playPause()));
  EXPECT_TRUE(pausedIn("t2"));
  ASSERT_TRUE(corvanta::test::clickWithPointer(row->playPause()));
  EXPECT_TRUE(playingIn("t2"));

  ASSERT_TRUE(corvanta::test::clickWithPointer(row->next()));
  EXPECT_TRUE(playingIn("t3"));
  // The page is built afresh for the new item: the row is looked up again.
  corvanta::test::settle();
  row = dynamic_cast<TransportRow*>(corvanta::test::findByName(*window, "transport-row"));
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(corvanta::test::clickWithPointer(row->previous()));
  EXPECT_TRUE(playingIn("t2"));
  // Going back to t2 changes the item again, so the page has to settle before the two buttons
  // below are looked up.
  corvanta::test::settle();

  auto* favourite = corvanta::test::findByName(*window, "player-favourite");
  auto* add = corvanta::test::findByName(*window, "player-add-to-playlist");
  ASSERT_NE(favourite, nullptr);
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(corvanta::test::clickWithPointer(*favourite));
  ASSERT_TRUE(corvanta::test::clickWithPointer(*add));
  // Waits for both entries, since a slot may be reached only after the click has returned; the
  // comparison that follows then checks their order and that both name t2.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"favourite t2", "add t2"}));
}

}  // namespace
}  // namespace corvanta::playback
