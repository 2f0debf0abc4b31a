/*
 * Serves registered routes over libsoup on the loopback address and turns each handler's
 * DevResponse into what goes out on the connection. `handle` copies a request into a DevRequest,
 * looks its route up with `find` and passes the result to `respond`, which sends it whole, streams
 * it through a DevStream or has `breakAnswer` cut it short. An answer given later takes the same
 * way through `respond`, with the message paused until then. Objects that outlast the callback
 * hold their own reference to the message and learn from its signals that the client has gone.
 */
#include "tools/dev_service/dev_service.h"

#include "tools/dev_service/route_helpers.h"

#include <cstdio>

namespace corvanta::dev {

DevService::DevService() {
  server_ = soup_server_new("server-header", "corvanta-dev-service", nullptr);
  soup_server_add_handler(server_, "/api/v1", &DevService::handle, this, nullptr);
  // Development-only controls of the stand-in itself, beside the API.
  soup_server_add_handler(server_, "/dev", &DevService::handle, this, nullptr);
}

DevService::~DevService() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

bool DevService::listen(int port, std::string* error) {
  GError* err = nullptr;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  g_object_unref(loopback);
  bool ok = soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &err);
  g_object_unref(address);
  if (!ok) {
    if (error) *error = err->message;
    g_error_free(err);
    return false;
  }
  // With `port` 0 the system picks the port, so the real one is read back for `port_` and
  // `baseUrl`. The list and its URIs belong to the caller.
  GSList* uris = soup_server_get_uris(server_);
  if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return true;
}

DevStream::DevStream(SoupServerMessage* message) : message_(SOUP_SERVER_MESSAGE(g_object_ref(message))) {
  finishedHandler_ = g_signal_connect(message_, "finished", G_CALLBACK(&DevStream::onFinished), this);
  // A client that goes away mid-answer ends it without "finished".
  disconnectedHandler_ = g_signal_connect(message_, "disconnected", G_CALLBACK(&DevStream::onFinished), this);
}

// The handlers must go before the reference is dropped: the message can live on and would
// otherwise call back into a destroyed stream.
DevStream::~DevStream() {
  finish();
  g_signal_handler_disconnect(message_, finishedHandler_);
  g_signal_handler_disconnect(message_, disconnectedHandler_);
  g_object_unref(message_);
}

void DevStream::onFinished(SoupServerMessage*, gpointer self) { static_cast<DevStream*>(self)->open_ = false; }

void DevStream::send(const std::string& chunk) {
  if (!open_ || chunk.empty()) return;
  soup_message_body_append(soup_server_message_get_response_body(message_), SOUP_MEMORY_COPY, chunk.data(),
                           chunk.size());
  // A message that has run out of chunks waits paused, so a new chunk has to wake it.
  if (started_) soup_server_message_unpause(message_);
}

void DevStream::finish() {
  if (!open_) return;
  open_ = false;
  soup_message_body_complete(soup_server_message_get_response_body(message_));
  if (started_) soup_server_message_unpause(message_);
}

namespace {

// A broken answer waiting to drop its connection; a client that leaves first ends it early.
struct BreakingAnswer {
  SoupServerMessage* msg;
  bool over = false;

  static void onOver(SoupServerMessage*, gpointer self) { static_cast<BreakingAnswer*>(self)->over = true; }

  // Drops the connection under the message once its first bytes had time to leave.
  static gboolean cut(gpointer data) {
    auto* self = static_cast<BreakingAnswer*>(data);
    if (!self->over) {
      if (GIOStream* io = soup_server_message_steal_connection(self->msg)) {
        g_io_stream_close(io, nullptr, nullptr);
        g_object_unref(io);
      }
    }
    // The signals carry this object as their data, so they are disconnected before it is deleted.
    g_signal_handlers_disconnect_by_data(self->msg, self);
    g_object_unref(self->msg);
    delete self;
    return G_SOURCE_REMOVE;
  }
};

// A request held open for an answer given later; a client that goes away first gets none.
struct HeldAnswer {
  explicit HeldAnswer(SoupServerMessage* message) : msg(SOUP_SERVER_MESSAGE(g_object_ref(message))) {
    handler = g_signal_connect(msg, "disconnected", G_CALLBACK(&HeldAnswer::onGone), this);
  }
  ~HeldAnswer() {
    g_signal_handler_disconnect(msg, handler);
    g_object_unref(msg);
  }
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;
  static void onGone(SoupServerMessage*, gpointer self) { static_cast<HeldAnswer*>(self)->gone = true; }

  SoupServerMessage* msg;
  gulong handler = 0;
  bool gone = false;
  bool answered = false;
};

}  // namespace

// Expects `breakAfter` to be set and below the body's size, as `respond` checks. For a 1000-byte
// body and `breakAfter` 400, the headers announce 1000 and 400 bytes are queued; the body is not
// completed, so the client still waits for 600 when the connection drops.
void DevService::breakAnswer(SoupServerMessage* msg, const DevResponse& response) {
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  soup_message_headers_set_content_type(out, response.contentType.c_str(), nullptr);
  soup_message_headers_set_content_length(out, static_cast<goffset>(response.body.size()));
  soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, response.body.data(),
                           *response.breakAfter);
  auto* answer = new BreakingAnswer{SOUP_SERVER_MESSAGE(g_object_ref(msg))};
  g_signal_connect(msg, "finished", G_CALLBACK(&BreakingAnswer::onOver), answer);
  g_signal_connect(msg, "disconnected", G_CALLBACK(&BreakingAnswer::onOver), answer);
  // The timer alone frees `answer`, in `cut`; the signals only mark it over, so it stays valid
  // until then.
  g_timeout_add(50, &BreakingAnswer::cut, answer);
}

std::string DevService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

void DevService::route(const std::string& method, const std::string& path, DevHandler handler) {
  routes_[{method, path}] = std::move(handler);
}

const DevHandler* DevService::find(const std::string& method, const std::string& path) const {
  if (auto it = routes_.find({method, path}); it != routes_.end()) return &it->second;
  // The longest prefix route ending in "*" wins.
  const DevHandler* best = nullptr;
  size_t bestLen = 0;
  for (const auto& [key, handler] : routes_) {
    const auto& [m, p] = key;
    if (m != method || p.empty() || p.back() != '*') continue;
    std::string prefix = p.substr(0, p.size() - 1);
    // With `>=` a bare "*" can match too: its prefix is empty, as long as the starting 0.
    if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= bestLen) {
      best = &handler;
      bestLen = prefix.size();
    }
  }
  return best;
}

void DevService::handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
  auto* self = static_cast<DevService*>(data);
  DevRequest request;
  request.method = soup_server_message_get_method(msg);
  std::string full = path;
  if (full.rfind("/api/v1", 0) == 0) {
    // "/api/v1/health" becomes "/health"; a bare "/api/v1" is exactly 7 characters long and
    // becomes "/".
    request.path = full.size() > 7 ? full.substr(7) : "/";  // strip "/api/v1"
  } else {
    request.path = full;  // "/dev/..."
  }
  if (query) {
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, query);
    while (g_hash_table_iter_next(&it, &k, &v)) request.query[static_cast<char*>(k)] = static_cast<char*>(v);
  }
  SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
  SoupMessageHeadersIter hit;
  const char *name, *value;
  soup_message_headers_iter_init(&hit, in);
  while (soup_message_headers_iter_next(&hit, &name, &value)) {
    // Header names ignore case in HTTP, so handlers look them up in lower case. When a name comes
    // twice, the later value replaces the earlier.
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    request.headers[lower] = value;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  if (body && body->length) {
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    request.body.assign(p, size);
    g_bytes_unref(bytes);
  }

  DevResponse response;
  if (const DevHandler* handler = self->find(request.method, request.path)) {
    response = (*handler)(request);
  } else {
    response = refusal(404, "Not found");
  }
  if (response.later) {
    // The pause comes before `later` runs, because that may call the reply at once and the unpause
    // has to follow the pause.
    soup_server_message_pause(msg);
    auto held = std::make_shared<HeldAnswer>(msg);
    // The reply keeps its own copy of the request, as the local one ends with this call. `held` is
    // shared because a std::function can be copied, and all copies must see the same `answered`.
    response.later([self, held, request](DevResponse answer) {
      if (held->answered) return;
      held->answered = true;
      if (held->gone) {
        if (self->observer_) self->observer_(request, answer.status, std::nullopt);
        return;
      }
      self->respond(held->msg, request, std::move(answer));
      soup_server_message_unpause(held->msg);
    });
    return;
  }
  self->respond(msg, request, std::move(response));
}

void DevService::respond(SoupServerMessage* msg, const DevRequest& request, DevResponse response) {
  // A cut at or past the end cuts nothing: a 400-byte body goes out whole with `breakAfter` 400
  // and is broken with 399. A streamed answer has no full length to announce, so `breakAfter` is
  // ignored there.
  const bool broken = response.breakAfter && *response.breakAfter < response.body.size() && !response.stream;
  if (observer_) observer_(request, response.status, broken ? response.breakAfter : std::nullopt);
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  for (const auto& [k, v] : response.headers) soup_message_headers_replace(out, k.c_str(), v.c_str());
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  if (broken) {
    breakAnswer(msg, response);
    return;
  }
  if (response.stream) {
    soup_message_headers_set_encoding(out, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(out, response.contentType.c_str(), nullptr);
    // The handler keeps this pointer to send more later; if it keeps none, the destructor finishes
    // the answer when this function returns.
    auto stream = std::make_shared<DevStream>(msg);
    if (!response.body.empty()) stream->send(response.body);
    response.stream(stream);
    stream->started();
    return;
  }
  soup_server_message_set_response(msg, response.contentType.c_str(), SOUP_MEMORY_COPY, response.body.data(),
                                   response.body.size());
}

}  // namespace corvanta::dev
