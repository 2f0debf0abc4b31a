/*
 * Sits in front of another HTTP client and spares repeated downloads of small JSON answers. For a
 * plain GET, send adds the entity tag of a remembered answer and then acts on the reply: a 304
 * becomes a 200 from memory, and a suitable 200 is remembered. A 304 it can't replay, or any other
 * status, drops the entry.
 */
#include "core/network/conditional_get_client.h"

namespace corvanta::network {

ConditionalGetClient::ConditionalGetClient(std::shared_ptr<HttpClient> inner, size_t budget)
    : inner_(std::move(inner)), memo_(budget) {}

void ConditionalGetClient::close() {
  memo_.clear();
  inner_->close();
}

async::Task<HttpResponse> ConditionalGetClient::send(HttpRequest request) {
  // Keyed by the caller's authorization too, so one account's answer never serves another.
  const std::string key = EtagMemo::keyFor(request.url, request.headers.getOr("authorization"));
  // A caller that sets its own condition expects to see the 304 itself, and a partial body must
  // not be remembered as the full one.
  const bool qualifies =
      request.method == "GET" && !request.headers.has("if-none-match") && !request.headers.has("range");
  bool remembered = false;
  if (qualifies) {
    if (const auto* answer = memo_.find(key)) {
      request.headers.set("if-none-match", answer->etag);
      remembered = true;
    }
  }

  HttpResponse response = co_await inner_->send(std::move(request));
  if (!qualifies) co_return response;

  if (response.status == 304 && remembered) {
    // The answer may have been evicted while the request was out.
    if (const auto* answer = memo_.find(key)) {
      // The caller did not ask conditionally, so it gets a 200 with the remembered headers and a
      // new stream over the remembered body.
      HttpResponse replay;
      replay.status = 200;
      replay.reasonPhrase = response.reasonPhrase;
      replay.headers = answer->headers;
      replay.body = std::make_shared<MemoryByteStream>(answer->body);
      replay.request = std::move(response.request);
      co_return replay;
    }
  }
  if (response.status == 200) {
    auto etag = response.headers.get("etag");
    const bool json = response.headers.getOr("content-type").find("json") != std::string::npos;
    // A declared length over the limit passes the answer on unread; without a declared length the
    // body is read in full and measured afterwards.
    const bool small = !response.contentLength || *response.contentLength <= static_cast<int64_t>(EtagMemo::kPerAnswerLimit);
    if (!etag || !json || !small) co_return response;
    std::string body = co_await readAll(response.body);
    if (body.size() <= EtagMemo::kPerAnswerLimit) memo_.remember(key, {*etag, body, response.headers});
    // Reading used up the original stream, so even a body too large to remember is handed on
    // through a new one. The length is taken before the move empties the string.
    response.contentLength = static_cast<int64_t>(body.size());
    response.body = std::make_shared<MemoryByteStream>(std::move(body));
    co_return response;
  }
  memo_.forget(key);
  co_return response;
}

}  // namespace corvanta::network
