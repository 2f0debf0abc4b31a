/*
 * Sends each call with an abort signal of its own, resends a failed GET or HEAD at most once, and
 * tells the reporter how the call ended. send hands shares of the link and the inner client to the
 * static run, so a call that outlasts the client object never touches it. close and the destructor
 * fire the signal in that shared link, which run sees both as an abort of its send and as the loss
 * of its reporter.
 */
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

// What a call needs of its client after its first wait: the reporter while both it and the client
// are there, and the client's own abort.
struct ReachabilityReportingClient::Link {
  explicit Link(ReachabilityReporter& owner) : reporter(&owner), reporterLife(owner.lifetime()) {}

  ReachabilityReporter* reporter;
  std::weak_ptr<const void> reporterLife;
  AbortSignal closed;

  // Ask again after each co_await: the client may have closed or the reporter gone during the
  // wait, and the raw pointer is good only while this returns it.
  ReachabilityReporter* current() const { return closed.fired() || reporterLife.expired() ? nullptr : reporter; }
};

ReachabilityReportingClient::ReachabilityReportingClient(std::shared_ptr<HttpClient> inner,
                                                         ReachabilityReporter& reporter)
    : inner_(std::move(inner)), link_(std::make_shared<Link>(reporter)) {}

ReachabilityReportingClient::~ReachabilityReportingClient() { link_->closed.fire(); }

void ReachabilityReportingClient::close() {
  link_->closed.fire();
  inner_->close();
}

async::Task<HttpResponse> ReachabilityReportingClient::send(HttpRequest request) {
  return run(link_, inner_, std::move(request));
}

namespace {

async::Task<HttpResponse> sendAttempt(std::shared_ptr<HttpClient> inner, HttpRequest request, AbortSignalPtr abort) {
  // A copy, because run may need the same request for a second attempt. The scope goes along in
  // it; the caller's abort signal gives way to the call's own.
  HttpRequest attempt = request;
  attempt.abort = std::move(abort);
  attempt.maxRedirects = 5;
  attempt.persistentConnection = true;
  co_return co_await inner->send(std::move(attempt));
}

}  // namespace

async::Task<HttpResponse> ReachabilityReportingClient::run(std::shared_ptr<Link> link, std::shared_ptr<HttpClient> inner,
                                                           HttpRequest request) {
  if (link->closed.fired()) throw RequestAbortedException(request.url);
  // Taken before the first send, so it marks the call's start rather than its answer; a retry
  // keeps it.
  const RequestToken token = link->current() ? link->current()->beginRequest() : RequestToken{};
  const HttpRequestScopePtr scope = request.scope;
  if (scope && scope->isCancelled()) throw RequestAbortedException(request.url);

  // This call's own abort signal follows the scope, the request's own signal and the client's end.
  auto abort = std::make_shared<AbortSignal>();
  CancellableLink fromScope(scope ? scope->signal().cancellable() : nullptr, abort->cancellable());
  CancellableLink fromRequest(request.abort ? request.abort->cancellable() : nullptr, abort->cancellable());
  CancellableLink fromClient(link->closed.cancellable(), abort->cancellable());

  request.headers.setIfAbsent("X-Client-Version", BuildConstants::clientVersion());
  request.headers.setIfAbsent("X-Client-Platform", BuildConstants::clientPlatform());
  const bool idempotentRead = request.method == "GET" || request.method == "HEAD";
  const std::string url = request.url;

  std::exception_ptr error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    error = nullptr;
    try {
      HttpResponse response = co_await sendAttempt(inner, request, abort);
      ReachabilityReporter* reporter = link->current();
      // Any answer counts as reachable, a 503 as much as a 200.
      if (reporter && !(scope && scope->isCancelled())) reporter->reportReachable(token);
      co_return response;
    } catch (...) {
      // Only kept here, since C++ allows no co_await inside a handler and a retry has to wait
      // first.
      error = std::current_exception();
    }
    ReachabilityReporter* reporter = link->current();
    // A GET that meets a network failure at attempt 0 goes out again; the same failure at attempt
    // 1 ends the loop. A POST is not resent, as the service may already have acted on it.
    const bool retry =
        attempt == 0 && !abort->fired() && reporter && reporter->linked() && idempotentRead && isNetworkFailure(error);
    if (!retry) break;
    co_await async::delay(std::chrono::milliseconds(200));
    if (abort->fired()) throw RequestAbortedException(url);
    reporter = link->current();
    // The link may have dropped during the delay; the first failure then stands.
    if (!reporter || !reporter->linked()) break;
  }

  // A time-out brings no unreachable report, but the caller still gets it from the rethrow at the
  // end.
  bool timedOut = false;
  try {
    std::rethrow_exception(error);
  } catch (const TimeoutException&) {
    timedOut = true;
  } catch (...) {
  }
  ReachabilityReporter* reporter = link->current();
  if (reporter && !abort->fired() && !timedOut && isNetworkFailure(error)) {
    TransportDiagnostics::instance().failure(TransportOperation::api, error);
    reporter->reportUnreachable(token);
  }
  std::rethrow_exception(error);
}

}  // namespace corvanta::network
