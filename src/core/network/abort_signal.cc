/*
 * Wraps GCancellable in owning C++ types. The signal holds one reference for its lifetime. The
 * link holds a reference to each end and a handler that passes cancellation on, and gives them up
 * together in reset, which its destructor and move assignment share.
 */
#include "core/network/abort_signal.h"

#include <utility>

namespace corvanta::network {

AbortSignal::AbortSignal() : cancellable_(g_cancellable_new()) {}

AbortSignal::~AbortSignal() { g_object_unref(cancellable_); }

namespace {

void cancelTarget(GCancellable*, gpointer target) { g_cancellable_cancel(G_CANCELLABLE(target)); }

}  // namespace

CancellableLink::CancellableLink(GCancellable* from, GCancellable* to) {
  if (!from || !to) return;
  // A handler connected now would miss the emission that has already happened, so the target is
  // cancelled directly and the link stays empty.
  if (g_cancellable_is_cancelled(from)) {
    g_cancellable_cancel(to);
    return;
  }
  from_ = G_CANCELLABLE(g_object_ref(from));
  to_ = G_CANCELLABLE(g_object_ref(to));
  // A plain signal handler (not g_cancellable_connect) may be disconnected from anywhere.
  handler_ = g_signal_connect(from_, "cancelled", G_CALLBACK(cancelTarget), to_);
}

CancellableLink::~CancellableLink() { reset(); }

// The handler's data is the target object, not this link, so a move needs no reconnection.
// Emptying the source keeps its destructor from releasing the same references again.
CancellableLink::CancellableLink(CancellableLink&& other) noexcept
    : from_(std::exchange(other.from_, nullptr)),
      to_(std::exchange(other.to_, nullptr)),
      handler_(std::exchange(other.handler_, 0)) {}

CancellableLink& CancellableLink::operator=(CancellableLink&& other) noexcept {
  if (this != &other) {
    reset();
    from_ = std::exchange(other.from_, nullptr);
    to_ = std::exchange(other.to_, nullptr);
    handler_ = std::exchange(other.handler_, 0);
  }
  return *this;
}

void CancellableLink::reset() {
  // The handler goes first, while both objects it involves are still referenced.
  if (from_ && handler_) g_signal_handler_disconnect(from_, handler_);
  if (from_) g_object_unref(from_);
  if (to_) g_object_unref(to_);
  from_ = to_ = nullptr;
  handler_ = 0;
}

}  // namespace corvanta::network
