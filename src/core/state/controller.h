#pragma once

// A controller holds an immutable state and publishes a new one on change; whoever watches its
// provider is told only when the new state differs from the old (when State has operator==).
// Commands are member functions of the subclass.
//
//   struct CounterState { int count = 0; bool operator==(const CounterState&) const = default; };
//   class CounterController : public state::Controller<CounterState> {
//    public:
//     CounterController() : Controller(CounterState{}) {}
//     void increment() { setState(CounterState{state().count + 1}); }
//   };

#include <concepts>
#include <functional>
#include <utility>

namespace corvanta::state {

namespace detail {
template <typename C>
class ControllerElement;
}

template <typename S>
class Controller {
 public:
  using State = S;

  virtual ~Controller() = default;
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  const S& state() const { return state_; }

 protected:
  explicit Controller(S initial) : state_(std::move(initial)) {}

  // Publishes `next`; watchers are told unless it equals the current state.
  void setState(S next) {
    if constexpr (std::equality_comparable<S>) {
      if (next == state_) return;
    }
    state_ = std::move(next);
    if (onChange_) onChange_();
  }

 private:
  template <typename C>
  friend class detail::ControllerElement;

  S state_;
  std::function<void()> onChange_;
};

}  // namespace corvanta::state
