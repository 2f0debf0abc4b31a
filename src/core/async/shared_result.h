#pragma once

// One result that several waiters share (say, the single refresh that concurrent callers join). The
// producer settles it once; every waiter, earlier or later, gets the same value or error.
//
//   auto result = std::make_shared<SharedResult<Session>>();
//   ... result->settle(outcome);                         // once, by the producer
//   Session s = co_await SharedResult<Session>::wait(result);

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace corvanta::async {

template <typename T>
class SharedResult {
 public:
  bool settled() const { return outcome_.has_value(); }

  void settle(Outcome<T> outcome) {
    if (outcome_) return;
    outcome_ = std::move(outcome);
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) deliver(waiter);
  }
  void fail(std::exception_ptr error) {
    Outcome<T> outcome;
    outcome.error = std::move(error);
    settle(std::move(outcome));
  }

  // The shared value, or its error rethrown.
  static Task<T> wait(std::shared_ptr<SharedResult> self) {
    auto start = [self](Completion<T> done) {
      if (self->outcome_) {
        self->deliver(done);
      } else {
        self->waiters_.push_back(std::move(done));
      }
    };
    co_return co_await fromCallback<T>(start);
  }

 private:
  void deliver(const Completion<T>& waiter) const {
    if (outcome_->error) {
      waiter.reject(outcome_->error);
    } else if constexpr (std::is_void_v<T>) {
      waiter.resolve();
    } else {
      waiter.resolve(*outcome_->value);
    }
  }

  std::optional<Outcome<T>> outcome_;
  std::vector<Completion<T>> waiters_;
};

}  // namespace corvanta::async
