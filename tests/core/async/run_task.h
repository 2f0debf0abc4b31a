#pragma once

// Runs a Task to its end from a test: spawns it on a private scope and spins the main loop until it
// finished. Time-based waits need the test to advance its FakeClock from inside the task or before.

#include <optional>

#include "core/async/task_scope.h"
#include "tests/support/main_loop.h"

namespace corvanta::test {

template <typename T>
async::Outcome<T> runTask(async::Task<T> task) {
  async::TaskScope scope;
  std::optional<async::Outcome<T>> outcome;
  async::spawn(scope, std::move(task), [&outcome](async::Outcome<T> result) { outcome = std::move(result); });
  runUntil([&outcome] { return outcome.has_value(); });
  if (!outcome) {
    async::Outcome<T> timedOut;
    timedOut.error = std::make_exception_ptr(std::runtime_error("task did not finish"));
    return timedOut;
  }
  return std::move(*outcome);
}

}  // namespace corvanta::test
