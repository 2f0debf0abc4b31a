#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/network/access_token_source.h"
#include "core/network/http_client.h"

namespace corvanta::network {

// The outermost layer of the shared client. A call that carried a bearer token and was answered 401
// is sent once more with the token the renewal gives for the refused one: every feature client's
// calls go through the sign-in's one refresh path, and a refresh the service refuses ends the
// session there. When no new token can be had, the caller gets the first answer as it came.
//
// `renewal` is asked at the moment of a refusal, not before: the sign-in that gives tokens is
// itself a client of this layer. Calls still out when close() is called are not sent again.
class TokenRenewingClient final : public HttpClient {
 public:
  TokenRenewingClient(std::shared_ptr<HttpClient> inner, std::function<AccessTokenRenewal()> renewal);
  ~TokenRenewingClient() override;

  async::Task<HttpResponse> send(HttpRequest request) override;
  void close() override;

 private:
  struct Link;
  static async::Task<HttpResponse> run(std::shared_ptr<Link> link, std::shared_ptr<HttpClient> inner,
                                       HttpRequest request);

  std::shared_ptr<HttpClient> inner_;
  std::shared_ptr<Link> link_;
};

// The token of an "authorization: Bearer …" field; nothing for a call without one.
std::optional<std::string> bearerTokenOf(const HttpRequest& request);

}  // namespace corvanta::network
