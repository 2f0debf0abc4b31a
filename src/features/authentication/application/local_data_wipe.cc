#include "features/authentication/application/local_data_wipe.h"

#include <glib.h>

#include <stdexcept>
#include <utility>

#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "features/authentication/application/user_parts.h"
#include "features/authentication/data/session_store.h"

namespace corvanta::authentication {

async::Task<void> LocalDataWipe::exceptFor(std::string userId) {
  co_await eraseExcept(stores_, storage::KeptUsers{std::move(userId)}, temporaries_);
}

async::Task<void> LocalDataWipe::everything() {
  if (auto failed = co_await eraseExcept(stores_, storage::KeptUsers{}, temporaries_)) std::rethrow_exception(failed);
}

async::Task<std::exception_ptr> LocalDataWipe::eraseExcept(std::vector<Entry> stores, storage::KeptUsers keep,
                                                          bool temporaries) {
  std::exception_ptr first;
  for (const auto& entry : stores) {
    try {
      co_await entry.store->eraseExcept(keep);
    } catch (const std::exception& e) {
      g_warning("Local data wipe: erasing %s failed (%s); its data may remain", entry.name.c_str(), e.what());
      if (!first) first = std::current_exception();
    }
  }
  // A copy a cut-off write left beside a store's file may hold the data just erased (the preferences'
  // copy holds every user's keys), where no store's erase looks.
  if (temporaries) {
    co_await storage::sweepLeftoverTemporaries(storage::leftoverPlaces(storage::AppDirectories::current()));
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

// The store of the part called `name`: an unknown name, or one of a part that keeps nothing on disk,
// is a fault of this build and stops it loudly rather than leave a user's data behind.
std::shared_ptr<storage::LocalUserData> storeNamed(const std::string& name, state::Ref& ref) {
  auto store = userParts().named(name).erase(ref);
  if (!store) throw std::logic_error("The user part " + name + " keeps nothing on disk for the wipe to erase");
  return store;
}

}  // namespace

const state::Provider<std::shared_ptr<LocalDataWipe>> localDataWipeProvider(
    [](state::Ref& ref) {
      std::vector<LocalDataWipe::Entry> stores;
      for (const auto& name : localDataWipeStoreNames()) stores.push_back({name, storeNamed(name, ref)});
      return std::make_shared<LocalDataWipe>(std::move(stores), true);
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::authentication
