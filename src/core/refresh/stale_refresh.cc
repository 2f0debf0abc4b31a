/*
 * Decides whether a refresh may run, then calls the targets read from their provider: the common
 * ones first, then those of the visible tab. Network status is checked before the throttle, so an
 * offline attempt does not use up the 30 s window.
 */
#include "core/refresh/stale_refresh.h"

#include "core/network/network_providers.h"

namespace corvanta::refresh {

namespace {

async::Task<void> recheck(network::NetworkStatusController* status) { co_await status->recheck(); }

// Catches inside the coroutine, so a failed reload ends as a normal completion in the task scope.
async::Task<void> ignoringFailure(async::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

bool StaleRefresh::run(RefreshScope scope, RefreshCause cause, const std::string& userId) {
  auto& container = ref_.container();
  if (container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline) {
    async::spawn(tasks_, recheck(&container.controller(network::networkStatusControllerProvider)));
    return false;
  }
  const auto now = async::currentClock().monotonicNow();
  if (last_ && now - *last_ < kThrottle) return false;
  // Set before the targets run, so the window counts from the start of a refresh, even if a target
  // is empty.
  last_ = now;

  const StaleRefreshTargets targets = container.read(staleRefreshTargetsProvider);
  for (const auto& invalidate : targets.everyScope) {
    if (invalidate) invalidate(container);
  }
  switch (scope) {
    case RefreshScope::home:
      if (targets.home) targets.home(container, userId);
      break;
    case RefreshScope::search:
      break;
    case RefreshScope::chats:
    case RefreshScope::library:
      // A reconnect reaches only the common targets for these two tabs; the library reload needs a
      // return to the foreground.
      if (cause == RefreshCause::foreground && targets.refreshLibrary)
        async::spawn(tasks_, ignoringFailure(targets.refreshLibrary(container, userId)));
      break;
  }
  return true;
}

const state::Provider<StaleRefreshTargets> staleRefreshTargetsProvider(
    [](state::Ref&) { return StaleRefreshTargets{}; }, state::Lifetime::keepAlive);

const state::ControllerProvider<StaleRefresh> staleRefreshProvider(
    [](state::Ref& ref) { return std::make_unique<StaleRefresh>(ref); }, state::Lifetime::keepAlive);

}  // namespace corvanta::refresh
