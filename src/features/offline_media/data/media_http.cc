#include "features/offline_media/data/media_http.h"

#include <vector>

#include "core/network/soup_http_client.h"

#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"

namespace corvanta::offline_media {

namespace {

// Enough for the stream, a prefetch, the tail of an item and two downloads finishing near together.
constexpr std::size_t kIdleMediaClients = 4;

std::vector<std::shared_ptr<network::SoupHttpClient>>& idleMediaClients() {
  static auto* clients = new std::vector<std::shared_ptr<network::SoupHttpClient>>();  // main thread only
  return *clients;
}

}  // namespace

std::shared_ptr<network::SoupHttpClient> takeMediaClient() {
  auto& idle = idleMediaClients();
  if (idle.empty()) return std::make_shared<network::SoupHttpClient>();
  auto client = std::move(idle.back());
  idle.pop_back();
  return client;
}

void giveBackMediaClient(std::shared_ptr<network::SoupHttpClient> client) {
  auto& idle = idleMediaClients();
  if (client && idle.size() < kIdleMediaClients) idle.push_back(std::move(client));
}

void forgetIdleMediaClients() { idleMediaClients().clear(); }

void giveBackStoppedMediaClient(std::shared_ptr<network::SoupHttpClient> client, const std::string& url) {
  if (!client || idleMediaClients().size() >= kIdleMediaClients) return;
  client->preconnect(url);
  giveBackMediaClient(std::move(client));
}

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

MediaBodyReader::MediaBodyReader(network::ByteStreamPtr body, network::AbortSignalPtr signal, std::size_t maxChunk)
    : body_(std::move(body)), signal_(std::move(signal)), maxChunk_(maxChunk) {}

async::Task<network::Bytes> MediaBodyReader::next(std::size_t maxChunk) {
  auto& clock = async::currentClock();
  deadline_ = clock.monotonicNow() + OfflineMediaCache::kTransferTimeout;
  reading_ = true;
  if (!timer_) timer_ = clock.startTimer(OfflineMediaCache::kTransferTimeout, [this] { check(); });
  std::exception_ptr error;
  try {
    network::Bytes chunk = co_await body_->readBytes(maxChunk ? maxChunk : maxChunk_);
    reading_ = false;
    co_return chunk;
  } catch (...) {
    error = std::current_exception();
  }
  reading_ = false;
  if (timedOut_) throw MediaTimeoutException(OfflineMediaCache::kTransferTimeout, "Media body timed out");
  std::rethrow_exception(error);
}

// The timer came due: fire when the current read has waited its 30 s, else wait for the rest.
// Between reads nothing is watched; the next read starts the timer again.
void MediaBodyReader::check() {
  timer_.reset();
  if (!reading_) return;
  auto& clock = async::currentClock();
  const auto now = clock.monotonicNow();
  if (now >= deadline_) {
    timedOut_ = true;
    signal_->fire();
    return;
  }
  const auto rest = std::chrono::ceil<async::Duration>(deadline_ - now);
  timer_ = clock.startTimer(rest, [this] { check(); });
}

}  // namespace corvanta::offline_media
