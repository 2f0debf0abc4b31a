#pragma once

// Owning reference to a GVariant. Variants built by hand are floating; `sink` makes the reference
// ours whether or not it was floating, which is what code that builds and keeps a value wants.

#include <glib.h>

#include <utility>

namespace corvanta::glib {

class VariantPtr {
 public:
  VariantPtr() = default;
  VariantPtr(std::nullptr_t) {}

  // Takes over a full, non-floating reference (the result of g_variant_get_child_value and similar).
  static VariantPtr adopt(GVariant* value) { return VariantPtr(value); }
  // Adds a reference of our own.
  static VariantPtr ref(GVariant* value) { return VariantPtr(value ? g_variant_ref(value) : nullptr); }
  // Sinks a floating reference (g_variant_new_*), or adds one when the value is not floating.
  static VariantPtr sink(GVariant* value) { return VariantPtr(value ? g_variant_ref_sink(value) : nullptr); }

  VariantPtr(const VariantPtr& other) : value_(other.value_ ? g_variant_ref(other.value_) : nullptr) {}
  VariantPtr(VariantPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  VariantPtr& operator=(VariantPtr other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~VariantPtr() { reset(); }

  GVariant* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  GVariant* release() { return std::exchange(value_, nullptr); }
  void reset() {
    if (GVariant* old = std::exchange(value_, nullptr)) g_variant_unref(old);
  }

 private:
  explicit VariantPtr(GVariant* value) : value_(value) {}
  GVariant* value_ = nullptr;
};

}  // namespace corvanta::glib
