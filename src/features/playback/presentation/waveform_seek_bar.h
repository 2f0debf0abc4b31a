#pragma once

// The seek control of the full player (audio) and the desktop mini bar: 56 rounded bars shaped from
// the media id, coloured by how much has played and how much is buffered, with a thin playhead. A
// pointer previews while it is down and seeks on release; with focus the arrow keys step 5 s. New
// times repaint only the strips they move (bars whose colour changes, the playhead's old and new
// pixel), at most once a second, and not at all while it cannot be seen: it catches up when it is
// shown again.
// What the user does (a preview, a seek, focus) repaints at once.

#include <gtkmm/drawingarea.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/glib/signal_connection.h"
#include "features/playback/presentation/seek_accessible.h"

namespace Gtk {
class GestureDrag;
}

namespace corvanta::async {
class Timer;
}

namespace corvanta::playback {

// Whether a widget's pixels can reach the screen at all: it is mapped, and its window is neither
// hidden nor minimised (a minimised window stays mapped, and what it paints is never seen).
// `changed` hears each new answer, not the first.
class ScreenPresence {
 public:
  ScreenPresence(Gtk::Widget& widget, std::function<void(bool)> changed);
  ~ScreenPresence();
  ScreenPresence(const ScreenPresence&) = delete;
  ScreenPresence& operator=(const ScreenPresence&) = delete;

  bool shown() const { return shown_; }

 private:
  struct Connections;
  void follow();
  void set(bool shown);

  Gtk::Widget& widget_;
  std::function<void(bool)> changed_;
  bool shown_ = false;
  bool minimised_ = false;
  std::unique_ptr<Connections> connections_;
};

// Whether some of `widget` lies within the allocation of every widget around it: false for a row
// scrolled out of its viewport's visible area.
bool withinView(Gtk::Widget& widget);

// Repaints `widget` at the next step of the now-playing bars while some are moving, else at once:
// a repaint that can wait that long (a new second of a time) then shares the bars' frame rather
// than painting the window once more. `repaint`, when given, invalidates in place of a repaint of
// the whole widget.
void queueDrawWithBars(Gtk::Widget& widget, std::function<void()> repaint = {});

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

  // What assistive technology reads and sets: the times, the position as the bar reads it ("1:05 of
  // 3:20"), and a seek to a position, clamped to the duration (nothing without one).
  Duration position() const { return position_; }
  Duration duration() const { return duration_; }
  std::string valueText() const;
  void seekTo(Duration at);

  const std::vector<double>& bars() const { return bars_; }
  std::optional<double> preview() const { return preview_; }
  double progress() const;
  double bufferedProgress() const;
  int playedBars() const;
  int bufferedBars() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  // A slider with a value: the position in seconds, from 0 to the duration, in steps of 5 s.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

 private:
  // What the bar draws of the times: the bars played and buffered, and the playhead's place.
  struct Picture {
    int played = -1;  // -1: nothing drawn yet
    int buffered = -1;
    double progress = 0;
  };

  // Repaints when what is drawn changed since the last paint (or always, with `force`), if seen.
  void redraw(bool force = false);
  // Invalidates what differs between the picture shown and the current one, which is shown next.
  void repaintMoved();
  Picture current() const;
  // What tells two pictures apart on screen: the playhead's pixel rather than its fraction.
  std::array<int, 3> keyOf(const Picture& picture) const;
  void paint(const Cairo::RefPtr<Cairo::Context>& cr);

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
  Picture shown_;
  bool stale_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastTimesPaint_;
  std::unique_ptr<async::Timer> pendingPaint_;
  std::unique_ptr<ScreenPresence> presence_;
  SeekAccessible seekAccessible_;
};

// The three-bar equaliser that marks the current item, 18 × 18. Moves only while `animate` is on,
// the platform allows motion, the bars are mapped in a window that is neither hidden nor minimised,
// and some of them lies within the visible area of every scroller around them; otherwise stands at
// phase 0.5. All moving bars share one pulse of 8 steps a second, and each step repaints only the
// bars' own square: a marker over a list would otherwise repaint the page behind it at the display's
// rate for as long as music plays. Bars scrolled out of view leave the pulse, so that a marker just
// below the fold wakes nothing; a scroll or a resize that brings them back lets them join again.
class NowPlayingBars : public Gtk::DrawingArea {
 public:
  // The pulse's step: a swing takes 900 ms each way, which seven steps show moving on an 18 px mark.
  // Each step wakes the process and paints a frame, whose cost is mostly the toolkit's walk down to
  // the bars: fewer steps are what makes the mark cheap.
  static constexpr std::chrono::milliseconds kStep{125};

  explicit NowPlayingBars(double size = 18);
  ~NowPlayingBars() override;

  void setAnimate(bool animate);
  bool animate() const { return animate_; }
  double phase() const { return phase_; }
  // Follows the shared pulse.
  bool ticking() const { return ticking_; }
  // Repaints asked for so far: one per pulse step while the bars are within view.
  int framesAsked() const { return framesAsked_; }

  // The pulse's step, `elapsedMs` after the pulse began.
  void step(double elapsedMs);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void sync();
  void paint(const Cairo::RefPtr<Cairo::Context>& cr);
  // Follows the adjustments of the scrollers around the bars while they are mapped.
  void watchScrollers();

  bool animate_ = false;
  bool ticking_ = false;
  std::vector<glib::SignalConnection> scrollWatches_;
  glib::SignalConnection layoutWatch_;
  double phase_ = 0.5;
  double startMs_ = 0;
  int framesAsked_ = 0;
  std::unique_ptr<ScreenPresence> presence_;
};

}  // namespace corvanta::playback
