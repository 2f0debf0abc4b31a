#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvanta::dev {

// A held-open answer: each `send` goes out as one chunk at once, until `finish` or until the
// client goes away (then `open` turns false and sends do nothing).
class DevStream {
 public:
  explicit DevStream(SoupServerMessage* message);
  ~DevStream();  // finishes the answer if it is still open
  DevStream(const DevStream&) = delete;
  DevStream& operator=(const DevStream&) = delete;

  bool open() const { return open_; }
  void send(const std::string& chunk);
  void finish();
  // Sends from here on wake the paused answer; before, the handler is still running.
  void started() { started_ = true; }

 private:
  static void onFinished(SoupServerMessage* message, gpointer self);

  SoupServerMessage* message_;
  gulong finishedHandler_ = 0;
  gulong disconnectedHandler_ = 0;
  bool open_ = true;
  bool started_ = false;
};

struct DevResponse;
// Gives a held request its answer, once; a client gone by then gets nothing.
using DevReply = std::function<void(DevResponse)>;

// An answer of the stand-in service.
struct DevResponse {
  DevResponse() = default;
  DevResponse(int status, std::string body) : status(status), body(std::move(body)) {}
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::map<std::string, std::string> headers;
  // Set for a streamed answer: `body` is its first chunk, and the handler keeps the stream to send
  // more later.
  std::function<void(std::shared_ptr<DevStream>)> stream;
  // Set for a broken answer: the whole body's length is announced, this many bytes of it are sent,
  // then the connection is dropped, as a link that fails mid-transfer would.
  std::optional<std::size_t> breakAfter;
  // Set for an answer given later, as a slow or stalled service would: the request is held open
  // and this is handed the function that answers it.
  std::function<void(DevReply)> later;
};

struct DevRequest {
  std::string method;
  std::string path;  // below /api/v1, e.g. "/health"; the stand-in's own controls keep "/dev/..."
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

using DevHandler = std::function<DevResponse(const DevRequest&)>;

// The stand-in service: a SoupServer on 127.0.0.1 that answers below "/api/v1", and below "/dev"
// for development-only controls. It also answers a request sent to it as an HTTP proxy (the
// absolute URL in the request line) by the URL's path, whatever its host: a program built for
// another service address reaches it through `http_proxy`.
// Endpoints register themselves by method and path (a trailing "*" matches any rest).
class DevService {
 public:
  DevService();
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Binds 127.0.0.1 on `port` (0 picks a free one). Returns false with `error` set on failure.
  bool listen(int port, std::string* error);
  int port() const { return port_; }
  std::string baseUrl() const;  // http://127.0.0.1:PORT/api/v1

  void route(const std::string& method, const std::string& path, DevHandler handler);
  // Told of every request once it is answered, with the answer's status and, for an answer broken
  // off on purpose, the bytes sent before the break (the record a test of the running program reads).
  using Observer = std::function<void(const DevRequest&, int status, std::optional<std::size_t> cutAfter)>;
  void observe(Observer observer) { observer_ = std::move(observer); }

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);
  static void breakAnswer(SoupServerMessage* msg, const DevResponse& response);
  void respond(SoupServerMessage* msg, const DevRequest& request, DevResponse response);
  const DevHandler* find(const std::string& method, const std::string& path) const;

  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::map<std::pair<std::string, std::string>, DevHandler> routes_;
  Observer observer_;
};

}  // namespace corvanta::dev
