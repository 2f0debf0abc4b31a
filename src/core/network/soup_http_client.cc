#include "core/network/soup_http_client.h"

#include <libsoup/soup.h>

#include <exception>
#include <optional>
#include <utility>

#include "core/async/cancellation.h"
#include "core/glib/gobject_ptr.h"
#include "core/network/gio_call.h"
#include "core/network/network_errors.h"
#include "core/network/request_timeout.h"

namespace corvanta::network {
namespace {

using glib::GObjectPtr;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Everything that must stop the I/O of one call: the request's own signal, its scope and the task
// chain. The body reader keeps it alive, so aborting after the headers also stops the body.
struct CallCancellation {
  AbortSignal signal;
  CancellableLink fromRequest;
  CancellableLink fromScope;
};

std::shared_ptr<CallCancellation> cancellationFor(const HttpRequest& request) {
  auto c = std::make_shared<CallCancellation>();
  if (request.abort) c->fromRequest = CancellableLink(request.abort->cancellable(), c->signal.cancellable());
  if (request.scope) c->fromScope = CancellableLink(request.scope->signal().cancellable(), c->signal.cancellable());
  return c;
}

class SoupByteStream final : public ByteStream {
 public:
  SoupByteStream(GObjectPtr<GInputStream> stream, std::shared_ptr<CallCancellation> cancel, std::string url,
                 int priority)
      : stream_(std::move(stream)), cancel_(std::move(cancel)), url_(std::move(url)), priority_(priority) {}

  async::Task<std::string> read(std::size_t maxBytes) override {
    Bytes piece = co_await readBytes(maxBytes);
    co_return std::string(piece.view());
  }

  // libsoup's own buffer of the piece, handed on as it is.
  async::Task<Bytes> readBytes(std::size_t maxBytes) override {
    if (done_) co_return Bytes();
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
    auto chain = co_await async::currentCancellation();
    CancellableLink fromChain(chain.cancellable(), cancel_->signal.cancellable());
    // A piece that has arrived already is taken at once: an asynchronous read of it costs two turns
    // of the loop, which a media body's reader (and the player behind it) would wait for. Every
    // other read still goes through the loop, so a body that keeps coming never holds it.
    if (!yieldNext_) {
      if (auto piece = readReceived(maxBytes)) {
        yieldNext_ = true;
        if (piece->empty()) done_ = true;
        co_return std::move(*piece);
      }
    }
    yieldNext_ = false;
    GInputStream* in = stream_.get();
    const std::string& url = url_;
    const int priority = priority_;
    auto start = [in, maxBytes, priority](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      g_input_stream_read_bytes_async(in, maxBytes, priority, c, cb, data);
    };
    auto finish = [in, url](GObject*, GAsyncResult* result) {
      GError* error = nullptr;
      GBytes* bytes = g_input_stream_read_bytes_finish(in, result, &error);
      if (!bytes) {
        auto e = httpErrorFromGError(error, url);
        g_error_free(error);
        std::rethrow_exception(e);
      }
      return Bytes::adopt(bytes);
    };
    Bytes piece = co_await gioCallWith<Bytes>(cancel_->signal.cancellable(), start, finish);
    if (piece.empty()) done_ = true;
    co_return piece;
  }

 private:
  // What the stream holds now, up to `maxBytes` (empty at the body's end); none when it holds
  // nothing yet, cannot tell without waiting, or the call is cancelled (the asynchronous read then
  // ends it as usual). The piece is filled from the socket as far as it holds bytes: libsoup's own
  // buffer gives only what came in with the head (8 KiB with it), and a reader handed that alone
  // waits a turn of the loop for the rest that is already there.
  std::optional<Bytes> readReceived(std::size_t maxBytes) {
    GInputStream* in = stream_.get();
    GCancellable* cancellable = cancel_->signal.cancellable();
    if (g_cancellable_is_cancelled(cancellable) || maxBytes == 0 || !G_IS_POLLABLE_INPUT_STREAM(in) ||
        !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(in)) || g_input_stream_has_pending(in))
      return std::nullopt;
    auto* buffer = static_cast<char*>(g_malloc(maxBytes));
    std::size_t filled = 0;
    while (filled < maxBytes) {
      GError* error = nullptr;
      const gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(in), buffer + filled,
                                                                maxBytes - filled, cancellable, &error);
      if (n > 0) {
        filled += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) {
        if (filled == 0) {
          g_free(buffer);
          return Bytes();
        }
        break;  // the end comes with the next read
      }
      const bool wait = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) ||
                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      if (wait) {
        g_error_free(error);
        break;
      }
      auto e = httpErrorFromGError(error, url_);
      g_error_free(error);
      if (filled == 0) {
        g_free(buffer);
        std::rethrow_exception(e);
      }
      failed_ = e;  // raised by the next read, once the bytes before it are handed on
      break;
    }
    if (filled == 0) {
      g_free(buffer);
      return std::nullopt;
    }
    if (filled < maxBytes) buffer = static_cast<char*>(g_realloc(buffer, filled));
    return Bytes::adopt(g_bytes_new_take(buffer, filled));
  }

  GObjectPtr<GInputStream> stream_;
  std::shared_ptr<CallCancellation> cancel_;
  std::string url_;
  bool done_ = false;
  int priority_;               // of the asynchronous reads
  std::exception_ptr failed_;  // met while filling the last piece
  bool yieldNext_ = false;     // the last read took a piece at once: this one waits for the loop
};

struct Sent {
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> stream;
};

}  // namespace

std::exception_ptr httpErrorFromGError(const GError* error, const std::string& url) {
  if (!error) return std::make_exception_ptr(HttpClientException("Unknown HTTP client error", url));
  const std::string message = error->message ? error->message : "";
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return std::make_exception_ptr(RequestAbortedException(url));
  if (error->domain == G_TLS_ERROR) {
    bool certificate = error->code == G_TLS_ERROR_BAD_CERTIFICATE;
    return std::make_exception_ptr(TlsException(message, url, !certificate));
  }
  if (error->domain == G_RESOLVER_ERROR || error->domain == G_IO_ERROR)
    return std::make_exception_ptr(SocketException(message, url));
  return std::make_exception_ptr(HttpClientException(message, url));
}

namespace {

SoupSession* newSession(guint ioTimeoutSeconds) {
  return soup_session_new_with_options("max-conns-per-host", 6, "user-agent", "Corvanta", "timeout",
                                       ioTimeoutSeconds, nullptr);
}

void closeSession(SoupSession*& session) {
  if (!session) return;
  soup_session_abort(session);
  g_object_unref(session);
  session = nullptr;
}

}  // namespace

SoupHttpClient::SoupHttpClient(std::chrono::seconds ioTimeout)
    : session_(newSession(static_cast<guint>(ioTimeout.count()))) {}

SoupHttpClient::~SoupHttpClient() { close(); }

void SoupHttpClient::close() {
  closeSession(session_);
  closeSession(untimedSession_);
}

void SoupHttpClient::preconnect(const std::string& url) {
  if (!session_) return;
  GObjectPtr<SoupMessage> msg = GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
  if (!msg) return;
  soup_session_preconnect_async(session_, msg.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
}

SoupSession* SoupHttpClient::untimedSession() {
  if (!untimedSession_) untimedSession_ = newSession(0);  // 0: no time-out
  return untimedSession_;
}

async::Task<HttpResponse> SoupHttpClient::send(HttpRequest request) {
  if (!session_) throw HttpClientException("The HTTP client is closed", request.url);
  SoupSession* session = request.withoutIoTimeout ? untimedSession() : session_;
  auto cancel = cancellationFor(request);
  auto chain = co_await async::currentCancellation();
  CancellableLink fromChain(chain.cancellable(), cancel->signal.cancellable());

  std::string url = request.url;
  std::string method = request.method;
  std::string body = request.body;
  for (int redirects = 0;; ++redirects) {
    if (cancel->signal.fired()) throw RequestAbortedException(url);
    GObjectPtr<SoupMessage> msg = GObjectPtr<SoupMessage>::adopt(soup_message_new(method.c_str(), url.c_str()));
    if (!msg) throw HttpClientException("Invalid request URL", url);
    soup_message_set_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(msg.get());
    for (const auto& [name, value] : request.headers.fields())
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (!request.persistentConnection) soup_message_headers_replace(headers, "Connection", "close");
    if (!body.empty() || (method != "GET" && method != "HEAD")) {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg.get(), nullptr, bytes);
      g_bytes_unref(bytes);
    }

    SoupMessage* raw = msg.get();
    const int priority = request.ioPriority;
    auto start = [session, raw, priority](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      soup_session_send_async(session, raw, priority, c, cb, data);
    };
    auto finish = [session, url](GObject*, GAsyncResult* result) {
      GError* error = nullptr;
      GInputStream* stream = soup_session_send_finish(session, result, &error);
      if (!stream) {
        auto e = httpErrorFromGError(error, url);
        g_error_free(error);
        std::rethrow_exception(e);
      }
      return GObjectPtr<GInputStream>::adopt(stream);
    };
    GObjectPtr<GInputStream> stream =
        co_await gioCallWith<GObjectPtr<GInputStream>>(cancel->signal.cancellable(), start, finish);

    const int status = static_cast<int>(soup_message_get_status(raw));
    SoupMessageHeaders* in = soup_message_get_response_headers(raw);
    const char* location = soup_message_headers_get_one(in, "Location");
    if (request.followRedirects && isRedirect(status) && location && (method == "GET" || method == "HEAD")) {
      if (redirects >= request.maxRedirects) throw HttpClientException("Redirect limit exceeded", url);
      GError* error = nullptr;
      char* next = g_uri_resolve_relative(url.c_str(), location, G_URI_FLAGS_ENCODED, &error);
      if (!next) {
        std::string why = error ? error->message : "bad redirect";
        if (error) g_error_free(error);
        throw HttpClientException("Bad redirect location: " + why, url);
      }
      url = next;
      g_free(next);
      continue;
    }

    HttpResponse response;
    response.status = status;
    if (const char* reason = soup_message_get_reason_phrase(raw)) response.reasonPhrase = reason;
    SoupMessageHeadersIter it;
    const char *name, *value;
    soup_message_headers_iter_init(&it, in);
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      std::string lower = name;
      for (auto& ch : lower) ch = static_cast<char>(g_ascii_tolower(ch));
      response.headers.add(lower, value);
    }
    if (soup_message_headers_get_encoding(in) == SOUP_ENCODING_CONTENT_LENGTH)
      response.contentLength = soup_message_headers_get_content_length(in);
    response.body = std::make_shared<SoupByteStream>(std::move(stream), cancel, url, request.ioPriority);
    response.request = std::move(request);
    response.request.url = url;
    co_return response;
  }
}

}  // namespace corvanta::network
