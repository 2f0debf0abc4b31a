#pragma once

// What every media request of the cache and the proxy shares: its HTTP clients, and its two waits,
// the response head and each body chunk, 30 s at most each. When a limit passes the request's
// abort signal fires and MediaTimeoutException is raised.

#include <memory>
#include <string>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/network/http_client.h"

namespace corvanta::network {
class SoupHttpClient;
}

namespace corvanta::offline_media {

// The HTTP clients of media requests. A client whose last response was read to its end waits in a
// small pool for the next media request, which then finds its connection to the service still open
// instead of looking up a proxy and connecting again: on a fast link that is most of what a start
// costs before its first byte. A client serves one request at a time; a request is closed by firing
// its abort signal, and a client whose response did not end normally is not given back, unless it
// was stopped on purpose (below).
std::shared_ptr<network::SoupHttpClient> takeMediaClient();
void giveBackMediaClient(std::shared_ptr<network::SoupHttpClient> client);
// A client whose response was stopped on purpose (the player moved on to another item) lost its
// connection with it. It goes back with a new connection to `url`'s host opening, as the next
// item's request usually follows at once and would otherwise wait to connect (and, to the service,
// to shake hands) on its way to the first byte.
void giveBackStoppedMediaClient(std::shared_ptr<network::SoupHttpClient> client, const std::string& url);
// Drops the idle clients and their open connections.
void forgetIdleMediaClients();

// `request.abort` must be set: it is fired when the head does not come in time.
async::Task<network::HttpResponse> sendMediaRequest(std::shared_ptr<network::HttpClient> client,
                                                    network::HttpRequest request);

// A media body read chunk by chunk, each chunk as it comes (up to `maxChunk` bytes). One timer
// watches the whole body and is moved on only when it comes due, rather than a timer per chunk: a
// fast body gives thousands of chunks a second.
class MediaBodyReader {
 public:
  // `signal` aborts the request; it is fired when a chunk does not come in time.
  MediaBodyReader(network::ByteStreamPtr body, network::AbortSignalPtr signal, std::size_t maxChunk);
  MediaBodyReader(const MediaBodyReader&) = delete;
  MediaBodyReader& operator=(const MediaBodyReader&) = delete;

  // The next chunk (empty at the end), in the body stream's own buffer; `maxChunk`, when not 0,
  // limits this one instead of the reader's own limit.
  async::Task<network::Bytes> next(std::size_t maxChunk = 0);

 private:
  void check();

  network::ByteStreamPtr body_;
  network::AbortSignalPtr signal_;
  std::size_t maxChunk_;
  std::unique_ptr<async::Timer> timer_;
  async::MonotonicTime deadline_;
  bool reading_ = false;
  bool timedOut_ = false;
};

}  // namespace corvanta::offline_media
