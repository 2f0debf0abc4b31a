#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/async/awaiters.h"

namespace corvanta::test {

// Holds every worker of the shared thread pool until released, as a machine whose disk is busy
// (deleting a large cache, say) holds the work queued behind it. A wait that the pool never
// answers (work of an earlier test still holding a worker) fails the test instead of hanging it.
class BusyWorkers {
 public:
  BusyWorkers() : workers_(async::detail::threadPoolWorkers()) {
    hold(first_, [this] { return first_.in == workers_; });
  }
  ~BusyWorkers() {
    release();
    std::unique_lock lock(mutex_);
    waitFor(lock, [this] { return first_.out == first_.in && second_.out == second_.in; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // After the release: returns once every worker was free at the same time, so no work queued before
  // this call still runs.
  void drain() { hold(second_, [this] { return second_.out == workers_; }); }

 private:
  struct Batch {
    int in = 0;
    int out = 0;
  };
  // Long enough for a loaded machine; only a pool that never answers reaches it.
  static constexpr std::chrono::seconds kNeverAnswered{60};

  template <typename Until>
  void waitFor(std::unique_lock<std::mutex>& lock, Until until) {
    if (!changed_.wait_for(lock, kNeverAnswered, until)) ADD_FAILURE() << "the thread pool's workers never all answered";
  }
  // Fills every worker; each waits until the whole batch is in and the workers are released.
  template <typename Until>
  void hold(Batch& batch, Until until) {
    for (int i = 0; i < workers_; ++i) {
      async::detail::submitToThreadPool([this, &batch] {
        std::unique_lock lock(mutex_);
        ++batch.in;
        changed_.notify_all();
        changed_.wait(lock, [this, &batch] { return released_ && batch.in == workers_; });
        ++batch.out;
        changed_.notify_all();
      });
    }
    std::unique_lock lock(mutex_);
    waitFor(lock, until);
  }
  const int workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Batch first_;
  Batch second_;
  bool released_ = false;
};

}  // namespace corvanta::test
