#pragma once

// Task<T>: a lazy C++20 coroutine that runs on the main loop.
//
//   Task<int> loadCount(Store* store);           // declare
//   int n = co_await loadCount(store);           // await from another Task (starts it)
//   spawn(scope_, refresh(this));                // start detached work owned by a TaskScope
//
// Rules:
// - A Task starts only when awaited or spawned; exceptions thrown inside cross co_await.
// - Every chain of awaiting tasks belongs to one spawn. Cancelling it (TaskHandle::cancel, the
//   scope's destruction or cancelAll) never resumes a waiting coroutine: once the pending wait has
//   ended, the whole chain of frames is destroyed from the top without running more of its code
//   (local destructors still run). A frame is never destroyed while a callback can still reach it.
// - Awaiters resume on the main context (see main_context.h), also when work finished elsewhere.
// - No capturing lambdas as coroutines: captures die with the lambda object. Write member or free
//   coroutines that take their parameters by value.
// - g++ 12 destroys a lambda or brace-initialised (aggregate) temporary written inside a co_await
//   expression twice. Name such values first:
//     Request request{.path = "/health"};     // not co_await fetch(Request{...})
//     auto result = co_await fetch(request);

#include <gio/gio.h>

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include "core/glib/signal_connection.h"
#include "core/glib/source_id.h"

namespace corvanta::async {

template <typename T = void>
class Task;
class TaskScope;

namespace detail {

// The shared state of one spawned chain of tasks: whether it was cancelled, its GCancellable (made
// only when something asks for it) and its top frame.
class TaskContext : public std::enable_shared_from_this<TaskContext> {
 public:
  TaskContext() = default;
  ~TaskContext();
  TaskContext(const TaskContext&) = delete;
  TaskContext& operator=(const TaskContext&) = delete;

  // Made the first time it is asked for: most chains never hand one to GIO or the thread pool, and
  // a GCancellable with its signal handler costs more than the rest of starting a chain. Cancelling
  // it (e.g. through a CancellationToken of the chain) cancels the chain.
  GCancellable* cancellable() const;
  bool cancelled() const { return cancelled_ || (cancellable_ && g_cancellable_is_cancelled(cancellable_)); }
  void cancel();

  // Cancelling `scope` (cancelAll or its destruction) cancels this chain too, until the root ends.
  void linkTo(TaskScope& scope);
  void setRoot(std::coroutine_handle<> root) { root_ = root; }
  void rootFinished() {
    root_ = {};
    unlink();
  }
  bool finished() const { return !root_; }

  // Set while the chain waits on something that can be abandoned at once (a timer, a queue, a
  // callback whose late result is harmless); cancellation then tears the chain down on the next
  // main-loop turn instead of waiting for the wait to end.
  void setInterruptible(bool interruptible) { interruptible_ = interruptible; }

  // Destroys every frame of the chain without resuming any. Call only while all of them are suspended.
  void tearDown();

 private:
  friend class corvanta::async::TaskScope;
  void onCancelled();
  void unlink();

  mutable GCancellable* cancellable_ = nullptr;
  mutable glib::SignalConnection ownLink_;
  bool cancelled_ = false;
  std::coroutine_handle<> root_;
  // The scope's live chains, linked through the chains themselves.
  TaskScope* scope_ = nullptr;
  TaskContext* previous_ = nullptr;
  TaskContext* next_ = nullptr;
  glib::SourceId pendingTearDown_;
  bool interruptible_ = false;
};

// Ends a wait: resumes `waiting` unless the chain was cancelled, in which case it is torn down.
void completeWait(TaskContext* context, std::coroutine_handle<> waiting);

struct PromiseBase {
  TaskContext* context = nullptr;
  std::coroutine_handle<> continuation;
};

template <typename P>
concept TaskPromise = std::derived_from<P, PromiseBase>;

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <TaskPromise P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> done) noexcept {
    PromiseBase& promise = done.promise();
    if (promise.context && promise.context->cancelled()) {
      promise.context->tearDown();  // destroys `done` too
      return std::noop_coroutine();
    }
    return promise.continuation ? promise.continuation : std::noop_coroutine();
  }
  void await_resume() const noexcept {}
};

template <typename T>
struct Promise : PromiseBase {
  std::variant<std::monostate, T, std::exception_ptr> result;

  Task<T> get_return_object() noexcept;
  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  template <typename U>
  void return_value(U&& value) {
    result.template emplace<1>(std::forward<U>(value));
  }
  void unhandled_exception() noexcept { result.template emplace<2>(std::current_exception()); }

  T takeResult() {
    if (result.index() == 2) std::rethrow_exception(std::get<2>(result));
    return std::move(std::get<1>(result));
  }
};

template <>
struct Promise<void> : PromiseBase {
  std::exception_ptr error;

  Task<void> get_return_object() noexcept;
  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void return_void() const noexcept {}
  void unhandled_exception() noexcept { error = std::current_exception(); }

  void takeResult() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;
  using value_type = T;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }

  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      detail::PromiseBase& promise = child.promise();
      promise.context = parent.promise().context;
      promise.continuation = parent;
      if (promise.context && promise.context->cancelled()) {
        promise.context->tearDown();
        return std::noop_coroutine();
      }
      return child;
    }
    T await_resume() { return child.promise().takeResult(); }
  };

  // Starts the task and waits for its result; the task object must be an rvalue.
  Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

 private:
  void reset() {
    if (handle_) std::exchange(handle_, {}).destroy();
  }
  Handle handle_;
};

namespace detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

}  // namespace detail

}  // namespace corvanta::async
