#pragma once

// Tasks waiting in an owner until it says they may go on (a flush, a restore, a turn):
//   async::WaiterList saved_;                 // a member of the owner
//   co_await saved_.wait();                   // in a task: until the owner calls resumeAll()
//   saved_.resumeAll();                       // every task waiting so far goes on
// When the owner goes with tasks still waiting, they resume with AbandonedWait instead of waiting
// for ever: a wait parked in an object that was destroyed (a controller the registry disposed of)
// is never left without an end.

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task.h"

namespace corvanta::async {

// The error a waiting task gets when the owner of what it waited for went first.
class AbandonedWait : public std::runtime_error {
 public:
  AbandonedWait() : std::runtime_error("the awaited work was abandoned") {}
};

class WaiterList {
 public:
  WaiterList() = default;
  WaiterList(const WaiterList&) = delete;
  WaiterList& operator=(const WaiterList&) = delete;
  ~WaiterList() {
    for (const auto& waiter : std::exchange(waiters_, {})) waiter.reject(std::make_exception_ptr(AbandonedWait()));
  }

  // Ends when resumeAll() is called, or with AbandonedWait when the list goes first.
  Task<void> wait() { return waitIn(this); }
  void resumeAll() {
    for (const auto& waiter : std::exchange(waiters_, {})) waiter.resolve();
  }
  bool empty() const { return waiters_.empty(); }

 private:
  static Task<void> waitIn(WaiterList* self) {
    auto start = [self](Completion<void> done) { self->waiters_.push_back(std::move(done)); };
    co_await fromCallback<void>(start);
  }

  std::vector<Completion<void>> waiters_;
};

}  // namespace corvanta::async
