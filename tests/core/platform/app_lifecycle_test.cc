#include "core/platform/app_lifecycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/main_context.h"
#include "tests/support/main_loop.h"

namespace corvanta::platform {
namespace {

TEST(AppLifecycle, MovesStepByStepAndStaysDetached) {
  state::ProviderContainer container;
  std::vector<std::string> seen;
  auto subscription = container.listen(appLifecycleProvider, [&](AppLifecycleState s) {
    seen.emplace_back(appLifecycleStateName(s));
  });
  auto& lifecycle = container.controller(appLifecycleProvider);
  EXPECT_TRUE(lifecycle.isResumed());

  lifecycle.moveTo(AppLifecycleState::paused);
  lifecycle.moveTo(AppLifecycleState::paused);  // no change, nothing told
  lifecycle.moveTo(AppLifecycleState::resumed);
  lifecycle.moveTo(AppLifecycleState::detached);
  lifecycle.moveTo(AppLifecycleState::resumed);  // nothing comes back from detached
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "paused", "hidden", "resumed", "hidden", "paused", "detached"}));
  EXPECT_EQ(container.read(appLifecycleProvider), AppLifecycleState::detached);
}

// Work that ends a few turns of the loop later.
async::Task<void> turns(int count, bool* ended) {
  for (int i = 0; i < count; ++i) {
    auto start = [](async::Completion<void> done) { async::postToMain([done] { done.resolve(); }); };
    co_await async::fromCallback<void>(start);
  }
  *ended = true;
}

// Work that never ends: a write on a stuck disk.
async::Task<void> never() {
  auto start = [](async::Completion<void>) {};
  co_await async::fromCallback<void>(start);
}

TEST(AppLifecycle, ShutDownWaitsForTheWorkKeptForTheExitButNotForEver) {
  {
    state::ProviderContainer container;
    auto& lifecycle = container.controller(appLifecycleProvider);
    bool ended = false;
    auto subscription = container.listen(appLifecycleProvider, [&](AppLifecycleState s) {
      if (s == AppLifecycleState::detached) lifecycle.keepForExit(turns(5, &ended));
    });
    EXPECT_TRUE(lifecycle.shutDown(std::chrono::seconds(30)));
    EXPECT_TRUE(ended);  // the loop was turned for it, without anyone running it
  }
  {
    state::ProviderContainer container;
    auto& lifecycle = container.controller(appLifecycleProvider);
    auto subscription = container.listen(appLifecycleProvider, [&](AppLifecycleState s) {
      if (s == AppLifecycleState::detached) lifecycle.keepForExit(never());
    });
    EXPECT_FALSE(lifecycle.shutDown(std::chrono::milliseconds(50)));
    EXPECT_EQ(container.read(appLifecycleProvider), AppLifecycleState::detached);
  }
}

// The exit prepared while the loop still runs: told on the loop once the work kept for it ends, or
// at its limit; called off by a new launch, after which only a later exit is told; the end of the
// process then waits no more.
TEST(AppLifecycle, APreparedExitIsToldWhenItsWorkEndsOrAtItsLimitAndCanBeCalledOff) {
  state::ProviderContainer container;
  auto& lifecycle = container.controller(appLifecycleProvider);
  bool stuck = false;
  bool ended = false;
  auto subscription = container.listen(appLifecycleProvider, [&](AppLifecycleState s) {
    if (s != AppLifecycleState::detached) return;
    if (stuck) {
      lifecycle.keepForExit(never());
    } else {
      lifecycle.keepForExit(turns(5, &ended));
    }
  });

  int saved = 0;
  lifecycle.prepareExit(std::chrono::hours(1), [&] { ++saved; });
  EXPECT_EQ(saved, 0);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return saved == 1; }));
  EXPECT_TRUE(ended);

  // A launch while the work is stuck: back in the program, and that exit is never told.
  lifecycle.stay();
  EXPECT_EQ(container.read(appLifecycleProvider), AppLifecycleState::paused);
  stuck = true;
  int calledOff = 0;
  lifecycle.prepareExit(std::chrono::milliseconds(1), [&] { ++calledOff; });
  lifecycle.stay();
  lifecycle.moveTo(AppLifecycleState::resumed);
  EXPECT_TRUE(lifecycle.isResumed());
  int limited = 0;
  lifecycle.prepareExit(std::chrono::milliseconds(20), [&] { ++limited; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return limited == 1; }));
  EXPECT_EQ(calledOff, 0);
  EXPECT_EQ(saved, 1);
  // The limit was spent before the loop ended: the end of the process does not wait again.
  EXPECT_FALSE(lifecycle.shutDown(std::chrono::hours(1)));
}

}  // namespace
}  // namespace corvanta::platform
