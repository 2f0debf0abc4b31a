/*
 * Gives each token one GObject reference of its own: construction and copying take it and
 * destruction drops it, so cancelling through one copy shows in the others.
 */
#include "core/async/cancellation.h"

#include <utility>

namespace corvanta::async {

CancellationToken::CancellationToken() : cancellable_(g_cancellable_new()) {}

CancellationToken::CancellationToken(GCancellable* cancellable)
    : cancellable_(G_CANCELLABLE(g_object_ref(cancellable))) {}

CancellationToken::CancellationToken(const CancellationToken& other)
    : cancellable_(G_CANCELLABLE(g_object_ref(other.cancellable_))) {}

CancellationToken& CancellationToken::operator=(const CancellationToken& other) {
  if (this != &other) {
    // The new reference is taken before the old one is dropped, in case both tokens already share
    // one GCancellable.
    GCancellable* old = std::exchange(cancellable_, G_CANCELLABLE(g_object_ref(other.cancellable_)));
    g_object_unref(old);
  }
  return *this;
}

CancellationToken::~CancellationToken() { g_object_unref(cancellable_); }

void CancellationToken::cancel() const { g_cancellable_cancel(cancellable_); }

bool CancellationToken::isCancelled() const { return g_cancellable_is_cancelled(cancellable_); }

}  // namespace corvanta::async
