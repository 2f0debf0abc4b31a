#pragma once

#include <condition_variable>
#include <mutex>

#include "core/async/awaiters.h"

namespace corvanta::test {

// Holds every worker of the shared thread pool (4) until released, as a machine whose disk is busy
// (deleting a large cache, say) holds the work queued behind it.
class BusyWorkers {
 public:
  static constexpr int kWorkers = 4;
  BusyWorkers() { hold(first_, [this] { return first_.in == kWorkers; }); }
  ~BusyWorkers() {
    release();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return first_.out == kWorkers && second_.out == second_.in; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // After the release: returns once every worker was free at the same time, so no work queued before
  // this call still runs.
  void drain() { hold(second_, [this] { return second_.out == kWorkers; }); }

 private:
  struct Batch {
    int in = 0;
    int out = 0;
  };
  // Fills every worker; each waits until the whole batch is in and the workers are released.
  template <typename Until>
  void hold(Batch& batch, Until until) {
    for (int i = 0; i < kWorkers; ++i) {
      async::detail::submitToThreadPool([this, &batch] {
        std::unique_lock lock(mutex_);
        ++batch.in;
        changed_.notify_all();
        changed_.wait(lock, [this, &batch] { return released_ && batch.in == kWorkers; });
        ++batch.out;
        changed_.notify_all();
      });
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, until);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  Batch first_;
  Batch second_;
  bool released_ = false;
};

}  // namespace corvanta::test
