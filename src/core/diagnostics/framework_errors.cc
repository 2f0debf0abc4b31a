/*
 * Passes toolkit errors to one replaceable handler. GLib messages enter through onLog, which lets
 * the earlier log handler print them and then wraps criticals as exceptions for
 * reportFrameworkError.
 */
#include "core/diagnostics/framework_errors.h"

#include <glib.h>

#include <utility>

namespace corvanta::diagnostics {
namespace {

// Allocated once and not destroyed, so errors raised during static destruction still find a valid
// slot.
FrameworkErrorHandler& handlerSlot() {
  static auto* slot = new FrameworkErrorHandler();
  return *slot;
}

GLogFunc previousDefault = nullptr;
gpointer previousDefaultData = nullptr;
bool routing = false;

void onLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (previousDefault) previousDefault(domain, level, message, previousDefaultData);
  else g_log_default_handler(domain, level, message, nullptr);
  // Tests the bit, because level can carry flags such as G_LOG_FLAG_FATAL besides the severity.
  if ((level & G_LOG_LEVEL_CRITICAL) == 0) return;
  std::string text = std::string(domain ? domain : "") + "-CRITICAL: " + (message ? message : "");
  reportFrameworkError({std::make_exception_ptr(GLibCriticalError(text)), std::nullopt});
}

}  // namespace

FrameworkErrorHandler setFrameworkErrorHandler(FrameworkErrorHandler handler) {
  return std::exchange(handlerSlot(), std::move(handler));
}

void reportFrameworkError(const FrameworkError& error) {
  // A copy: the handler may replace itself while it runs.
  FrameworkErrorHandler handler = handlerSlot();
  if (handler) handler(error);
}

void routeGLibCriticals() {
  if (routing) return;
  routing = true;
  previousDefault = g_log_set_default_handler(onLog, nullptr);
  // Null stands for GLib's own handler, which onLog then calls directly.
  if (previousDefault == g_log_default_handler) previousDefault = nullptr;
}

}  // namespace corvanta::diagnostics
