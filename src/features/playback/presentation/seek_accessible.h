#pragma once

// What assistive technology reads of a seek control, the same for the audio bars and the video
// slider: a slider named as the position, over the item's times in seconds from 0 to its length,
// read as the time texts ("0:31 of 3:00"), stepping 5 s, where a value set seeks. The control
// holds one and returns it from its get_accessible_vfunc; the accessible reaches it through its
// widget's callbacks, so once the widget (or this) is gone it reads nothing and seeks nowhere.

#include <atkmm/object.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/widgets/accessibility.h"

namespace Gtk {
class Widget;
}

namespace corvanta::playback {

class SeekAccessible {
 public:
  using Duration = std::chrono::microseconds;

  // `seek` gets a set value as a time, not yet clamped to the item.
  SeekAccessible(Gtk::Widget& widget, std::function<void(Duration)> seek);
  ~SeekAccessible();
  SeekAccessible(const SeekAccessible&) = delete;
  SeekAccessible& operator=(const SeekAccessible&) = delete;

  // What the control's get_accessible_vfunc returns.
  Glib::RefPtr<Atk::Object> get();
  // New times; a reader hears of them when a whole second changed (what it reads is whole seconds).
  void setTimes(Duration position, Duration duration);
  // Names the slider and tells its value again (a new language).
  void announce();

  Duration position() const { return position_; }
  Duration duration() const { return duration_; }
  // The position as the control reads it: "1:05 of 3:20" in the widget's language.
  std::string valueText() const;
  void seek(Duration at) const;

 private:
  Gtk::Widget& widget_;
  std::function<void(Duration)> seek_;
  Duration position_{0};
  Duration duration_{0};
  std::int64_t announcedSecond_ = -1;
  std::int64_t announcedDuration_ = -1;
  widgets::OwnedAccessible accessible_;
};

}  // namespace corvanta::playback
