/*
 * Invalidates the layout provider, which takes no user id, and the given user's recent plays, so
 * both are computed afresh.
 */
#include "features/home/application/home_refresh.h"

#include "features/home/application/home_layout_controller.h"
#include "features/home/application/recent_plays_store.h"

namespace corvanta::home {

void refreshStaleHome(state::ProviderContainer& container, const std::string& userId) {
  container.invalidate(homeLayoutControllerProvider);
  container.invalidate(accountRecentPlaysProvider(userId));
}

}  // namespace corvanta::home
