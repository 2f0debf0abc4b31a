#pragma once

// The loopback HTTP server between libmpv and the service. Every item that is not played from a
// complete cached file reaches the player as "http://127.0.0.1:<port>/<prefix>/<media id>":
// - a proxied track (audio): the proxy starts or joins the cache's implicit, cancellable transfer of
//   the item and serves the growing partial file, waiting for bytes that have not arrived yet;
// - a remote track (video, and any item after a storage failure): each request of the player is
//   passed through to the service with the bearer token; nothing is written to disk.
//
// The audio handler calls, on each open: OfflineMediaCache::cancelPrefetchesExcept and
// releaseStreamedExcept with the current, next and previous ids, then cachedFile; when that finds
// nothing, `open` (audio) or `openRemote` (video), and `keepOnly` with the same ids. The prefetch of
// the next item is OfflineMediaCache::download with implicit, cancellable and maxBytes = kPrefetchBytes.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/domain/media_item.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;

namespace corvanta::offline_media {

class OfflineMediaCache;

// The end of the cache transfer behind a proxied stream; any number of waiters.
class TransferCompletion {
 public:
  bool finished() const { return finished_; }
  // The transfer's error once finished; null for success.
  std::exception_ptr error() const { return error_; }
  // Completes (or fails) with the transfer.
  async::Task<void> wait();
  // Calls `listener` once when the transfer ends (at once when it has).
  void onFinished(std::function<void(std::exception_ptr)> listener);

  void finish(std::exception_ptr error);

 private:
  bool finished_ = false;
  std::exception_ptr error_;
  std::vector<std::function<void(std::exception_ptr)>> listeners_;
};

struct MediaStream {
  std::string url;                                  // the loopback address for the player
  std::shared_ptr<TransferCompletion> transfer;     // the cache transfer behind it
};

class MediaStreamProxy {
 public:
  // The prefetch the audio handler makes of the next audio item.
  static constexpr std::int64_t kPrefetchBytes = 2097152;

  explicit MediaStreamProxy(std::shared_ptr<OfflineMediaCache> cache);
  ~MediaStreamProxy();
  MediaStreamProxy(const MediaStreamProxy&) = delete;
  MediaStreamProxy& operator=(const MediaStreamProxy&) = delete;

  // Serves `item` from the cache's growing file; binds the server first when needed. Ids are checked
  // before use (InvalidMediaIdException); a failed bind raises StorageError-free std::runtime_error.
  MediaStream open(const library::MediaItem& item, std::string accessToken, std::string contentAddress,
                   std::string userId);
  // Passes the player's requests for `item` through to `contentAddress`. `onFailure` gets the first
  // failure of the track (unauthorised, gone, rate-limited, refused, body ended early, network).
  std::string openRemote(const library::MediaItem& item, std::string accessToken,
                         std::function<void(std::exception_ptr)> onFailure, std::string contentAddress);
  // Drops every track whose media id is not in `mediaIds`.
  void keepOnly(const std::set<std::string>& mediaIds);
  // Drops every track and closes the server with its connections; the next open binds again.
  void close();

  // The loopback address of a media id (empty before the first bind).
  std::string urlFor(const std::string& mediaId) const;
  const std::string& prefix() const { return prefix_; }
  int port() const { return port_; }

  struct ProxiedTrack;
  struct RemoteTrack;

 private:
  void ensureBound();
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, void* self);
  void route(SoupServerMessage* msg, const std::string& path);
  void disposeProxied(const std::string& mediaId);
  void disposeRemote(const std::string& mediaId);

  std::shared_ptr<OfflineMediaCache> cache_;
  std::string prefix_;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::map<std::string, std::shared_ptr<ProxiedTrack>> proxied_;
  std::map<std::string, std::shared_ptr<RemoteTrack>> remote_;
  // Responses in progress; cancelled by close().
  std::unique_ptr<async::TaskScope> serving_;
  // Transfers started by open(); they outlive close() (the cache owns them).
  async::TaskScope transfers_;
};

}  // namespace corvanta::offline_media
