#pragma once

// The process's offline media cache (budget from the download settings, gate from the Wi-Fi rule)
// and the status of one media item for the screens.

#include <memory>

#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::offline_media {

// The cache that downloads and the screens' actions use; kept for the process.
extern const state::Provider<std::shared_ptr<OfflineMediaCache>> offlineMediaCacheProvider;

// The current status of one key: the cache's answer first, then every status event of that key.
// It listens before it asks, so an event that comes while the answer is worked out is not lost.
class OfflineMediaStatusController : public state::Controller<state::AsyncValue<OfflineMediaStatusInfo>> {
 public:
  explicit OfflineMediaStatusController(OfflineMediaKey key, std::shared_ptr<OfflineMediaCache> cache = nullptr);

 private:
  static async::Task<void> load(OfflineMediaStatusController* self);
  void onEvent(const OfflineMediaEvent& event);

  OfflineMediaKey key_;
  std::shared_ptr<OfflineMediaCache> cache_;
  OfflineMediaEventSubscription subscription_;
  bool answered_ = false;
  std::vector<OfflineMediaStatusInfo> early_;
  async::TaskScope scope_;
};

extern const state::Family<state::ControllerProvider<OfflineMediaStatusController>, OfflineMediaKey>
    offlineMediaStatusProvider;

}  // namespace corvanta::offline_media
