/*
 * Builds a provider container whose overrides let media rows be shown without a service, a player
 * or real downloads. The constructor of the registry makes a temporary folder, points the
 * process-wide application directories at it, and only then creates the preferences, cache and
 * link that the overrides hand out. The destructor goes the other way: container, queued main-loop
 * work, directories. Because those directories are shared by the whole process, two registries
 * must not be alive at once.
 */
#pragma once

// The registry a media row reads, for the benchmarks that show rows under a real display: an online
// link, the offline cache over an empty folder, resume positions over a temporary file, an unfed
// now-playing index, and no artwork (the seals stay).

#include <glib/gstdio.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "core/artwork/artwork_providers.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/library/domain/media_item.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_library_port.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/playback_preferences.h"
#include "features/playback/presentation/now_playing_marker.h"

namespace corvanta::bench {

inline corvanta::async::Task<corvanta::artwork::ArtworkFile> tileBenchNoArtwork() { co_return std::nullopt; }
inline corvanta::async::Task<std::optional<std::string>> tileBenchUser() { co_return std::string("u1"); }

class TileBenchLibrary final : public corvanta::offline_media::OfflineLibraryPort {
 public:
  // Gives an engaged optional holding an empty set, which a caller can tell apart from nullopt.
  corvanta::async::Task<std::optional<std::set<std::string>>> readPins(std::string) override {
    co_return std::set<std::string>{};
  }
  corvanta::async::Task<std::vector<corvanta::library::MediaItem>> readItems(std::string) override {
    co_return std::vector<corvanta::library::MediaItem>{};
  }
  // Nothing is stored, so removal completes at once and later reads still come back empty.
  corvanta::async::Task<void> removeItems(std::string, std::set<std::string>) override { co_return; }
  corvanta::async::Task<void> unpin(std::string, std::set<std::string>) override { co_return; }
};

// Neither copied nor moved: the container is held by a unique_ptr and the destructor is
// user-declared.
struct TileRegistry {
  TileRegistry() {
    using namespace corvanta;
    char* made = g_dir_make_tmp("media-tile-bench-XXXXXX", nullptr);
    dir = made ? made : "/tmp";
    // The string already has its own copy, and g_free accepts the null that a failed
    // g_dir_make_tmp returns.
    g_free(made);
    // Comes before the preferences and the cache, so that whatever they look up through the
    // directories falls under the temporary folder.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir));
    prefs = storage::Preferences::openSync(dir + "/preferences.json");
    auto playbackPrefs = std::make_shared<playback::SharedPlaybackPreferences>([] { return tileBenchUser(); }, prefs);
    auto link = std::make_shared<network::ManualConnectivitySource>(
        std::vector<network::LinkTransport>{network::LinkTransport::wifi});
    auto cache = std::make_shared<offline_media::OfflineMediaCache>(
        offline_media::OfflineMediaCache::Options{nullptr, nullptr, std::make_shared<TileBenchLibrary>()});
    // The factories capture shared pointers by value, as the container may call them after this
    // constructor's locals are gone.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(link)),
        network::networkStatusControllerProvider.overrideWith([link](state::Ref&) {
          // The controller gets the same link as the source provider, so the two cannot disagree,
          // and its callback finishes without making a request.
          return std::make_unique<network::NetworkStatusController>(
              link, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
        offline_media::offlineMediaCacheProvider.overrideWithValue(cache),
        playback::resumePositionsControllerProvider.overrideWith([playbackPrefs](state::Ref& ref) {
          return std::make_unique<playback::ResumePositionsController>(ref, playbackPrefs);
        }),
        playback::nowPlayingIndexProvider.overrideWithValue(playback::NowPlayingIndex::create()),
        artwork::mediaArtworkFileProvider.overrideWith(
            [](state::Ref&, const artwork::MediaArtworkKey&) { return tileBenchNoArtwork(); }),
        artwork::chatPhotoFileProvider.overrideWith(
            [](state::Ref&, const artwork::ChatPhotoKey&) { return tileBenchNoArtwork(); }),
    });
  }
  ~TileRegistry() {
    // Goes first, so that work queued by the teardown still runs in the drain below while the
    // directories point at the temporary folder.
    container.reset();
    corvanta::bench::drainMainLoop();
    corvanta::storage::AppDirectories::resetCurrent();
    // The folder holds only files this run made.
    g_remove((dir + "/preferences.json").c_str());
  }
  std::string dir;
  std::shared_ptr<corvanta::storage::Preferences> prefs;
  // Anything holding a reference to the container must be gone before the registry is destroyed.
  std::unique_ptr<corvanta::state::ProviderContainer> container;
};

}  // namespace corvanta::bench
