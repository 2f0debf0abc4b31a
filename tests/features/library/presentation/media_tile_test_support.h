/*
 * Builds a provider container whose network, cache, store, preference and artwork providers are
 * overridden with objects a test can hold and drive. The members are made first, the constructor
 * body wraps them in overrides, and the container takes the finished list last. A test then pushes
 * changes through the same shared objects: a connectivity report, a now-playing reading or a
 * remembered position goes in at the registry and reaches the widgets through the container.
 * Member order carries the lifetime rules, since some members are built from earlier ones and the
 * container has to go before them.
 */
#pragma once

// The registry a media row reads, for tests and galleries: a connectivity the test switches, the
// real offline cache in a temporary folder, the memory offline store, real resume positions over a
// temporary preferences file, a now-playing index the test feeds, and no artwork.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/artwork/artwork_providers.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "core/storage/preferences.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/support/memory_offline_library_store.h"
#include "tests/support/temp_dir.h"

namespace corvanta::library::test {

// Both artwork overrides return this task; it completes with an empty value, not with an error.
inline async::Task<artwork::ArtworkFile> tileNoArtwork() { co_return std::nullopt; }
// The tests bind their rows and key their download with the same "u1", so the two have to change
// together.
inline async::Task<std::optional<std::string>> tileTestUser() { co_return std::string("u1"); }

class MediaTileRegistry {
 public:
  explicit MediaTileRegistry(std::vector<state::Override> more = {}) {
    // The factory lambdas capture these local copies by value, so they share ownership of their
    // sources and do not reach through this.
    auto connectivity = connectivity_;
    auto prefs = playbackPrefs_;
    std::vector<state::Override> overrides{
        network::connectivitySourceProvider.overrideWithValue(connectivity),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          // The function handed to the controller completes at once and ignores its abort signal,
          // so awaiting it adds no delay to a test.
          return std::make_unique<network::NetworkStatusController>(
              connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
        offline_media::offlineMediaCacheProvider.overrideWithValue(cache_),
        playback::downloadSettingsProvider.overrideWithValue(std::shared_ptr<playback::DownloadSettings>(settings_)),
        offline_library::offlineLibraryStoreProvider.overrideWithValue(
            std::shared_ptr<offline_library::OfflineLibraryStore>(store_)),
        playback::resumePositionsControllerProvider.overrideWith([prefs](state::Ref& ref) {
          return std::make_unique<playback::ResumePositionsController>(ref, prefs);
        }),
        playback::nowPlayingIndexProvider.overrideWithValue(index_),
        artwork::mediaArtworkFileProvider.overrideWith(
            [](state::Ref&, const artwork::MediaArtworkKey&) { return tileNoArtwork(); }),
        artwork::chatPhotoFileProvider.overrideWith(
            [](state::Ref&, const artwork::ChatPhotoKey&) { return tileNoArtwork(); }),
    };
    // Extra overrides follow the built-in ones. Moving them out leaves the caller's vector alone,
    // because more is taken by value.
    for (auto& o : more) overrides.push_back(std::move(o));
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
  }

  state::ProviderContainer& container() { return *container_; }
  // A report without any transport means offline. The source starts with wifi, so a test is online
  // until it calls this.
  void goOffline() { connectivity_->report({}); }
  void goOnline() { connectivity_->report({network::LinkTransport::wifi}); }
  // nullopt feeds a reading without an id; the flag beside it stays true either way.
  void play(std::optional<std::string> id) { index_->update(playback::NowPlayingReading{std::move(id), true}); }
  playback::ResumePositionsController& positions() {
    // Resolved through the container, so a test writes to the controller that rows of this
    // container read.
    return container_->controller(playback::resumePositionsControllerProvider);
  }
  const std::shared_ptr<offline_media::OfflineMediaCache>& cache() const { return cache_; }
  const std::shared_ptr<MemoryOfflineLibraryStore>& store() const { return store_; }
  const offline_media::test::CacheFolder& folder() const { return folder_; }
  offline_media::test::FakeDownloadSettings& settings() { return *settings_; }
  // What the cache asked the offline store to drop.
  offline_media::test::FakeLibrary& cacheLibrary() { return *library_; }

 private:
  // Members are destroyed in reverse order, so both folders outlive the cache and the preferences
  // declared below them.
  offline_media::test::CacheFolder folder_;
  corvanta::test::TempDir prefsDir_;
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ = std::make_shared<network::ManualConnectivitySource>(
      std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::shared_ptr<offline_media::test::FakeDownloadSettings> settings_ =
      std::make_shared<offline_media::test::FakeDownloadSettings>();
  std::shared_ptr<offline_media::test::FakeLibrary> library_ = std::make_shared<offline_media::test::FakeLibrary>();
  // Takes settings_ and library_ during construction, so both must stay declared above it.
  std::shared_ptr<offline_media::OfflineMediaCache> cache_ = std::make_shared<offline_media::OfflineMediaCache>(
      offline_media::OfflineMediaCache::Options{settings_, nullptr, library_});
  std::shared_ptr<MemoryOfflineLibraryStore> store_ = std::make_shared<MemoryOfflineLibraryStore>();
  // The file path comes from prefsDir_, which therefore has to exist already. The user is asked
  // for through a function that starts a new task on each call.
  std::shared_ptr<playback::SharedPlaybackPreferences> playbackPrefs_ =
      std::make_shared<playback::SharedPlaybackPreferences>([] { return tileTestUser(); },
                                                            storage::Preferences::openSync(prefsDir_.file("prefs.json")));
  std::shared_ptr<playback::NowPlayingIndex> index_ = playback::NowPlayingIndex::create();
  // Declared last so that it is destroyed first, while the folders and sources its controllers
  // work with still exist.
  std::unique_ptr<state::ProviderContainer> container_;
};

}  // namespace corvanta::library::test
