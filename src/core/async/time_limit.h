#pragma once

// Bounding a wait that must not last for ever:
//   co_await withTimeLimit(playback->reset(), std::chrono::seconds(15));
// The task runs as usual; when `limit` passes first, it is cancelled and the waiting task gets
// TimeLimitExceeded. Cancelling the waiting task cancels the task too. For service calls use
// network::withRequestTimeout, which also aborts the request.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "core/async/awaiters.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace corvanta::async {

class TimeLimitExceeded : public std::runtime_error {
 public:
  explicit TimeLimitExceeded(Duration limit)
      : std::runtime_error("no result within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) +
                           " ms") {}
};

template <typename T>
Task<T> withTimeLimit(Task<T> task, Duration limit) {
  struct Race {
    std::unique_ptr<Timer> timer;
    TaskScope tasks;  // last: the task goes before the timer
  };
  // Held by this frame only: when the waiting task goes, the task it waits for goes with it.
  auto race = std::make_shared<Race>();
  auto start = [&task, &race, limit](Completion<T> completion) {
    std::weak_ptr<Race> weak = race;
    race->timer = currentClock().startTimer(limit, [weak, completion, limit] {
      completion.reject(std::make_exception_ptr(TimeLimitExceeded(limit)));
      if (auto r = weak.lock()) r->tasks.cancelAll();
    });
    spawn(race->tasks, std::move(task), [weak, completion](Outcome<T> outcome) {
      if (auto r = weak.lock()) r->timer.reset();
      if (outcome.error) {
        completion.reject(outcome.error);
      } else if constexpr (std::is_void_v<T>) {
        completion.resolve();
      } else {
        completion.resolve(std::move(*outcome.value));
      }
    });
  };
  co_return co_await fromCallback<T>(start);
}

}  // namespace corvanta::async
