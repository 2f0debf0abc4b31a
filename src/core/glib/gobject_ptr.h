#pragma once

// Owning reference to a GObject (or anything derived from it) for the C APIs that gtkmm does not
// wrap. How the reference is taken is always explicit: adopt a reference the caller already owns,
// add one, or sink a floating one.

#include <glib-object.h>

#include <utility>

namespace corvanta::glib {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(std::nullptr_t) {}

  // Takes over a reference the caller owns (the result of *_new, a "transfer full" getter).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of our own ("transfer none").
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  // Sinks a floating reference, or adds one when the object is not floating.
  static GObjectPtr refSink(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Gives the reference up to the caller ("transfer full" out).
  T* release() { return std::exchange(object_, nullptr); }
  void reset() {
    if (T* old = std::exchange(object_, nullptr)) g_object_unref(old);
  }

  friend bool operator==(const GObjectPtr& a, const GObjectPtr& b) { return a.object_ == b.object_; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace corvanta::glib
