/*
 * Performs one exchange, the answer and its wanted body together, under a single time-out:
 * sendWithTimeout wraps exchange in a callable that withRequestTimeout starts with the call's
 * scope.
 */
#include "core/network/request_timeout.h"

#include <utility>

#include "core/network/http_client.h"

namespace corvanta::network {
namespace {

async::Task<TimedReply> exchange(std::shared_ptr<HttpClient> client, HttpRequest request, HttpRequestScopePtr scope,
                                 bool readRefusalBody) {
  request.scope = std::move(scope);
  auto response = co_await client->send(std::move(request));
  TimedReply reply{response.status, {}};
  // A 404 without readRefusalBody gives status 404 and an empty body.
  if (readRefusalBody || (response.status >= 200 && response.status <= 299)) reply.body = co_await response.text();
  co_return reply;
}

}  // namespace

async::Task<TimedReply> sendWithTimeout(std::shared_ptr<HttpClient> client, HttpRequest request, async::Duration timeout,
                                        bool readRefusalBody) {
  // The callable owns client and request, and exchange takes copies, so nothing refers back to
  // this function's parameters.
  std::function<async::Task<TimedReply>(HttpRequestScopePtr)> call =
      [client = std::move(client), request = std::move(request), readRefusalBody](HttpRequestScopePtr scope) {
        return exchange(client, request, std::move(scope), readRefusalBody);
      };
  co_return co_await withRequestTimeout<TimedReply>(call, timeout);
}

}  // namespace corvanta::network
