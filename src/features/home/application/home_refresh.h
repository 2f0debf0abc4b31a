#pragma once

// What a refresh of stale data discards for the Home tab: the layout and the user's recent plays.

#include <string>

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::home {

void refreshStaleHome(state::ProviderContainer& container, const std::string& userId);

}  // namespace corvanta::home
