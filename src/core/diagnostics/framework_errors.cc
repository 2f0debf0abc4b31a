#include "core/diagnostics/framework_errors.h"

#include <glib.h>

#include <utility>

namespace corvanta::diagnostics {
namespace {

// The toolkit's own way: print the error. GLib criticals were printed by GLib already.
void presentError(const FrameworkError& error) {
  try {
    std::rethrow_exception(error.error);
  } catch (const GLibCriticalError&) {
  } catch (const std::exception& e) {
    g_printerr("Unhandled error in the user interface: %s\n", e.what());
  } catch (...) {
    g_printerr("Unhandled error in the user interface: unknown exception\n");
  }
}

FrameworkErrorHandler& handlerSlot() {
  static auto* slot = new FrameworkErrorHandler(presentError);
  return *slot;
}

GLogFunc previousDefault = nullptr;
gpointer previousDefaultData = nullptr;
bool routing = false;

void onLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (previousDefault) previousDefault(domain, level, message, previousDefaultData);
  else g_log_default_handler(domain, level, message, nullptr);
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
  else presentError(error);
}

void routeGLibCriticals() {
  if (routing) return;
  routing = true;
  previousDefault = g_log_set_default_handler(onLog, nullptr);
  if (previousDefault == g_log_default_handler) previousDefault = nullptr;
}

}  // namespace corvanta::diagnostics
