#include "features/authentication/application/local_data_wipe.h"

#include <glib.h>

#include <utility>

#include "app/appearance/appearance_preferences.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/offline_media/data/offline_media_cache.h"

namespace corvanta::authentication {

async::Task<void> LocalDataWipe::exceptFor(std::string userId) {
  return eraseExcept(stores_, storage::KeptUsers{std::move(userId)});
}

async::Task<void> LocalDataWipe::everything() { return eraseExcept(stores_, storage::KeptUsers{}); }

async::Task<void> LocalDataWipe::eraseExcept(std::vector<Entry> stores, storage::KeptUsers keep) {
  for (const auto& entry : stores) {
    bool failed = false;
    try {
      co_await entry.store->eraseExcept(keep);
    } catch (const std::exception&) {
      failed = true;
    }
    if (failed) g_warning("Local data wipe: erasing %s failed; its data may remain", entry.name.c_str());
  }
}

const std::vector<std::string>& localDataWipeStoreNames() {
  static const std::vector<std::string> kNames = {
      "PendingLinkStore",        "OfflineMediaCache",         "ArtworkCache",
      "TelemetryService",        "CrashReporter",             "SearchHistoryStore",
      "RecentPlaysStore",        "WeeklyListeningStore",      "HomeLayoutStore",
      "HomeStore",               "HomeSnapshotStore",         "SharedOfflineLibraryStore",
      "PlaylistCacheStore",      "SupportCacheStore",         "SharedPlaybackPreferences",
      "SharedDownloadSettings",  "SharedAppearancePreferences", "PendingSettingsStore",
      "DeviceIdentityStore"};
  return kNames;
}

namespace {

std::shared_ptr<storage::LocalUserData> storeNamed(const std::string& name) {
  if (name == "SharedAppearancePreferences") return std::make_shared<appearance::SharedAppearancePreferences>();
  if (name == "DeviceIdentityStore") return std::make_shared<DeviceIdentityStore>();
  if (name == "OfflineMediaCache") return std::make_shared<offline_media::OfflineMediaCache>();
  // The owners of the other stores join here as their areas land.
  return std::make_shared<AbsentUserData>();
}

}  // namespace

const state::Provider<std::shared_ptr<LocalDataWipe>> localDataWipeProvider(
    [](state::Ref&) {
      std::vector<LocalDataWipe::Entry> stores;
      for (const auto& name : localDataWipeStoreNames()) stores.push_back({name, storeNamed(name)});
      return std::make_shared<LocalDataWipe>(std::move(stores));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::authentication
