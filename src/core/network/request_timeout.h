#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/awaiters.h"
#include "core/async/cancellation.h"
#include "core/async/task_scope.h"
#include "core/network/abort_signal.h"
#include "core/network/network_errors.h"

namespace corvanta::network {

// The cancellation signal of one service call. Made unfired by withRequestTimeout, fired at most
// once when the call's time-out passes. The client stack finds it on the request (HttpRequest::scope)
// and gives up the connection when it fires.
class HttpRequestScope {
 public:
  void cancel() { signal_.fire(); }
  bool isCancelled() const { return signal_.fired(); }
  const AbortSignal& signal() const { return signal_; }

 private:
  AbortSignal signal_;
};

using HttpRequestScopePtr = std::shared_ptr<HttpRequestScope>;

// Runs `request` (given the call's scope, which it must put on every HttpRequest it sends) and gives
// its result, or fails with TimeoutException ("API request timed out") when `timeout` passes first;
// the scope is then cancelled, which aborts the request in flight, and its late result is dropped.
template <typename T>
async::Task<T> withRequestTimeout(std::function<async::Task<T>(HttpRequestScopePtr)> request, async::Duration timeout) {
  auto scope = std::make_shared<HttpRequestScope>();
  auto chain = co_await async::currentCancellation();

  struct Race {
    async::TaskScope tasks;
    std::unique_ptr<async::Timer> timer;
    CancellableLink fromChain;
  };
  auto race = std::make_shared<Race>();
  // A caller that goes away takes its request with it.
  race->fromChain = CancellableLink(chain.cancellable(), scope->signal().cancellable());

  auto starter = [&](async::Completion<T> completion) {
    std::weak_ptr<Race> weak = race;
    race->timer = async::currentClock().startTimer(timeout, [weak, scope, completion, timeout] {
      scope->cancel();
      completion.reject(std::make_exception_ptr(TimeoutException(timeout)));
      if (auto r = weak.lock()) r->tasks.cancelAll();
    });
    async::spawn(race->tasks, request(scope), [race, completion](async::Outcome<T> outcome) {
      race->timer.reset();
      if (outcome.error) {
        completion.reject(outcome.error);
      } else if constexpr (std::is_void_v<T>) {
        completion.resolve();
      } else {
        completion.resolve(std::move(*outcome.value));
      }
    });
  };
  co_return co_await async::fromCallback<T>(starter);
}

struct HttpRequest;
class HttpClient;

// A service call's status, and its body when it succeeded (a refusal's body only when asked for).
struct TimedReply {
  int status = 0;
  std::string body;
};

// Sends `request` through `client` under withRequestTimeout. With `readRefusalBody`, the body of an
// answer outside 2xx is read too (for the service's "detail").
async::Task<TimedReply> sendWithTimeout(std::shared_ptr<HttpClient> client, HttpRequest request, async::Duration timeout,
                                        bool readRefusalBody = false);

}  // namespace corvanta::network
