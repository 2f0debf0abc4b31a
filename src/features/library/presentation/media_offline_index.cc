/*
 * Keeps one offline status per key and passes it to every watch on that key. A watch is answered
 * from the known statuses, or its key is asked of the cache; keys already being asked are not
 * asked twice. Lookup answers and cache events meet in one step that stores the status and tells
 * the listeners. For each user the first lookup goes alone and later keys queue behind it. Watches
 * hold the index weakly and the index holds plain pointers to them, so a watch must deregister
 * when it goes.
 */
#include "features/library/presentation/media_offline_index.h"

#include <vector>

#include "features/authentication/application/user_parts.h"
#include "features/offline_media/application/offline_media_providers.h"

namespace corvanta::library {

using offline_media::OfflineMediaKey;
using offline_media::OfflineMediaStatusInfo;

MediaOfflineIndex::Watch::~Watch() {
  if (auto index = index_.lock()) index->remove(this);
}

std::shared_ptr<MediaOfflineIndex> MediaOfflineIndex::create(std::shared_ptr<offline_media::OfflineMediaCache> cache) {
  std::shared_ptr<MediaOfflineIndex> index(new MediaOfflineIndex(std::move(cache)));
  index->self_ = index;
  MediaOfflineIndex* raw = index.get();
  index->events_ = index->cache_->events([raw](const offline_media::OfflineMediaEvent& event) { raw->onEvent(event); });
  return index;
}

std::unique_ptr<MediaOfflineIndex::Watch> MediaOfflineIndex::watch(OfflineMediaKey key, Listener listener) {
  std::unique_ptr<Watch> watch(new Watch(self_, key, std::move(listener)));
  watches_[key].insert(watch.get());
  // For a new user, watching A, B and C in turn asks for A and queues B and C; A's answer then
  // asks for both.
  if (auto found = known_.find(key); found != known_.end()) {
    watch->listener_(found->second);
  } else if (asking_.insert(key).second) {
    trim();
    auto waiting = waiting_.find(key.userId);
    if (primed_.count(key.userId)) {
      ask(key);
    } else if (waiting != waiting_.end()) {
      waiting->second.push_back(key);
    } else {
      // The empty entry marks the first lookup as under way, so the user's next key finds it and
      // queues.
      waiting_[key.userId];
      ask(key);
    }
  }
  return watch;
}

void MediaOfflineIndex::ask(const OfflineMediaKey& key) {
  std::weak_ptr<MediaOfflineIndex> weak = self_;
  async::spawn(scope_, cache_->status(key), [weak, key](async::Outcome<OfflineMediaStatusInfo> outcome) {
    auto self = weak.lock();
    if (!self) return;
    // The user's first answer: the keys asked meanwhile go now.
    if (self->primed_.insert(key.userId).second) {
      auto waiting = std::move(self->waiting_[key.userId]);
      self->waiting_.erase(key.userId);
      // A queued key that an event settled meanwhile has left asking_ and needs no lookup.
      for (const auto& next : waiting)
        if (self->asking_.count(next)) self->ask(next);
    }
    // An event that came while the cache worked out its answer is newer: it has settled the key.
    if (!self->asking_.erase(key)) return;
    // A failed or empty answer is stored as a default status, so later watches get that at once
    // instead of asking again.
    self->settle(key, outcome.ok() && outcome.value ? *outcome.value : OfflineMediaStatusInfo{});
  });
}

const OfflineMediaStatusInfo* MediaOfflineIndex::known(const OfflineMediaKey& key) const {
  auto found = known_.find(key);
  return found == known_.end() ? nullptr : &found->second;
}

void MediaOfflineIndex::onEvent(const offline_media::OfflineMediaEvent& event) {
  asking_.erase(event.key);
  settle(event.key, event.info);
}

void MediaOfflineIndex::settle(const OfflineMediaKey& key, const OfflineMediaStatusInfo& info) {
  // Stored before the listeners run, so one that starts another watch on this key is answered at
  // once.
  known_[key] = info;
  auto found = watches_.find(key);
  if (found == watches_.end()) return;
  // A listener may drop its own watch (or another) while the news goes round.
  std::vector<Watch*> targets(found->second.begin(), found->second.end());
  for (Watch* target : targets) {
    auto now = watches_.find(key);
    if (now == watches_.end() || !now->second.count(target)) continue;
    // Called through a copy, because the listener may destroy the watch that holds the original.
    auto listener = target->listener_;
    listener(info);
  }
}

void MediaOfflineIndex::remove(Watch* watch) {
  auto found = watches_.find(watch->key_);
  if (found == watches_.end()) return;
  found->second.erase(watch);
  // An empty set would make trim take the key for a watched one and keep its answer.
  if (found->second.empty()) watches_.erase(found);
}

void MediaOfflineIndex::trim() {
  if (known_.size() < kKeepUnwatched) return;
  for (auto it = known_.begin(); it != known_.end();) {
    it = watches_.count(it->first) ? std::next(it) : known_.erase(it);
  }
}

const state::Provider<std::shared_ptr<MediaOfflineIndex>> mediaOfflineIndexProvider(
    [](state::Ref& ref) { return MediaOfflineIndex::create(ref.read(offline_media::offlineMediaCacheProvider)); },
    state::Lifetime::keepAlive);

namespace {

// Its answers are per user and media: once a session ends, the wipe may have deleted the files they
// call downloaded, and it tells the index nothing.
const authentication::UserPartRegistration kOfflineIndexPart(
    {"MediaOfflineIndex", authentication::nothingOnDisk(),
     [](state::ProviderContainer& container, const storage::KeptUsers&) {
       container.invalidate(mediaOfflineIndexProvider);
     }});

}  // namespace

}  // namespace corvanta::library
