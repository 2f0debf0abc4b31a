#include <glib.h>

#include <mutex>

#include "core/async/awaiters.h"

namespace corvanta::async::detail {
namespace {

void runJob(gpointer data, gpointer /*userData*/) {
  auto* job = static_cast<std::function<void()>*>(data);
  (*job)();
  delete job;
}

GThreadPool* sharedPool() {
  static GThreadPool* pool = [] {
    // A few shared workers: the work is short file access and JSON decoding.
    return g_thread_pool_new(runJob, nullptr, 4, FALSE, nullptr);
  }();
  return pool;
}

}  // namespace

void submitToThreadPool(std::function<void()> job) {
  g_thread_pool_push(sharedPool(), new std::function<void()>(std::move(job)), nullptr);
}

int threadPoolWorkers() { return g_thread_pool_get_max_threads(sharedPool()); }

}  // namespace corvanta::async::detail
