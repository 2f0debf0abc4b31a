#include "features/offline_media/data/media_http.h"

#include "core/async/clock.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"

namespace corvanta::offline_media {

// Sends `request`; fails with a time-out when the response head does not come within 30 s.
async::Task<network::HttpResponse> sendMediaRequest(std::shared_ptr<network::HttpClient> client, network::HttpRequest request) {
  auto timedOut = std::make_shared<bool>(false);
  network::AbortSignalPtr signal = request.abort;
  auto timer = async::currentClock().startTimer(OfflineMediaCache::kTransferTimeout, [timedOut, signal] {
    *timedOut = true;
    signal->fire();
  });
  std::exception_ptr error;
  try {
    network::HttpResponse response = co_await client->send(std::move(request));
    co_return response;
  } catch (...) {
    error = std::current_exception();
  }
  if (*timedOut) throw MediaTimeoutException(OfflineMediaCache::kTransferTimeout, "Media response timed out");
  std::rethrow_exception(error);
}

// The next body chunk; fails with a time-out when none comes within 30 s.
async::Task<std::string> readMediaChunk(network::ByteStreamPtr body, network::AbortSignalPtr signal) {
  auto timedOut = std::make_shared<bool>(false);
  auto timer = async::currentClock().startTimer(OfflineMediaCache::kTransferTimeout, [timedOut, signal] {
    *timedOut = true;
    signal->fire();
  });
  std::exception_ptr error;
  try {
    std::string chunk = co_await body->read(OfflineMediaCache::kChunkBytes);
    co_return chunk;
  } catch (...) {
    error = std::current_exception();
  }
  if (*timedOut) throw MediaTimeoutException(OfflineMediaCache::kTransferTimeout, "Media body timed out");
  std::rethrow_exception(error);
}

}  // namespace corvanta::offline_media
