#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/network/abort_signal.h"
#include "core/network/http_headers.h"

namespace corvanta::network {

class HttpRequestScope;

// One request, complete in memory.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  bool followRedirects = true;
  int maxRedirects = 5;
  bool persistentConnection = true;
  // A long-lived stream whose answer may stay silent for as long as the server likes: the platform
  // client's I/O time-out does not apply; its abort signal or scope still end it.
  bool withoutIoTimeout = false;
  // The request's own abort signal (an abortable request); may be null.
  AbortSignalPtr abort;
  // The request scope of the call this request belongs to (see withRequestTimeout); may be null.
  std::shared_ptr<HttpRequestScope> scope;
};

// A response body that arrives over time.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // The next piece of the body; an empty text at its end. Network errors are raised.
  virtual async::Task<std::string> read(std::size_t maxBytes) = 0;
};

using ByteStreamPtr = std::shared_ptr<ByteStream>;

// Reads the rest of a body into memory.
async::Task<std::string> readAll(ByteStreamPtr stream);

// A body already in memory.
class MemoryByteStream final : public ByteStream {
 public:
  explicit MemoryByteStream(std::string data) : data_(std::move(data)) {}
  async::Task<std::string> read(std::size_t maxBytes) override;

 private:
  std::string data_;
  std::size_t offset_ = 0;
};

struct HttpResponse {
  int status = 0;
  std::string reasonPhrase;
  HttpHeaders headers;  // names in lower case
  std::optional<int64_t> contentLength;
  ByteStreamPtr body;
  HttpRequest request;

  // Reads the whole body as text.
  async::Task<std::string> text() const { return readAll(body); }
};

// The plain HTTP client interface every layer of the service client stack implements.
// The stack never turns an HTTP status into an error; callers decide.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual async::Task<HttpResponse> send(HttpRequest request) = 0;
  virtual void close() {}

  async::Task<HttpResponse> get(std::string url, HttpHeaders headers = {});
  async::Task<HttpResponse> post(std::string url, HttpHeaders headers = {}, std::string body = {});
  async::Task<HttpResponse> put(std::string url, HttpHeaders headers = {}, std::string body = {});
  async::Task<HttpResponse> patch(std::string url, HttpHeaders headers = {}, std::string body = {});
  async::Task<HttpResponse> del(std::string url, HttpHeaders headers = {}, std::string body = {});
};

}  // namespace corvanta::network
