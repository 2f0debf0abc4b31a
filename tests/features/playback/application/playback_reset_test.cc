// The playback reset that a sign-in and a sign-out run, from a registry in which nothing watches
// the playback controller (the signed-out screen, a shell already gone).

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/async/waiter_list.h"
#include "core/async/awaiters.h"
#include "core/async/main_context.h"
#include "core/state/provider.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/session_store.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/playback_preferences.h"
#include "core/storage/preferences.h"
#include "tests/support/temp_dir.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"

namespace corvanta::playback {
namespace {

async::Task<void> nextTurn() {
  auto start = [](async::Completion<void> done) { async::postToMain([done] { done.resolve(); }); };
  co_await async::fromCallback<void>(start);
}

// Answers a turn of the main loop later, as the keyring and the session file do: the controller's
// queue save is still on its way when the reset waits for it.
class NextTurnSessionStore final : public authentication::SessionStore {
 public:
  async::Task<std::optional<authentication::AuthSession>> read() override {
    co_await nextTurn();
    co_return std::nullopt;
  }
  async::Task<void> write(authentication::AuthSession) override { co_await nextTurn(); }
  async::Task<void> clear() override { co_await nextTurn(); }
};

TEST(PlaybackResetTest, FinishesFromARegistryInWhichNothingWatchesTheController) {
  state::ProviderContainer container({authentication::sessionStoreProvider.overrideWithValue(
      std::shared_ptr<authentication::SessionStore>(std::make_shared<NextTurnSessionStore>()))});
  auto resetter = playbackResetterFor(container);
  ASSERT_FALSE(container.contains(playbackControllerProvider));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);  // the second finds no controller again and makes a new one
    auto outcome = corvanta::test::runTask(resetter->reset());
    ASSERT_TRUE(outcome.ok()) << "the reset did not finish";
    // Held only while it ran: unwatched, the controller goes afterwards.
    EXPECT_TRUE(corvanta::test::runUntil([&] { return !container.contains(playbackControllerProvider); }));
  }
}

async::Task<std::optional<std::string>> userAfterATurn() {
  co_await nextTurn();
  co_return "u1";
}

// A controller that goes while a reset waits for its queue save: the reset ends, with the error
// that says why, instead of waiting for ever.
TEST(PlaybackResetTest, AControllerThatGoesUnderAResetEndsItsWait) {
  corvanta::test::TempDir dir;
  PlaybackControllerServices services;
  services.preferences = std::make_shared<SharedPlaybackPreferences>(
      [] { return userAfterATurn(); }, storage::Preferences::openSync(dir.file("preferences.json")));
  auto controller = std::make_unique<PlaybackController>(std::move(services));
  async::TaskScope scope;
  std::optional<async::Outcome<void>> outcome;
  async::spawn(scope, controller->reset(true), [&outcome](async::Outcome<void> o) { outcome = std::move(o); });
  ASSERT_FALSE(outcome.has_value()) << "the save is still on its way";
  controller.reset();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return outcome.has_value(); })) << "the reset waits for good";
  EXPECT_THROW(outcome->get(), async::AbandonedWait);
}

}  // namespace
}  // namespace corvanta::playback
