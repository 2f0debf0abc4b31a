/*
 * Adapts the offline media cache and the stream proxy to the handler's media source interface.
 * Lookups, prefetches and the release of streamed items go to the cache; openings and the set of
 * streams to keep go to the proxy, which works on the same cache object. An opening returns a URL,
 * while the outcome of its transfer is told separately through callbacks.
 */
#include "features/playback/data/proxy_media_source.h"

#include "features/offline_media/data/media_stream_proxy.h"
#include "features/offline_media/data/offline_media_cache.h"

namespace corvanta::playback {

// cache_ is declared before proxy_ and is therefore set first. The proxy has to be given the
// member, because the parameter has been moved from by then.
ProxyPlaybackMediaSource::ProxyPlaybackMediaSource(std::shared_ptr<offline_media::OfflineMediaCache> cache)
    : cache_(std::move(cache)), proxy_(std::make_unique<offline_media::MediaStreamProxy>(cache_)) {}

// Defined here because unique_ptr needs the complete MediaStreamProxy to delete it, and the header
// only declares that type.
ProxyPlaybackMediaSource::~ProxyPlaybackMediaSource() = default;

async::Task<std::optional<std::string>> ProxyPlaybackMediaSource::cachedFile(std::string userId, std::string mediaId,
                                                                             bool markUsed) {
  co_return cache_->cachedFile(userId, mediaId, markUsed);
}

void ProxyPlaybackMediaSource::cancelPrefetchesExcept(std::string userId, std::set<std::string> keep) {
  cache_->cancelPrefetchesExcept(userId, keep);
}

void ProxyPlaybackMediaSource::releaseStreamedExcept(std::string userId, std::set<std::string> keep) {
  cache_->releaseStreamedExcept(userId, keep);
}

void ProxyPlaybackMediaSource::keepOnly(std::set<std::string> keep) { proxy_->keepOnly(keep); }

async::Task<std::string> ProxyPlaybackMediaSource::openRemote(library::MediaItem item, std::string accessToken,
                                                              std::string contentUrl, TransferFailed failed) {
  co_return proxy_->openRemote(item, std::move(accessToken), std::move(failed), std::move(contentUrl));
}

async::Task<std::string> ProxyPlaybackMediaSource::open(library::MediaItem item, std::string accessToken,
                                                        std::string contentUrl, std::string userId, TransferDone done,
                                                        TransferFailed failed) {
  offline_media::MediaStream stream = proxy_->open(item, std::move(accessToken), std::move(contentUrl), userId);
  // A null error means success, so a finish calls either done or failed, never both, and an empty
  // callback is skipped. The lambda holds its own copies and does not touch this object.
  stream.transfer->onFinished([done, failed](std::exception_ptr error) {
    if (error) {
      if (failed) failed(error);
    } else if (done) {
      done();
    }
  });
  co_return stream.url;
}

async::Task<void> ProxyPlaybackMediaSource::prefetch(std::string accessToken, std::string userId,
                                                     std::string mediaId, std::string contentUrl,
                                                     std::int64_t maxBytes) {
  offline_media::DownloadOptions options;
  options.cancellable = true;
  options.implicit = true;
  options.maxBytes = maxBytes;
  offline_media::OfflineMediaKey key{std::move(userId), std::move(mediaId)};
  co_await cache_->download(std::move(accessToken), std::move(key), std::move(contentUrl), std::move(options));
}

async::Task<void> ProxyPlaybackMediaSource::close() {
  proxy_->close();
  co_return;
}

}  // namespace corvanta::playback
