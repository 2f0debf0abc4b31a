/*
 * Answers HTTP requests on loopback from a script, all on the GLib main loop of the thread that
 * made the server, so a test must spin that loop for anything to move. A connection goes from
 * incoming() to libsoup, which calls handle(); that records the request, finds the route and
 * passes its answer to respond() or hold(). An answer that isn't sent whole gets a Stream in
 * streams_, which stays there until the destructor, even after its message has ended.
 */
#include "tests/support/test_http_server.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace corvanta::test {

// A body that goes out over time; it lives until it is done or the server goes.
struct TestHttpServer::Stream {
  TestHttpServer* owner;
  // Turns null through a weak pointer when libsoup drops the message, so it is checked before each
  // late use.
  SoupServerMessage* msg;
  ScriptedResponse response;
  std::string path;
  // Body bytes handed to libsoup so far; only the slow mode advances it.
  size_t sent = 0;
  // Id of the pending idle or timeout source, 0 when there is none. A callback about to end its
  // source clears this, so finish() won't remove an id that GLib has already dropped.
  guint source = 0;
  bool finished = false;

  // Drops the connection under the message, as a peer that goes away would.
  static gboolean cutConnection(gpointer data) {
    auto* s = static_cast<Stream*>(data);
    s->source = 0;
    if (s->finished || !s->msg) return G_SOURCE_REMOVE;
    // Stealing takes the connection out of libsoup's hands and gives us its reference, so it is
    // closed and released here. It is null if the message has no connection any more.
    GIOStream* io = soup_server_message_steal_connection(s->msg);
    s->finished = true;
    if (io) {
      g_io_stream_close(io, nullptr, nullptr);
      g_object_unref(io);
    }
    return G_SOURCE_REMOVE;
  }

  // Runs when the message ends and again from the destructor; a second call finds no source and
  // does nothing.
  void finish() {
    finished = true;
    if (source) g_source_remove(source);
    source = 0;
  }
};

// The server accepts its connections itself and hands them to libsoup, so that it can count them.
TestHttpServer::TestHttpServer() {
  server_ = soup_server_new(nullptr, nullptr);
  // A null path sends every request to handle(), which does its own exact matching.
  soup_server_add_handler(server_, nullptr, &TestHttpServer::handle, this, nullptr);
  listener_ = g_socket_service_new();
  GError* error = nullptr;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free one; the real number is read back from `bound` below.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  GSocketAddress* bound = nullptr;
  const bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(listener_), address, G_SOCKET_TYPE_STREAM,
                                                G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
  g_object_unref(address);
  // The destructor doesn't run when a constructor throws, so both objects are released by hand,
  // and the message is copied before its error is freed.
  if (!ok) {
    std::string why = error->message;
    g_error_free(error);
    g_object_unref(listener_);
    g_object_unref(server_);
    throw std::runtime_error("test server cannot listen: " + why);
  }
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_signal_connect(listener_, "incoming", G_CALLBACK(&TestHttpServer::incoming), this);
  g_socket_service_start(listener_);
}

gboolean TestHttpServer::incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* server = static_cast<TestHttpServer*>(self);
  // Counted before any request is read, so a connection that never carries one still counts.
  ++server->connections_;
  GSocket* socket = g_socket_connection_get_socket(connection);
  GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
  GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
  soup_server_accept_iostream(server->server_, G_IO_STREAM(connection), local, remote, nullptr);
  if (local) g_object_unref(local);
  if (remote) g_object_unref(remote);
  // TRUE marks the connection as handled and stops further handlers of the signal.
  return TRUE;
}

// Streams go first: their timers, signal handlers and weak pointers all hold the address of a
// Stream and would touch freed memory if they outlived it. A null msg needs no disconnecting, as
// its handlers went with it.
TestHttpServer::~TestHttpServer() {
  for (Stream* s : streams_) {
    s->finish();
    if (s->msg) {
      g_signal_handlers_disconnect_by_data(s->msg, s);
      g_object_remove_weak_pointer(G_OBJECT(s->msg), reinterpret_cast<gpointer*>(&s->msg));
    }
    delete s;
  }
  if (listener_) {
    g_socket_service_stop(listener_);
    g_socket_listener_close(G_SOCKET_LISTENER(listener_));
    g_object_unref(listener_);
  }
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::string TestHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::on(const std::string& method, const std::string& path, ScriptedResponse response) {
  // A later call for the same method and path replaces the earlier route.
  routes_[{method, path}] = [response](const RecordedRequest&) { return response; };
}

void TestHttpServer::onSequence(const std::string& method, const std::string& path,
                                std::vector<ScriptedResponse> responses) {
  // An empty list would make size() - 1 below wrap round to a huge index.
  if (responses.empty()) throw std::invalid_argument("onSequence needs at least one response");
  auto script = std::make_shared<std::vector<ScriptedResponse>>(std::move(responses));
  // The counter is shared because std::function copies its target; with a plain captured value
  // each copy would count for itself.
  auto next = std::make_shared<size_t>(0);
  routes_[{method, path}] = [script, next](const RecordedRequest&) {
    // With two responses, successive requests get index 0, 1, 1, 1 and so on.
    size_t i = std::min(*next, script->size() - 1);
    ++*next;
    return (*script)[i];
  };
}

void TestHttpServer::onHandler(const std::string& method, const std::string& path, Handler handler) {
  routes_[{method, path}] = std::move(handler);
}

size_t TestHttpServer::count(const std::string& method, const std::string& path) const {
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) {
    return r.method == method && r.path == path;
  }));
}

void TestHttpServer::handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  auto* self = static_cast<TestHttpServer*>(data);
  RecordedRequest request;
  request.method = soup_server_message_get_method(msg);
  request.path = path;
  GUri* uri = soup_server_message_get_uri(msg);
  if (const char* q = g_uri_get_query(uri)) request.query = q;
  SoupMessageHeadersIter it;
  const char *name, *value;
  soup_message_headers_iter_init(&it, soup_server_message_get_request_headers(msg));
  while (soup_message_headers_iter_next(&it, &name, &value)) {
    // Names are lowered to suit RecordedRequest::header(). When a header is repeated, its last
    // value stays.
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    request.headers[lower] = value;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  if (body && body->length) {
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The explicit size keeps bodies that contain zero bytes intact.
    request.body.assign(p, size);
    g_bytes_unref(bytes);
  }
  // Recorded before the lookup, so requests without a route show up in requests() and count() too.
  self->requests_.push_back(request);

  auto route = self->routes_.find({request.method, request.path});
  if (route == self->routes_.end()) {
    self->respond(msg, ScriptedResponse::json(404, R"({"detail":"no scripted answer"})"));
    return;
  }
  ScriptedResponse response = route->second(request);
  if (response.mode == ScriptedResponse::Mode::held) {
    self->hold(msg, std::move(response), request.path);
    return;
  }
  self->respond(msg, response);
}

// Prepares the complete answer and then pauses the message, so that release() has only to unpause
// it.
void TestHttpServer::hold(SoupServerMessage* msg, ScriptedResponse response, const std::string& path) {
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  for (const auto& [k, v] : response.headers) soup_message_headers_replace(out, k.c_str(), v.c_str());
  soup_server_message_set_response(msg, response.contentType.c_str(), SOUP_MEMORY_COPY, response.body.data(),
                                   response.body.size());
  soup_server_message_pause(msg);
  auto* stream = new Stream{this, msg, std::move(response), path};
  streams_.push_back(stream);
  g_object_add_weak_pointer(G_OBJECT(msg), reinterpret_cast<gpointer*>(&stream->msg));
  // If the client leaves first, this marks the stream finished and release() neither touches nor
  // counts it.
  g_signal_connect_swapped(msg, "finished", G_CALLBACK(+[](Stream* s, SoupServerMessage*) { s->finish(); }), stream);
}

int TestHttpServer::release(const std::string& path) {
  int released = 0;
  for (Stream* s : streams_) {
    if (s->response.mode != ScriptedResponse::Mode::held || s->path != path || s->finished || !s->msg) continue;
    // Marked now, so a second release() before the answer has gone out doesn't count it again.
    s->finished = true;
    soup_server_message_unpause(s->msg);
    ++released;
  }
  return released;
}

void TestHttpServer::respond(SoupServerMessage* msg, const ScriptedResponse& r) {
  soup_server_message_set_status(msg, static_cast<guint>(r.status), nullptr);
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  for (const auto& [k, v] : r.headers) soup_message_headers_replace(out, k.c_str(), v.c_str());
  // A whole answer needs no Stream, since libsoup can send it without further help.
  if (r.mode == ScriptedResponse::Mode::whole) {
    soup_server_message_set_response(msg, r.contentType.c_str(), SOUP_MEMORY_COPY, r.body.data(), r.body.size());
    return;
  }

  soup_message_headers_replace(out, "Content-Type", r.contentType.c_str());
  // Takes its own copy of the answer, because `r` belongs to the caller and the timers read it
  // later. The path stays empty, as only held answers are looked up by it.
  auto* stream = new Stream{this, msg, r, {}};
  streams_.push_back(stream);
  // The message may go before the server does; the weak pointer tells.
  g_object_add_weak_pointer(G_OBJECT(msg), reinterpret_cast<gpointer*>(&stream->msg));
  g_signal_connect_swapped(msg, "finished", G_CALLBACK(+[](Stream* s, SoupServerMessage*) { s->finish(); }), stream);
  SoupMessageBody* body = soup_server_message_get_response_body(msg);

  if (r.mode == ScriptedResponse::Mode::drop) {
    // Paused so that libsoup writes nothing before the idle callback cuts the connection, once
    // handle() has returned.
    soup_server_message_pause(msg);
    stream->source = g_idle_add(&Stream::cutConnection, stream);
    return;
  }
  // No source is started, so nothing ever unpauses this message.
  if (r.mode == ScriptedResponse::Mode::hang) {
    soup_message_headers_set_encoding(out, SOUP_ENCODING_CHUNKED);
    soup_server_message_pause(msg);
    return;
  }
  if (r.mode == ScriptedResponse::Mode::broken) {
    // With a body of 10 bytes and breakAfter 4, the header promises 10, 4 are sent and the client
    // is left waiting for 6 when the connection closes. A breakAfter beyond the body is capped to
    // its size.
    soup_message_headers_set_content_length(out, static_cast<goffset>(r.body.size()));
    size_t n = std::min(r.breakAfter, r.body.size());
    soup_message_body_append(body, SOUP_MEMORY_COPY, r.body.data(), n);
    // Give the first bytes time to leave, then cut the connection.
    stream->source = g_timeout_add(50, &Stream::cutConnection, stream);
    return;
  }

  // slow: chunked, a piece at a time
  soup_message_headers_set_encoding(out, SOUP_ENCODING_CHUNKED);
  soup_server_message_pause(msg);
  // The first piece also waits one chunkDelay.
  stream->source = g_timeout_add(
      static_cast<guint>(r.chunkDelay.count()),
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Stream*>(data);
        if (s->finished || !s->msg) {
          s->source = 0;
          return G_SOURCE_REMOVE;
        }
        SoupMessageBody* b = soup_server_message_get_response_body(s->msg);
        // A body of 2500 bytes with chunkSize 1024 goes out as 1024, 1024 and 452, and the third
        // tick ends the timer. An empty body completes on the first tick.
        size_t n = std::min(s->response.chunkSize, s->response.body.size() - s->sent);
        if (n) soup_message_body_append(b, SOUP_MEMORY_COPY, s->response.body.data() + s->sent, n);
        s->sent += n;
        bool done = s->sent >= s->response.body.size();
        // Completing before the unpause lets libsoup write the end of the chunked body along with
        // the last piece.
        if (done) soup_message_body_complete(b);
        soup_server_message_unpause(s->msg);
        if (done) {
          s->source = 0;
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      stream);
}

}  // namespace corvanta::test
