#pragma once

// The seek control of the full player (audio) and the desktop mini bar: 56 rounded bars shaped from
// the media id, coloured by how much has played and how much is buffered, with a thin playhead. A
// pointer previews while it is down and seeks on release; with focus the arrow keys step 5 s.

#include <gtkmm/drawingarea.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class GestureDrag;
}

namespace corvanta::playback {

class WaveformSeekBar : public Gtk::DrawingArea {
 public:
  using Duration = std::chrono::microseconds;

  // `barHeight`: 48 in the full player, 24 in the desktop bar.
  WaveformSeekBar(std::string mediaId, double barHeight);
  ~WaveformSeekBar() override;

  // A new id rebuilds the shape at once; the preview and focus stay.
  void setMediaId(const std::string& mediaId);
  void setTimes(Duration position, Duration buffered, Duration duration);
  void setOnSeek(std::function<void(Duration)> onSeek) { onSeek_ = std::move(onSeek); }
  // Told the previewed position while the pointer is down, and none when the preview ends.
  void setOnScrub(std::function<void(std::optional<Duration>)> onScrub) { onScrub_ = std::move(onScrub); }

  // What the pointer gestures call (x in the bar's own coordinates).
  void previewAt(double x);
  void commit();
  void cancel();
  // The arrow keys: +1 steps 5 s forward, -1 back.
  void nudge(int direction);

  const std::vector<double>& bars() const { return bars_; }
  std::optional<double> preview() const { return preview_; }
  double progress() const;
  double bufferedProgress() const;
  int playedBars() const;
  int bufferedBars() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

 private:
  void announce();

  std::string mediaId_;
  std::vector<double> bars_;
  Duration position_{0};
  Duration buffered_{0};
  Duration duration_{0};
  std::optional<double> preview_;
  std::function<void(Duration)> onSeek_;
  std::function<void(std::optional<Duration>)> onScrub_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double dragStartX_ = 0;
};

// The three-bar equaliser that marks the current item, 18 × 18. Moves only while `animate` is on,
// the platform allows motion and the bars are on screen; otherwise stands at phase 0.5.
class NowPlayingBars : public Gtk::DrawingArea {
 public:
  explicit NowPlayingBars(double size = 18);
  ~NowPlayingBars() override;

  void setAnimate(bool animate);
  bool animate() const { return animate_; }
  double phase() const { return phase_; }
  bool ticking() const { return static_cast<bool>(frames_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void sync();

  bool animate_ = false;
  double phase_ = 0.5;
  std::int64_t start_ = -1;
  struct Frames;
  std::unique_ptr<Frames> frames_;
};

}  // namespace corvanta::playback
