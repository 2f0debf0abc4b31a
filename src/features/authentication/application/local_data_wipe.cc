#include "features/authentication/application/local_data_wipe.h"

#include <glib.h>

#include <utility>

#include "app/appearance/appearance_preferences.h"
#include "core/artwork/artwork_cache.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/navigation/pending_link_store.h"
#include "core/telemetry/telemetry_service.h"
#include "features/account_settings/data/pending_settings_store.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/engagement/application/released_vote_prompt.h"
#include "features/engagement/application/weekly_listening.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/application/home_store.h"
#include "features/home/application/recent_plays_store.h"
#include "features/home/data/home_snapshot_store.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playlists/data/playlist_cache_store.h"
#include "features/search/application/search_history_store.h"
#include "features/support/data/support_cache_store.h"

namespace corvanta::authentication {

async::Task<void> LocalDataWipe::exceptFor(std::string userId) {
  co_await eraseExcept(stores_, storage::KeptUsers{std::move(userId)});
}

async::Task<void> LocalDataWipe::everything() {
  if (auto failed = co_await eraseExcept(stores_, storage::KeptUsers{})) std::rethrow_exception(failed);
}

async::Task<std::exception_ptr> LocalDataWipe::eraseExcept(std::vector<Entry> stores, storage::KeptUsers keep) {
  std::exception_ptr first;
  for (const auto& entry : stores) {
    try {
      co_await entry.store->eraseExcept(keep);
    } catch (const std::exception& e) {
      g_warning("Local data wipe: erasing %s failed (%s); its data may remain", entry.name.c_str(), e.what());
      if (!first) first = std::current_exception();
    }
  }
  co_return first;
}

const std::vector<std::string>& localDataWipeStoreNames() {
  static const std::vector<std::string> kNames = {
      "PendingLinkStore",        "OfflineMediaCache",         "ArtworkCache",
      "TelemetryService",        "CrashReporter",             "SearchHistoryStore",
      "RecentPlaysStore",        "WeeklyListeningStore",      "HomeLayoutStore",
      "HomeStore",               "HomeSnapshotStore",         "SharedOfflineLibraryStore",
      "PlaylistCacheStore",      "SupportCacheStore",         "SharedPlaybackPreferences",
      "SharedDownloadSettings",  "SharedAppearancePreferences", "PendingSettingsStore",
      "DeviceIdentityStore",     "ReleasedVotePromptStore"};
  return kNames;
}

namespace {

// The wipe's store objects erase by prefix and folder; they never need the signed-in user.
async::Task<std::optional<std::string>> noUser() { co_return std::nullopt; }

std::shared_ptr<storage::LocalUserData> storeNamed(const std::string& name, state::Ref& ref) {
  // These hold process state (queues, consent decisions, a serial chain): the wipe must reach the
  // live ones.
  if (name == "PendingLinkStore") return ref.read(navigation::pendingLinkStoreProvider);
  if (name == "TelemetryService") return ref.read(telemetry::telemetryProvider);
  if (name == "CrashReporter") return ref.read(diagnostics::crashReporterProvider);
  if (name == "WeeklyListeningStore") return ref.read(engagement::weeklyListeningStoreProvider);
  if (name == "SharedAppearancePreferences") return std::make_shared<appearance::SharedAppearancePreferences>();
  if (name == "DeviceIdentityStore") return std::make_shared<DeviceIdentityStore>();
  if (name == "OfflineMediaCache") return std::make_shared<offline_media::OfflineMediaCache>();
  if (name == "ArtworkCache") return std::make_shared<artwork::ArtworkCache>(nullptr);
  if (name == "SharedOfflineLibraryStore") return std::make_shared<offline_library::SharedOfflineLibraryStore>();
  if (name == "SharedPlaybackPreferences") return std::make_shared<playback::SharedPlaybackPreferences>(noUser);
  if (name == "SharedDownloadSettings") return std::make_shared<playback::SharedDownloadSettings>(noUser);
  if (name == "PendingSettingsStore") return std::make_shared<account_settings::PendingSettingsStore>();
  if (name == "SupportCacheStore") return std::make_shared<support::SupportCacheStore>();
  if (name == "HomeLayoutStore") return ref.read(home::homeLayoutStoreProvider);
  if (name == "SearchHistoryStore") return ref.read(search::searchHistoryStoreProvider);
  // Their changes run in per-account turns: the wipe goes through the live ones.
  if (name == "HomeStore") return ref.read(home::homeStoreProvider);
  if (name == "RecentPlaysStore") return ref.read(home::recentPlaysStoreProvider);
  if (name == "HomeSnapshotStore") return ref.read(home::homeSnapshotStoreProvider);
  // Its write chains and erase records are shared with the provider's instance.
  if (name == "PlaylistCacheStore") return std::make_shared<playlists::PlaylistCacheStore>();
  // Its claims run in one chain: the wipe goes through the live store.
  if (name == "ReleasedVotePromptStore") return ref.read(engagement::releasedVotePromptStoreProvider);
  // The owners of the other stores join here as their areas land.
  return std::make_shared<AbsentUserData>();
}

}  // namespace

const state::Provider<std::shared_ptr<LocalDataWipe>> localDataWipeProvider(
    [](state::Ref& ref) {
      std::vector<LocalDataWipe::Entry> stores;
      for (const auto& name : localDataWipeStoreNames()) stores.push_back({name, storeNamed(name, ref)});
      return std::make_shared<LocalDataWipe>(std::move(stores));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::authentication
