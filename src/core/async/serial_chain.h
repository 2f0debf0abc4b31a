#pragma once

// One chain per store: its writes run one at a time, in the order they were started. A link that
// fails does not stop the links after it, unless a link asks to run only after a successful one.
//
//   co_await chain_.run(writeFile(path, text));                        // waits its turn, then writes
//   co_await chain_.run(commit(), SerialChain::OnPreviousError::fail);  // fails if the previous failed
//   co_await chain_.flush();                                           // waits for every earlier link

#include <deque>
#include <exception>
#include <memory>

#include "core/async/task.h"

namespace corvanta::async {

namespace detail {

class LinkWaiter;

struct ChainState {
  bool busy = false;
  std::deque<LinkWaiter*> queue;
  std::exception_ptr lastError;  // the outcome of the link that ran last
};

// Passes the chain on to the next waiting link when it goes.
class ChainPermit {
 public:
  ChainPermit() = default;
  explicit ChainPermit(std::shared_ptr<ChainState> state) : state_(std::move(state)) {}
  ChainPermit(ChainPermit&& other) noexcept = default;
  ChainPermit& operator=(ChainPermit&&) = delete;
  ~ChainPermit();

 private:
  std::shared_ptr<ChainState> state_;
};

void releaseChain(const std::shared_ptr<ChainState>& state);

class LinkWaiter {
 public:
  explicit LinkWaiter(std::shared_ptr<ChainState> state) : state_(std::move(state)) {}
  LinkWaiter(const LinkWaiter&) = delete;
  LinkWaiter& operator=(const LinkWaiter&) = delete;
  ~LinkWaiter();

  bool await_ready() {
    if (state_->busy) return false;
    state_->busy = true;
    owned_ = true;
    return true;
  }
  template <TaskPromise P>
  void await_suspend(std::coroutine_handle<P> self) {
    context_ = self.promise().context;
    if (context_->cancelled()) {
      context_->tearDown();
      return;
    }
    waiting_ = self;
    queued_ = true;
    state_->queue.push_back(this);
    context_->setInterruptible(true);
  }
  ChainPermit await_resume() {
    owned_ = false;
    return ChainPermit(state_);
  }

  // The chain is ours now: resume on the next main-loop turn.
  void grant();
  // The chain is going away: give up waiting.
  void abandon();

 private:
  std::shared_ptr<ChainState> state_;
  TaskContext* context_ = nullptr;
  std::coroutine_handle<> waiting_;
  glib::SourceId resume_;
  bool queued_ = false;
  bool owned_ = false;
};

}  // namespace detail

class SerialChain {
 public:
  enum class OnPreviousError {
    run,   // run regardless of how the previous link ended
    fail,  // fail with the previous link's error instead of running
  };

  SerialChain();
  // Links still waiting their turn are cancelled; the running one finishes.
  ~SerialChain();
  SerialChain(const SerialChain&) = delete;
  SerialChain& operator=(const SerialChain&) = delete;

  // Waits until every earlier link has ended, then runs `work`; gives its result or error.
  template <typename T>
  Task<T> run(Task<T> work, OnPreviousError mode = OnPreviousError::run) {
    return runLink<T>(state_, std::move(work), mode);
  }
  // Ends when every link started before it has ended; never fails.
  Task<void> flush();
  // True while a link runs or waits.
  bool busy() const { return state_->busy; }

 private:
  template <typename T>
  static Task<T> runLink(std::shared_ptr<detail::ChainState> state, Task<T> work, OnPreviousError mode) {
    detail::ChainPermit permit = co_await detail::LinkWaiter(state);
    if (mode == OnPreviousError::fail && state->lastError) std::rethrow_exception(state->lastError);
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
        state->lastError = nullptr;
      } else {
        T value = co_await std::move(work);
        state->lastError = nullptr;
        co_return value;
      }
    } catch (...) {
      state->lastError = std::current_exception();
      throw;
    }
  }
  static Task<void> waitTurn(std::shared_ptr<detail::ChainState> state);

  std::shared_ptr<detail::ChainState> state_;
};

}  // namespace corvanta::async
