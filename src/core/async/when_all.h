#pragma once

// Running several tasks at the same time from one task:
//   auto [page, chats] = co_await whenAll(fetchPage(client, cursor), fetchChats(client));
//   std::vector<Summary> all = co_await whenAll(std::move(summaryTasks));
// Every task runs to its end; then the first error (in argument order) is thrown, else the values come
// back in order (std::monostate for Task<void>). Cancelling the waiting task cancels them all.

#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace corvanta::async {

namespace detail {

template <typename T>
using JoinedValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

struct JoinState {
  std::size_t remaining = 0;
  std::optional<Completion<void>> completion;
  void oneDone() {
    if (--remaining == 0 && completion) completion->resolve();
  }
};

template <typename T>
JoinedValue<T> takeJoined(Outcome<T>& outcome) {
  if constexpr (std::is_void_v<T>) {
    outcome.get();
    return {};
  } else {
    return std::move(outcome.get());
  }
}

inline Task<void> waitJoin(std::shared_ptr<JoinState> state) {
  if (state->remaining == 0) co_return;
  auto start = [state](Completion<void> completion) { state->completion.emplace(std::move(completion)); };
  co_await fromCallback<void>(start);
}

}  // namespace detail

template <typename... T>
Task<std::tuple<detail::JoinedValue<T>...>> whenAll(Task<T>... tasks) {
  auto state = std::make_shared<detail::JoinState>();
  state->remaining = sizeof...(T);
  std::tuple<Outcome<T>...> outcomes;
  {
    // Declared after `outcomes`: if this frame is torn down, the children are cancelled before the
    // outcomes they would write go away (a cancelled child never calls back).
    TaskScope children;
    auto start = [&]<std::size_t... I>(std::index_sequence<I...>) {
      (spawn(children, std::move(tasks), [state, &outcomes](Outcome<T> outcome) {
         std::get<I>(outcomes) = std::move(outcome);
         state->oneDone();
       }),
       ...);
    };
    start(std::index_sequence_for<T...>{});
    co_await detail::waitJoin(state);
  }
  auto collect = [&]<std::size_t... I>(std::index_sequence<I...>) {
    // Rethrow the first error in argument order before taking any value.
    ((std::get<I>(outcomes).ok() ? void() : std::rethrow_exception(std::get<I>(outcomes).error)), ...);
    return std::tuple<detail::JoinedValue<T>...>(detail::takeJoined<T>(std::get<I>(outcomes))...);
  };
  co_return collect(std::index_sequence_for<T...>{});
}

template <typename T>
Task<std::vector<detail::JoinedValue<T>>> whenAll(std::vector<Task<T>> tasks) {
  auto state = std::make_shared<detail::JoinState>();
  state->remaining = tasks.size();
  std::vector<Outcome<T>> outcomes(tasks.size());
  {
    TaskScope children;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      Outcome<T>* slot = &outcomes[i];
      spawn(children, std::move(tasks[i]), [state, slot](Outcome<T> outcome) {
        *slot = std::move(outcome);
        state->oneDone();
      });
    }
    co_await detail::waitJoin(state);
  }
  std::vector<detail::JoinedValue<T>> values;
  values.reserve(outcomes.size());
  for (auto& outcome : outcomes) {
    if (!outcome.ok()) std::rethrow_exception(outcome.error);
  }
  for (auto& outcome : outcomes) values.push_back(detail::takeJoined<T>(outcome));
  co_return values;
}

}  // namespace corvanta::async
