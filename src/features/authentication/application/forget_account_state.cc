#include "features/authentication/application/forget_account_state.h"

#include "app/appearance/appearance_controller.h"
#include "core/network/network_providers.h"
#include "core/state/provider.h"
#include "features/account_settings/application/account_settings_controller.h"
#include "features/account_settings/application/discoverable_by_contacts_controller.h"
#include "features/consent/application/forward_consent_controller.h"
#include "features/downloads/application/download_worker.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_radar.h"
#include "features/home/application/home_store.h"
#include "features/library/application/library_controller.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/download_settings.h"
#include "features/playlists/application/playlist_download_updates.h"

namespace corvanta::authentication {

void forgetAccountState(state::ProviderContainer& registry) {
  // In this order.
  registry.invalidate(account_settings::accountSettingsControllerProvider);
  registry.invalidate(account_settings::discoverableByContactsControllerProvider);
  registry.invalidate(consent::forwardConsentControllerProvider);  // every scope
  registry.invalidate(home::homeLayoutControllerProvider);
  registry.invalidate(playlists::playlistDownloadWatcherProvider);
  registry.invalidate(playlists::playlistDownloadUpdatesProvider);
  registry.invalidate(playlists::playlistDownloadWaitStatusProvider);
  registry.invalidate(downloads::downloadWorkerProvider);
  registry.invalidate(appearance::appearanceControllerProvider);
  registry.invalidate(playback::skipDuplicatesControllerProvider);
  registry.invalidate(playback::minimumDurationControllerProvider);
  registry.invalidate(playback::resumePositionsControllerProvider);
  registry.invalidate(playback::loudnessNormalizationControllerProvider);
  registry.invalidate(playback::equaliserControllerProvider);
  registry.invalidate(playback::downloadsWifiOnlyControllerProvider);
  // What is kept per user id: a new session of the same user starts as a first one does, not with
  // the library, Home flags and marks of the session that ended (its failures included).
  registry.invalidate(library::libraryControllerProvider);
  registry.invalidate(home::homeActivityProvider);
  registry.invalidate(home::homeNewSeenProvider);
  registry.invalidate(home::showUnknownHomeAudioProvider);
  // Remembered service answers belong to the account that asked for them.
  if (registry.contains(network::conditionalGetClientProvider))
    registry.read(network::conditionalGetClientProvider)->forgetAll();
}

}  // namespace corvanta::authentication
