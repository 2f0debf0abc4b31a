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
    // A few shared workers: the work is short file access and JSON decoding. They are started with
    // the pool and kept: a thread started while the start-up loads the player library on a worker
    // waits for the dynamic loader's lock, which that load holds for a quarter of a second, and the
    // file reads of the screens would wait with it.
    return g_thread_pool_new(runJob, nullptr, 4, TRUE, nullptr);
  }();
  return pool;
}

}  // namespace

void submitToThreadPool(std::function<void()> job) {
  g_thread_pool_push(sharedPool(), new std::function<void()>(std::move(job)), nullptr);
}

int threadPoolWorkers() { return g_thread_pool_get_max_threads(sharedPool()); }

}  // namespace corvanta::async::detail
