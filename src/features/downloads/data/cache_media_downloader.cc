/*
 * Adapts the offline media cache to the interface the download worker uses. Errors are translated
 * in both directions: the metered error of the worker's write check becomes the cache's own on the
 * way in, and whatever the transfer throws is turned back on the way out. Several exception names
 * exist in both namespaces, so an unqualified name here means the downloads one.
 */
#include "features/downloads/data/cache_media_downloader.h"

#include "features/downloads/domain/download_errors.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "features/playback/data/download_settings_gates.h"

namespace corvanta::downloads {
namespace {

// Passes the fit check's questions on to the cache. The shared pointer keeps the cache alive for
// as long as someone holds the figures, even after the downloader is gone.
class CacheFigures final : public playback::OfflineCacheFigures {
 public:
  explicit CacheFigures(std::shared_ptr<offline_media::OfflineMediaCache> cache) : cache_(std::move(cache)) {}
  async::Task<std::int64_t> maxBytes() override { return cache_->maxBytes(); }
  async::Task<std::int64_t> usedBytes(std::string userId) override { return cache_->usedBytes(std::move(userId)); }
  std::string targetFile(const std::string& userId, const std::string& mediaId) override {
    return cache_->targetFile(userId, mediaId);
  }

 private:
  std::shared_ptr<offline_media::OfflineMediaCache> cache_;
};

// The worker's write check says "metered" in its own terms; the cache must hear its own, so that it
// reports the key as waiting for Wi-Fi rather than failed.
async::Task<void> guardInCacheTerms(std::function<async::Task<void>()> check) {
  // Only the metered error is caught, so any other error of the check leaves here unchanged.
  bool metered = false;
  try {
    co_await check();
  } catch (const MeteredNetworkException&) {
    metered = true;
  }
  if (metered) throw offline_media::MeteredNetworkException();
}

}  // namespace

// Rethrows to learn the dynamic type, since an exception_ptr cannot be inspected directly. A null
// pointer goes straight back, because rethrowing null is undefined.
std::exception_ptr toDownloadError(std::exception_ptr error) {
  if (!error) return error;
  try {
    std::rethrow_exception(error);
  } catch (const offline_media::OfflineMediaGoneException&) {
    return std::make_exception_ptr(OfflineMediaGoneException());
  } catch (const offline_media::MediaRateLimitedException& e) {
    return std::make_exception_ptr(MediaRateLimitedException(e.retryAfter()));
  } catch (const offline_media::MeteredNetworkException&) {
    return std::make_exception_ptr(MeteredNetworkException());
  } catch (const offline_media::DownloadInterruptedException&) {
    return std::make_exception_ptr(DownloadInterruptedException());
  } catch (const offline_media::MediaUnauthorizedException& e) {
    return std::make_exception_ptr(MediaTransferException(401, e.what()));
  } catch (const offline_media::MediaHttpException& e) {
    // An error without a status becomes 0; one with 503 stays 503.
    return std::make_exception_ptr(MediaTransferException(e.status().value_or(0), e.what()));
  } catch (...) {
    return error;
  }
}

// cache_ is declared before figures_ in the class, so it is already set when the figures copy it.
// Swapping the declarations would break this.
CacheMediaDownloader::CacheMediaDownloader(std::shared_ptr<offline_media::OfflineMediaCache> cache)
    : cache_(std::move(cache)), figures_(std::make_shared<CacheFigures>(cache_)) {}

async::Task<void> CacheMediaDownloader::download(MediaDownloadJob job) {
  offline_media::DownloadOptions options;
  // Wrapped only when there is a check: calling an empty std::function would throw
  // std::bad_function_call and end the transfer.
  if (job.beforeWrite) {
    options.beforeWrite = [check = job.beforeWrite] { return guardInCacheTerms(check); };
  }
  offline_media::OfflineMediaKey key{job.userId, job.mediaId};
  std::exception_ptr failure;
  try {
    co_await cache_->download(std::move(job.accessToken), std::move(key), std::move(job.url), std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(toDownloadError(failure));
}

void CacheMediaDownloader::interruptDownloads(const std::string& userId, const std::set<std::string>& mediaIds,
                                              bool includePlayback) {
  cache_->interruptDownloads(userId, mediaIds, includePlayback);
}

const state::Provider<std::shared_ptr<MediaDownloader>> mediaDownloaderProvider(
    [](state::Ref& ref) -> std::shared_ptr<MediaDownloader> {
      return std::make_shared<CacheMediaDownloader>(ref.read(offline_media::offlineMediaCacheProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::downloads
