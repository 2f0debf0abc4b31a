/*
 * Sends one request for the account's settings with the user's token and turns the reply into a
 * JSON document. The token is awaited before the request is built, so that wait does not count
 * against the time limit. The status is tested before the body is decoded, so an error reply
 * raises the settings exception whatever its body holds.
 */
#include "features/account_settings/data/account_settings_request.h"

#include <chrono>
#include <functional>
#include <memory>

#include "core/json/json_reader.h"
#include "core/network/decode_json.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::account_settings {

namespace {

constexpr auto kTimeout = std::chrono::seconds(8);

// Status and complete body together, so that reading the body falls under the time limit too.
struct Answer {
  int status = 0;
  std::string body;
};

async::Task<Answer> send(std::shared_ptr<network::HttpClient> client, network::HttpRequest request,
                         network::HttpRequestScopePtr scope) {
  request.scope = std::move(scope);
  network::HttpResponse response = co_await client->send(std::move(request));
  std::string body = co_await network::readAll(response.body);
  co_return Answer{response.status, std::move(body)};
}

}  // namespace

async::Task<json::JsonDocument> requestAccountSettings(state::ProviderContainer* container, std::string method,
                                                       std::optional<std::string> body) {
  auto resolver = container->read(telegram_sources::accessTokenResolverProvider);
  auto client = container->read(network::httpClientProvider);
  std::string base = container->read(network::serviceBaseUrlProvider);
  const std::string token = co_await resolver->current();

  // Without this a base ending in "/" would give "//account/settings"; one slash is removed, not
  // several.
  if (!base.empty() && base.back() == '/') base.pop_back();
  network::HttpRequest request;
  request.method = method;
  request.url = base + "/account/settings";
  request.headers.set("authorization", "Bearer " + token);
  if (body) {
    request.headers.set("content-type", "application/json");
    request.body = std::move(*body);
  }
  // Client and request are captured by copy and passed to `send` by value, so its coroutine owns
  // what it uses while it waits.
  std::function<async::Task<Answer>(network::HttpRequestScopePtr)> call =
      [client, request](network::HttpRequestScopePtr scope) { return send(client, request, std::move(scope)); };
  Answer answer = co_await network::withRequestTimeout<Answer>(call, kTimeout);
  if (answer.status < 200 || answer.status > 299) throw AccountSettingsException(method);
  json::JsonDocument document = co_await network::decodeJson(std::move(answer.body));
  // Called for its type check; the result is not needed.
  document.root().asObject();  // any other answer is refused
  co_return std::move(document);
}

}  // namespace corvanta::account_settings
