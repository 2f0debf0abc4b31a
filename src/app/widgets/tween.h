#pragma once

// One way to animate a value: 0 → 1 along a curve over a duration, on the widget's frame clock.
// Without animations (the platform's reduced-motion request), for a widget that is not mapped or
// for a zero duration the end value is applied at once. Tests drive frames through `ManualFrames`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

enum class Curve { linear, easeOut, easeInCubic, easeOutCubic, easeOutBack };

// The curve's value at t in [0, 1] (easeOutBack overshoots 1 on the way).
double curveAt(Curve curve, double t);

// Where tweens get their frames: the widget's frame clock, unless a test installed its own.
class FrameSource {
 public:
  class Handle {
   public:
    virtual ~Handle() = default;
  };
  virtual ~FrameSource() = default;
  // Calls `tick` with the frame time (microseconds) at each frame until it returns false or the
  // handle goes.
  virtual std::unique_ptr<Handle> onFrames(Gtk::Widget& widget, std::function<bool(std::int64_t)> tick) = 0;
};

// Frames that come only when a test advances time; installed while it lives. Tweens on it run
// even when their widget is not mapped.
class ManualFrames final : public FrameSource {
 public:
  ManualFrames();
  ~ManualFrames() override;
  std::unique_ptr<Handle> onFrames(Gtk::Widget& widget, std::function<bool(std::int64_t)> tick) override;
  // Moves time on by `by` and delivers one frame.
  void advance(std::chrono::milliseconds by);
  int active() const;

 private:
  struct Entry;
  std::int64_t now_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
  FrameSource* previous_;
};

// The frame source in force: a test's ManualFrames while one lives, else the widgets' frame clocks.
FrameSource& frameSource();
// Whether a test drives the frames (they then come even for a widget that is not mapped).
bool framesAreManual();

class Tween {
 public:
  // Starts at once: `apply` gets the curve's values (the last one is curveAt(1) = 1), then `done`.
  Tween(Gtk::Widget& widget, std::chrono::milliseconds duration, Curve curve, std::function<void(double)> apply,
        std::function<void()> done = {});
  ~Tween();  // stops without applying more
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  bool running() const { return static_cast<bool>(frames_); }

 private:
  void finish();

  std::chrono::microseconds duration_;
  Curve curve_;
  std::function<void(double)> apply_;
  std::function<void()> done_;
  std::int64_t start_ = -1;
  std::unique_ptr<FrameSource::Handle> frames_;
};

}  // namespace corvanta::widgets
