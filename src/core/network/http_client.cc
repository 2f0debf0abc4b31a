/*
 * Implements the shared body buffer, the in-memory stream and the verb helpers of the client
 * interface. A Bytes object holds one GLib reference, or null when empty; copies and slices add
 * references to the same memory. Bodies are pulled piece by piece until an empty piece marks the
 * end. The verb helpers only fill in an HttpRequest and hand it to the virtual send(), so they
 * work on any client layer.
 */
#include "core/network/http_client.h"

#include <glib.h>

#include <algorithm>

namespace corvanta::network {

Bytes Bytes::adopt(GBytes* bytes) { return Bytes(bytes); }

Bytes Bytes::fromString(std::string text) {
  if (text.empty()) return Bytes();
  // The string moves to the heap before data() is taken, because a short text may be stored inside
  // the string object itself. The free function deletes it with the last reference.
  auto* owned = new std::string(std::move(text));
  return Bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                          [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
}

Bytes::Bytes(const Bytes& other) : bytes_(other.bytes_ ? g_bytes_ref(other.bytes_) : nullptr) {}

Bytes::~Bytes() {
  if (bytes_) g_bytes_unref(bytes_);
}

const char* Bytes::data() const {
  return bytes_ ? static_cast<const char*>(g_bytes_get_data(bytes_, nullptr)) : nullptr;
}

std::size_t Bytes::size() const { return bytes_ ? g_bytes_get_size(bytes_) : 0; }

Bytes Bytes::slice(std::size_t offset, std::size_t length) const {
  if (length == 0) return Bytes();
  // The range must lie within this buffer: offset plus length may not exceed size().
  return Bytes(g_bytes_new_from_bytes(bytes_, offset, length));
}

GBytes* Bytes::ref() const { return bytes_ ? g_bytes_ref(bytes_) : g_bytes_new_static("", 0); }

async::Task<Bytes> ByteStream::readBytes(std::size_t maxBytes) {
  co_return Bytes::fromString(co_await read(maxBytes));
}

async::Task<std::string> readAll(ByteStreamPtr stream) {
  std::string out;
  if (!stream) co_return out;
  while (true) {
    std::string piece = co_await stream->read(64 * 1024);
    if (piece.empty()) break;
    out += piece;
  }
  co_return out;
}

async::Task<std::string> MemoryByteStream::read(std::size_t maxBytes) {
  // At the end n is 0 and the empty piece tells readers to stop. Ten bytes read four at a time
  // give 4, 4, 2 and then 0.
  std::size_t n = std::min(maxBytes, data_.size() - offset_);
  std::string piece = data_.substr(offset_, n);
  offset_ += n;
  co_return piece;
}

namespace {

HttpRequest makeRequest(std::string method, std::string url, HttpHeaders headers, std::string body) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

}  // namespace

async::Task<HttpResponse> HttpClient::get(std::string url, HttpHeaders headers) {
  co_return co_await send(makeRequest("GET", std::move(url), std::move(headers), {}));
}
async::Task<HttpResponse> HttpClient::post(std::string url, HttpHeaders headers, std::string body) {
  co_return co_await send(makeRequest("POST", std::move(url), std::move(headers), std::move(body)));
}
async::Task<HttpResponse> HttpClient::put(std::string url, HttpHeaders headers, std::string body) {
  co_return co_await send(makeRequest("PUT", std::move(url), std::move(headers), std::move(body)));
}
async::Task<HttpResponse> HttpClient::patch(std::string url, HttpHeaders headers, std::string body) {
  co_return co_await send(makeRequest("PATCH", std::move(url), std::move(headers), std::move(body)));
}
async::Task<HttpResponse> HttpClient::del(std::string url, HttpHeaders headers, std::string body) {
  co_return co_await send(makeRequest("DELETE", std::move(url), std::move(headers), std::move(body)));
}

}  // namespace corvanta::network
