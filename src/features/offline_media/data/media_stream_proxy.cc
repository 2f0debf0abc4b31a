#include "features/offline_media/data/media_stream_proxy.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "core/async/awaiters.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/reachability_reporting_client.h"
#include "core/network/soup_http_client.h"
#include "core/storage/domain/safe_id.h"
#include "features/offline_media/data/media_diagnostics.h"
#include "features/offline_media/data/media_http.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::offline_media {

using async::Task;

struct MediaStreamProxy::ProxiedTrack {
  library::MediaItem item;
  OfflineMediaKey key;
  std::string token;
  std::string address;
  bool finished = false;
  bool disposed = false;
  void dispose() {
    disposed = true;
    finished = true;
  }
};

struct MediaStreamProxy::RemoteTrack {
  std::string address;
  std::string token;
  std::function<void(std::exception_ptr)> onFailure;
  std::set<network::AbortSignalPtr> clients;
  bool disposed = false;
  bool failed = false;

  void dispose() {
    disposed = true;
    auto open = std::move(clients);
    clients.clear();
    for (const auto& client : open) client->fire();
  }
  void fail(std::exception_ptr error) {
    if (disposed || failed) return;
    failed = true;
    if (onFailure) onFailure(std::move(error));
  }
};

namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);
// Demuxers read an item's last bytes before they play (Ogg's last page for the duration, MP3's
// trailing tags). Such a request, for bytes the transfer has not reached, is answered from the
// service at once instead of after the whole download.
constexpr std::int64_t kTailBytes = 131072;
// A request this far beyond what the transfer has received is a seek past the downloaded part: it
// is answered from the service at once as well. The transfer may never get there (a stream that
// breaks off again after each reopen), and until it did the player would wait in silence.
constexpr std::int64_t kSeekBeyondBytes = 65536;

// The pass-through reads the service's body in chunks of up to 1 MiB: each chunk costs a few turns
// of the loop, so larger ones let a fast link through at close to its own speed.
constexpr std::size_t kPassThroughChunkBytes = 1048576;

// What a response from the cache file reads ahead of the socket. Each chunk read from the file is
// a read and a buffer of its own, and a player that seeks reads a few KiB of a response and closes
// it: reading 1 MiB ahead for it, as from memory, spent the loop's time while the player started.
constexpr gsize kFileReadAheadBytes = 262144;

// A response's first chunk is one of the cache's chunks, so that it goes out with the head at once;
// the chunks after it are larger: each chunk is a write to the player's socket and a wake-up of its
// reader, and the transfer receives its bytes in pieces of a progress step.
constexpr std::int64_t kLaterChunkBytes = OfflineMediaCache::kReportStep;
// What one read of the cache file takes after the first chunk: half the read-ahead, so that the
// next read overlaps with sending this one.
constexpr std::int64_t kLaterFileChunkBytes = kFileReadAheadBytes / 2;

// A response of at most this many bytes, such as a demuxer's read of an item's tail, is queued whole
// in one turn of the loop: its player reads it to the end, and sending its first chunk alone first
// only made it wait a turn for each of the others.
constexpr std::int64_t kWholeResponseBytes = 131072;

// The player went away while its response was being written.
class ClientGone : public std::runtime_error {
 public:
  ClientGone() : std::runtime_error("The player closed the connection") {}
};

// One response to the player, written a chunk at a time. A write returns as soon as the chunk is
// queued while at most kWriteAheadBytes wait for the socket, so that reading the next chunk
// overlaps with sending this one and the loop is not woken for every 64 KiB; beyond that it waits
// until libsoup has sent enough.
class ResponseSink {
 public:
  static constexpr gsize kWriteAheadBytes = 1048576;

  explicit ResponseSink(SoupServerMessage* msg) : msg_(msg) {
    g_object_add_weak_pointer(G_OBJECT(msg_), reinterpret_cast<gpointer*>(&msg_));
    wrote_ = g_signal_connect_swapped(msg_, "wrote-chunk", G_CALLBACK(+[](ResponseSink* s) { s->chunkWritten(); }), this);
    finished_ = g_signal_connect_swapped(msg_, "finished", G_CALLBACK(+[](ResponseSink* s) { s->gone(); }), this);
    soup_message_body_set_accumulate(soup_server_message_get_response_body(msg_), FALSE);
  }
  ~ResponseSink() {
    if (!msg_) return;
    if (!ended_ && !gone_) cut();
    if (msg_) {
      g_signal_handler_disconnect(msg_, wrote_);
      g_signal_handler_disconnect(msg_, finished_);
      g_object_remove_weak_pointer(G_OBJECT(msg_), reinterpret_cast<gpointer*>(&msg_));
    }
  }
  ResponseSink(const ResponseSink&) = delete;
  ResponseSink& operator=(const ResponseSink&) = delete;

  bool alive() const { return msg_ && !gone_; }
  // Keeps libsoup from sending the head until the status is known. Without it the head goes out as
  // soon as the handler returns, with the first chunk when that was queued in the handler already.
  void hold() {
    if (alive()) soup_server_message_pause(msg_);
  }
  void setStatus(int status) {
    if (alive()) soup_server_message_set_status(msg_, static_cast<guint>(status), nullptr);
  }
  void setHeader(const char* name, const std::string& value) {
    if (alive()) soup_message_headers_replace(soup_server_message_get_response_headers(msg_), name, value.c_str());
  }
  void setContentLength(std::int64_t length) {
    if (alive()) soup_message_headers_set_content_length(soup_server_message_get_response_headers(msg_), length);
  }
  void setChunked() {
    if (alive()) soup_message_headers_set_encoding(soup_server_message_get_response_headers(msg_), SOUP_ENCODING_CHUNKED);
  }

  // Whether a chunk queued now would not have to wait for the socket.
  bool hasRoom() const { return alive() && queuedBytes_ <= kWriteAheadBytes; }
  // Queues `bytes` (the sink takes the reference) without waiting; false when the player left.
  bool queue(GBytes* bytes) {
    if (!alive()) {
      g_bytes_unref(bytes);
      return false;
    }
    const gsize size = g_bytes_get_size(bytes);
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg_), bytes);
    g_bytes_unref(bytes);
    sizes_.push_back(size);
    queuedBytes_ += size;
    // libsoup pauses the message itself once it has sent every queued chunk.
    if (sizes_.size() == 1) soup_server_message_unpause(msg_);
    return true;
  }
  // Queues `bytes` (the sink takes the reference); ClientGone when the player left. Returns once at
  // most `writeAhead` bytes wait for the socket. A response's first chunk is written with none, so
  // it goes out with the head before the rest is read for it: the player may want no more.
  Task<void> write(GBytes* bytes, gsize writeAhead = kWriteAheadBytes) {
    if (!queue(bytes)) throw ClientGone();
    co_await sentDownTo(writeAhead);
  }

  // Ends the body normally, after the queued chunks.
  void complete() {
    if (!alive() || ended_) return;
    ended_ = true;
    soup_message_body_complete(soup_server_message_get_response_body(msg_));
    soup_server_message_unpause(msg_);
  }
  // Headers only, empty body.
  void finishEmpty(int status) {
    setStatus(status);
    if (alive()) soup_message_headers_set_content_length(soup_server_message_get_response_headers(msg_), 0);
    complete();
  }
  // Drops the connection: the body ends before what was announced.
  void cut() {
    if (!alive() || ended_) return;
    ended_ = true;
    GIOStream* io = soup_server_message_steal_connection(msg_);
    if (io) {
      g_io_stream_close(io, nullptr, nullptr);
      g_object_unref(io);
    }
  }

 private:
  Task<void> sentDownTo(gsize limit) {
    if (queuedBytes_ <= limit) co_return;
    pendingLimit_ = limit;
    auto start = [this](async::Completion<void> completion) { pending_.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
  void chunkWritten() {
    if (sizes_.empty()) return;
    queuedBytes_ -= sizes_.front();
    sizes_.pop_front();
    if (queuedBytes_ <= pendingLimit_)
      if (auto pending = std::exchange(pending_, std::nullopt)) pending->resolve();
  }
  void gone() {
    gone_ = true;
    if (auto pending = std::exchange(pending_, std::nullopt)) pending->reject(std::make_exception_ptr(ClientGone()));
  }

  SoupServerMessage* msg_;
  gulong wrote_ = 0;
  gulong finished_ = 0;
  std::optional<async::Completion<void>> pending_;
  std::deque<gsize> sizes_;  // of the chunks handed to libsoup and not yet sent
  gsize queuedBytes_ = 0;
  gsize pendingLimit_ = 0;  // what may stay queued when the pending write resumes
  bool ended_ = false;
  bool gone_ = false;
};

struct PlayerRequest {
  std::string method;
  std::optional<std::string> range;
  std::optional<std::string> ifRange;
};

// The cache file opened for reading; closed when it goes.
struct ReadFile {
  int fd = -1;
  ~ReadFile() {
    if (fd >= 0) ::close(fd);
  }
};

Task<void> serveRemote(std::shared_ptr<ResponseSink> sink, std::shared_ptr<MediaStreamProxy::RemoteTrack> track,
                       PlayerRequest request);

// Where a response from the cache stands; shared with the wake-up that sends the transfer's newest
// bytes as they land.
struct ProxiedCursor {
  std::int64_t first = 0;  // of the response
  std::int64_t position = 0;
  std::optional<std::int64_t> last;
  bool waiting = false;  // the response waits for the transfer: only then may the wake-up send
};

// The part of the transfer's bytes in memory at the cursor, up to one chunk of the response; null
// when none cover it.
GBytes* recentAt(const OfflineMediaKey& key, const ProxiedCursor& cursor) {
  const auto recent = OfflineMediaCache::recentBytes(key, cursor.position);
  if (!recent) return nullptr;
  const std::int64_t chunk = cursor.position == cursor.first ? OfflineMediaCache::kChunkBytes : kLaterChunkBytes;
  std::int64_t n = std::min<std::int64_t>(chunk, recent->end() - cursor.position);
  if (cursor.last) n = std::min(n, *cursor.last - cursor.position + 1);
  // A part of the transfer's buffer, handed to libsoup without a copy: the part keeps the whole alive.
  const auto from = static_cast<std::size_t>(cursor.position - recent->offset);
  return recent->bytes.slice(from, static_cast<std::size_t>(n)).ref();
}

// Queues the transfer's newest bytes at the cursor while the response has room, without waiting:
// called as they land, so that they leave in the transfer's own turn of the loop.
void sendRecentAtOnce(ResponseSink& sink, const MediaStreamProxy::ProxiedTrack& track, ProxiedCursor& cursor) {
  while (cursor.waiting && !track.disposed && sink.hasRoom() && !(cursor.last && cursor.position > *cursor.last)) {
    GBytes* bytes = recentAt(track.key, cursor);
    if (!bytes) return;
    const auto n = static_cast<std::int64_t>(g_bytes_get_size(bytes));
    if (!sink.queue(bytes)) return;
    cursor.position += n;
  }
}

Task<void> serveProxied(std::shared_ptr<ResponseSink> sink, std::shared_ptr<MediaStreamProxy::ProxiedTrack> track,
                        std::shared_ptr<OfflineMediaCache> cache, PlayerRequest request) {
  // A negative size (the service's record is outside input) is no size at all: streamed chunked,
  // never announced as a length below zero.
  std::optional<std::int64_t> size = track->item.sizeBytes();
  if (size && *size < 0) size.reset();
  std::optional<std::string_view> rangeHeader;
  if (request.range) rangeHeader = *request.range;
  const auto range = parseRangeHeader(rangeHeader, size);
  if (!range) {
    if (size) sink->setHeader("content-range", "bytes */" + std::to_string(*size));
    sink->finishEmpty(416);
    co_return;
  }
  if (range->first > 0 && !track->disposed) {
    // What the transfer has received counts, the newest bytes may not be on disk yet; it covers
    // everything the file holds, so the file is looked at only before the first bytes came in (or
    // once the transfer has ended).
    std::int64_t have = 0;
    if (const auto received = OfflineMediaCache::receivedEnd(track->key)) {
      have = *received;
    } else {
      struct stat st {};
      const std::string path = cache->transferFile(track->key);
      have = ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    }
    // The player waits for bytes the transfer brings soon. A demuxer's read of the tail does not
    // wait for the whole download, and an ended transfer brings nothing more at all: a request
    // where it left off (a player reconnecting after the cut) gets nothing from the file either.
    const bool tail = size && range->first >= *size - kTailBytes;
    const bool beyond = track->finished ? range->first >= have
                                        : range->first > have + (tail ? 0 : kSeekBeyondBytes);
    if (beyond) {
      auto direct = std::make_shared<MediaStreamProxy::RemoteTrack>();
      direct->address = track->address;
      direct->token = track->token;
      co_await serveRemote(sink, direct, std::move(request));
      co_return;
    }
  }
  sink->setHeader("content-type", track->item.mimeType().value_or("application/octet-stream"));
  std::optional<std::int64_t> last = range->last;
  if (!last && size) last = *size - 1;
  sink->setStatus(200);
  if (size) {
    sink->setHeader("accept-ranges", "bytes");
    sink->setContentLength(*last - range->first + 1);
    if (range->partial) {
      sink->setStatus(206);
      sink->setHeader("content-range", "bytes " + std::to_string(range->first) + "-" + std::to_string(*last) + "/" +
                                           std::to_string(*size));
    }
  } else {
    sink->setChunked();
  }
  if (request.method == "HEAD") {
    sink->complete();
    co_return;
  }

  auto cursor = std::make_shared<ProxiedCursor>();
  cursor->first = range->first;
  cursor->position = range->first;
  cursor->last = last;
  std::function<void()> atOnce = [weakCursor = std::weak_ptr<ProxiedCursor>(cursor),
                                  weakSink = std::weak_ptr<ResponseSink>(sink),
                                  weakTrack = std::weak_ptr<MediaStreamProxy::ProxiedTrack>(track)] {
    auto c = weakCursor.lock();
    auto s = weakSink.lock();
    auto t = weakTrack.lock();
    if (c && s && t) sendRecentAtOnce(*s, *t, *c);
  };
  std::int64_t& position = cursor->position;
  const bool whole = last && *last - range->first + 1 <= kWholeResponseBytes;
  ReadFile file;
  // One read buffer, handed to libsoup when a read fills it; a short read is copied out so that the
  // bytes waiting for the socket never hold more memory than they count.
  std::unique_ptr<void, void (*)(void*)> buffer(nullptr, g_free);
  std::int64_t bufferBytes = 0;
  try {
    for (;;) {
      if (last && position > *last) break;
      if (track->disposed) break;
      // A reader that has caught up with the transfer takes its bytes from memory: reading them
      // back from the file only adds a copy before the player has them, and the newest ones may
      // not be on disk yet.
      if (GBytes* recent = recentAt(track->key, *cursor)) {
        const auto n = static_cast<std::int64_t>(g_bytes_get_size(recent));
        co_await sink->write(recent, position == range->first && !whole ? 0 : ResponseSink::kWriteAheadBytes);
        position += n;
        continue;
      }
      // Level with what the transfer has received, the file holds nothing more either; anything
      // before it that memory does not hold is on disk.
      const auto received = OfflineMediaCache::receivedEnd(track->key);
      if (!received || position < *received) {
        if (file.fd < 0) {
          const std::string path = cache->transferFile(track->key);
          file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (file.fd >= 0) {
          // A read at the position gives what the file holds beyond it, up to one chunk: no
          // separate look at the file's length before every chunk.
          const std::int64_t chunk = position == range->first ? OfflineMediaCache::kChunkBytes : kLaterFileChunkBytes;
          std::int64_t want = chunk;
          if (last) want = std::min(want, *last - position + 1);
          if (!buffer || bufferBytes != chunk) {
            buffer.reset(g_malloc(static_cast<gsize>(chunk)));
            bufferBytes = chunk;
          }
          const ssize_t n = ::pread(file.fd, buffer.get(), static_cast<std::size_t>(want), position);
          if (n < 0) break;
          if (n > 0) {
            GBytes* bytes = nullptr;
            if (n == chunk) {
              bytes = g_bytes_new_take(buffer.release(), static_cast<gsize>(n));
            } else {
              bytes = g_bytes_new(buffer.get(), static_cast<gsize>(n));
            }
            co_await sink->write(bytes, position == range->first && !whole
                                            ? 0
                                            : kFileReadAheadBytes - static_cast<gsize>(kLaterFileChunkBytes));
            position += n;
            continue;
          }
        }
      }
      if (track->finished || track->disposed) break;
      cursor->waiting = true;
      co_await OfflineMediaCache::waitForBytes(track->key, kPoll, atOnce);
      cursor->waiting = false;
    }
  } catch (...) {
    // The player left, or a read failed: this response ends here.
  }
  if (last && position <= *last) {
    sink->cut();
  } else {
    sink->complete();
  }
}

Task<void> serveRemote(std::shared_ptr<ResponseSink> sink, std::shared_ptr<MediaStreamProxy::RemoteTrack> track,
                       PlayerRequest request) {
  sink->hold();  // the status is the service's
  if (request.method != "GET" && request.method != "HEAD") {
    sink->finishEmpty(405);
    co_return;
  }
  auto signal = std::make_shared<network::AbortSignal>();
  track->clients.insert(signal);
  const std::string requestId = newMediaRequestId();
  network::HttpRequest upstream;
  upstream.url = track->address;
  upstream.headers = network::clientBuildHeaders();
  upstream.headers.set("authorization", "Bearer " + track->token);
  upstream.headers.set("X-Request-Id", requestId);
  if (request.range) upstream.headers.set("range", *request.range);
  if (request.ifRange) upstream.headers.set("if-range", *request.ifRange);
  upstream.followRedirects = false;
  upstream.abort = signal;
  auto client = takeMediaClient();

  auto failWith = [&track, &requestId](std::exception_ptr error) {
    if (track->disposed) return;
    mediaDiagnostics().record({MediaDiagnosticsEvent::Kind::failed, MediaDiagnosticsSource::remote, requestId,
                               std::nullopt, mediaFaultOf(error)});
    track->fail(error);
  };

  std::exception_ptr error;
  try {
    network::HttpResponse response = co_await sendMediaRequest(client, upstream);
    mediaDiagnostics().record({MediaDiagnosticsEvent::Kind::response, MediaDiagnosticsSource::remote,
                               response.headers.get("x-request-id").value_or(requestId), response.status, std::nullopt});
    const int status = response.status;
    if (status == 416) {
      if (auto contentRange = response.headers.get("content-range")) sink->setHeader("content-range", *contentRange);
      sink->finishEmpty(416);
    } else if (auto failure = mediaResponseFailure(status, response.headers)) {
      track->fail(failure);
      sink->finishEmpty(status);
    } else if (status == 200 || status == 206) {
      sink->setStatus(status);
      for (const char* name : {"content-type", "content-range", "accept-ranges"})
        if (auto value = response.headers.get(name)) sink->setHeader(name, *value);
      if (response.contentLength) {
        sink->setContentLength(*response.contentLength);
      } else {
        sink->setChunked();
      }
      if (request.method == "HEAD") {
        sink->complete();
      } else {
        std::int64_t count = 0;
        bool playerLeft = false;
        MediaBodyReader body(response.body, signal, kPassThroughChunkBytes);
        for (;;) {
          if (track->disposed) break;
          network::Bytes chunk = co_await body.next();
          if (chunk.empty()) {
            giveBackMediaClient(client);
            break;
          }
          count += static_cast<std::int64_t>(chunk.size());
          try {
            co_await sink->write(chunk.ref());
          } catch (const ClientGone&) {
            playerLeft = true;
          }
          if (playerLeft) break;
        }
        // A player that seeks leaves and asks again at once for the bytes at its new position. (A
        // body that ended gave its client back already, and a track disposed during a read ends it
        // with an abort.)
        if (playerLeft || track->disposed) giveBackStoppedMediaClient(client, track->address);
        if (!playerLeft) {
          if (track->disposed || !response.contentLength || count == *response.contentLength) {
            sink->complete();
          } else {
            failWith(std::make_exception_ptr(MediaHttpException("Media body ended early", status)));
            sink->cut();
          }
        }
      }
    } else {
      track->fail(std::make_exception_ptr(MediaHttpException("Media response refused", status)));
      sink->finishEmpty(status);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    failWith(error);
    sink->cut();
  }
  track->clients.erase(signal);
  signal->fire();
}

}  // namespace

// ---- TransferCompletion ---------------------------------------------------------------------------

Task<void> TransferCompletion::wait() {
  auto start = [this](async::Completion<void> completion) {
    onFinished([completion](std::exception_ptr error) {
      if (error) {
        completion.reject(error);
      } else {
        completion.resolve();
      }
    });
  };
  co_await async::fromCallback<void>(start);
}

void TransferCompletion::onFinished(std::function<void(std::exception_ptr)> listener) {
  if (finished_) {
    listener(error_);
  } else {
    listeners_.push_back(std::move(listener));
  }
}

void TransferCompletion::finish(std::exception_ptr error) {
  if (finished_) return;
  finished_ = true;
  error_ = error;
  auto listeners = std::move(listeners_);
  listeners_.clear();
  for (auto& listener : listeners) listener(error);
}

// ---- MediaStreamProxy -----------------------------------------------------------------------------

MediaStreamProxy::MediaStreamProxy(std::shared_ptr<OfflineMediaCache> cache)
    : cache_(std::move(cache)), prefix_(newMediaRequestId()) {}

MediaStreamProxy::~MediaStreamProxy() { close(); }

void MediaStreamProxy::ensureBound() {
  if (server_) return;
  SoupServer* server = soup_server_new("server-header", "", nullptr);
  soup_server_add_handler(server, nullptr, &MediaStreamProxy::handle, this, nullptr);
  GError* error = nullptr;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  const bool ok = soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(address);
  if (!ok) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    g_object_unref(server);
    throw std::runtime_error("The stream proxy cannot listen on the loopback address: " + why);
  }
  GSList* uris = soup_server_get_uris(server);
  port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  server_ = server;
  serving_ = std::make_unique<async::TaskScope>();
}

std::string MediaStreamProxy::urlFor(const std::string& mediaId) const {
  if (!server_) return {};
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + prefix_ + "/" + network::encodePathSegment(mediaId);
}

MediaStream MediaStreamProxy::open(const library::MediaItem& item, std::string accessToken,
                                   std::string contentAddress, std::string userId) {
  const OfflineMediaKey key{std::move(userId), item.id()};
  requireSafeKey(key);
  ensureBound();
  disposeRemote(key.mediaId);

  DownloadOptions options;
  options.cancellable = true;
  options.implicit = true;
  auto completion = std::make_shared<TransferCompletion>();
  auto track = std::make_shared<ProxiedTrack>(ProxiedTrack{item, key, accessToken, contentAddress});
  disposeProxied(key.mediaId);
  proxied_[key.mediaId] = track;
  async::spawn(transfers_, cache_->download(std::move(accessToken), key, std::move(contentAddress), options),
               [track, completion](async::Outcome<void> outcome) {
                 track->finished = true;
                 completion->finish(outcome.error);
               });
  return MediaStream{urlFor(key.mediaId), completion};
}

std::string MediaStreamProxy::openRemote(const library::MediaItem& item, std::string accessToken,
                                         std::function<void(std::exception_ptr)> onFailure,
                                         std::string contentAddress) {
  requireSafeId(item.id());
  ensureBound();
  disposeProxied(item.id());
  disposeRemote(item.id());
  auto track = std::make_shared<RemoteTrack>();
  track->address = std::move(contentAddress);
  track->token = std::move(accessToken);
  track->onFailure = std::move(onFailure);
  remote_[item.id()] = track;
  return urlFor(item.id());
}

void MediaStreamProxy::disposeProxied(const std::string& mediaId) {
  if (auto it = proxied_.find(mediaId); it != proxied_.end()) {
    auto track = it->second;
    proxied_.erase(it);
    track->dispose();
  }
}

void MediaStreamProxy::disposeRemote(const std::string& mediaId) {
  if (auto it = remote_.find(mediaId); it != remote_.end()) {
    auto track = it->second;
    remote_.erase(it);
    track->dispose();
  }
}

void MediaStreamProxy::keepOnly(const std::set<std::string>& mediaIds) {
  std::vector<std::string> drop;
  for (const auto& [id, track] : remote_)
    if (!mediaIds.count(id)) drop.push_back(id);
  for (const auto& id : drop) disposeRemote(id);
  drop.clear();
  for (const auto& [id, track] : proxied_)
    if (!mediaIds.count(id)) drop.push_back(id);
  for (const auto& id : drop) disposeProxied(id);
}

void MediaStreamProxy::close() {
  while (!remote_.empty()) disposeRemote(remote_.begin()->first);
  while (!proxied_.empty()) disposeProxied(proxied_.begin()->first);
  serving_.reset();
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
    server_ = nullptr;
  }
}

void MediaStreamProxy::handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, void* self) {
  try {
    static_cast<MediaStreamProxy*>(self)->route(msg, path ? path : "");
  } catch (...) {
    // Serving one request never takes the proxy down.
    soup_server_message_set_status(msg, 500, nullptr);
  }
}

void MediaStreamProxy::route(SoupServerMessage* msg, const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::string mediaId;
  if (segments.size() == 2 && segments[0] == prefix_) {
    if (char* decoded = g_uri_unescape_string(segments[1].c_str(), nullptr)) {
      mediaId = decoded;
      g_free(decoded);
    }
  }
  auto proxied = proxied_.find(mediaId);
  auto remote = remote_.find(mediaId);
  if (!storage::isSafePathId(mediaId) || (proxied == proxied_.end() && remote == remote_.end())) {
    soup_server_message_set_status(msg, 404, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
    return;
  }

  PlayerRequest request;
  request.method = soup_server_message_get_method(msg);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  if (const char* range = soup_message_headers_get_one(headers, "range")) request.range = range;
  if (const char* ifRange = soup_message_headers_get_one(headers, "if-range")) request.ifRange = ifRange;
  auto sink = std::make_shared<ResponseSink>(msg);
  if (remote != remote_.end()) {
    async::spawn(*serving_, serveRemote(sink, remote->second, std::move(request)), [](async::Outcome<void>) {});
  } else {
    async::spawn(*serving_, serveProxied(sink, proxied->second, cache_, std::move(request)), [](async::Outcome<void>) {});
  }
}

}  // namespace corvanta::offline_media
