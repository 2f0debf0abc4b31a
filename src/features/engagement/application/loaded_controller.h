#pragma once

// The shape every engagement controller shares: an asynchronous value loaded when the controller is
// built, reloaded by `refresh` (the previous value stays shown meanwhile, a failure becomes the error
// state and is not raised), and an alive flag that operations check after each wait, so that a
// disposed controller changes no state and starts no follow-up call.

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"

namespace corvanta::engagement {

template <typename T>
class LoadedController : public state::Controller<state::AsyncValue<T>> {
 public:
  using Load = std::function<async::Task<T>()>;

  ~LoadedController() override { *alive_ = false; }

  // Never raises.
  async::Task<void> refresh() { return reload(this, alive_); }

 protected:
  explicit LoadedController(Load load) : state::Controller<state::AsyncValue<T>>(state::AsyncValue<T>::loading()), load_(std::move(load)) {
    async::spawn(tasks_, load_(), [this](async::Outcome<T> outcome) { publish(std::move(outcome)); });
  }

  void publish(async::Outcome<T> outcome) {
    this->setState(outcome.ok() ? state::AsyncValue<T>::data(std::move(*outcome.value))
                                : this->state().withError(outcome.error));
  }
  void publishValue(T value) { this->setState(state::AsyncValue<T>::data(std::move(value))); }
  const T* current() const { return this->state().valueOrNull(); }

  const std::shared_ptr<bool>& alive() const { return alive_; }

 private:
  static async::Task<void> reload(LoadedController* self, std::shared_ptr<bool> alive) {
    if (!*alive) co_return;
    async::Outcome<T> outcome;
    try {
      auto loading = self->load_();
      outcome.value = co_await std::move(loading);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    if (*alive) self->publish(std::move(outcome));
  }

  Load load_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;
};

}  // namespace corvanta::engagement
