/*
 * Builds the client layers from the raw client outwards and gives the status controller its health
 * probe. The probe is an ordinary request through the reporting client, so the reports made there
 * carry its outcome to the controller, and the answer itself is discarded.
 */
#include "core/network/service_client_stack.h"

#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"

namespace corvanta::network {

ServiceClientStack::ServiceClientStack(std::string baseUrl, std::unique_ptr<ConnectivitySource> connectivity,
                                       std::shared_ptr<HttpClient> raw)
    : baseUrl_(std::move(baseUrl)), connectivity_(std::move(connectivity)), raw_(std::move(raw)) {
  memo_ = std::make_shared<ConditionalGetClient>(raw_);
  // Made before reporting_, which takes it as its reporter. The probe in turn goes through
  // reporting_, so it must not run until this constructor has set that.
  status_ = std::make_unique<NetworkStatusController>(
      *connectivity_, [this](AbortSignalPtr abort) { return probeHealth(this, std::move(abort)); });
  reporting_ = std::make_shared<ReachabilityReportingClient>(memo_, *status_);
}

ServiceClientStack::~ServiceClientStack() {
  // Comes before close, so that reports from calls ending during the shutdown are ignored.
  status_->dispose();
  reporting_->close();
}

std::unique_ptr<ServiceClientStack> ServiceClientStack::createDefault(std::string baseUrl) {
  return std::make_unique<ServiceClientStack>(std::move(baseUrl), createSystemConnectivitySource(),
                                              std::make_shared<SoupHttpClient>());
}

namespace {

async::Task<void> healthCall(HttpClient* client, std::string url, AbortSignalPtr abort, HttpRequestScopePtr scope) {
  HttpRequest request;
  request.url = std::move(url);
  request.abort = std::move(abort);
  request.scope = std::move(scope);
  HttpResponse response = co_await client->send(std::move(request));
  co_await readAll(response.body);  // read to its end and drop it
}

}  // namespace

async::Task<void> ServiceClientStack::probeHealth(ServiceClientStack* self, AbortSignalPtr abort) {
  HttpClient* client = &self->client();
  std::string url = self->url("/health");
  std::function<async::Task<void>(HttpRequestScopePtr)> call = [client, url, abort](HttpRequestScopePtr scope) {
    return healthCall(client, url, abort, std::move(scope));
  };
  // When 5 s pass, the scope is cancelled, so the reporting client reports nothing for this call
  // and the TimeoutException goes to whoever awaits the probe.
  co_await withRequestTimeout<void>(call, std::chrono::seconds(5));
}

}  // namespace corvanta::network
