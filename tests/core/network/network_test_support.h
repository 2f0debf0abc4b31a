/*
 * Tells a test whether a task failed with a given exception type.
 */
#pragma once

#include <optional>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"

namespace corvanta::network::test {

using corvanta::test::runTask;

// The stored error is rethrown to learn its type, so types derived from E match too; an outcome
// without an error does not.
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
