#include "app/widgets/timer.h"

#include <glib.h>

namespace corvanta::widgets {

namespace {

class SourceHandle final : public Timer::Handle {
 public:
  SourceHandle(std::chrono::milliseconds delay, std::function<void()> fire) : fire_(std::move(fire)) {
    id_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &SourceHandle::onFire, this, nullptr);
  }
  ~SourceHandle() override {
    if (id_) g_source_remove(id_);
  }

 private:
  static gboolean onFire(gpointer self) {
    auto* h = static_cast<SourceHandle*>(self);
    h->id_ = 0;
    // The callback may destroy this handle: move the function out first.
    auto fire = std::move(h->fire_);
    fire();
    return G_SOURCE_REMOVE;
  }
  guint id_ = 0;
  std::function<void()> fire_;
};

class MainLoopTimer final : public Timer {
 public:
  std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return std::make_unique<SourceHandle>(delay, std::move(fire));
  }
};

}  // namespace

Timer& mainLoopTimer() {
  static MainLoopTimer timer;
  return timer;
}

}  // namespace corvanta::widgets
