#include "app/startup/forget_account_state.h"

#include "app/appearance/appearance_controller.h"
#include "core/network/network_providers.h"
#include "core/state/provider.h"

namespace corvanta::app {

void forgetAccountState(state::ProviderContainer& registry) {
  // In this order: account settings, discoverability, forward consents, home layout, the playlist
  // download watchers, the download worker, then the appearance, the playback preferences and the
  // Wi-Fi-only download setting. Each owner adds its provider at its place as it is built.
  registry.invalidate(appearance::appearanceControllerProvider);
  // Remembered service answers belong to the account that asked for them.
  if (registry.contains(network::conditionalGetClientProvider))
    registry.read(network::conditionalGetClientProvider)->forgetAll();
}

}  // namespace corvanta::app
