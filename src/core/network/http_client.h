#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/async/task.h"
#include "core/network/abort_signal.h"
#include "core/network/http_headers.h"

typedef struct _GBytes GBytes;

namespace corvanta::network {

class HttpRequestScope;

// Immutable bytes shared by reference (a GBytes): a body piece passes from the socket to the disk
// writer and to libsoup's responses without being copied. Empty when default-made.
class Bytes {
 public:
  Bytes() = default;
  // Takes the caller's reference.
  static Bytes adopt(GBytes* bytes);
  // Moves the text into the buffer, without a copy.
  static Bytes fromString(std::string text);
  Bytes(const Bytes& other);
  Bytes(Bytes&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
  Bytes& operator=(Bytes other) noexcept {
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  ~Bytes();

  const char* data() const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {data(), size()}; }
  // `length` bytes from `offset`, sharing this buffer.
  Bytes slice(std::size_t offset, std::size_t length) const;
  // A new reference for GLib (the caller owns it); never null.
  GBytes* ref() const;

 private:
  explicit Bytes(GBytes* bytes) : bytes_(bytes) {}
  GBytes* bytes_ = nullptr;
};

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
  // The GLib priority of the request's I/O on the loop (G_PRIORITY_DEFAULT is 0; larger is later).
  // A bulk transfer that should give way to the loop's other work asks for a larger number.
  int ioPriority = 0;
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
  // The same piece as shared bytes, for a reader that hands the body on rather than parsing it.
  // By default the text of read(); a stream that receives into buffers of its own gives those.
  virtual async::Task<Bytes> readBytes(std::size_t maxBytes);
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
