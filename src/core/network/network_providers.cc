/*
 * Wires up the network layer as keep-alive providers. The shared client is built from the inside
 * out: the raw client, the conditional GET layer, the reachability reporter and, outermost, token
 * renewal. The reporter needs the status controller, while the controller's health probe sends
 * through the shared client, so the probe looks that client up only when it runs. The token
 * providers defined here answer with an error.
 */
#include "core/network/network_providers.h"

#include <stdexcept>

#include "core/config/build_constants.h"
#include "core/network/access_token_source.h"
#include "core/network/reachability_reporting_client.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "core/network/token_renewing_client.h"

namespace corvanta::network {

const state::Provider<std::string> serviceBaseUrlProvider(
    [](state::Ref&) { return std::string(config::BuildConstants::serviceBaseUrl()); }, state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<ConnectivitySource>> connectivitySourceProvider(
    [](state::Ref&) { return std::shared_ptr<ConnectivitySource>(createSystemConnectivitySource()); },
    state::Lifetime::keepAlive);

namespace {

async::Task<std::string> noAccessToken() {
  throw std::runtime_error("Nobody is signed in");
  // Never reached, but it makes this function a coroutine; without it the exception would leave
  // the call itself instead of going through the returned task.
  co_return std::string();
}

}  // namespace

const state::Provider<AccessTokenSource> accessTokenSourceProvider(
    [](state::Ref&) { return AccessTokenSource(noAccessToken); }, state::Lifetime::keepAlive);

namespace {

async::Task<std::string> noRenewedToken(std::string) { return noAccessToken(); }

}  // namespace

const state::Provider<AccessTokenRenewal> accessTokenRenewalProvider(
    [](state::Ref&) { return AccessTokenRenewal(noRenewedToken); }, state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<HttpClient>> rawHttpClientProvider(
    [](state::Ref&) { return std::shared_ptr<HttpClient>(std::make_shared<SoupHttpClient>()); },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<ConditionalGetClient>> conditionalGetClientProvider(
    [](state::Ref& ref) { return std::make_shared<ConditionalGetClient>(ref.watch(rawHttpClientProvider)); },
    state::Lifetime::keepAlive);

namespace {

async::Task<void> healthCall(std::shared_ptr<HttpClient> client, std::string url, AbortSignalPtr abort,
                             HttpRequestScopePtr scope) {
  HttpRequest request;
  request.url = std::move(url);
  request.abort = std::move(abort);
  request.scope = std::move(scope);
  // The status is not looked at here, so an answer with an error status is read to its end like
  // any other.
  HttpResponse response = co_await client->send(std::move(request));
  co_await readAll(response.body);  // read to its end and drop it
}

async::Task<void> probeHealth(std::shared_ptr<HttpClient> client, std::string url, AbortSignalPtr abort) {
  // The lambda keeps its own copies of the client, URL and signal, and it stays in this
  // coroutine's frame until the time-limited call has ended.
  std::function<async::Task<void>(HttpRequestScopePtr)> call = [client, url, abort](HttpRequestScopePtr scope) {
    return healthCall(client, url, abort, std::move(scope));
  };
  co_await withRequestTimeout<void>(call, std::chrono::seconds(5));
}

}  // namespace

const state::ControllerProvider<NetworkStatusController> networkStatusControllerProvider(
    [](state::Ref& ref) {
      auto connectivity = ref.watch(connectivitySourceProvider);
      // The probe runs after this function has returned, so it holds the container and not the
      // ref. The container has to outlive the controller's probes.
      state::ProviderContainer* container = &ref.container();
      // The shared client is read when a probe runs, not now: it reports to this controller.
      auto probe = [container](AbortSignalPtr abort) {
        return probeHealth(container->read(httpClientProvider), serviceUrl(*container, "/health"), std::move(abort));
      };
      return std::make_unique<NetworkStatusController>(connectivity, probe);
    },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<HttpClient>> httpClientProvider(
    [](state::Ref& ref) {
      auto memo = ref.watch(conditionalGetClientProvider);
      auto& status = ref.controller(networkStatusControllerProvider);
      auto reporting = std::make_shared<ReachabilityReportingClient>(memo, status);
      // Read when a call is refused: the sign-in behind the renewal is a client of this one.
      state::ProviderContainer* container = &ref.container();
      auto client = std::make_shared<TokenRenewingClient>(
          reporting, [container] { return container->read(accessTokenRenewalProvider); });
      // The lambda shares ownership, so the client still exists at disposal, and close() is called
      // on the outermost layer.
      ref.onDispose([client] { client->close(); });
      return std::shared_ptr<HttpClient>(client);
    },
    state::Lifetime::keepAlive);

// Joins by plain concatenation, so the path brings its own leading slash: a base ending in
// "/api/v1" and "/health" give "/api/v1/health".
std::string serviceUrl(state::ProviderContainer& container, const std::string& path) {
  return container.read(serviceBaseUrlProvider) + path;
}

}  // namespace corvanta::network
