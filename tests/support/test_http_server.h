#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvanta::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;                           // raw query text, without "?"
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;

  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One scripted answer. `mode` shapes how the body travels:
//   whole   the body in one piece with its length
//   slow    chunked, `chunkSize` bytes every `chunkDelay`
//   broken  announces the full length, sends `breakAfter` bytes, then drops the connection
//   hang    sends nothing until the server goes away
//   drop    closes the connection before any answer
//   held    answers as whole once the test calls release() for its path
struct ScriptedResponse {
  enum class Mode { whole, slow, broken, hang, drop, held };
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
  std::string contentType = "application/json";
  Mode mode = Mode::whole;
  size_t chunkSize = 1024;
  std::chrono::milliseconds chunkDelay{20};
  size_t breakAfter = 0;

  static ScriptedResponse json(int status, std::string body) {
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static ScriptedResponse withMode(Mode mode, std::string body = {}) {
    ScriptedResponse r;
    r.mode = mode;
    r.body = std::move(body);
    return r;
  }
};

// A real HTTP server on 127.0.0.1 with a free port, answering from a script and recording
// every request. Paths are matched exactly, without the query. It accepts connections itself and
// hands them to libsoup a loop turn later, as a busy server would: a test that leans on the order
// in which a client's answers arrive fails here rather than on someone else's machine.
class TestHttpServer {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path = "") const;

  // Always answers `response`.
  void on(const std::string& method, const std::string& path, ScriptedResponse response);
  // Answers one response per request, repeating the last one.
  void onSequence(const std::string& method, const std::string& path, std::vector<ScriptedResponse> responses);
  void onHandler(const std::string& method, const std::string& path, Handler handler);

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  size_t count(const std::string& method, const std::string& path) const;
  void clearRequests() { requests_.clear(); }
  // Connections accepted so far, used or not.
  int connections() const { return connections_; }
  // Sends the held answers of the requests to `path` received so far; how many went.
  int release(const std::string& path);

 private:
  struct Route;
  struct Stream;
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  void respond(SoupServerMessage* msg, const ScriptedResponse& response);
  void hold(SoupServerMessage* msg, ScriptedResponse response, const std::string& path);

  SoupServer* server_ = nullptr;
  GSocketService* listener_ = nullptr;
  int port_ = 0;
  int connections_ = 0;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<Stream*> streams_;
};

}  // namespace corvanta::test
