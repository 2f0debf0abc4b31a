/*
 * Turns GLib's default main context by hand, either blocking until a condition holds or only until
 * nothing more is ready.
 */
#include "tests/support/main_loop.h"

#include <glib.h>

namespace corvanta::test {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;
  bool expired = false;
  // The iteration below sleeps until some source fires, so without this timer a quiet loop would
  // never wake to notice the deadline.
  guint guard = g_timeout_add_full(
      G_PRIORITY_HIGH, static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  while (!done()) {
    if (expired || g_get_monotonic_time() >= deadline) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!expired) g_source_remove(guard);
  return done();
}

void drainMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace corvanta::test
