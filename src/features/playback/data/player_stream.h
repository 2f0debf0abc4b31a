#pragma once

// A small broadcast of values on the main loop: listeners subscribe and get every later value.
// The subscription ends when its handle goes.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvanta::playback {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { cancel(); }
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }

 private:
  std::function<void()> cancel_;
};

template <class T>
class Broadcast {
 public:
  using Listener = std::function<void(const T&)>;

  [[nodiscard]] Subscription listen(Listener listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
    entries_.push_back(entry);
    std::weak_ptr<Entry> weak = entry;
    return Subscription([weak] {
      if (auto e = weak.lock()) e->live = false;
    });
  }

  // Listeners may subscribe or cancel while a value is delivered; the ones added meanwhile get
  // the next value.
  void emit(const T& value) {
    std::erase_if(entries_, [](const auto& e) { return !e->live; });
    auto snapshot = entries_;
    for (const auto& e : snapshot) {
      if (e->live) e->fn(value);
    }
  }

 private:
  struct Entry {
    Listener fn;
    bool live;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace corvanta::playback
