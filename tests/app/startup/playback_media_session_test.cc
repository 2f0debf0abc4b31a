/*
 * Tests starting the media session from a provider container, with a fake player, a fake session
 * store and a loopback service. A successful start publishes one handler for the whole process,
 * which the starter also exposes, and the service's configuration then reaches it. The other cases
 * are a second start, which is refused, and a player that cannot be made, which leaves no handler
 * behind.
 */
#include "app/startup/playback_media_session.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/network/network_providers.h"
#include "core/state/provider.h"
#include "features/authentication/data/session_store.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/playback_control_labels.h"
#include "features/playback/data/system_media_session.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"

namespace corvanta::app {
namespace {

class PlaybackMediaSessionTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so server_ and store_ have to stay declared
  // before container_, whose overrides use both.
  PlaybackMediaSessionTest()
      : container_({network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
                    telegram_sources::accessTokenResolverProvider.overrideWithValue(
                        std::shared_ptr<telegram_sources::AccessTokenResolver>(
                            std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                                std::vector<std::string>{"t1"}))),
                    authentication::sessionStoreProvider.overrideWithValue(
                        std::shared_ptr<authentication::SessionStore>(store_))}) {
    playback::resetAudioServiceForTests();
  }
  // The starter goes first, while the audio service is still up; left to member destruction, it
  // would go after the reset. The labels are shared by the process too, so they are put back for
  // later tests.
  ~PlaybackMediaSessionTest() override {
    starter_.reset();
    playback::resetAudioServiceForTests();
    playback::applyPlaybackControlLabels({});
  }

  corvanta::test::TestHttpServer server_;
  std::shared_ptr<playback::test::FakeSessionStore> store_ = std::make_shared<playback::test::FakeSessionStore>();
  state::ProviderContainer container_;
  std::shared_ptr<playback::test::FakePlayer> player_ = std::make_shared<playback::test::FakePlayer>();
  std::unique_ptr<PlaybackMediaSessionStarter> starter_;
};

TEST_F(PlaybackMediaSessionTest, StartsTheOneAudioHandlerWithTheRegistrysNeighbours) {
  // Registered before the start, because the wait for prefetchEnabled further down depends on this
  // answer.
  server_.on("GET", "/api/v1/client-config",
             corvanta::test::ScriptedResponse::json(200, R"({"disabled_features":["prefetch"]})"));
  // The factory hands out the fixture's own player, so the test can check by pointer that the
  // handler received that one and not another.
  starter_ = std::make_unique<PlaybackMediaSessionStarter>([this] { return player_; });
  starter_->applyControlLabels(*l10n::lookupAppLocalizations("fa"));
  EXPECT_NE(playback::playbackControlLabels().play, "Play");

  EXPECT_EQ(starter_->handler(), nullptr);
  ASSERT_TRUE(corvanta::test::runTask(starter_->start("Music playback", container_)).ok());
  ASSERT_TRUE(playback::audioHandlerReady());
  ASSERT_NE(starter_->handler(), nullptr);
  EXPECT_EQ(playback::audioHandler(), starter_->handler());
  EXPECT_EQ(starter_->handler()->player().player, player_);
  EXPECT_EQ(playback::systemMediaSession()->config().notificationChannelName, "Music playback");
  // The service's configuration turns prefetching off.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !starter_->handler()->prefetchEnabled; }));

  // A second start is refused: there is one handler per process.
  PlaybackMediaSessionStarter again([this] { return player_; });
  EXPECT_FALSE(corvanta::test::runTask(again.start("Music playback", container_)).ok());
}

// An exception from the player factory does not escape start(): it arrives in the outcome with its
// type kept, and neither the process nor the starter is left with a handler.
TEST_F(PlaybackMediaSessionTest, WithoutAPlayerNothingStarts) {
  starter_ = std::make_unique<PlaybackMediaSessionStarter>(
      []() -> std::shared_ptr<playback::Player> { throw std::runtime_error("no audio output"); });
  auto outcome = corvanta::test::runTask(starter_->start("Music playback", container_));
  ASSERT_FALSE(outcome.ok());
  EXPECT_THROW(std::rethrow_exception(outcome.error), std::runtime_error);
  EXPECT_FALSE(playback::audioHandlerReady());
  EXPECT_EQ(starter_->handler(), nullptr);
}

}  // namespace
}  // namespace corvanta::app
