#include "core/async/task_scope.h"

#include <glib.h>

#include <typeinfo>
#include <utility>

#include "core/async/main_context.h"

namespace corvanta::async {
namespace detail {

TaskContext::TaskContext() : cancellable_(g_cancellable_new()) {
  ownLink_ = glib::SignalConnection::connect(cancellable_, "cancelled", [this] { onCancelled(); });
}

TaskContext::~TaskContext() {
  scopeLink_.disconnect();
  ownLink_.disconnect();
  g_object_unref(cancellable_);
}

void TaskContext::linkTo(GCancellable* scopeCancellable) {
  if (g_cancellable_is_cancelled(scopeCancellable)) {
    cancel();
    return;
  }
  scopeLink_ = glib::SignalConnection::connect(scopeCancellable, "cancelled", [this] { cancel(); });
}

void TaskContext::onCancelled() {
  if (interruptible_ && root_ && !pendingTearDown_.active()) {
    pendingTearDown_ = glib::SourceId::idle(
        [this] {
          tearDown();  // may destroy this context: nothing after this line
          return false;
        },
        mainContext());
  }
}

void TaskContext::tearDown() {
  std::shared_ptr<TaskContext> keep = shared_from_this();
  pendingTearDown_.remove();
  if (std::coroutine_handle<> root = std::exchange(root_, {})) root.destroy();
  scopeLink_.disconnect();
}

void completeWait(TaskContext* context, std::coroutine_handle<> waiting) {
  context->setInterruptible(false);
  if (context->cancelled()) {
    context->tearDown();
  } else {
    waiting.resume();
  }
}

TaskHandle startRoot(TaskScope& scope, RootTask root) {
  auto context = std::make_shared<TaskContext>();
  root.handle.promise().keep = context;
  root.handle.promise().context = context.get();
  context->setRoot(root.handle);
  context->linkTo(scope.cancellable());
  TaskHandle handle{context};
  context.reset();  // the root frame owns the context from now on
  if (root.handle.promise().context->cancelled()) {
    root.handle.promise().context->tearDown();
  } else {
    root.handle.resume();
  }
  return handle;
}

}  // namespace detail

namespace {

UnhandledErrorHandler& handlerSlot() {
  static UnhandledErrorHandler handler;
  return handler;
}

void defaultHandler(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    g_warning("Unhandled error in detached work: %s (%s)", e.what(), typeid(e).name());
  } catch (...) {
    g_warning("Unhandled error in detached work: unknown exception");
  }
}

}  // namespace

UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler) {
  return std::exchange(handlerSlot(), std::move(handler));
}

void reportUnhandledError(std::exception_ptr error) {
  if (!error) return;
  if (handlerSlot()) {
    try {
      handlerSlot()(error);
    } catch (...) {
      defaultHandler(std::current_exception());
    }
  } else {
    defaultHandler(error);
  }
}

TaskScope::TaskScope() : cancellable_(g_cancellable_new()) {}

TaskScope::~TaskScope() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
}

void TaskScope::cancelAll() {
  GCancellable* old = std::exchange(cancellable_, g_cancellable_new());
  g_cancellable_cancel(old);
  g_object_unref(old);
}

void TaskHandle::cancel() const {
  if (auto context = context_.lock()) context->cancel();
}

bool TaskHandle::finished() const {
  auto context = context_.lock();
  return !context || context->finished();
}

}  // namespace corvanta::async
