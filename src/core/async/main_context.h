#pragma once

// The one main context that every coroutine resumes on. Captured once at start-up (the runner's and
// the tests' main thread); when nothing was captured the global default context is used.

#include <glib.h>

#include <functional>

namespace corvanta::async {

// Remembers the calling thread's default main context as the one to resume on.
void captureMainContext();
// The captured context (never null).
GMainContext* mainContext();
// Runs `fn` on the main context at its next turn. Safe to call from any thread. Always posted, never
// run in place: g_main_context_invoke_full would run it on a worker thread that manages to acquire
// the default context between two iterations of the main loop. A lower `priority` (e.g.
// G_PRIORITY_DEFAULT_IDLE) lets the loop's more urgent work go first.
void postToMain(std::function<void()> fn, int priority = G_PRIORITY_DEFAULT);

}  // namespace corvanta::async
