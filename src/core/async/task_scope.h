#pragma once

// Starting detached work. Each spawned task belongs to a TaskScope, usually a member of the object
// that owns the work; destroying the scope cancels every task still running in it, so no task
// resumes into a destroyed owner. Declare the scope after the members its tasks use, so that it goes
// first. A task must not destroy its own scope's owner from its synchronous code (it would go on
// running in a destroyed object); defer that to the next main-loop turn.
//
//   class LibraryController {
//     ...
//     async::TaskScope scope_;
//   };
//   async::spawn(scope_, load(this, generation_.next()));

#include <gio/gio.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/async/task.h"

namespace corvanta::async {

// What a finished task produced: a value or an error.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool ok() const { return !error; }
  // The value, or the error rethrown.
  T& get() {
    if (error) std::rethrow_exception(error);
    return *value;
  }
};

template <>
struct Outcome<void> {
  std::exception_ptr error;
  bool ok() const { return !error; }
  void get() const {
    if (error) std::rethrow_exception(error);
  }
};

// Receives errors that escape detached work (spawn without a completion callback). The crash capture
// installs its own; the default one logs the error with g_warning.
using UnhandledErrorHandler = std::function<void(std::exception_ptr)>;
// Installs `handler` (null restores the default) and returns the previous one.
UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandledError(std::exception_ptr error);

class TaskScope {
 public:
  TaskScope() = default;
  ~TaskScope();  // cancels every live task of the scope
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  // Cancels every live task of the scope; tasks spawned afterwards run normally.
  void cancelAll();

 private:
  friend class detail::TaskContext;
  // The live chains spawned in the scope (each unlinks itself when its root ends or it goes).
  detail::TaskContext* live_ = nullptr;
  // Set while the scope goes: a task spawned from a cancellation handler then is cancelled at once.
  bool closing_ = false;
};

// A weak handle on one spawned task.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::weak_ptr<detail::TaskContext> context) : context_(std::move(context)) {}
  // Cancels the task: it never resumes, and its completion callback never runs.
  void cancel() const;
  // True once the task finished, failed or was torn down after cancellation.
  bool finished() const;

 private:
  std::weak_ptr<detail::TaskContext> context_;
};

namespace detail {

// The top frame of a spawned chain; it destroys itself when it ends.
struct RootTask {
  struct promise_type : PromiseBase {
    std::shared_ptr<TaskContext> keep;
    RootTask get_return_object() noexcept { return RootTask{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept { std::terminate(); }
    ~promise_type() {
      if (keep) keep->rootFinished();
    }
  };
  std::coroutine_handle<promise_type> handle;
};

template <typename T>
RootTask runRoot(Task<T> task, std::function<void(Outcome<T>)> onDone) {
  Outcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  if (onDone) {
    try {
      onDone(std::move(outcome));
    } catch (...) {
      reportUnhandledError(std::current_exception());
    }
  } else if (outcome.error) {
    reportUnhandledError(outcome.error);
  }
}

TaskHandle startRoot(TaskScope& scope, RootTask root);

}  // namespace detail

// Starts `task` at once (it runs until its first wait) as detached work of `scope`. An error that
// escapes it goes to the unhandled error handler.
template <typename T>
TaskHandle spawn(TaskScope& scope, Task<T> task) {
  return detail::startRoot(scope, detail::runRoot<T>(std::move(task), nullptr));
}

// Like spawn, but `onDone` receives the value or the error when the task ends (not when it was
// cancelled). An error thrown by `onDone` goes to the unhandled error handler.
template <typename T>
TaskHandle spawn(TaskScope& scope, Task<T> task, std::type_identity_t<std::function<void(Outcome<T>)>> onDone) {
  return detail::startRoot(scope, detail::runRoot<T>(std::move(task), std::move(onDone)));
}

}  // namespace corvanta::async
