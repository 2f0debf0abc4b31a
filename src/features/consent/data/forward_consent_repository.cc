/*
 * Sends consent reads, grants and withdrawals as HTTP requests and turns the replies into
 * ForwardConsent values. The three public methods only choose the verb and body; they pass these,
 * with the URL from urlFor, to run, which sends the request, sorts failures and parses the reply.
 * run is static and holds its own share of the client, so a request under way does not depend on
 * the repository object staying alive.
 */
#include "features/consent/data/forward_consent_repository.h"

#include <nlohmann/json.hpp>

#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"

namespace corvanta::consent {

// The base is built first and copies the text out of message before the member takes it by move.
// what() then reads, for example, ForwardConsentException(ForwardConsentFailure.connection): The
// consent request timed out.
ForwardConsentException::ForwardConsentException(std::string message, ForwardConsentFailure failure)
    : std::runtime_error("ForwardConsentException(" + consent::toString(failure) + "): " + message),
      message_(std::move(message)),
      failure_(failure) {}

HttpForwardConsentRepository::HttpForwardConsentRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client)
    : baseUrl_(std::move(baseUrl)), client_(std::move(client)) {
  // back() on an empty string is undefined, hence the empty() test first.
  if (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  if (!client_) client_ = std::make_shared<network::SoupHttpClient>();
}

std::string HttpForwardConsentRepository::urlFor(ForwardConsentScope scope) const {
  return baseUrl_ + "/account/forward-consent?scope=" + network::percentEncode(wireName(scope));
}

async::Task<ForwardConsent> HttpForwardConsentRepository::read(std::string accessToken, ForwardConsentScope scope) {
  return run(client_, "GET", urlFor(scope), std::move(accessToken), {});
}

async::Task<ForwardConsent> HttpForwardConsentRepository::grant(std::string accessToken, ForwardConsentScope scope,
                                                                int textVersion) {
  nlohmann::json body = {{"text_version", textVersion}};
  return run(client_, "POST", urlFor(scope), std::move(accessToken), body.dump());
}

async::Task<ForwardConsent> HttpForwardConsentRepository::withdraw(std::string accessToken, ForwardConsentScope scope) {
  return run(client_, "DELETE", urlFor(scope), std::move(accessToken), {});
}

async::Task<ForwardConsent> HttpForwardConsentRepository::run(std::shared_ptr<network::HttpClient> client,
                                                              std::string method, std::string url, std::string token,
                                                              std::string body) {
  network::HttpRequest request;
  // Copied, not moved, because the content-type test below still reads method.
  request.method = method;
  request.url = std::move(url);
  request.headers.set("authorization", "Bearer " + token);
  if (method == "POST") request.headers.set("content-type", "application/json");
  request.body = std::move(body);

  network::TimedReply reply;
  std::optional<ForwardConsentException> failed;
  try {
    reply = co_await network::sendWithTimeout(client, std::move(request), kTimeout);
  } catch (const network::TimeoutException&) {
    // Both handlers report connection, so isNetworkFailure() is true for a timeout and for other
    // transport errors alike.
    failed.emplace("The consent request timed out", ForwardConsentFailure::connection);
  } catch (const std::exception& e) {
    failed.emplace(std::string("The consent request failed: ") + e.what(), ForwardConsentFailure::connection);
  }
  if (failed) throw *failed;
  // A 409 becomes textOutdated; other refusals, such as 401 or 500, become unexpected.
  if (reply.status < 200 || reply.status > 299)
    throw ForwardConsentException("The consent request was refused",
                                  reply.status == 409 ? ForwardConsentFailure::textOutdated : ForwardConsentFailure::unexpected);
  // Parsing lies outside the try, so a malformed 2xx body, an empty one included, surfaces as
  // JsonFormatError and not as ForwardConsentException.
  co_return forwardConsentFromJson(reply.body);
}

const state::Provider<std::shared_ptr<ForwardConsentRepository>> forwardConsentRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<ForwardConsentRepository> {
      return std::make_shared<HttpForwardConsentRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                            ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::consent
