#pragma once

// Refreshing what the visible tab shows when the application comes back to the foreground or the
// network comes back: the data is discarded so that it loads again, at most once per 30 s whatever
// the tab and the cause.
//
//   bool ran = container.controller(staleRefreshProvider).run(RefreshScope::home, RefreshCause::foreground, userId);

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task_scope.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::refresh {

// The app shell's tabs.
enum class RefreshScope { home, chats, search, library };

enum class RefreshCause {
  reconnect,   // the network status turned online
  foreground,  // the application came back to the foreground
};

// What a refresh discards. Each area that owns such data offers its target; the start-up's wiring
// lists them here (app/startup/core_wiring.h), in the order below.
struct StaleRefreshTargets {
  // Invalidated at every refresh, in this order: notifications, support conversation, account
  // settings, playlist list, partner invites.
  std::vector<std::function<void(state::ProviderContainer&)>> everyScope;
  // The Home layout and the user's recent plays.
  std::function<void(state::ProviderContainer&, const std::string& userId)> home;
  // The user's library reloaded without a new scan; started and not waited for, its failure ignored.
  std::function<async::Task<void>(state::ProviderContainer&, const std::string& userId)> refreshLibrary;
};

// Nothing to discard here; the start-up's wiring gives the owners' targets.
extern const state::Provider<StaleRefreshTargets> staleRefreshTargetsProvider;

class StaleRefresh : public state::Controller<std::monostate> {
 public:
  static constexpr async::Duration kThrottle = std::chrono::seconds(30);

  explicit StaleRefresh(state::Ref& ref) : Controller(std::monostate{}), ref_(ref) {}

  // True when a refresh ran, false when it was skipped (offline, or within 30 s of the last one).
  // Offline starts a recheck of the network status and leaves the throttle as it was.
  bool run(RefreshScope scope, RefreshCause cause, const std::string& userId);

 private:
  state::Ref& ref_;
  std::optional<async::MonotonicTime> last_;
  async::TaskScope tasks_;
};

extern const state::ControllerProvider<StaleRefresh> staleRefreshProvider;

}  // namespace corvanta::refresh
