#include "app/widgets/tween.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {
namespace {

// A CSS-style cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2).
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
  auto at = [](double a, double b, double t) { return 3 * a * (1 - t) * (1 - t) * t + 3 * b * (1 - t) * t * t + t * t * t; };
  // Bisection for the parameter whose x is `x` (the x curve is monotonic for x1, x2 in [0, 1]).
  double lo = 0, hi = 1, t = x;
  for (int i = 0; i < 40; ++i) {
    t = (lo + hi) / 2;
    if (at(x1, x2, t) < x) {
      lo = t;
    } else {
      hi = t;
    }
  }
  return at(y1, y2, t);
}

FrameSource*& installedFrames() {
  static FrameSource* frames = nullptr;
  return frames;
}

class ClockHandle final : public FrameSource::Handle {
 public:
  ClockHandle(Gtk::Widget& widget, std::function<bool(std::int64_t)> tick) : widget_(&widget) {
    // The tick may destroy this handle: nothing of it is touched after the call. Removing a
    // callback that already ended is harmless.
    id_ = widget.add_tick_callback([tick = std::move(tick)](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      return tick(clock->get_frame_time());
    });
    // A widget that goes first takes its callbacks with it.
    widget.add_destroy_notify_callback(this, &ClockHandle::widgetGone);
  }
  ~ClockHandle() override {
    if (!widget_) return;
    widget_->remove_destroy_notify_callback(this);
    // A managed widget's object is gone before its C++ side (which may own the tween): the
    // callbacks went with the object.
    if (widget_->gobj()) widget_->remove_tick_callback(id_);
  }

 private:
  static void* widgetGone(void* self) {
    static_cast<ClockHandle*>(self)->widget_ = nullptr;
    return nullptr;
  }

  Gtk::Widget* widget_;
  guint id_ = 0;
};

class ClockFrames final : public FrameSource {
 public:
  std::unique_ptr<Handle> onFrames(Gtk::Widget& widget, std::function<bool(std::int64_t)> tick) override {
    return std::make_unique<ClockHandle>(widget, std::move(tick));
  }
};

}  // namespace

double curveAt(Curve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0.0 || t == 1.0) return t;
  switch (curve) {
    case Curve::linear:
      return t;
    case Curve::easeOut:
      return cubicBezier(0.0, 0.0, 0.58, 1.0, t);
    case Curve::easeInCubic:
      return cubicBezier(0.55, 0.055, 0.675, 0.19, t);
    case Curve::easeOutCubic:
      return cubicBezier(0.215, 0.61, 0.355, 1.0, t);
    case Curve::easeOutBack:
      return cubicBezier(0.175, 0.885, 0.32, 1.275, t);
  }
  return t;
}

struct ManualFrames::Entry {
  std::function<bool(std::int64_t)> tick;
  bool done = false;
};

namespace {
class ManualHandle final : public FrameSource::Handle {
 public:
  explicit ManualHandle(std::weak_ptr<bool> done) : done_(std::move(done)) {}
  ~ManualHandle() override {
    if (auto done = done_.lock()) *done = true;
  }

 private:
  std::weak_ptr<bool> done_;
};
}  // namespace

ManualFrames::ManualFrames() : previous_(installedFrames()) { installedFrames() = this; }

ManualFrames::~ManualFrames() { installedFrames() = previous_; }

std::unique_ptr<FrameSource::Handle> ManualFrames::onFrames(Gtk::Widget&, std::function<bool(std::int64_t)> tick) {
  auto entry = std::make_shared<Entry>();
  entry->tick = std::move(tick);
  entries_.push_back(entry);
  // The handle marks the entry done; the entry itself stays until the next frame drops it.
  return std::make_unique<ManualHandle>(std::shared_ptr<bool>(entry, &entry->done));
}

void ManualFrames::advance(std::chrono::milliseconds by) {
  now_ += std::chrono::duration_cast<std::chrono::microseconds>(by).count();
  const auto due = entries_;
  for (const auto& entry : due) {
    if (!entry->done && !entry->tick(now_)) entry->done = true;
  }
  std::erase_if(entries_, [](const auto& e) { return e->done; });
}

int ManualFrames::active() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->done; }));
}

FrameSource& frameSource() {
  static ClockFrames clock;
  FrameSource* frames = installedFrames();
  return frames ? *frames : clock;
}

bool framesAreManual() { return installedFrames() != nullptr; }

Tween::Tween(Gtk::Widget& widget, std::chrono::milliseconds duration, Curve curve, std::function<void(double)> apply,
             std::function<void()> done)
    : duration_(duration), curve_(curve), apply_(std::move(apply)), done_(std::move(done)) {
  FrameSource* frames = installedFrames();
  const bool instant = duration.count() <= 0 || !theme::animationsEnabled() || (!frames && !widget.get_mapped());
  if (instant) {
    finish();
    return;
  }
  frames_ = frameSource().onFrames(widget, [this](std::int64_t now) {
    if (start_ < 0) start_ = now;
    const double t = static_cast<double>(now - start_) / static_cast<double>(duration_.count());
    if (t >= 1.0) {
      // Finishing may destroy this tween (its owner lets go in `done`): nothing is touched after.
      auto frames = std::move(frames_);
      finish();
      return false;
    }
    apply_(curveAt(curve_, t));
    return true;
  });
}

Tween::~Tween() = default;

void Tween::finish() {
  apply_(1.0);
  if (done_) done_();
}

}  // namespace corvanta::widgets
