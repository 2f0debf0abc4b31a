/*
 * Starts detached coroutine chains, cancels them and reports the errors they leave behind.
 * startRoot gives the root frame its context, links that context into the scope's list and runs
 * the frame to its first wait. Cancelling marks the context; the frames of a waiting chain go
 * later, when completeWait ends the pending wait or, if that wait is interruptible, from an idle
 * callback on the main context. A root that ends or is torn down takes its context out of the
 * list.
 */
#include "core/async/task_scope.h"

#include <glib.h>

#include <typeinfo>
#include <vector>
#include <utility>

#include "core/async/main_context.h"

namespace corvanta::async {
namespace detail {

TaskContext::~TaskContext() {
  unlink();
  // The handler captures a bare pointer to this context and other holders can keep the
  // GCancellable alive, so it is disconnected before the reference is dropped.
  ownLink_.disconnect();
  if (cancellable_) g_object_unref(cancellable_);
}

GCancellable* TaskContext::cancellable() const {
  if (!cancellable_) {
    cancellable_ = g_cancellable_new();
    // Cancelled before anybody asked: the new one starts cancelled, with no second reaction.
    if (cancelled_) g_cancellable_cancel(cancellable_);
    auto* self = const_cast<TaskContext*>(this);
    ownLink_ = glib::SignalConnection::connect(cancellable_, "cancelled", [self] {
      if (std::exchange(self->cancelled_, true)) return;
      self->onCancelled();
    });
  }
  return cancellable_;
}

void TaskContext::cancel() {
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);  // its handler marks the chain and reacts
    return;
  }
  if (std::exchange(cancelled_, true)) return;
  onCancelled();
}

void TaskContext::linkTo(TaskScope& scope) {
  if (scope.closing_) {
    cancel();
    return;
  }
  scope_ = &scope;
  next_ = scope.live_;
  if (next_) next_->previous_ = this;
  scope.live_ = this;
}

void TaskContext::unlink() {
  if (!scope_) return;
  if (previous_) {
    previous_->next_ = next_;
  } else {
    scope_->live_ = next_;
  }
  if (next_) next_->previous_ = previous_;
  scope_ = nullptr;
  previous_ = next_ = nullptr;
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
  // The root's promise holds the owning reference; without this copy, destroying the root could
  // free the context before unlink() runs.
  std::shared_ptr<TaskContext> keep = shared_from_this();
  pendingTearDown_.remove();
  // Destroying the root destroys the Task it holds, whose destructor destroys the child frame, and
  // so on down the chain.
  if (std::coroutine_handle<> root = std::exchange(root_, {})) root.destroy();
  unlink();
}

void completeWait(TaskContext* context, std::coroutine_handle<> waiting) {
  // Cleared before resuming: a cancel() made by the resumed code must not queue a tear-down for a
  // wait that is over.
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
  context->linkTo(scope);
  TaskHandle handle{context};
  context.reset();  // the root frame owns the context from now on
  if (root.handle.promise().context->cancelled()) {
    root.handle.promise().context->tearDown();
  } else {
    // The task may run to its end here and free its own frame, so only the weak handle is used
    // afterwards.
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

TaskScope::~TaskScope() {
  closing_ = true;
  cancelAll();
}

void TaskScope::cancelAll() {
  // Unlinked first, all of them: what cancelling one does (spawning into this scope, ending
  // another) then cannot reach the list being walked.
  std::vector<std::weak_ptr<detail::TaskContext>> live;
  while (live_) {
    detail::TaskContext* context = live_;
    context->unlink();
    live.push_back(context->weak_from_this());
  }
  for (const auto& weak : live) {
    // Cancelling one chain can end another, whose weak pointer then locks to null and is skipped.
    if (auto context = weak.lock()) context->cancel();
  }
}

void TaskHandle::cancel() const {
  if (auto context = context_.lock()) context->cancel();
}

bool TaskHandle::finished() const {
  auto context = context_.lock();
  // An expired context means the root frame is gone; a default-made handle reads as finished too.
  return !context || context->finished();
}

}  // namespace corvanta::async
