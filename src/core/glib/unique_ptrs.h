#pragma once

// Unique owners for the plain GLib allocations that have their own free function.

#include <glib.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace corvanta::glib {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct GKeyFileDeleter {
  void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};

using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;

// Receives a GError through a `GError**` out parameter and owns it afterwards:
//   ErrorSlot error;
//   if (!g_file_get_contents(path, &data, &len, error.out())) throw GLibError(error.get());
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }
  GError** out() {
    if (error_) g_clear_error(&error_);
    return &error_;
  }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  GErrorPtr take() { return GErrorPtr(std::exchange(error_, nullptr)); }

 private:
  GError* error_ = nullptr;
};

// A GError turned into an exception: keeps its domain, code and message.
class GLibError : public std::runtime_error {
 public:
  explicit GLibError(const GError* error)
      : std::runtime_error(error ? error->message : "unknown GLib error"),
        domain_(error ? error->domain : 0),
        code_(error ? error->code : 0) {}
  GLibError(GQuark domain, int code, const std::string& message)
      : std::runtime_error(message), domain_(domain), code_(code) {}

  GQuark domain() const { return domain_; }
  int code() const { return code_; }
  bool matches(GQuark domain, int code) const { return domain_ == domain && code_ == code; }

 private:
  GQuark domain_;
  int code_;
};

}  // namespace corvanta::glib
