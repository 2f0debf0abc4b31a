#include "core/network/token_renewing_client.h"

#include <exception>

namespace corvanta::network {

namespace {

constexpr std::size_t kRefusalLimit = 64 * 1024;

async::Task<std::string> readAtMost(ByteStreamPtr stream, std::size_t limit) {
  std::string text;
  if (!stream) co_return text;
  while (text.size() < limit) {
    std::string piece = co_await stream->read(limit - text.size());
    if (piece.empty()) break;
    text += piece;
  }
  co_return text;
}

}  // namespace

struct TokenRenewingClient::Link {
  std::function<AccessTokenRenewal()> renewal;
  bool open = true;
};

TokenRenewingClient::TokenRenewingClient(std::shared_ptr<HttpClient> inner,
                                         std::function<AccessTokenRenewal()> renewal)
    : inner_(std::move(inner)), link_(std::make_shared<Link>()) {
  link_->renewal = std::move(renewal);
}

TokenRenewingClient::~TokenRenewingClient() { link_->open = false; }

void TokenRenewingClient::close() {
  link_->open = false;
  inner_->close();
}

std::optional<std::string> bearerTokenOf(const HttpRequest& request) {
  constexpr std::string_view kScheme = "Bearer ";
  const std::optional<std::string> field = request.headers.get("authorization");
  if (!field || field->size() <= kScheme.size() || field->compare(0, kScheme.size(), kScheme) != 0)
    return std::nullopt;
  return field->substr(kScheme.size());
}

async::Task<HttpResponse> TokenRenewingClient::send(HttpRequest request) {
  return run(link_, inner_, std::move(request));
}

async::Task<HttpResponse> TokenRenewingClient::run(std::shared_ptr<Link> link, std::shared_ptr<HttpClient> inner,
                                                   HttpRequest request) {
  const std::optional<std::string> refused = bearerTokenOf(request);
  if (!refused) co_return co_await inner->send(std::move(request));
  HttpRequest again = request;
  HttpResponse response = co_await inner->send(std::move(request));
  if (response.status != 401 || !link->open) co_return response;
  // Read now: it is what the caller gets when no new token can be had. A refusal is a short text;
  // a longer one is cut, so that whatever answers cannot make the call hold all it sends.
  std::string refusal = co_await readAtMost(response.body, kRefusalLimit);
  response.body = std::make_shared<MemoryByteStream>(std::move(refusal));
  std::optional<std::string> fresh;
  try {
    AccessTokenRenewal renew = link->open ? link->renewal() : AccessTokenRenewal();
    if (renew) fresh = co_await renew(*refused);
  } catch (const std::exception&) {
    // Nobody signed in any more, or the refresh failed (a refusal has ended the session).
  }
  if (!fresh || *fresh == *refused || !link->open) co_return response;
  again.headers.set("authorization", "Bearer " + *fresh);
  co_return co_await inner->send(std::move(again));
}

}  // namespace corvanta::network
