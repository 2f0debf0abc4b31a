#pragma once

// Waiting for a controller whose state is an AsyncValue: the value once it is no longer loading,
// or its error thrown. The counterpart of futureOf (provider.h) for ControllerProvider.
//
//   HomeLayout layout = co_await state::controllerFutureOf(container, &homeLayoutControllerProvider);

#include <optional>

#include "core/async/awaiters.h"
#include "core/async/task.h"
#include "core/state/provider.h"

namespace corvanta::state {

template <typename C>
auto controllerFutureOf(ProviderContainer* container, const ControllerProvider<C>* provider)
    -> async::Task<std::decay_t<decltype(std::declval<const typename C::State&>().requireValue())>> {
  using State = typename C::State;
  while (true) {
    std::optional<async::Completion<void>> pending;
    Subscription subscription = container->listen(*provider, [&pending](const State& value) {
      if (!value.isLoading() && pending) pending->resolve();
    });
    const State& now = container->read(*provider);
    if (!now.isLoading()) co_return now.requireValue();
    auto start = [&pending](async::Completion<void> completion) { pending.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
}

}  // namespace corvanta::state
