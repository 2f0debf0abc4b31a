#include "core/network/reachability_reporting_client.h"

#include "core/async/awaiters.h"
#include "core/config/build_constants.h"
#include "core/network/network_errors.h"
#include "core/network/request_timeout.h"
#include "core/network/transport_diagnostics.h"

namespace corvanta::network {

using config::BuildConstants;

HttpHeaders clientBuildHeaders() {
  return HttpHeaders{{"X-Client-Version", std::string(BuildConstants::clientVersion())},
                     {"X-Client-Platform", std::string(BuildConstants::clientPlatform())},
                     {"X-Client-Build", std::string(BuildConstants::buildNumber())}};
}

ReachabilityReportingClient::ReachabilityReportingClient(std::shared_ptr<HttpClient> inner,
                                                         ReachabilityReporter& reporter)
    : inner_(std::move(inner)), reporter_(reporter) {}

async::Task<HttpResponse> ReachabilityReportingClient::sendAttempt(HttpRequest request, AbortSignalPtr abort) {
  HttpRequest attempt = request;
  attempt.abort = std::move(abort);
  attempt.maxRedirects = 5;
  attempt.persistentConnection = true;
  co_return co_await inner_->send(std::move(attempt));
}

async::Task<HttpResponse> ReachabilityReportingClient::send(HttpRequest request) {
  const RequestToken token = reporter_.beginRequest();
  const HttpRequestScopePtr scope = request.scope;
  if (scope && scope->isCancelled()) throw RequestAbortedException(request.url);

  // This call's own abort signal follows the scope and the request's own signal.
  auto abort = std::make_shared<AbortSignal>();
  CancellableLink fromScope(scope ? scope->signal().cancellable() : nullptr, abort->cancellable());
  CancellableLink fromRequest(request.abort ? request.abort->cancellable() : nullptr, abort->cancellable());

  request.headers.setIfAbsent("X-Client-Version", BuildConstants::clientVersion());
  request.headers.setIfAbsent("X-Client-Platform", BuildConstants::clientPlatform());
  const bool idempotentRead = request.method == "GET" || request.method == "HEAD";
  const std::string url = request.url;

  std::exception_ptr error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    error = nullptr;
    try {
      HttpResponse response = co_await sendAttempt(request, abort);
      if (!(scope && scope->isCancelled())) reporter_.reportReachable(token);
      co_return response;
    } catch (...) {
      error = std::current_exception();
    }
    const bool retry = attempt == 0 && !abort->fired() && reporter_.linked() && idempotentRead && isNetworkFailure(error);
    if (!retry) break;
    co_await async::delay(std::chrono::milliseconds(200));
    if (abort->fired()) throw RequestAbortedException(url);
    if (!reporter_.linked()) break;
  }

  bool timedOut = false;
  try {
    std::rethrow_exception(error);
  } catch (const TimeoutException&) {
    timedOut = true;
  } catch (...) {
  }
  if (!abort->fired() && !timedOut && isNetworkFailure(error)) {
    TransportDiagnostics::instance().failure(TransportOperation::api, error);
    reporter_.reportUnreachable(token);
  }
  std::rethrow_exception(error);
}

}  // namespace corvanta::network
