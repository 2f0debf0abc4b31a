/*
 * Builds the shared media cache from the download settings and connectivity, and follows the
 * status of one key. The controller subscribes first and then starts load; events that arrive
 * before the cache has answered are held in early_ and replayed after the answer, so the newest
 * status is the last one set.
 */
#include "features/offline_media/application/offline_media_providers.h"

#include "core/network/network_providers.h"
#include "features/offline_library/data/offline_library_store_port.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/download_settings_gates.h"

namespace corvanta::offline_media {

const state::Provider<std::shared_ptr<OfflineMediaCache>> offlineMediaCacheProvider(
    [](state::Ref& ref) {
      auto settings = ref.read(playback::downloadSettingsProvider);
      auto connectivity = ref.read(network::connectivitySourceProvider);
      OfflineMediaCache::Options options;
      options.budget = settings;
      // Given as a function, so the rule is worked out at each call instead of being fixed when
      // the cache is built.
      options.gate = [settings, connectivity]() { return playback::downloadsAllowedOn(settings, connectivity); };
      // Its changes of pins and items wait their turn behind the library's and the player's.
      options.library = std::make_shared<offline_library::OfflineLibraryStorePort>();
      return std::make_shared<OfflineMediaCache>(std::move(options));
    },
    state::Lifetime::keepAlive);

OfflineMediaStatusController::OfflineMediaStatusController(OfflineMediaKey key, std::shared_ptr<OfflineMediaCache> cache)
    : Controller(state::AsyncValue<OfflineMediaStatusInfo>::loading()),
      key_(std::move(key)),
      cache_(cache ? std::move(cache) : std::make_shared<OfflineMediaCache>()) {
  subscription_ = cache_->events([this](const OfflineMediaEvent& event) { onEvent(event); });
  async::spawn(scope_, load(this));
}

void OfflineMediaStatusController::onEvent(const OfflineMediaEvent& event) {
  if (event.key != key_) return;
  if (!answered_) {
    // Set now, this status would be overwritten by the answer that load is still waiting for.
    early_.push_back(event.info);
    return;
  }
  setState(state::AsyncValue<OfflineMediaStatusInfo>::data(event.info));
}

async::Task<void> OfflineMediaStatusController::load(OfflineMediaStatusController* self) {
  std::optional<OfflineMediaStatusInfo> answer;
  std::exception_ptr error;
  try {
    answer = co_await self->cache_->status(self->key_);
  } catch (...) {
    error = std::current_exception();
  }
  // Set before any state is published, so an event raised from here on goes straight to the state
  // and no longer into early_.
  self->answered_ = true;
  if (error) {
    self->setState(self->state().withError(error));
  } else {
    self->setState(state::AsyncValue<OfflineMediaStatusInfo>::data(*answer));
  }
  // With answer A and early events B and C, the states set are A, B, C; after a failed query the
  // events still follow the error.
  auto early = std::move(self->early_);
  self->early_.clear();
  for (const auto& info : early) self->setState(state::AsyncValue<OfflineMediaStatusInfo>::data(info));
}

// Passes only the key, so each controller makes a cache object of its own.
const state::Family<state::ControllerProvider<OfflineMediaStatusController>, OfflineMediaKey> offlineMediaStatusProvider(
    [](state::Ref&, const OfflineMediaKey& key) { return std::make_unique<OfflineMediaStatusController>(key); });

}  // namespace corvanta::offline_media
