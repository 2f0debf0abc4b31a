/*
 * Each cover or photo provider starts a cancellable cache load and awaits its file; an empty
 * result puts the key into a process-wide set and a picture takes it out. ArtworkReconnect follows
 * the network status and, when it leaves offline, invalidates the providers of the remembered keys
 * so that they load again. clearAbsentArtwork empties both sets.
 */
#include "core/artwork/artwork_providers.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/network/access_token_source.h"
#include "core/network/network_providers.h"

namespace corvanta::artwork {

namespace {

// Shared by every container of the process; emptied only when a session ends.
std::set<MediaArtworkKey>& coverless() {
  static std::set<MediaArtworkKey> keys;
  return keys;
}
std::set<ChatPhotoKey>& photoless() {
  static std::set<ChatPhotoKey> keys;
  return keys;
}

template <typename Key>
async::Task<ArtworkFile> awaitLoad(state::Ref* ref, std::shared_ptr<ArtworkLoad> load, Key key,
                                   std::set<Key>* remembered) {
  // keepAlive comes only after this wait, so a provider dropped while still loading can be
  // disposed, which withdraws its interest in the download.
  ArtworkFile file = co_await load->file();
  // Still running means this build is the current one (a rebuild or disposal cancels the task).
  ref->keepAlive();
  if (file) {
    remembered->erase(key);
  } else {
    remembered->insert(key);
  }
  co_return file;
}

template <typename Key>
async::Task<ArtworkFile> startLoad(state::Ref& ref, const ArtworkRequest& request, const std::string& userId,
                                   const Key& key, std::set<Key>* remembered) {
  // The cache is watched, so a new cache restarts the load; the token source is only read, so a
  // change there does not.
  std::shared_ptr<ArtworkCache> cache = ref.watch(artworkCacheProvider);
  network::AccessTokenSource token = ref.read(network::accessTokenSourceProvider);
  // Shared by the waiting task and the dispose hook, so it lasts as long as either needs it.
  auto load = std::make_shared<ArtworkLoad>(cache->loadCancellable(request.key, std::move(token), request.url, userId));
  ref.onDispose([load] { load->cancel(); });
  return awaitLoad(&ref, load, key, remembered);
}

}  // namespace

const state::Family<state::FutureProvider<ArtworkFile>, MediaArtworkKey> mediaArtworkFileProvider(
    [](state::Ref& ref, const MediaArtworkKey& key) {
      const std::string& base = ref.read(network::serviceBaseUrlProvider);
      return startLoad(ref, mediaArtworkRequest(base, key.mediaId), key.userId, key, &coverless());
    });

const state::Family<state::FutureProvider<ArtworkFile>, ChatPhotoKey> chatPhotoFileProvider(
    [](state::Ref& ref, const ChatPhotoKey& key) {
      const std::string& base = ref.read(network::serviceBaseUrlProvider);
      return startLoad(ref, chatPhotoRequest(base, key.chatId), key.userId, key, &photoless());
    });

void clearAbsentArtwork() {
  coverless().clear();
  photoless().clear();
}

ArtworkReconnect::ArtworkReconnect(state::ProviderContainer& container)
    : Controller(container.read(network::networkStatusControllerProvider)), container_(container) {
  // Read before listening, so that a start while offline counts too and the first other status
  // refetches.
  wasOffline_ = state() == network::NetworkStatus::offline;
  subscription_ = container_.listen(network::networkStatusControllerProvider,
                                    [this](const network::NetworkStatus& status) { onStatus(status); });
}

void ArtworkReconnect::onStatus(network::NetworkStatus status) {
  bool offline = status == network::NetworkStatus::offline;
  if (wasOffline_ && !offline) {
    // Walk copies: invalidating rebuilds watched members at once, and they update the sets.
    std::vector<MediaArtworkKey> covers(coverless().begin(), coverless().end());
    std::vector<ChatPhotoKey> photos(photoless().begin(), photoless().end());
    for (const auto& key : covers) container_.invalidate(mediaArtworkFileProvider(key));
    for (const auto& key : photos) container_.invalidate(chatPhotoFileProvider(key));
  }
  wasOffline_ = offline;
  setState(status);
}

const state::ControllerProvider<ArtworkReconnect> artworkReconnectProvider(
    [](state::Ref& ref) { return std::make_unique<ArtworkReconnect>(ref.container()); },
    state::Lifetime::keepAlive);

// An edge of 56 at ratio 2 gives 112; an edge of 300 at ratio 2 gives 600 and is cut to 512.
int artworkDecodePixels(double edge, double devicePixelRatio) {
  return std::min(512, static_cast<int>(std::lround(edge * devicePixelRatio)));
}

}  // namespace corvanta::artwork
