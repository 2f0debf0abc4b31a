// The media bridge over the audio handler and a real libmpv player whose audio output cannot be
// opened: what the desktop is told while the handler retries and after it gives up.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "features/playback/application/media_bridge.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/mpv_player.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using engine::EncodableValue;

// The runner's end of "corvanta/mpris": keeps every state it is sent.
class StateRecorder {
 public:
  explicit StateRecorder(engine::BinaryMessenger& messenger) : channel_(messenger, kMediaBridgeChannel) {
    channel_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
      if (call.method == "updateState") states.push_back(call.arguments);
      r->success();
    });
  }
  std::vector<EncodableValue> states;

 private:
  engine::MethodChannel channel_;
};

bool saysPlaying(const EncodableValue& state) {
  const EncodableValue* playing = state.find("playing");
  return playing && playing->getIf<bool>() && *playing->getIf<bool>();
}

// No sound server, no device: libmpv opens the file, fails to open its audio output and ends the
// file in an error. Each retry ends the same way; the desktop must never hear that the item plays
// (it would move the position on over silence), and after the last attempt the failure is final.
TEST(MediaBridgeWithMpvTest, AnItemWithoutAudioOutputIsNeverShownPlayingAndFailsAfterItsAttempts) {
  ASSERT_NE(test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  auto media = std::make_shared<test::FakeMediaSource>();
  media->cached["m1"] = dir.file("m1.wav");
  media->cached["m2"] = dir.file("m2.wav");
  ASSERT_TRUE(test::makeTone(media->cached["m1"], 2.0));
  ASSERT_TRUE(test::makeTone(media->cached["m2"], 2.0));

  std::string error;
  // The file output stands for a device that cannot be opened: its folder does not exist.
  std::shared_ptr<MpvPlayer> player = MpvPlayer::create(test::testPlayerLibrary(), {"pcm", "null"}, &error);
  ASSERT_NE(player, nullptr) << error;
  std::optional<std::optional<std::string>> set;
  player->setProperty("ao-pcm-file", dir.file("missing/out.wav"), [&](std::optional<std::string> e) { set = e; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return set.has_value(); }));
  ASSERT_FALSE(*set) << **set;

  auto trace = std::make_shared<test::RecordingTrace>();
  SystemMediaSession session{AudioServiceConfig{}};
  auto handler = std::make_unique<CorvantaAudioHandler>(
      session, CorvantaAudioHandler::Dependencies{
                   .player = player,
                   .store = std::make_shared<test::FakeSessionStore>(),
                   .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                       std::vector<std::string>{"token"}),
                   .media = media,
                   .serviceBaseUrl = "http://127.0.0.1:9/api/v1",
                   .focus = std::make_shared<test::FakeAudioFocus>(),
                   .trace = trace,
                   // The attempts as they come, only quicker.
                   .recovery = PlaybackRecoveryPolicy{.baseDelay = std::chrono::milliseconds(10),
                                                      .maxDelay = std::chrono::milliseconds(40)},
               });
  std::vector<PlaybackFailure> failures;
  auto failuresSub = handler->failures.listen([&](const PlaybackFailure& f) { failures.push_back(f); });

  engine::MessengerPair messengers;
  StateRecorder runner(messengers.platform());
  LinuxMprisBridge bridge;
  bridge.attachMessenger(&messengers.application());
  async::TaskScope scope;
  bool bound = false;
  async::spawn(scope, bridge.initialize(*handler, session), [&](async::Outcome<void>) { bound = true; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return bound; }));

  const auto item = [](const char* id) {
    return library::MediaItem({.id = id, .title = id, .kind = library::MediaKind::audio, .durationSeconds = 2});
  };
  async::spawn(scope, handler->openQueue({item("m1"), item("m2")}, item("m1"), false));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !failures.empty(); }, std::chrono::seconds(30)));
  corvanta::test::drainMainLoop();

  EXPECT_EQ(failures[0].kind(), PlaybackFailureKind::unavailable);
  ASSERT_TRUE(failures[0].item());
  EXPECT_EQ(failures[0].item()->id(), "m1");
  EXPECT_EQ(trace->count("retry"), 5);
  EXPECT_EQ(trace->count("opened"), 6);
  EXPECT_EQ(handler->queueIndex(), 0);  // it stays on the item it gave up on
  EXPECT_FALSE(player->state().playing);

  ASSERT_FALSE(runner.states.empty());
  for (std::size_t i = 0; i < runner.states.size(); ++i) EXPECT_FALSE(saysPlaying(runner.states[i])) << "state " << i;
  EXPECT_EQ(*runner.states.back().find("mediaId"), EncodableValue(std::string("m1")));
  EXPECT_EQ(*runner.states.back().find("positionMicros"), EncodableValue(int64_t{0}));

  bridge.dispose();
  scope.cancelAll();
  handler.reset();
  corvanta::test::drainMainLoop();
}

}  // namespace
}  // namespace corvanta::playback
