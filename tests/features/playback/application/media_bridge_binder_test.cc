/*
 * Checks that the binder connects the desktop bridge to the audio handler, and that it copes when
 * there is no handler yet. One test passes in its own lookups for handler and session; the other
 * leaves them empty and relies on the process-wide audio service. Binding is asynchronous, so each
 * call is run to its end before the bridge is inspected.
 */
#include "features/playback/application/media_bridge_binder.h"

#include <gtest/gtest.h>

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "features/playback/application/media_bridge.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/application/media_bridge_test_support.h"

namespace corvanta::playback {
namespace {

TEST(LinuxMediaBridgeBinder, BindsTheBridgeToTheHandlerOnceTheSessionHasOne) {
  test::HandlerHarness harness;
  engine::MessengerPair messengers;
  int states = 0;
  engine::MethodChannel runner(messengers.platform(), kMediaBridgeChannel);
  runner.setMethodCallHandler([&states](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
    if (call.method == "updateState") ++states;
    r->success();
  });
  LinuxMprisBridge bridge;
  // The binder's lookup captures this variable by reference, so assigning it later is enough for
  // the second bind to find a handler.
  CorvantaAudioHandler* handler = nullptr;
  LinuxMediaBridgeBinder binder(
      &messengers.application(), [&handler] { return handler; }, [&harness] { return &harness.session; }, &bridge);

  // The media session did not start: nothing to bind.
  EXPECT_TRUE(corvanta::test::runTask(binder.bind()).ok());
  EXPECT_FALSE(bridge.bound());

  handler = harness.handler.get();
  EXPECT_TRUE(corvanta::test::runTask(binder.bind()).ok());
  EXPECT_TRUE(bridge.bound());
  // Exactly one state arrives, sent by the successful bind; the bind without a handler sent none.
  EXPECT_EQ(states, 1);
  bridge.dispose();
}

TEST(LinuxMediaBridgeBinder, ByDefaultBindsTheHandlerTheMediaSessionStarted) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  // The audio service is global to the process, so it is reset before and after to keep tests
  // independent of each other.
  resetAudioServiceForTests();
  auto player = std::make_shared<test::FakePlayer>();
  auto media = std::make_shared<test::FakeMediaSource>();
  initializeAudioService("Playback", [&](SystemMediaSession& session) -> std::shared_ptr<AudioServiceHandler> {
    return test::makeFakeHandler(session, player, media);
  });
  engine::MessengerPair messengers;
  LinuxMprisBridge bridge;
  // Empty lookups make the binder fall back to the handler and session of the audio service
  // started above.
  LinuxMediaBridgeBinder binder(&messengers.application(), {}, {}, &bridge);
  EXPECT_TRUE(corvanta::test::runTask(binder.bind()).ok());
  EXPECT_TRUE(bridge.bound());
  // The bridge lets go of the handler before the service that was started with it is reset.
  bridge.dispose();
  resetAudioServiceForTests();
  test::HandlerHarness::settle();
}

}  // namespace
}  // namespace corvanta::playback
