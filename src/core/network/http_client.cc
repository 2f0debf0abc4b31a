#include "core/network/http_client.h"

#include <algorithm>

namespace corvanta::network {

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
