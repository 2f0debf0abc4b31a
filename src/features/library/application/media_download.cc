/*
 * Runs the steps that make an item available offline, in order: build the address, get a token,
 * fetch the content, store the record, pin it. Exceptions of the download steps end as an outcome
 * value, and the first one skips the remaining steps.
 */
#include "features/library/application/media_download.h"

#include "core/network/network_providers.h"
#include "core/state/provider.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "features/offline_media/domain/offline_media_types.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::library {

// The item and the user id are taken by value so that they live across the awaits; the container
// is a reference and must outlive the task.
async::Task<MediaDownloadOutcome> downloadMediaItem(state::ProviderContainer& container,
                                                    std::function<async::Task<std::string>()> accessToken,
                                                    MediaItem item, std::string userId) {
  std::string address;
  try {
    // Checks the id and encodes it as one path segment.
    address = offline_media::mediaContentUrl(container.read(network::serviceBaseUrlProvider), item.id());
  } catch (const offline_media::InvalidMediaIdException&) {
    co_return MediaDownloadOutcome::failed;
  }
  try {
    std::string token;
    // An empty function is allowed and falls back to the shared token resolver.
    if (accessToken) {
      token = co_await accessToken();
    } else {
      token = co_await container.read(telegram_sources::accessTokenResolverProvider)->current();
    }
    auto cache = container.read(offline_media::offlineMediaCacheProvider);
    offline_media::OfflineMediaKey key{userId, item.id()};
    // Awaited before the store is touched, so a failed transfer leaves no stored or pinned record
    // from this call.
    co_await cache->download(std::move(token), std::move(key), std::move(address));
    auto store = container.read(offline_library::offlineLibraryStoreProvider);
    // Copied first, because the item is moved into upsert and pin still needs its id.
    const std::string id = item.id();
    co_await store->upsert(userId, std::move(item));
    offline_library::MediaIds ids{id};
    co_await store->pin(userId, std::move(ids));
  } catch (const offline_media::MeteredNetworkException&) {
    co_return MediaDownloadOutcome::waitingForWifi;
  } catch (...) {
    co_return MediaDownloadOutcome::failed;
  }
  co_return MediaDownloadOutcome::done;
}

// Pins only and fetches nothing, so the content has to be in the cache already.
async::Task<bool> keepMediaForOffline(state::ProviderContainer& container, std::string userId, std::string mediaId) {
  try {
    auto store = container.read(offline_library::offlineLibraryStoreProvider);
    offline_library::MediaIds ids{mediaId};
    co_await store->pin(userId, std::move(ids));
  } catch (...) {
    co_return false;
  }
  co_return true;
}

}  // namespace corvanta::library
