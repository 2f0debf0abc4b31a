#pragma once

// A main-loop source owned by a C++ object: destroying the owner removes the source, so a callback
// never runs after the object that scheduled it is gone.

#include <glib.h>

#include <chrono>
#include <functional>

namespace corvanta::glib {

class SourceId {
 public:
  // Return true to keep the source, false to remove it.
  using Callback = std::function<bool()>;

  SourceId() = default;
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  SourceId(SourceId&& other) noexcept;
  SourceId& operator=(SourceId&& other) noexcept;
  ~SourceId();

  // A timeout on `context` (the thread-default context when null).
  static SourceId timeout(std::chrono::milliseconds interval, Callback callback, GMainContext* context = nullptr,
                          int priority = G_PRIORITY_DEFAULT);
  // An idle callback on `context` (the thread-default context when null).
  static SourceId idle(Callback callback, GMainContext* context = nullptr, int priority = G_PRIORITY_DEFAULT);
  // Takes over a source id of the default main context (from g_timeout_add and friends).
  static SourceId adopt(guint id);

  // Removes the source now (no-op when it is gone already).
  void remove();
  // True while the source is attached and not destroyed.
  bool active() const;
  guint id() const;

 private:
  explicit SourceId(GSource* source) : source_(source) {}
  GSource* source_ = nullptr;  // one reference of ours
};

}  // namespace corvanta::glib
