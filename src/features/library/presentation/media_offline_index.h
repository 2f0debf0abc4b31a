#pragma once

// The offline status of the media items that rows show, shared by every row of a registry: one
// listener on the cache's events and one answer per item, kept while rows come and go, instead of a
// status controller (and its own lookup) for each bind of a recycled row.
//
//   auto index = container.read(library::mediaOfflineIndexProvider);
//   watch_ = index->watch({userId, mediaId}, [this](const OfflineMediaStatusInfo& info) { apply(info); });

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::library {

class MediaOfflineIndex {
 public:
  using Listener = std::function<void(const offline_media::OfflineMediaStatusInfo&)>;

  class Watch {
   public:
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    friend class MediaOfflineIndex;
    Watch(std::weak_ptr<MediaOfflineIndex> index, offline_media::OfflineMediaKey key, Listener listener)
        : index_(std::move(index)), key_(std::move(key)), listener_(std::move(listener)) {}
    std::weak_ptr<MediaOfflineIndex> index_;
    offline_media::OfflineMediaKey key_;
    Listener listener_;
  };

  static std::shared_ptr<MediaOfflineIndex> create(std::shared_ptr<offline_media::OfflineMediaCache> cache);

  // Tells `listener` the key's status: at once when it is known, else when the cache answers, then
  // at every change, until the watch is dropped. A key the cache refuses reads as not downloaded.
  [[nodiscard]] std::unique_ptr<Watch> watch(offline_media::OfflineMediaKey key, Listener listener);
  // The status known now, if any.
  const offline_media::OfflineMediaStatusInfo* known(const offline_media::OfflineMediaKey& key) const;

  std::size_t knownCount() const { return known_.size(); }
  // Past this many answers, those no row watches are forgotten (they are asked again when needed).
  static constexpr std::size_t kKeepUnwatched = 4096;

 private:
  explicit MediaOfflineIndex(std::shared_ptr<offline_media::OfflineMediaCache> cache) : cache_(std::move(cache)) {}
  void ask(const offline_media::OfflineMediaKey& key);
  void onEvent(const offline_media::OfflineMediaEvent& event);
  void settle(const offline_media::OfflineMediaKey& key, const offline_media::OfflineMediaStatusInfo& info);
  void remove(Watch* watch);
  void trim();

  std::weak_ptr<MediaOfflineIndex> self_;
  std::shared_ptr<offline_media::OfflineMediaCache> cache_;
  offline_media::OfflineMediaEventSubscription events_;
  std::map<offline_media::OfflineMediaKey, offline_media::OfflineMediaStatusInfo> known_;
  std::set<offline_media::OfflineMediaKey> asking_;
  // Users whose first answer came: the cache knows their files, so later answers come at once.
  std::set<std::string> primed_;
  // Keys asked while a user's first answer is on its way: each would read the user's folder again.
  std::map<std::string, std::vector<offline_media::OfflineMediaKey>> waiting_;
  std::map<offline_media::OfflineMediaKey, std::set<Watch*>> watches_;
  async::TaskScope scope_;
};

// The registry's index, over the registry's offline media cache; kept for the registry's life.
extern const state::Provider<std::shared_ptr<MediaOfflineIndex>> mediaOfflineIndexProvider;

}  // namespace corvanta::library
