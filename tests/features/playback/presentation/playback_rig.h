/*
 * Builds a working playback controller inside a state container and hands it to a test ready to
 * use. The constructor goes from the bottom up: folders, preferences, the handler over its fakes,
 * the loopback server, then the container whose overrides tie them together. The controller
 * reaches the handler through a raw pointer and the container's factory captures the rig itself,
 * so the rig has to stay in place and outlive whatever it gave out. Tests act through `play()` or
 * `controller()` and read the result from `state()`.
 */
#pragma once

// A real playback controller for the player views' tests: the audio handler over a fake player, the
// preferences in a temporary folder, and a loopback service for what the handler asks of it.

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/network/network_providers.h"
#include "core/state/provider.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/data/system_media_session.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playback::rig {

inline async::Task<std::optional<std::string>> rigUser() { co_return std::string("u1"); }

// Refreshing yields the same token as before, and there is no state, so the handler's instance and
// the container's separate one agree.
class RigTokens final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { co_return "tok"; }
  async::Task<std::string> refresh() override { co_return "tok"; }
};

class PlaybackRig {
 public:
  // `extra`: overrides of the test's own (artwork and the like).
  explicit PlaybackRig(std::vector<state::Override> extra = {}) {
    // Comes before the preferences are opened, so that both the directories and the preferences
    // file lie under `dir`.
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir.file("support"), dir.file("cache")));
    prefs = storage::Preferences::openSync(dir.file("support/preferences.json"));
    playbackPrefs = std::make_shared<SharedPlaybackPreferences>([] { return rigUser(); }, prefs);
    // The handler gets a fixed base URL of its own; only code that reads the provider overridden
    // below is directed to `server`.
    handler = std::make_unique<CorvantaAudioHandler>(
        session, CorvantaAudioHandler::Dependencies{.player = player,
                                                    .store = std::make_shared<test::FakeSessionStore>(),
                                                    .tokens = std::make_shared<RigTokens>(),
                                                    .media = std::make_shared<test::FakeMediaSource>(),
                                                    .serviceBaseUrl = "http://service.test/api/v1"});
    server.on("GET", "/api/v1/health", corvanta::test::ScriptedResponse::json(200, "{}"));
    std::vector<state::Override> overrides{
        network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<RigTokens>())),
        playbackControllerProvider.overrideWith([this](state::Ref&) {
          PlaybackControllerServices services;
          // Looked up at each call and not owned: `handler` keeps the ownership, so the controller
          // must be gone before it.
          services.handler = [this] { return handler.get(); };
          services.preferences = playbackPrefs;
          services.telemetryGeneration = [] { return std::uint64_t{0}; };
          return std::make_unique<PlaybackController>(services);
        }),
    };
    for (auto& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    keepPlayback = container->listen(playbackControllerProvider, [](const PlaybackState&) {});
    // Waits for the restore here, so a test's first `play()` does not overlap with it.
    corvanta::test::runTask(controller().restored());
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }
  // The main loop is drained first, while queued work can still reach the controller and the
  // handler. The container then goes before the handler, because the controller it owns points
  // there.
  ~PlaybackRig() {
    corvanta::test::drainMainLoop();
    keepPlayback = {};
    container.reset();
    handler.reset();
  }

  PlaybackController& controller() { return container->controller(playbackControllerProvider); }
  const PlaybackState& state() { return container->read(playbackControllerProvider); }
  // `index` must lie within `items`, as nothing checks it: 1 of three items plays the second, with
  // all three passed as the queue. Neither argument is moved, since the first refers into the
  // second.
  void play(std::vector<library::MediaItem> items, int index) {
    corvanta::test::runTask(controller().play(items[static_cast<std::size_t>(index)], items));
  }

  // Declared first and so destroyed last, after the preferences whose file is in it.
  corvanta::test::TempDir dir;
  std::shared_ptr<storage::Preferences> prefs;
  std::shared_ptr<SharedPlaybackPreferences> playbackPrefs;
  SystemMediaSession session{AudioServiceConfig{}};
  std::shared_ptr<test::FakePlayer> player = std::make_shared<test::FakePlayer>();
  std::unique_ptr<CorvantaAudioHandler> handler;
  corvanta::test::TestHttpServer server;
  std::unique_ptr<state::ProviderContainer> container;
  state::Subscription keepPlayback;
};

}  // namespace corvanta::playback::rig
