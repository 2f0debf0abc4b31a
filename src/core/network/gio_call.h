#pragma once

// Awaiting a GIO-style call (start with a GCancellable and a ready callback, finish with the
// result) under a cancellable of the caller's choosing rather than the task chain's. The chain's
// own cancellation still cancels the call: link it with CancellableLink before awaiting.

#include <gio/gio.h>

#include <exception>
#include <memory>
#include <type_traits>

#include "core/async/awaiters.h"

namespace corvanta::network {

namespace detail {

template <typename T, typename Finish>
struct PendingGioCall {
  async::Completion<T> completion;
  Finish finish;
};

template <typename T, typename Finish>
void onGioReady(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingGioCall<T, Finish>> pending(static_cast<PendingGioCall<T, Finish>*>(data));
  try {
    if constexpr (std::is_void_v<T>) {
      pending->finish(source, result);
      pending->completion.resolve();
    } else {
      pending->completion.resolve(pending->finish(source, result));
    }
  } catch (...) {
    pending->completion.reject(std::current_exception());
  }
}

}  // namespace detail

// start(GCancellable*, GAsyncReadyCallback, gpointer); finish(GObject*, GAsyncResult*) -> T.
template <typename T, typename Start, typename Finish>
async::Task<T> gioCallWith(GCancellable* cancellable, Start start, Finish finish) {
  auto starter = [cancellable, &start, &finish](async::Completion<T> completion) {
    auto* pending = new detail::PendingGioCall<T, Finish>{std::move(completion), finish};
    start(cancellable, &detail::onGioReady<T, Finish>, pending);
  };
  co_return co_await async::fromCallback<T>(starter);
}

}  // namespace corvanta::network
