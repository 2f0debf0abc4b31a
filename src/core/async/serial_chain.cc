#include "core/async/serial_chain.h"

#include <algorithm>
#include <vector>

#include "core/async/main_context.h"

namespace corvanta::async {
namespace detail {

ChainPermit::~ChainPermit() {
  if (state_) releaseChain(state_);
}

void releaseChain(const std::shared_ptr<ChainState>& state) {
  if (state->queue.empty()) {
    state->busy = false;
    return;
  }
  LinkWaiter* next = state->queue.front();
  state->queue.pop_front();
  next->grant();  // busy stays set: the chain passes straight on
}

LinkWaiter::~LinkWaiter() {
  if (queued_) {
    auto& queue = state_->queue;
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
  }
  if (owned_) releaseChain(state_);  // granted but torn down before it could run
}

void LinkWaiter::grant() {
  queued_ = false;
  owned_ = true;
  resume_ = glib::SourceId::idle(
      [this] {
        detail::completeWait(context_, waiting_);  // may destroy this waiter
        return false;
      },
      mainContext());
}

void LinkWaiter::abandon() {
  if (context_) context_->cancel();
}

}  // namespace detail

SerialChain::SerialChain() : state_(std::make_shared<detail::ChainState>()) {}

SerialChain::~SerialChain() {
  // Cancelling only schedules the teardown of each waiting chain, so the queue stays as it is here.
  std::vector<detail::LinkWaiter*> waiting(state_->queue.begin(), state_->queue.end());
  for (detail::LinkWaiter* waiter : waiting) waiter->abandon();
}

Task<void> SerialChain::waitTurn(std::shared_ptr<detail::ChainState> state) {
  detail::ChainPermit permit = co_await detail::LinkWaiter(state);
}

Task<void> SerialChain::flush() { return waitTurn(state_); }

}  // namespace corvanta::async
