#include "core/platform/app_lifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace corvanta::platform
