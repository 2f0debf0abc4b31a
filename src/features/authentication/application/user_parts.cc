#include "features/authentication/application/user_parts.h"

#include <glib.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/appearance/appearance_controller.h"
#include "app/appearance/appearance_preferences.h"
#include "core/artwork/artwork_cache.h"
#include "core/artwork/artwork_providers.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/navigation/pending_link_store.h"
#include "core/network/network_providers.h"
#include "core/telemetry/telemetry_service.h"
#include "features/account_settings/application/account_settings_controller.h"
#include "features/account_settings/application/discoverable_by_contacts_controller.h"
#include "features/account_settings/data/pending_settings_store.h"
#include "features/authentication/application/forget_account_state.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/consent/application/forward_consent_controller.h"
#include "features/downloads/application/download_worker.h"
#include "features/engagement/application/released_vote_prompt.h"
#include "features/engagement/application/weekly_listening.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_layout_requests.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/application/home_radar.h"
#include "features/home/application/home_store.h"
#include "features/home/application/recent_plays_store.h"
#include "features/home/data/home_snapshot_store.h"
#include "features/library/application/library_controller.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playlists/application/playlist_download_updates.h"
#include "features/playlists/data/playlist_cache_store.h"
#include "features/search/application/search_history_store.h"
#include "features/support/data/support_cache_store.h"

namespace corvanta::authentication {

UserPart::Erase nothingOnDisk() {
  return [](state::Ref&) -> std::shared_ptr<storage::LocalUserData> { return nullptr; };
}

UserPart::Forget nothingInMemory() {
  return [](state::ProviderContainer&, const storage::KeptUsers&) {};
}

void UserParts::add(UserPart part) {
  if (!part.erase || !part.forget)
    throw std::logic_error("The user part " + part.name + " must say what it erases on disk and forgets in memory");
  for (const auto& known : parts_)
    if (known.name == part.name) throw std::logic_error("The user part " + part.name + " is registered twice");
  parts_.push_back(std::move(part));
}

const UserPart& UserParts::named(const std::string& name) const {
  for (const auto& part : parts_)
    if (part.name == name) return part;
  throw std::logic_error("No user part is called " + name);
}

void UserParts::forget(state::ProviderContainer& container, const storage::KeptUsers& kept) const {
  // A part that fails keeps none of the others from forgetting theirs.
  std::exception_ptr first;
  for (const auto& part : parts_) {
    try {
      part.forget(container, kept);
    } catch (const std::exception& e) {
      g_warning("Forgetting the user part %s failed: %s", part.name.c_str(), e.what());
      if (!first) first = std::current_exception();
    } catch (...) {
      g_warning("Forgetting the user part %s failed", part.name.c_str());
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

namespace {

// The wipe's store objects erase by prefix and folder; they never need the signed-in user.
async::Task<std::optional<std::string>> noUser() { co_return std::nullopt; }

// A store of its own for the wipe: it works on the same keys and files as the application's.
template <typename Store, typename... Args>
UserPart::Erase fresh(Args... args) {
  return [args...](state::Ref&) -> std::shared_ptr<storage::LocalUserData> { return std::make_shared<Store>(args...); };
}

// The application's own store: it holds process state (queues, consent decisions, serial chains of
// writes) that the wipe must reach.
template <typename Store>
UserPart::Erase live(const state::Provider<std::shared_ptr<Store>>& provider) {
  return [&provider](state::Ref& ref) -> std::shared_ptr<storage::LocalUserData> { return ref.read(provider); };
}

// The account's controllers and watchers: built afresh at their next use, for whoever is signed in then.
template <typename Provider>
UserPart::Forget rebuilt(const Provider& provider) {
  return [&provider](state::ProviderContainer& container, const storage::KeptUsers&) { container.invalidate(provider); };
}

UserParts applicationParts() {
  UserParts parts;
  // The stores, in the order the wipe erases them.
  parts.add({"PendingLinkStore", live(navigation::pendingLinkStoreProvider),
             [](state::ProviderContainer& container, const storage::KeptUsers& kept) {
               // A link waits in memory only for a user who stays (or for whoever signs in next).
               if (!container.contains(navigation::incomingLinkControllerProvider)) return;
               auto& links = container.controller(navigation::incomingLinkControllerProvider);
               const auto& owner = links.boundUser();
               if (kept.empty() || (owner && !kept.count(*owner))) links.clear();
             }});
  parts.add({"OfflineMediaCache", fresh<offline_media::OfflineMediaCache>(), nothingInMemory()});
  // Through the live cache: its downloads in flight write nothing for the users it erases.
  parts.add({"ArtworkCache", live(artwork::artworkCacheProvider),
             [](state::ProviderContainer& container, const storage::KeptUsers&) {
               // The files they point to may be gone with the cache.
               container.invalidate(artwork::mediaArtworkFileProvider);
               container.invalidate(artwork::chatPhotoFileProvider);
               artwork::clearAbsentArtwork();
             }});
  parts.add({"TelemetryService", live(telemetry::telemetryProvider), nothingInMemory()});
  parts.add({"CrashReporter", live(diagnostics::crashReporterProvider), nothingInMemory()});
  parts.add({"SearchHistoryStore", live(search::searchHistoryStoreProvider), nothingInMemory()});
  // Their changes run in per-account turns: the wipe goes through the live ones.
  parts.add({"RecentPlaysStore", live(home::recentPlaysStoreProvider), nothingInMemory()});
  parts.add({"WeeklyListeningStore", live(engagement::weeklyListeningStoreProvider), nothingInMemory()});
  parts.add({"HomeLayoutStore", live(home::homeLayoutStoreProvider), nothingInMemory()});
  parts.add({"HomeStore", live(home::homeStoreProvider), nothingInMemory()});
  parts.add({"HomeSnapshotStore", live(home::homeSnapshotStoreProvider), nothingInMemory()});
  parts.add({"SharedOfflineLibraryStore", fresh<offline_library::SharedOfflineLibraryStore>(), nothingInMemory()});
  // Its write chains and erase records are shared with the provider's instance.
  parts.add({"PlaylistCacheStore", fresh<playlists::PlaylistCacheStore>(), nothingInMemory()});
  parts.add({"SupportCacheStore", fresh<support::SupportCacheStore>(), nothingInMemory()});
  parts.add({"SharedPlaybackPreferences", fresh<playback::SharedPlaybackPreferences>(noUser), nothingInMemory()});
  parts.add({"SharedDownloadSettings", fresh<playback::SharedDownloadSettings>(noUser), nothingInMemory()});
  parts.add({"SharedAppearancePreferences", fresh<appearance::SharedAppearancePreferences>(), nothingInMemory()});
  parts.add({"PendingSettingsStore", fresh<account_settings::PendingSettingsStore>(), nothingInMemory()});
  parts.add({"DeviceIdentityStore", fresh<DeviceIdentityStore>(), nothingInMemory()});
  // Its claims run in one chain: the wipe goes through the live store.
  parts.add({"ReleasedVotePromptStore", live(engagement::releasedVotePromptStoreProvider), nothingInMemory()});

  // The account's state in memory, in this order.
  parts.add({"AccountSettingsController", nothingOnDisk(), rebuilt(account_settings::accountSettingsControllerProvider)});
  parts.add({"DiscoverableByContactsController", nothingOnDisk(),
             rebuilt(account_settings::discoverableByContactsControllerProvider)});
  parts.add({"ForwardConsentController", nothingOnDisk(), rebuilt(consent::forwardConsentControllerProvider)});
  parts.add({"HomeLayoutController", nothingOnDisk(), rebuilt(home::homeLayoutControllerProvider)});
  // The last layout body the service tagged, and its tag.
  parts.add({"HomeLayoutValidators", nothingOnDisk(),
             [](state::ProviderContainer&, const storage::KeptUsers&) { home::forgetHomeLayoutValidators(); }});
  parts.add({"PlaylistDownloadWatcher", nothingOnDisk(), rebuilt(playlists::playlistDownloadWatcherProvider)});
  parts.add({"PlaylistDownloadUpdates", nothingOnDisk(), rebuilt(playlists::playlistDownloadUpdatesProvider)});
  parts.add({"PlaylistDownloadWaitStatus", nothingOnDisk(), rebuilt(playlists::playlistDownloadWaitStatusProvider)});
  parts.add({"DownloadWorker", nothingOnDisk(), rebuilt(downloads::downloadWorkerProvider)});
  parts.add({"AppearanceController", nothingOnDisk(), rebuilt(appearance::appearanceControllerProvider)});
  parts.add({"SkipDuplicatesController", nothingOnDisk(), rebuilt(playback::skipDuplicatesControllerProvider)});
  parts.add({"MinimumDurationController", nothingOnDisk(), rebuilt(playback::minimumDurationControllerProvider)});
  parts.add({"ResumePositionsController", nothingOnDisk(), rebuilt(playback::resumePositionsControllerProvider)});
  parts.add({"LoudnessNormalizationController", nothingOnDisk(),
             rebuilt(playback::loudnessNormalizationControllerProvider)});
  parts.add({"EqualiserController", nothingOnDisk(), rebuilt(playback::equaliserControllerProvider)});
  parts.add({"DownloadsWifiOnlyController", nothingOnDisk(), rebuilt(playback::downloadsWifiOnlyControllerProvider)});
  // What is kept per user id: a new session of the same user starts as a first one does, not with
  // the library, Home flags and marks of the session that ended (its failures included).
  parts.add({"LibraryController", nothingOnDisk(), rebuilt(library::libraryControllerProvider)});
  parts.add({"HomeActivity", nothingOnDisk(), rebuilt(home::homeActivityProvider)});
  parts.add({"HomeNewSeen", nothingOnDisk(), rebuilt(home::homeNewSeenProvider)});
  parts.add({"ShowUnknownHomeAudio", nothingOnDisk(), rebuilt(home::showUnknownHomeAudioProvider)});
  // Remembered service answers belong to the account that asked for them.
  parts.add({"ConditionalGetClient", nothingOnDisk(), [](state::ProviderContainer& container, const storage::KeptUsers&) {
               if (container.contains(network::conditionalGetClientProvider))
                 container.read(network::conditionalGetClientProvider)->forgetAll();
             }});
  return parts;
}

}  // namespace

UserParts& userParts() {
  static auto* parts = new UserParts(applicationParts());  // lives as long as the process
  return *parts;
}

void forgetAccountState(state::ProviderContainer& registry, const storage::KeptUsers& kept) {
  userParts().forget(registry, kept);
}

}  // namespace corvanta::authentication
