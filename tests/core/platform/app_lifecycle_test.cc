#include "core/platform/app_lifecycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/main_context.h"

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

}  // namespace
}  // namespace corvanta::platform
