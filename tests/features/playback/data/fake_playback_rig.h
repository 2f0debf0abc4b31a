#pragma once

// A real playback controller over the fake player and media source, for the screens that play and
// queue lists: give `controllerOverride()` to the test's registry, and destroy the registry before
// the rig.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"
#include "core/storage/preferences.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/playback_preferences.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"

namespace corvanta::playback::test {

inline async::Task<std::optional<std::string>> fakePlaybackRigUser() { co_return std::string("u1"); }

class FakePlaybackRig {
 public:
  // The playback preferences of user "u1" live in `prefs`.
  explicit FakePlaybackRig(std::shared_ptr<storage::Preferences> prefs)
      : preferences(std::make_shared<SharedPlaybackPreferences>([] { return fakePlaybackRigUser(); }, std::move(prefs))),
        handler(std::make_unique<CorvantaAudioHandler>(
            session, CorvantaAudioHandler::Dependencies{
                         .player = player,
                         .store = std::make_shared<FakeSessionStore>(),
                         .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                             std::vector<std::string>{"tok"}),
                         .media = media,
                         .serviceBaseUrl = "http://service.test/api/v1"})) {}

  state::Override controllerOverride() {
    return playbackControllerProvider.overrideWith([this](state::Ref&) {
      PlaybackControllerServices services;
      services.handler = [this] { return handler.get(); };
      services.preferences = preferences;
      services.telemetryGeneration = [] { return std::uint64_t{0}; };
      return std::make_unique<PlaybackController>(services);
    });
  }

  std::shared_ptr<SharedPlaybackPreferences> preferences;
  SystemMediaSession session{AudioServiceConfig{}};
  std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
  std::shared_ptr<FakeMediaSource> media = std::make_shared<FakeMediaSource>();
  std::unique_ptr<CorvantaAudioHandler> handler;
};

}  // namespace corvanta::playback::test
