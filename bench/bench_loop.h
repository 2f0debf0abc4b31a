#pragma once

// Runs a task to its end on the default main context, from a benchmark's thread.

#include <glib.h>

#include <optional>
#include <type_traits>
#include <utility>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace corvanta::bench {

template <typename T>
T runOnLoop(async::Task<T> task) {
  async::TaskScope scope;
  std::optional<async::Outcome<T>> outcome;
  async::spawn(scope, std::move(task), [&](async::Outcome<T> o) { outcome = std::move(o); });
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  if constexpr (std::is_void_v<T>) {
    outcome->get();
  } else {
    return std::move(outcome->get());
  }
}

}  // namespace corvanta::bench
