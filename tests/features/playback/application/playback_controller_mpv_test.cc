// The controller on a real libmpv player (no audio or video output): its audio filters, queues that
// replace a playing one, a stream that keeps breaking off and an item the service no longer has.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/json/json_reader.h"
#include "core/platform/app_lifecycle.h"
#include "core/storage/preferences.h"
#include "features/playback/application/account_settings_sink.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/playback_preferences.h"
#include <mpv/client.h>

#include "plugins/player_library/player_library.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/data/proxy_media_source.h"
#include "tests/features/offline_media/offline_media_test_support.h"

namespace corvanta::playback {
namespace {

async::Task<std::optional<std::string>> nobody() { co_return std::nullopt; }
async::Task<std::optional<std::string>> userU1() { co_return std::string("u1"); }

std::string property(MpvPlayer& player, const char* name) {
  char* value = nullptr;
  if (player.api().get_property(player.handle(), name, MPV_FORMAT_STRING, &value) < 0) return "<unavailable>";
  std::string text = value;
  player.api().free(value);
  return text;
}

// The service's answer to a request for `bytes`, honouring its range; broken off after
// `breakAfter` bytes when given.
corvanta::test::ScriptedResponse rangedAnswer(const std::string& bytes, const corvanta::test::RecordedRequest& r,
                                              std::optional<std::size_t> breakAfter = std::nullopt,
                                              std::string type = "audio/mpeg") {
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t first = 0;
  const std::string range = r.header("range");
  if (range.rfind("bytes=", 0) == 0) first = std::stoll(range.substr(6));
  corvanta::test::ScriptedResponse answer;
  answer.contentType = std::move(type);
  answer.status = first > 0 ? 206 : 200;
  if (first > 0)
    answer.headers["Content-Range"] =
        "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
  answer.body = bytes.substr(static_cast<std::size_t>(first));
  if (breakAfter) {
    answer.mode = corvanta::test::ScriptedResponse::Mode::broken;
    answer.breakAfter = *breakAfter;
  }
  return answer;
}

// A controller over a handler on a real libmpv player without outputs, wired as the application
// wires them; torn down controller first, then the handler, then what they left on the main loop.
struct ControllerOnMpv {
  ControllerOnMpv(const std::string& preferencesFile, std::shared_ptr<PlaybackMediaSource> media,
                  std::string serviceBaseUrl = "http://127.0.0.1:9/api/v1",
                  storage::UserIdResolver user = [] { return nobody(); }) {
    player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "null"}, &error);
    if (!player) return;
    handler = std::make_unique<CorvantaAudioHandler>(
        session, CorvantaAudioHandler::Dependencies{
                     .player = player,
                     .store = std::make_shared<test::FakeSessionStore>(),
                     .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                         std::vector<std::string>{"token"}),
                     .media = std::move(media),
                     .serviceBaseUrl = std::move(serviceBaseUrl),
                 });
    PlaybackControllerServices services;
    services.handler = [this] { return handler.get(); };
    services.preferences =
        std::make_shared<SharedPlaybackPreferences>(std::move(user), storage::Preferences::openSync(preferencesFile));
    controller = std::make_unique<PlaybackController>(std::move(services));
  }
  ~ControllerOnMpv() {
    controller.reset();
    handler.reset();
    corvanta::test::drainMainLoop();
  }

  std::string error;
  std::shared_ptr<MpvPlayer> player;
  SystemMediaSession session{AudioServiceConfig{}};
  std::unique_ptr<CorvantaAudioHandler> handler;
  std::unique_ptr<PlaybackController> controller;
};

TEST(PlaybackControllerWithMpvTest, TheEqualiserAndLoudnessChainReachesLibmpv) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  ControllerOnMpv mpv(dir.file("preferences.json"), std::make_shared<test::FakeMediaSource>());
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& player = mpv.player;
  auto& controller = mpv.controller;

  struct Case {
    EqualiserPreset preset;
    bool loudness;
    std::vector<std::string> filters;  // names the property must show, in order
  };
  const std::vector<Case> cases = {
      {EqualiserPreset::bass, true, {"superequalizer", "dynaudnorm"}},
      {EqualiserPreset::treble, false, {"superequalizer"}},
      {EqualiserPreset::off, true, {"dynaudnorm"}},
      {EqualiserPreset::off, false, {}},
  };
  for (const auto& c : cases) {
    controller->setAudioFilters(c.preset, c.loudness);
    std::string af;
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      af = property(*player, "af");
      std::size_t at = 0;
      for (const auto& name : c.filters) {
        at = af.find(name, at);
        if (at == std::string::npos) return false;
      }
      for (const char* name : {"superequalizer", "dynaudnorm"}) {
        const bool wanted = std::find(c.filters.begin(), c.filters.end(), name) != c.filters.end();
        if (!wanted && af.find(name) != std::string::npos) return false;
      }
      return true;
    })) << af;
    EXPECT_TRUE(controller->state().audioFiltersSupported()) << af;
  }
}

// libmpv keeps playing across an open that replaces the file it plays: the published state must not
// fall back to paused when the new queue starts.
TEST(PlaybackControllerWithMpvTest, ANewQueueStartedWhilePlayingIsShownPlayingThroughItsNextItem) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  auto media = std::make_shared<test::FakeMediaSource>();
  for (const char* id : {"a1", "b1", "b2"}) {
    media->cached[id] = dir.file(std::string(id) + ".wav");
    ASSERT_TRUE(test::makeTone(media->cached[id], std::string(id) == "b1" ? 2.0 : 3.0));
  }
  ControllerOnMpv mpv(dir.file("preferences.json"), media);
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& player = mpv.player;
  auto& controller = mpv.controller;
  auto audio = [](const char* id) {
    return library::MediaItem({.id = id, .title = id, .kind = library::MediaKind::audio, .durationSeconds = 3});
  };
  auto playingPast = [&](const char* id, std::chrono::microseconds at) {
    return corvanta::test::runUntil([&] {
      const auto& state = controller->state();
      return state.current() && state.current()->id() == id && player->state().position > at;
    });
  };
  ASSERT_TRUE(corvanta::test::runTask(controller->play(audio("a1"), {audio("a1")})).ok());
  ASSERT_TRUE(playingPast("a1", std::chrono::milliseconds(200)));
  ASSERT_TRUE(controller->state().playing());

  ASSERT_TRUE(corvanta::test::runTask(controller->play(audio("b1"), {audio("b1"), audio("b2")})).ok());
  ASSERT_TRUE(playingPast("b1", std::chrono::milliseconds(100)));
  EXPECT_TRUE(controller->state().playing());
  ASSERT_TRUE(playingPast("b2", std::chrono::milliseconds(100)));
  EXPECT_TRUE(controller->state().playing());
}

// An item the service no longer has fails as gone; "next" then plays the following item, which is
// complete on disk, from the controller's state as well as from libmpv.
TEST(PlaybackControllerWithMpvTest, NextAfterAGoneItemPlaysTheCachedItemThatFollows) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  offline_media::test::CacheFolder folder;
  corvanta::test::TempDir dir;
  corvanta::test::TestHttpServer server;
  server.on("GET", "/api/v1/telegram/media/g1/content", corvanta::test::ScriptedResponse::json(404, "{}"));
  auto cache = std::make_shared<offline_media::OfflineMediaCache>();
  // Long enough that a loaded machine cannot reach its end before the check sees it playing.
  ASSERT_TRUE(test::makeTone(dir.file("c2.wav"), 30.0));
  ASSERT_EQ(std::rename(dir.file("c2.wav").c_str(), cache->targetFile("u1", "c2").c_str()), 0);

  ControllerOnMpv mpv(dir.file("preferences.json"), std::make_shared<ProxyPlaybackMediaSource>(cache), server.url("/api/v1"));
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& player = mpv.player;
  auto& controller = mpv.controller;
  auto audio = [](const char* id) {
    return library::MediaItem(
        {.id = id, .title = id, .kind = library::MediaKind::audio, .mimeType = "audio/wav", .durationSeconds = 30});
  };
  ASSERT_TRUE(corvanta::test::runTask(controller->play(audio("g1"), {audio("g1"), audio("c2")})).ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return controller->state().hasError(); }));
  ASSERT_EQ(controller->state().failure()->kind(), PlaybackFailureKind::gone);

  ASSERT_TRUE(corvanta::test::runTask(controller->next()).ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    const auto& state = controller->state();
    return state.current() && state.current()->id() == "c2" && state.playing() &&
           state.position() > std::chrono::milliseconds(500);
  })) << "playing " << controller->state().playing() << " position " << controller->state().position().count()
      << " player " << player->state().playing << " at " << player->state().position.count();
  EXPECT_FALSE(controller->state().hasError());
}

// The service's answers break off after a few kilobytes, every one: the handler reopens the item at
// its last good position each time, and the time the controller shows follows the player through
// every reopen instead of falling back to the start.
TEST(PlaybackControllerWithMpvTest, ThePublishedPositionFollowsThePlayerThroughEveryReopen) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  offline_media::test::CacheFolder folder;
  corvanta::test::TempDir dir;
  ASSERT_TRUE(test::makeMedia("-f lavfi -i sine=frequency=440:duration=8 -ac 1 -c:a libmp3lame -b:a 32k",
                              dir.file("tone.mp3")));
  const std::string bytes = dir.read("tone.mp3");
  const auto size = static_cast<std::int64_t>(bytes.size());
  corvanta::test::TestHttpServer server;
  server.onHandler("GET", "/api/v1/telegram/media/m1/content", [&](const corvanta::test::RecordedRequest& r) {
    std::int64_t first = 0;
    const std::string range = r.header("range");
    if (range.rfind("bytes=", 0) == 0) first = std::stoll(range.substr(6));
    corvanta::test::ScriptedResponse answer;
    answer.contentType = "audio/mpeg";
    answer.status = first > 0 ? 206 : 200;
    if (first > 0)
      answer.headers["Content-Range"] = "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" +
                                        std::to_string(size);
    answer.body = bytes.substr(static_cast<std::size_t>(first));
    // About a second and a half of sound per answer, then the connection drops.
    answer.mode = corvanta::test::ScriptedResponse::Mode::broken;
    answer.breakAfter = 6000;
    return answer;
  });

  ControllerOnMpv mpv(dir.file("preferences.json"),
                      std::make_shared<ProxyPlaybackMediaSource>(std::make_shared<offline_media::OfflineMediaCache>()),
                      server.url("/api/v1"));
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& player = mpv.player;
  auto& handler = mpv.handler;
  auto& controller = mpv.controller;
  const library::MediaItem item({.id = "m1",
                                 .title = "m1",
                                 .kind = library::MediaKind::audio,
                                 .mimeType = "audio/mpeg",
                                 .sizeBytes = size,
                                 .durationSeconds = 8});
  ASSERT_TRUE(corvanta::test::runTask(controller->play(item, {item})).ok());

  // Each report of the player beside what the controller shows after it. The controller shows a
  // position at most once a second, so it may lag by that much, never more.
  struct Seen {
    std::chrono::microseconds reported;
    std::chrono::microseconds shown;
  };
  std::vector<Seen> seen;
  auto positions = player->streams.position.listen(
      [&](std::chrono::microseconds p) { seen.push_back({p, controller->state().position()}); });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !handler->wantsPlay() || handler->failed(); },
                                       std::chrono::seconds(60)));
  EXPECT_FALSE(handler->failed());
  EXPECT_GE(server.count("GET", "/api/v1/telegram/media/m1/content"), 4u);  // it did break off, again and again
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto gap = seen[i].reported - seen[i].shown;
    EXPECT_LE(std::chrono::abs(gap), std::chrono::milliseconds(1500))
        << "report " << i << ": the player at " << seen[i].reported.count() << " µs, shown "
        << seen[i].shown.count() << " µs";
  }
}

// A file 6 s long whose item says 30 s: once the player has read the file whole, from the cache or
// through a stream that was not cut, the controller and the system's media item show the file's
// own length. Read through a stream that keeps breaking off, the file gives no length, and the
// item's stays.
TEST(PlaybackControllerWithMpvTest, AFileShorterThanItsItemSaysShowsItsOwnLength) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  offline_media::test::CacheFolder folder;
  corvanta::test::TempDir dir;
  ASSERT_TRUE(test::makeMedia("-f lavfi -i sine=frequency=440:duration=6 -ac 1 -c:a libmp3lame -b:a 32k",
                              dir.file("short.mp3")));
  const std::string bytes = dir.read("short.mp3");
  auto cache = std::make_shared<offline_media::OfflineMediaCache>();
  ASSERT_TRUE(g_file_set_contents(cache->targetFile("u1", "cached").c_str(), bytes.data(),
                                  static_cast<gssize>(bytes.size()), nullptr));
  corvanta::test::TestHttpServer server;
  server.onHandler("GET", "/api/v1/telegram/media/streamed/content",
                   [&](const corvanta::test::RecordedRequest& r) { return rangedAnswer(bytes, r); });
  server.onHandler("GET", "/api/v1/telegram/media/cut/content",
                   [&](const corvanta::test::RecordedRequest& r) { return rangedAnswer(bytes, r, 3000); });

  ControllerOnMpv mpv(dir.file("preferences.json"), std::make_shared<ProxyPlaybackMediaSource>(cache),
                      server.url("/api/v1"));
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& controller = mpv.controller;
  auto item = [&](const char* id) {
    return library::MediaItem({.id = id,
                               .title = id,
                               .kind = library::MediaKind::audio,
                               .mimeType = "audio/mpeg",
                               .sizeBytes = static_cast<std::int64_t>(bytes.size()),
                               .durationSeconds = 30});
  };
  for (const char* id : {"cached", "streamed"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(corvanta::test::runTask(controller->play(item(id), {item(id)})).ok());
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      return controller->state().duration() < std::chrono::seconds(7) && mpv.session.item() &&
             mpv.session.item()->duration == std::chrono::seconds(6);
    })) << "shown " << controller->state().duration().count() << " µs";
    EXPECT_GT(controller->state().duration(), std::chrono::milliseconds(5900));
  }

  // An Ogg file gives its length from its last page, which a stream that keeps breaking off never
  // delivers whole: the lengths read from it are estimates, and the item's stays. Read through a
  // stream that was not cut, the file's own length shows. Every length read is checked, and each
  // stream must give the kind of reading it is there for.
  ASSERT_TRUE(test::makeMedia("-f lavfi -i sine=frequency=440:duration=60 -ac 1 -c:a libvorbis -q:a 0",
                              dir.file("long.ogg")));
  const std::string ogg = dir.read("long.ogg");
  server.onHandler("GET", "/api/v1/telegram/media/ogg/content",
                   [&](const corvanta::test::RecordedRequest& r) { return rangedAnswer(ogg, r, std::nullopt, "audio/ogg"); });
  server.onHandler("GET", "/api/v1/telegram/media/cut/content",
                   [&](const corvanta::test::RecordedRequest& r) { return rangedAnswer(ogg, r, 8000, "audio/ogg"); });
  struct Read {
    std::chrono::microseconds length;
    bool whole;
    std::chrono::microseconds shown;
  };
  std::vector<Read> reads;
  auto lengths = mpv.player->streams.duration.listen([&](std::chrono::microseconds d) {
    if (d > std::chrono::microseconds::zero())
      reads.push_back({d, mpv.player->state().durationReadWhole, controller->state().duration()});
  });
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    const library::MediaItem long_({.id = cut ? "cut" : "ogg",
                                    .title = "long",
                                    .kind = library::MediaKind::audio,
                                    .mimeType = "audio/ogg",
                                    .sizeBytes = static_cast<std::int64_t>(ogg.size()),
                                    .durationSeconds = 120});
    reads.clear();
    ASSERT_TRUE(corvanta::test::runTask(controller->play(long_, {long_})).ok());
    ASSERT_TRUE(corvanta::test::runUntil(
        [&] { return std::any_of(reads.begin(), reads.end(), [&](const Read& r) { return r.whole != cut; }); },
        std::chrono::seconds(60)))
        << reads.size() << " lengths read, " << server.count("GET", "/api/v1/telegram/media/cut/content")
        << " requests of the cut one, failed " << mpv.handler->failed();
    for (const Read& read : reads) {
      EXPECT_EQ(read.shown, read.whole ? read.length : std::chrono::seconds(120))
          << read.length.count() << " µs read" << (read.whole ? " whole" : " from a cut stream");
    }
    if (!cut) EXPECT_NEAR(std::chrono::duration<double>(reads.back().length).count(), 60.0, 0.5);
  }
}

// The service's answers break off after 3,000 bytes, every one, as they did for a listener who
// saw the position run ahead. Neither the position the controller shows nor the one the system's
// media session extrapolates from its last publication (as MPRIS does) ever runs ahead of what the
// player has played.
TEST(PlaybackControllerWithMpvTest, APositionNeverRunsAheadOfWhatWasPlayed) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  offline_media::test::CacheFolder folder;
  corvanta::test::TempDir dir;
  ASSERT_TRUE(test::makeMedia("-f lavfi -i sine=frequency=440:duration=30 -ac 1 -c:a libmp3lame -b:a 32k",
                              dir.file("tone.mp3")));
  const std::string bytes = dir.read("tone.mp3");
  corvanta::test::TestHttpServer server;
  server.onHandler("GET", "/api/v1/telegram/media/m1/content",
                   [&](const corvanta::test::RecordedRequest& r) { return rangedAnswer(bytes, r, 3000); });
  ControllerOnMpv mpv(dir.file("preferences.json"),
                      std::make_shared<ProxyPlaybackMediaSource>(std::make_shared<offline_media::OfflineMediaCache>()),
                      server.url("/api/v1"));
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& controller = mpv.controller;
  const library::MediaItem item({.id = "m1",
                                 .title = "m1",
                                 .kind = library::MediaKind::audio,
                                 .mimeType = "audio/mpeg",
                                 .sizeBytes = static_cast<std::int64_t>(bytes.size()),
                                 .durationSeconds = 30});
  using Clock = std::chrono::steady_clock;
  auto publishedAt = Clock::now();
  auto published = mpv.session.stateChanges.listen([&](const SystemPlaybackState&) { publishedAt = Clock::now(); });
  ASSERT_TRUE(corvanta::test::runTask(controller->play(item, {item})).ok());

  // The furthest the player has played so far, read from libmpv at each look.
  std::chrono::microseconds played{0};
  std::chrono::microseconds shownAhead{0};
  std::chrono::microseconds extrapolatedAhead{0};
  const auto end = Clock::now() + std::chrono::seconds(15);
  corvanta::test::runUntil(
      [&] {
        played = std::max(played, mpv.player->currentPosition());
        const SystemPlaybackState& state = mpv.session.state();
        auto extrapolated = state.updatePosition;
        if (state.playing && state.speed > 0)
          extrapolated += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - publishedAt);
        shownAhead = std::max(shownAhead, controller->state().position() - played);
        extrapolatedAhead = std::max(extrapolatedAhead, extrapolated - played);
        return Clock::now() >= end;
      },
      std::chrono::seconds(30));
  EXPECT_GT(server.count("GET", "/api/v1/telegram/media/m1/content"), 3u);  // it did break off
  EXPECT_LE(shownAhead, std::chrono::microseconds::zero());
  EXPECT_LE(extrapolatedAhead, std::chrono::milliseconds(1100));
}

// The end of the item moves the handler onto the next one, which the service no longer has: the
// state names that item as the current one, with its failure; "Try again" asks for it again, and
// "Next" plays the item after it.
TEST(PlaybackControllerWithMpvTest, AnAutomaticMoveOntoAGoneItemShowsItAndTryAgainAndNextActOnIt) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  offline_media::test::CacheFolder folder;
  corvanta::test::TempDir dir;
  corvanta::test::TestHttpServer server;
  const std::string gonePath = "/api/v1/telegram/media/g2/content";
  server.on("GET", gonePath, corvanta::test::ScriptedResponse::json(410, "{}"));
  auto cache = std::make_shared<offline_media::OfflineMediaCache>();
  for (auto [id, seconds] : {std::pair{"c1", 1.0}, std::pair{"c3", 30.0}}) {
    ASSERT_TRUE(test::makeTone(dir.file(std::string(id) + ".wav"), seconds));
    ASSERT_EQ(std::rename(dir.file(std::string(id) + ".wav").c_str(), cache->targetFile("u1", id).c_str()), 0);
  }
  ControllerOnMpv mpv(dir.file("preferences.json"), std::make_shared<ProxyPlaybackMediaSource>(cache),
                      server.url("/api/v1"));
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& controller = mpv.controller;
  auto audio = [](const char* id, int seconds) {
    return library::MediaItem(
        {.id = id, .title = id, .kind = library::MediaKind::audio, .mimeType = "audio/wav", .durationSeconds = seconds});
  };
  const std::vector<library::MediaItem> queue{audio("c1", 1), audio("g2", 200), audio("c3", 30)};
  auto showsTheGoneItem = [&] {
    const auto& state = controller->state();
    return state.hasError() && state.failure() && state.failure()->kind() == PlaybackFailureKind::gone &&
           state.current() && state.current()->id() == "g2";
  };
  ASSERT_TRUE(corvanta::test::runTask(controller->play(queue[0], queue)).ok());
  ASSERT_TRUE(corvanta::test::runUntil(showsTheGoneItem, std::chrono::seconds(30)))
      << "current " << (controller->state().current() ? controller->state().current()->id() : "none");
  EXPECT_EQ(controller->state().queueIndex(), 1);
  EXPECT_FALSE(controller->state().playing());
  EXPECT_EQ(controller->state().position(), std::chrono::microseconds::zero());

  const auto asked = server.count("GET", gonePath);
  ASSERT_TRUE(corvanta::test::runTask(controller->retry()).ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server.count("GET", gonePath) > asked && showsTheGoneItem(); }));

  ASSERT_TRUE(corvanta::test::runTask(controller->next()).ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    const auto& state = controller->state();
    return state.current() && state.current()->id() == "c3" && state.playing() &&
           state.position() > std::chrono::milliseconds(300);
  }));
  EXPECT_EQ(server.count("GET", gonePath), asked + 1);
}

// The current item's stream keeps breaking off and each break reopens it; the next item answers
// 410 to its prefetch once, and is not asked for again at the reopens.
TEST(PlaybackControllerWithMpvTest, AGoneNextItemIsAskedForOnceWhileTheCurrentOneReopens) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  offline_media::test::CacheFolder folder;
  corvanta::test::TempDir dir;
  ASSERT_TRUE(test::makeMedia("-f lavfi -i sine=frequency=440:duration=30 -ac 1 -c:a libmp3lame -b:a 32k",
                              dir.file("tone.mp3")));
  const std::string bytes = dir.read("tone.mp3");
  const auto size = static_cast<std::int64_t>(bytes.size());
  corvanta::test::TestHttpServer server;
  const std::string currentPath = "/api/v1/telegram/media/m1/content";
  const std::string gonePath = "/api/v1/telegram/media/g2/content";
  server.onHandler("GET", currentPath, [&](const corvanta::test::RecordedRequest& r) {
    std::int64_t first = 0;
    const std::string range = r.header("range");
    if (range.rfind("bytes=", 0) == 0) first = std::stoll(range.substr(6));
    corvanta::test::ScriptedResponse answer;
    answer.contentType = "audio/mpeg";
    answer.status = first > 0 ? 206 : 200;
    if (first > 0)
      answer.headers["Content-Range"] = "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" +
                                        std::to_string(size);
    answer.body = bytes.substr(static_cast<std::size_t>(first));
    answer.mode = corvanta::test::ScriptedResponse::Mode::broken;
    answer.breakAfter = 6000;
    return answer;
  });
  server.on("GET", gonePath, corvanta::test::ScriptedResponse::json(410, "{}"));

  ControllerOnMpv mpv(dir.file("preferences.json"),
                      std::make_shared<ProxyPlaybackMediaSource>(std::make_shared<offline_media::OfflineMediaCache>()),
                      server.url("/api/v1"));
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& handler = mpv.handler;
  const library::MediaItem current({.id = "m1",
                                    .title = "m1",
                                    .kind = library::MediaKind::audio,
                                    .mimeType = "audio/mpeg",
                                    .sizeBytes = size,
                                    .durationSeconds = 30});
  const library::MediaItem gone({.id = "g2", .title = "g2", .kind = library::MediaKind::audio, .durationSeconds = 60});
  ASSERT_TRUE(corvanta::test::runTask(mpv.controller->play(current, {current, gone})).ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server.count("GET", currentPath) >= 4; },
                                       std::chrono::seconds(60)));
  ASSERT_EQ(handler->currentItem()->id(), "m1");
  EXPECT_EQ(server.count("GET", gonePath), 1u);
}

// What a close keeps: the queue with the place in its current item, on disk by the time the end of
// the process lets go; the next start shows that item paused at that place and plays on from there.
TEST(PlaybackControllerWithMpvTest, AnExitKeepsThePlaceWhereTheNextStartOpensPaused) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  auto media = std::make_shared<test::FakeMediaSource>();
  for (const char* id : {"p1", "p2"}) {
    media->cached[id] = dir.file(std::string(id) + ".wav");
    ASSERT_TRUE(test::makeTone(media->cached[id], 30.0));
  }
  auto audio = [](const char* id) {
    return library::MediaItem({.id = id, .title = id, .kind = library::MediaKind::audio, .durationSeconds = 30});
  };
  const std::string file = dir.file("preferences.json");
  std::chrono::microseconds shown{0};
  std::chrono::milliseconds saved{0};
  {
    ControllerOnMpv mpv(file, media, "http://127.0.0.1:9/api/v1", [] { return userU1(); });
    ASSERT_NE(mpv.player, nullptr) << mpv.error;
    auto& controller = mpv.controller;
    ASSERT_TRUE(corvanta::test::runTask(controller->play(audio("p1"), {audio("p1"), audio("p2")})).ok());
    ASSERT_TRUE(corvanta::test::runUntil(
        [&] { return controller->state().playing() && controller->state().position() >= std::chrono::seconds(2); }));
    // The close: the application is detached and keeps its save for the exit; the process ends
    // as soon as that returns.
    state::ProviderContainer registry;
    auto& lifecycle = registry.controller(platform::appLifecycleProvider);
    auto detached = registry.listen(platform::appLifecycleProvider, [&](platform::AppLifecycleState s) {
      if (s != platform::AppLifecycleState::detached) return;
      // The player's own position as the exit begins (the published one may lag by a second): the
      // save reads it before anything else can run, while the sound still plays on.
      shown = mpv.player->state().position;
      lifecycle.keepForExit(controller->saveBeforeExit());
    });
    ASSERT_TRUE(lifecycle.shutDown(std::chrono::seconds(10)));
    auto stored = storage::Preferences::openSync(file)->getString("playback.queue.u1");
    ASSERT_TRUE(stored.has_value());
    auto doc = json::JsonDocument::parse(*stored);
    auto queue = doc.root().asObject().requiredObject("audio");
    EXPECT_EQ(queue.requiredInt("index"), 0);
    // The player's own place, not the published one that lags by up to a second: read in the save's
    // turn, which on a loaded machine may come a few of the player's reports after the reading above.
    saved = std::chrono::milliseconds(queue.requiredInt("positionMs"));
    EXPECT_LE(std::chrono::abs(saved - std::chrono::duration_cast<std::chrono::milliseconds>(shown)),
              std::chrono::milliseconds(250));
  }
  ControllerOnMpv mpv(file, media, "http://127.0.0.1:9/api/v1", [] { return userU1(); });
  ASSERT_NE(mpv.player, nullptr) << mpv.error;
  auto& controller = mpv.controller;
  ASSERT_TRUE(corvanta::test::runTask(controller->restored()).ok());
  const auto& state = controller->state();
  ASSERT_TRUE(state.current());
  EXPECT_EQ(state.current()->id(), "p1");
  EXPECT_FALSE(state.playing());
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(state.position()), saved);
  ASSERT_TRUE(corvanta::test::runTask(controller->toggle()).ok());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return mpv.player->state().playing && controller->state().playing(); }));
  EXPECT_GE(mpv.player->state().position, shown - std::chrono::milliseconds(500));
}

class SilentSink final : public AccountSettingsSink {
 public:
  async::Task<void> push(AccountSettingsChange) override { co_return; }
};

TEST(PlaybackControllerWithMpvTest, TheApplicationsControllerFollowsTheFilterPreferences) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  std::string error;
  std::shared_ptr<MpvPlayer> player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "null"}, &error);
  ASSERT_NE(player, nullptr) << error;
  resetAudioServiceForTests();
  initializeAudioService("Music playback", [&](SystemMediaSession& session) {
    return std::make_shared<CorvantaAudioHandler>(
        session, CorvantaAudioHandler::Dependencies{
                     .player = player,
                     .store = std::make_shared<test::FakeSessionStore>(),
                     .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                         std::vector<std::string>{"token"}),
                     .media = std::make_shared<test::FakeMediaSource>(),
                     .serviceBaseUrl = "http://127.0.0.1:9/api/v1",
                 });
  });
  std::shared_ptr<PlaybackPreferences> preferences = std::make_shared<SharedPlaybackPreferences>(
      [] { return userU1(); }, storage::Preferences::openSync(dir.file("preferences.json")));
  {
    state::ProviderContainer container({playbackPreferencesProvider.overrideWithValue(preferences),
                                        accountSettingsSinkProvider.overrideWithValue(
                                            std::shared_ptr<AccountSettingsSink>(std::make_shared<SilentSink>()))});
    auto watch = container.listen(playbackControllerProvider, [](const PlaybackState&) {});
    ASSERT_TRUE(corvanta::test::runTask(container.controller(equaliserControllerProvider).choose(EqualiserPreset::voice)).ok());
    ASSERT_TRUE(corvanta::test::runUntil([&] { return property(*player, "af").find("superequalizer") != std::string::npos; }));
    ASSERT_TRUE(corvanta::test::runTask(container.controller(loudnessNormalizationControllerProvider).setEnabled(true)).ok());
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      const std::string af = property(*player, "af");
      return af.find("superequalizer") < af.find("dynaudnorm") && af.find("dynaudnorm") != std::string::npos;
    })) << property(*player, "af");
    EXPECT_TRUE(container.read(playbackControllerProvider).audioFiltersSupported());
  }
  resetAudioServiceForTests();
  corvanta::test::drainMainLoop();
}

}  // namespace
}  // namespace corvanta::playback
