#pragma once

// Errors the UI toolkit reports while it runs: criticals logged through GLib (a failed
// g_return_if_fail, a bad cast, a widget used after destruction) and exceptions that escape a signal
// handler. One replaceable handler receives them; the crash capture and the crash reporter install
// theirs and chain to the one they replaced.

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvanta::diagnostics {

struct FrameworkError {
  std::exception_ptr error;
  std::optional<std::string> stack;
};

using FrameworkErrorHandler = std::function<void(const FrameworkError&)>;

// Installs `handler` (null: none) and returns the one in place before.
FrameworkErrorHandler setFrameworkErrorHandler(FrameworkErrorHandler handler);
// Hands `error` to the installed handler; without one it is left to the log.
void reportFrameworkError(const FrameworkError& error);

// Routes GLib criticals of every log domain to reportFrameworkError, after GLib's own handler has
// printed them. Idempotent.
void routeGLibCriticals();

// The error raised for a GLib critical: "<domain>-CRITICAL: <message>".
class GLibCriticalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace corvanta::diagnostics
