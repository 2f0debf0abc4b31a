#pragma once

#include <gio/gio.h>

#include <memory>

namespace corvanta::network {

// A one-shot abort signal over a GCancellable, handed to the I/O calls it should stop.
class AbortSignal {
 public:
  AbortSignal();
  ~AbortSignal();
  AbortSignal(const AbortSignal&) = delete;
  AbortSignal& operator=(const AbortSignal&) = delete;

  void fire() const { g_cancellable_cancel(cancellable_); }
  bool fired() const { return g_cancellable_is_cancelled(cancellable_); }
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
};

using AbortSignalPtr = std::shared_ptr<AbortSignal>;

// Makes one cancellable follow another: while the link lives, cancelling `from` cancels `to`
// (at once when `from` is cancelled already). Either may be null, which links nothing.
class CancellableLink {
 public:
  CancellableLink() = default;
  CancellableLink(GCancellable* from, GCancellable* to);
  ~CancellableLink();
  CancellableLink(CancellableLink&& other) noexcept;
  CancellableLink& operator=(CancellableLink&& other) noexcept;
  CancellableLink(const CancellableLink&) = delete;
  CancellableLink& operator=(const CancellableLink&) = delete;

 private:
  void reset();
  GCancellable* from_ = nullptr;
  GCancellable* to_ = nullptr;
  gulong handler_ = 0;
};

}  // namespace corvanta::network
