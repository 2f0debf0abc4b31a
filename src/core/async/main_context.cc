/*
 * Holds one process-wide GMainContext in an atomic pointer and queues callables on it as one-shot
 * idle sources, so worker threads can hand work to the main loop.
 */
#include "core/async/main_context.h"

#include <atomic>

namespace corvanta::async {
namespace {

std::atomic<GMainContext*> gMainContext{nullptr};

gboolean runPosted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void captureMainContext() {
  GMainContext* context = g_main_context_ref_thread_default();
  if (GMainContext* old = gMainContext.exchange(context)) g_main_context_unref(old);
}

GMainContext* mainContext() {
  GMainContext* context = gMainContext.load();
  return context ? context : g_main_context_default();
}

void postToMain(std::function<void()> fn, int priority) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  // The heap copy belongs to the source: deletePosted frees it when the source is destroyed,
  // whether or not it ran.
  g_source_set_callback(source, runPosted, new std::function<void()>(std::move(fn)), deletePosted);
  g_source_attach(source, mainContext());  // thread-safe, wakes the context up
  g_source_unref(source);
}

}  // namespace corvanta::async
