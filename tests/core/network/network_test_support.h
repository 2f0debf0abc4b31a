#pragma once

#include <optional>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "tests/support/main_loop.h"

namespace corvanta::network::test {

// Runs a task to its end on the main loop and gives its outcome (value or error).
template <typename T>
async::Outcome<T> runTask(async::TaskScope& scope, async::Task<T> task,
                          std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  std::optional<async::Outcome<T>> result;
  async::spawn(scope, std::move(task), [&result](async::Outcome<T> o) { result = std::move(o); });
  corvanta::test::runUntil([&] { return result.has_value(); }, deadline);
  if (!result) throw std::runtime_error("task did not finish");
  return std::move(*result);
}

template <typename E, typename T>
bool failedWith(const async::Outcome<T>& outcome) {
  if (!outcome.error) return false;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace corvanta::network::test
