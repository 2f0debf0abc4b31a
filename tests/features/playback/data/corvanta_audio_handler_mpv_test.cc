// The audio handler with real libmpv (no audio or video output): one item streamed from a loopback
// HTTP server standing in for the service, the next one played from a file on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "core/storage/app_directories.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/proxy_media_source.h"
#include "tests/features/offline_media/offline_media_reset.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;

// Serves the service's content URL itself, as the proxy's pass-through does, and knows which files
// are complete on disk.
class LoopbackMediaSource final : public PlaybackMediaSource {
 public:
  // Only what the test put into `cached` is on disk; the user and the flag play no part. An id
  // that is not there makes the handler stream.
  async::Task<std::optional<std::string>> cachedFile(std::string, std::string mediaId, bool) override {
    auto it = cached.find(mediaId);
    if (it == cached.end()) co_return std::nullopt;
    co_return it->second;
  }
  void cancelPrefetchesExcept(std::string, std::set<std::string>) override {}
  void releaseStreamedExcept(std::string, std::set<std::string>) override {}
  void keepOnly(std::set<std::string>) override {}
  // The service's address goes back unchanged, so the player itself asks the loopback server and
  // the server's request counts show what was streamed.
  async::Task<std::string> openRemote(MediaItem, std::string, std::string url, TransferFailed) override {
    co_return url;
  }
  // Both callbacks are dropped: no transfer into a cache runs here that could finish or fail.
  async::Task<std::string> open(MediaItem, std::string, std::string url, std::string, TransferDone,
                                TransferFailed) override {
    co_return url;
  }
  async::Task<void> prefetch(std::string, std::string, std::string, std::string, std::int64_t) override { co_return; }
  async::Task<void> close() override { co_return; }

  std::map<std::string, std::string> cached;
};

TEST(AudioHandlerWithMpvTest, StreamsFromTheServiceThenPlaysTheNextItemFromDisk) {
  // Without a loaded libmpv there is nothing to test, so the test stops here before any player is
  // made.
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  const std::string streamed = dir.file("streamed.wav");
  const std::string onDisk = dir.file("on-disk.wav");
  ASSERT_TRUE(test::makeTone(streamed, 1.0));
  ASSERT_TRUE(test::makeTone(onDisk, 1.0));

  corvanta::test::TestHttpServer server;
  corvanta::test::ScriptedResponse wav;
  wav.body = dir.read("streamed.wav");
  wav.contentType = "audio/wav";
  // Only m1 has an answer on the server. The second item can play only if the handler takes it
  // from disk.
  server.on("GET", "/api/v1/telegram/media/m1/content", wav);

  std::string error;
  std::shared_ptr<MpvPlayer> player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "null"}, &error);
  ASSERT_NE(player, nullptr) << error;
  auto media = std::make_shared<LoopbackMediaSource>();
  // Declares m2 complete on disk; m1 is left out and therefore has to be streamed.
  media->cached["m2"] = onDisk;

  SystemMediaSession session{AudioServiceConfig{}};
  auto handler = std::make_unique<CorvantaAudioHandler>(
      session, CorvantaAudioHandler::Dependencies{
                   .player = player,
                   .store = std::make_shared<test::FakeSessionStore>(),
                   .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                       std::vector<std::string>{"token"}),
                   .media = media,
                   .serviceBaseUrl = server.url("/api/v1"),
               });
  std::vector<PlaybackStart> starts;
  // Listening begins before the queue is opened, so the start of the first item is in the list as
  // well and `starts[1]` is the second item's.
  auto startsSub = handler->playbackStarts.listen([&](const PlaybackStart& s) { starts.push_back(s); });
  std::vector<PlaybackFailure> failures;
  auto failuresSub = handler->failures.listen([&](const PlaybackFailure& f) { failures.push_back(f); });

  const MediaItem first({.id = "m1", .title = "Streamed", .kind = MediaKind::audio, .durationSeconds = 1});
  const MediaItem second({.id = "m2", .title = "Cached", .kind = MediaKind::audio, .durationSeconds = 1});
  {
    async::TaskScope scope;
    bool opened = false;
    // `opened` turns true only for an open that succeeded. After a failed one the wait below runs
    // out and the test ends there.
    async::spawn(scope, handler->openQueue({first, second}, first, false),
                 [&](async::Outcome<void> outcome) { opened = outcome.ok(); });
    ASSERT_TRUE(corvanta::test::runUntil([&] { return opened; }));
  }
  // The test gives no command to move on: the index reaches 1 because the handler goes to the next
  // item when the first one ends.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return handler->queueIndex() == 1; }));
  // At least one, not exactly one, as a player may ask for the same file more than once.
  EXPECT_GE(server.count("GET", "/api/v1/telegram/media/m1/content"), 1u);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].trigger, "automatic");
  // The second item ends the queue: the handler pauses and keeps it published.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !handler->wantsPlay(); }));
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(handler->queueIndex(), 1);
  EXPECT_EQ(session.item()->id, "m2");
  // Kept near the end, not reset; libmpv's last time-pos report can come well before the end.
  EXPECT_GT(player->state().position, 250ms);
  // No request for m2 at all, so its sound came from the file.
  EXPECT_EQ(server.count("GET", "/api/v1/telegram/media/m2/content"), 0u);
  // The handler goes first, while the session, the player and the server are still there. Then the
  // loop runs what is already posted, before those locals go too.
  handler.reset();
  corvanta::test::drainMainLoop();
}

TEST(AudioHandlerWithMpvTest, PlaysThroughTheProxyWhileCachingThenFromDiskWithoutTheService) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  // Comes before the cache is made, so that the files of this test land under the temporary
  // directory.
  storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path()));
  offline_media::test::startOfflineMediaAfresh();
  ASSERT_TRUE(test::makeTone(dir.file("tone.wav"), 1.0));
  // These bytes serve three times: as the server's answer, as the item's stated size and as what
  // the cached file must hold at the end.
  const std::string bytes = dir.read("tone.wav");

  // Held by pointer so that the test can take the service away between the two plays. `base` is a
  // plain string and stays usable after that.
  auto server = std::make_unique<corvanta::test::TestHttpServer>();
  corvanta::test::ScriptedResponse wav;
  wav.body = bytes;
  wav.contentType = "audio/wav";
  server->on("GET", "/api/v1/telegram/media/m1/content", wav);
  const std::string base = server->url("/api/v1");

  std::string error;
  std::shared_ptr<MpvPlayer> player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "null"}, &error);
  ASSERT_NE(player, nullptr) << error;
  // The test and the media source share this one cache, so the test can ask it directly whether
  // the file is complete.
  auto cache = std::make_shared<offline_media::OfflineMediaCache>();
  auto store = std::make_shared<test::FakeSessionStore>();
  SystemMediaSession session{AudioServiceConfig{}};
  auto handler = std::make_unique<CorvantaAudioHandler>(
      session, CorvantaAudioHandler::Dependencies{
                   .player = player,
                   .store = store,
                   .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                       std::vector<std::string>{"token"}),
                   .media = std::make_shared<ProxyPlaybackMediaSource>(cache),
                   .serviceBaseUrl = base,
               });
  std::vector<PlaybackFailure> failures;
  auto failuresSub = handler->failures.listen([&](const PlaybackFailure& f) { failures.push_back(f); });
  const MediaItem item({.id = "m1",
                        .title = "Tone",
                        .kind = MediaKind::audio,
                        .sizeBytes = static_cast<std::int64_t>(bytes.size()),
                        .durationSeconds = 1});

  // One full play of a queue with a single item: the open must succeed, and when the item ends
  // there is no next one, so the handler no longer wants to play. Both plays take this same path;
  // only the server's presence differs.
  auto playOnce = [&] {
    async::TaskScope scope;
    bool opened = false;
    async::spawn(scope, handler->openQueue({item}, item, false), [&](async::Outcome<void> o) { opened = o.ok(); });
    ASSERT_TRUE(corvanta::test::runUntil([&] { return opened; }));
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !handler->wantsPlay(); }));
  };

  // First play: through the loopback proxy, which fills the cache as it serves.
  playOnce();
  EXPECT_TRUE(failures.empty());
  EXPECT_GE(server->count("GET", "/api/v1/telegram/media/m1/content"), 1u);
  // The cache is asked under the user of the stored session, since its lookup takes the user as
  // well as the media id.
  const std::string userId = store->session ? store->session->userId : std::string();
  // The end of playback does not say that the file is complete in the cache, so this is waited
  // for. It also makes sure there is a path to open in the next step.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return cache->cachedFile(userId, "m1", false).has_value(); }));
  std::ifstream cached(*cache->cachedFile(userId, "m1", false), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cached), {}), bytes);

  // Second play: the service is gone; the file on disk is enough.
  server.reset();
  // The handler still has the old base URL, where nobody answers now. `failures` has collected
  // since the first play, so its being empty covers both.
  playOnce();
  EXPECT_TRUE(failures.empty());
  EXPECT_GT(player->state().position, 250ms);  // near the end, with libmpv's report slack
  handler.reset();
  corvanta::test::drainMainLoop();
  // Put back last, after the handler is gone and its posted work has run, so that none of that
  // work sees the directories change under it.
  storage::AppDirectories::resetCurrent();
}

// A stream that breaks off after a few seconds of bytes at every request, and a seek far past what
// its transfer into the cache has downloaded: the player's request at the target goes to the
// service for the bytes there (the transfer, resuming where the file ends, would never get there),
// and the playback reaches the target and plays on from it.
TEST(AudioHandlerWithMpvTest, AForwardSeekPastTheDownloadedPartOfABreakingStreamPlaysFromTheTarget) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir.path()));
  offline_media::test::startOfflineMediaAfresh();
  ASSERT_TRUE(test::makeTone(dir.file("tone.wav"), 60.0));
  const std::string bytes = dir.read("tone.wav");
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  constexpr std::int64_t kBytesPerSecond = 44100;  // the tone's 22,050 16-bit samples a second
  // What is left when the 60 seconds of samples (2,646,000 bytes) are taken off. A file of
  // 2,646,044 bytes would have a header of 44.
  const std::int64_t header = size - 60 * kBytesPerSecond;

  corvanta::test::TestHttpServer server;
  const std::string path = "/api/v1/telegram/media/m1/content";
  // Filled by the server's handler and read at the end to see where in the file the requests
  // began.
  std::vector<std::int64_t> firstBytes;  // of every request, in order
  server.onHandler("GET", path, [&](const corvanta::test::RecordedRequest& r) {
    std::int64_t first = 0;
    const std::string range = r.header("range");
    // `rfind` with position 0 only tests the beginning of the text. `stoll` stops at the dash, so
    // "bytes=1000-" gives 1000; a request without a range starts at 0. An end given in the range
    // is not looked at.
    if (range.rfind("bytes=", 0) == 0) first = std::stoll(range.substr(6));
    firstBytes.push_back(first);
    corvanta::test::ScriptedResponse answer;
    answer.contentType = "audio/wav";
    answer.body = bytes.substr(static_cast<std::size_t>(first));
    // A request from byte 0 gets the plain answer, with or without a range. A later start needs
    // status 206 and the range it covers; the last byte is `size - 1` because positions count from
    // 0.
    if (first > 0) {
      answer.status = 206;
      answer.headers = {{"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" +
                                              std::to_string(size)}};
    }
    answer.mode = corvanta::test::ScriptedResponse::Mode::broken;
    // 132,300 bytes, about three seconds of sound, and then the connection breaks. This holds for
    // every answer, also for one that starts at the seek's target.
    answer.breakAfter = 3 * kBytesPerSecond;
    return answer;
  });

  std::string error;
  std::shared_ptr<MpvPlayer> player = MpvPlayer::create(test::testPlayerLibrary(), {"null", "null"}, &error);
  ASSERT_NE(player, nullptr) << error;
  auto cache = std::make_shared<offline_media::OfflineMediaCache>();
  SystemMediaSession session{AudioServiceConfig{}};
  auto handler = std::make_unique<CorvantaAudioHandler>(
      session, CorvantaAudioHandler::Dependencies{
                   .player = player,
                   .store = std::make_shared<test::FakeSessionStore>(),
                   .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                       std::vector<std::string>{"token"}),
                   .media = std::make_shared<ProxyPlaybackMediaSource>(cache),
                   .serviceBaseUrl = server.url("/api/v1"),
               });
  std::vector<PlaybackFailure> failures;
  auto failuresSub = handler->failures.listen([&](const PlaybackFailure& f) { failures.push_back(f); });
  // The stated size is that of the whole file, though no single answer from the start delivers it.
  const MediaItem item({.id = "m1", .title = "Tone", .kind = MediaKind::audio, .sizeBytes = size, .durationSeconds = 60});

  {
    async::TaskScope scope;
    bool opened = false;
    async::spawn(scope, handler->openQueue({item}, item, false), [&](async::Outcome<void> o) { opened = o.ok(); });
    ASSERT_TRUE(corvanta::test::runUntil([&] { return opened; }));
    // Playing, on a transfer that has broken off.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return player->state().position > 300ms && handler->stall().active(); }));
    bool sought = false;
    // Three seconds a request is far from 40, so resuming from the beginning of the file would
    // take more than a dozen requests to get there.
    async::spawn(scope, handler->seek(40s), [&](async::Outcome<void> o) { sought = o.ok(); });
    ASSERT_TRUE(corvanta::test::runUntil([&] { return sought; }));
    // One second past the target, not the target itself: a position of 40s could be no more than
    // the seek being reported, while 41s needs sound that was played from there.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return player->state().position > 41s; }, 20s));
  }
  // The breaks are part of the plan: the handler has to get over them without reporting a failure.
  EXPECT_TRUE(failures.empty());
  // The second 40 begins 1,764,000 bytes after the header.
  const std::int64_t target = header + 40 * kBytesPerSecond;
  // One request must begin within the last second before the target or exactly on it, as a player
  // may start a little early. A start after the target does not count, since the sound at 40s
  // would be missing. Which request it is does not matter.
  EXPECT_TRUE(std::any_of(firstBytes.begin(), firstBytes.end(), [&](std::int64_t first) {
    return first > target - kBytesPerSecond && first <= target;
  })) << testing::PrintToString(firstBytes);
  handler.reset();
  corvanta::test::drainMainLoop();
  storage::AppDirectories::resetCurrent();
}

}  // namespace
}  // namespace corvanta::playback
