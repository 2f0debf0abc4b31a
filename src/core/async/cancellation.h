#pragma once

// A cancellation token backed by a GCancellable, for passing cancellation to GIO/libsoup calls and
// to blocking work on the thread pool. Copies share the same GCancellable.

#include <gio/gio.h>

#include <coroutine>

#include "core/async/task.h"

namespace corvanta::async {

class CancellationToken {
 public:
  // A fresh token with its own GCancellable.
  CancellationToken();
  // Shares `cancellable` (adds a reference).
  explicit CancellationToken(GCancellable* cancellable);
  CancellationToken(const CancellationToken& other);
  CancellationToken& operator=(const CancellationToken& other);
  ~CancellationToken();

  // Main thread only (cancelling wakes the waiting task chain on the main loop).
  void cancel() const;
  // Safe from any thread (e.g. polled by thread-pool work).
  bool isCancelled() const;
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
};

// `co_await currentCancellation()` gives the token of the running task chain (cancelled when the
// chain is cancelled), e.g. to let blocking thread-pool work stop early.
struct CurrentCancellation {
  detail::TaskContext* context = nullptr;
  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromise P>
  bool await_suspend(std::coroutine_handle<P> self) noexcept {
    context = self.promise().context;
    return false;  // never suspends
  }
  CancellationToken await_resume() const { return CancellationToken(context->cancellable()); }
};

inline CurrentCancellation currentCancellation() { return {}; }

}  // namespace corvanta::async
