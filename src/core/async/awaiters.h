#pragma once

// The waits a Task can make:
//   co_await delay(std::chrono::seconds(2));                 // timer through the clock seam
//   auto data = co_await runInThreadPool(readFile, path);    // blocking work off the main loop
//   auto stream = co_await gioCall(start, finish);           // a callback-style GIO/libsoup call
//   auto value = co_await fromCallback<int>(start);          // any other callback-style API
// All of them resume on the main context. When the task is cancelled the waiting coroutine is never
// resumed (see task.h).
//
// The callables must be named variables, not lambdas written inside the co_await expression:
//   auto work = [path] { return readAll(path); };
//   auto text = co_await runInThreadPool(work);
// g++ 12 destroys a lambda or brace-initialised temporary that appears in a co_await expression
// twice (its captures are freed twice); these functions refuse temporaries at compile time.

#include <gio/gio.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/async/clock.h"
#include "core/async/main_context.h"
#include "core/async/task.h"

namespace corvanta::async {

namespace detail {

// Holds a value, or an error, or nothing yet; `void` results use std::monostate.
template <typename T>
using ResultSlot = std::variant<std::monostate, std::conditional_t<std::is_void_v<T>, std::monostate, T>,
                                std::exception_ptr>;

template <typename T>
T takeSlot(ResultSlot<T>& slot) {
  if (slot.index() == 2) std::rethrow_exception(std::get<2>(slot));
  if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(slot));
}

template <typename T, typename Fn>
void fillSlot(ResultSlot<T>& slot, Fn&& fn) {
  try {
    if constexpr (std::is_void_v<T>) {
      fn();
      slot.template emplace<1>();
    } else {
      slot.template emplace<1>(fn());
    }
  } catch (...) {
    slot.template emplace<2>(std::current_exception());
  }
}

template <typename Fn>
constexpr void requireNamed() {
  static_assert(std::is_lvalue_reference_v<Fn>,
                "pass a named callable: g++ 12 destroys lambda temporaries in co_await expressions twice");
}

// Hands `job` to GLib's shared thread pool.
void submitToThreadPool(std::function<void()> job);
// How many jobs of the shared pool run at once.
int threadPoolWorkers();

}  // namespace detail

// ---- delay -------------------------------------------------------------------------------------

class DelayAwaiter {
 public:
  explicit DelayAwaiter(Duration delay) : delay_(delay) {}
  DelayAwaiter(const DelayAwaiter&) = delete;
  DelayAwaiter& operator=(const DelayAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromise P>
  void await_suspend(std::coroutine_handle<P> self) {
    context_ = self.promise().context;
    if (context_->cancelled()) {
      context_->tearDown();
      return;
    }
    waiting_ = self;
    context_->setInterruptible(true);
    timer_ = currentClock().startTimer(delay_, [this] { detail::completeWait(context_, waiting_); });
  }
  void await_resume() const noexcept {}

 private:
  Duration delay_;
  detail::TaskContext* context_ = nullptr;
  std::coroutine_handle<> waiting_;
  std::unique_ptr<Timer> timer_;
};

// Waits `duration` on the current clock (a main-loop timeout in production, FakeClock in tests).
inline DelayAwaiter delay(Duration duration) { return DelayAwaiter(duration); }

// ---- thread pool ---------------------------------------------------------------------------------

template <typename Fn>
class ThreadPoolAwaiter {
 public:
  using Result = std::invoke_result_t<Fn&>;

  explicit ThreadPoolAwaiter(Fn fn) : fn_(std::move(fn)) {}
  ThreadPoolAwaiter(const ThreadPoolAwaiter&) = delete;
  ThreadPoolAwaiter& operator=(const ThreadPoolAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromise P>
  void await_suspend(std::coroutine_handle<P> self) {
    context_ = self.promise().context;
    if (context_->cancelled()) {
      context_->tearDown();
      return;
    }
    waiting_ = self;
    // Not interruptible: the worker writes into this awaiter, so the frame stays until it is done.
    detail::submitToThreadPool([this] {
      detail::fillSlot<Result>(slot_, fn_);
      postToMain([this] { detail::completeWait(context_, waiting_); });
    });
  }
  Result await_resume() { return detail::takeSlot<Result>(slot_); }

 private:
  Fn fn_;
  detail::ResultSlot<Result> slot_;
  detail::TaskContext* context_ = nullptr;
  std::coroutine_handle<> waiting_;
};

// Runs `fn` on GLib's thread pool and resumes on the main context with its result or error. `fn`
// must own what it uses (capture by value) and must not touch main-loop objects. Used for blocking
// file work and for decoding JSON texts of 65,536 characters or more.
template <typename Fn>
ThreadPoolAwaiter<std::decay_t<Fn>> runInThreadPool(Fn&& fn) {
  detail::requireNamed<Fn>();
  return ThreadPoolAwaiter<std::decay_t<Fn>>(fn);
}

// JSON texts at least this long are decoded on the thread pool.
inline constexpr std::size_t kThreadPoolJsonThreshold = 65536;

// ---- callback-style GIO / libsoup calls ------------------------------------------------------------

template <typename Start, typename Finish>
class GioCallAwaiter {
 public:
  using Result = std::invoke_result_t<Finish&, GObject*, GAsyncResult*>;

  GioCallAwaiter(Start start, Finish finish) : start_(std::move(start)), finish_(std::move(finish)) {}
  GioCallAwaiter(const GioCallAwaiter&) = delete;
  GioCallAwaiter& operator=(const GioCallAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromise P>
  void await_suspend(std::coroutine_handle<P> self) {
    context_ = self.promise().context;
    if (context_->cancelled()) {
      context_->tearDown();
      return;
    }
    waiting_ = self;
    // The call gets the chain's cancellable. A cancelled call still completes (with
    // G_IO_ERROR_CANCELLED), so this awaiter stays alive until then and the chain is torn down there.
    start_(context_->cancellable(), &GioCallAwaiter::onReady, this);
  }
  Result await_resume() { return detail::takeSlot<Result>(slot_); }

 private:
  static void onReady(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<GioCallAwaiter*>(data);
    // `finish` always runs so that the call's result is consumed; when the chain was cancelled its
    // outcome is dropped with the frames and nothing reaches the owner.
    detail::fillSlot<Result>(self->slot_, [self, source, result] { return self->finish_(source, result); });
    detail::completeWait(self->context_, self->waiting_);
  }

  Start start_;
  Finish finish_;
  detail::ResultSlot<Result> slot_;
  detail::TaskContext* context_ = nullptr;
  std::coroutine_handle<> waiting_;
};

// Awaits a GIO-style asynchronous call.
//   start(GCancellable* c, GAsyncReadyCallback cb, gpointer data): begins the call, passing c, cb, data.
//   finish(GObject* source, GAsyncResult* result) -> R: completes it; throws (glib::GLibError) on error.
// Example:
//   auto start = [file](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
//     g_file_load_bytes_async(file.get(), c, cb, d);
//   };
//   auto finish = [file](GObject*, GAsyncResult* r) { ...g_file_load_bytes_finish(file.get(), r, ...)... };
//   auto bytes = co_await gioCall(start, finish);
// libsoup's calls have the same shape (soup_session_send_async / soup_session_send_finish); a
// cancelled chain cancels the call through the GCancellable it was given.
template <typename Start, typename Finish>
GioCallAwaiter<std::decay_t<Start>, std::decay_t<Finish>> gioCall(Start&& start, Finish&& finish) {
  detail::requireNamed<Start>();
  detail::requireNamed<Finish>();
  return GioCallAwaiter<std::decay_t<Start>, std::decay_t<Finish>>(start, finish);
}

// ---- any other callback-style API ----------------------------------------------------------------

template <typename T>
class CallbackAwaiter;

namespace detail {

template <typename T>
struct CallbackState {
  std::atomic<bool> settled{false};
  ResultSlot<T> slot;
  CallbackAwaiter<T>* awaiter = nullptr;  // main thread only; null once the waiting frame is gone
};

}  // namespace detail

// The completion handed to a callback-style API. Copyable; the first resolve/reject wins; safe to
// call from any thread and after the waiting task was cancelled (then it does nothing).
template <typename T>
class Completion {
 public:
  explicit Completion(std::shared_ptr<detail::CallbackState<T>> state) : state_(std::move(state)) {}

  template <typename... U>
  void resolve(U&&... value) const {
    if (state_->settled.exchange(true)) return;
    if constexpr (std::is_void_v<T>) {
      static_assert(sizeof...(U) == 0);
      state_->slot.template emplace<1>();
    } else {
      state_->slot.template emplace<1>(std::forward<U>(value)...);
    }
    deliver();
  }
  void reject(std::exception_ptr error) const {
    if (state_->settled.exchange(true)) return;
    state_->slot.template emplace<2>(std::move(error));
    deliver();
  }

 private:
  void deliver() const;
  std::shared_ptr<detail::CallbackState<T>> state_;
};

template <typename T>
class CallbackAwaiter {
 public:
  using Starter = std::function<void(Completion<T>)>;
  explicit CallbackAwaiter(Starter start)
      : start_(std::move(start)), state_(std::make_shared<detail::CallbackState<T>>()) {}
  CallbackAwaiter(const CallbackAwaiter&) = delete;
  CallbackAwaiter& operator=(const CallbackAwaiter&) = delete;
  ~CallbackAwaiter() { state_->awaiter = nullptr; }

  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromise P>
  void await_suspend(std::coroutine_handle<P> self) {
    context_ = self.promise().context;
    if (context_->cancelled()) {
      context_->tearDown();
      return;
    }
    waiting_ = self;
    state_->awaiter = this;
    // A late completion only finds an empty state, so cancellation may abandon this wait at once.
    context_->setInterruptible(true);
    start_(Completion<T>(state_));
  }
  T await_resume() { return detail::takeSlot<T>(state_->slot); }

  void completed() {
    state_->awaiter = nullptr;
    detail::completeWait(context_, waiting_);
  }

 private:
  Starter start_;
  std::shared_ptr<detail::CallbackState<T>> state_;
  detail::TaskContext* context_ = nullptr;
  std::coroutine_handle<> waiting_;
};

template <typename T>
void Completion<T>::deliver() const {
  postToMain([state = state_] {
    if (state->awaiter) state->awaiter->completed();
  });
}

// Awaits an API that reports completion through a callback: `start` (a named callable) receives a
// Completion<T> and arranges for resolve(value) or reject(error) to be called once, from any thread.
template <typename T, typename Start>
CallbackAwaiter<T> fromCallback(Start&& start) {
  detail::requireNamed<Start>();
  return CallbackAwaiter<T>(typename CallbackAwaiter<T>::Starter(start));
}

}  // namespace corvanta::async
