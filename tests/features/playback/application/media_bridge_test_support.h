/*
 * Builds a handler from in-memory fakes and drives it by draining the main loop by hand. A test
 * scripts the player or media it shares with the handler, hands a task to the harness, and checks
 * the result once the loop has been drained.
 */
#pragma once

// A real audio handler over a scripted player and a fake media cache, for the media bridge's tests.

#include <memory>
#include <string>
#include <vector>

#include "core/async/fake_clock.h"
#include "core/async/task_scope.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"

namespace corvanta::playback::test {

inline library::MediaItem bridgeAudio(const std::string& id) {
  return library::MediaItem(
      {.id = id, .title = "Song " + id, .artist = "Band", .kind = library::MediaKind::audio, .durationSeconds = 180});
}

// A handler publishing to `session`, playing through `player` from the files `media` declares cached.
inline std::unique_ptr<CorvantaAudioHandler> makeFakeHandler(SystemMediaSession& session,
                                                             std::shared_ptr<FakePlayer> player,
                                                             std::shared_ptr<FakeMediaSource> media) {
  CorvantaAudioHandler::Dependencies deps{
      .player = std::move(player),
      .store = std::make_shared<FakeSessionStore>(),
      .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"t1"}),
      .media = std::move(media),
      .serviceBaseUrl = "http://service.test/api/v1",
      .focus = std::make_shared<FakeAudioFocus>(),
      .trace = std::make_shared<RecordingTrace>(),
  };
  return std::make_unique<CorvantaAudioHandler>(session, std::move(deps));
}

class HandlerHarness {
 public:
  // The handler takes session, player and media here, so those members must stay declared above
  // it.
  HandlerHarness() : handler(makeFakeHandler(session, player, media)) {}
  ~HandlerHarness() {
    // Tasks are cancelled before the handler they may be using goes away; the final drain runs
    // what both steps left queued while the clock, session and fakes still exist.
    scope.cancelAll();
    handler.reset();
    settle();
  }

  static void settle() {
    // One drained callback may queue another, hence repeated passes; the count is fixed, so a
    // longer chain can remain unfinished.
    for (int i = 0; i < 30; ++i) corvanta::test::drainMainLoop();
  }

  // Starts `task` and lets it run as far as it can now.
  void run(async::Task<void> task) {
    async::spawn(scope, std::move(task));
    settle();
  }

  void playQueue(std::vector<library::MediaItem> items, const library::MediaItem& selected) {
    // Paths are registered before the queue opens, and before items is moved from: id "a" gives
    // "/cache/u1/a.mp3".
    for (const auto& i : items) media->cached[i.id()] = "/cache/u1/" + i.id() + ".mp3";
    run(handler->openQueue(std::move(items), selected, false));
  }

  async::FakeClock clock;
  // Holds on to clock, so it must be declared after it.
  async::ScopedClockOverride clockOverride{clock};
  SystemMediaSession session{AudioServiceConfig{}};
  std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
  std::shared_ptr<FakeMediaSource> media = std::make_shared<FakeMediaSource>();
  std::unique_ptr<CorvantaAudioHandler> handler;
  async::TaskScope scope;
};

}  // namespace corvanta::playback::test
