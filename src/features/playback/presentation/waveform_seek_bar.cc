#include "features/playback/presentation/waveform_seek_bar.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk-a11y.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "features/playback/domain/waveform_bars.h"
#include "features/playback/presentation/playback_time_text.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

constexpr std::chrono::seconds kKeyStep{5};
constexpr double kBarsPeriodMs = 900;
constexpr std::chrono::seconds kTimesPaintInterval{1};

double monotonicMs() {
  return std::chrono::duration<double, std::milli>(async::currentClock().monotonicNow().time_since_epoch()).count();
}

// One timer for every moving set of bars, so that marks of the same item in several lists step
// together and share each repaint.
class BarsPulse {
 public:
  static BarsPulse& instance() {
    static BarsPulse* pulse = new BarsPulse();  // outlives every widget
    return *pulse;
  }

  void join(NowPlayingBars* bars) {
    members_.push_back(bars);
    // A test's clock may have replaced the one the timer runs on.
    if (!timer_ || clock_ != &async::currentClock()) {
      clock_ = &async::currentClock();
      timer_ = clock_->startRepeatingTimer(NowPlayingBars::kStep, [this] { step(); });
    }
  }

  void leave(NowPlayingBars* bars) {
    std::erase(members_, bars);
    if (members_.empty()) {
      timer_.reset();
      paintRiders();
    }
  }

  bool moving() const { return timer_ != nullptr; }

  // Repainted with the next step, by `repaint` when given.
  void ride(Gtk::Widget& widget, std::function<void()> repaint) {
    for (const Rider& rider : riders_) {
      if (rider.widget == &widget && !rider.life.expired()) return;
    }
    riders_.push_back({&widget, std::move(repaint), widgets::lifeOf(widget)});
  }

 private:
  struct Rider {
    Gtk::Widget* widget;
    std::function<void()> repaint;
    std::weak_ptr<bool> life;
  };

  void paintRiders() {
    auto due = std::move(riders_);
    riders_.clear();
    for (const Rider& rider : due) {
      if (rider.life.expired()) continue;
      if (rider.repaint) {
        rider.repaint();
      } else {
        rider.widget->queue_draw();
      }
    }
  }

  void step() {
    // Asked before the bars' own, these repaints share their frame.
    paintRiders();
    const double now = monotonicMs();
    const std::vector<NowPlayingBars*> due = members_;
    for (NowPlayingBars* bars : due) {
      if (std::find(members_.begin(), members_.end(), bars) != members_.end()) bars->step(now);
    }
  }

  std::vector<NowPlayingBars*> members_;
  std::vector<Rider> riders_;
  std::unique_ptr<async::Timer> timer_;
  async::Clock* clock_ = nullptr;
};

}  // namespace

void queueDrawWithBars(Gtk::Widget& widget, std::function<void()> repaint) {
  BarsPulse& pulse = BarsPulse::instance();
  if (pulse.moving()) {
    pulse.ride(widget, std::move(repaint));
  } else if (repaint) {
    repaint();
  } else {
    widget.queue_draw();
  }
}

// ---- ScreenPresence ----

struct ScreenPresence::Connections {
  sigc::connection map;
  sigc::connection unmap;
  sigc::connection windowState;
};

ScreenPresence::ScreenPresence(Gtk::Widget& widget, std::function<void(bool)> changed)
    : widget_(widget), connections_(std::make_unique<Connections>()) {
  connections_->map = widget.signal_map().connect([this] { follow(); }, true);
  connections_->unmap = widget.signal_unmap().connect([this] { follow(); }, true);
  follow();
  changed_ = std::move(changed);
}

ScreenPresence::~ScreenPresence() {
  connections_->map.disconnect();
  connections_->unmap.disconnect();
  connections_->windowState.disconnect();
}

void ScreenPresence::follow() {
  connections_->windowState.disconnect();
  minimised_ = false;
  if (widget_.get_mapped()) {
    if (auto* window = dynamic_cast<Gtk::Window*>(widget_.get_toplevel())) {
      if (auto gdk = window->get_window()) minimised_ = (gdk->get_state() & Gdk::WINDOW_STATE_ICONIFIED) != 0;
      connections_->windowState = window->signal_window_state_event().connect(
          [this](GdkEventWindowState* event) {
            minimised_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
            set(widget_.get_mapped() && !minimised_);
            return false;
          },
          false);
    }
  }
  set(widget_.get_mapped() && !minimised_);
}

void ScreenPresence::set(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (changed_) changed_(shown);
}

bool withinView(Gtk::Widget& widget) {
  GtkWidget* self = widget.gobj();
  const int width = gtk_widget_get_allocated_width(self);
  const int height = gtk_widget_get_allocated_height(self);
  for (GtkWidget* around = gtk_widget_get_parent(self); around; around = gtk_widget_get_parent(around)) {
    int x = 0;
    int y = 0;
    if (!gtk_widget_translate_coordinates(self, around, 0, 0, &x, &y)) return false;
    if (x + width <= 0 || y + height <= 0 || x >= gtk_widget_get_allocated_width(around) ||
        y >= gtk_widget_get_allocated_height(around))
      return false;
  }
  return true;
}

// ---- WaveformSeekBar ----

WaveformSeekBar::WaveformSeekBar(std::string mediaId, double barHeight)
    : mediaId_(std::move(mediaId)),
      bars_(waveformBarFractions(mediaId_)),
      seekAccessible_(*this, [this](Duration at) { seekTo(at); }) {
  set_name("waveform-seek-bar");
  set_can_focus(true);
  set_size_request(-1, static_cast<int>(barHeight));
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::KEY_PRESS_MASK |
             Gdk::FOCUS_CHANGE_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  drag_->signal_drag_begin().connect([this](double x, double) {
    dragStartX_ = x;
    grab_focus();
    previewAt(x);
  });
  drag_->signal_drag_update().connect([this](double dx, double) { previewAt(dragStartX_ + dx); });
  drag_->signal_drag_end().connect([this](double, double) { commit(); });
  drag_->signal_cancel().connect([this](GdkEventSequence*) { cancel(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { seekAccessible_.announce(); });
  presence_ = std::make_unique<ScreenPresence>(*this, [this](bool shown) {
    if (shown && stale_) redraw(true);
  });
}

WaveformSeekBar::~WaveformSeekBar() = default;

void WaveformSeekBar::setMediaId(const std::string& mediaId) {
  if (mediaId == mediaId_) return;
  mediaId_ = mediaId;
  bars_ = waveformBarFractions(mediaId_);
  redraw(true);
}

void WaveformSeekBar::setTimes(Duration position, Duration buffered, Duration duration) {
  position_ = position;
  buffered_ = buffered;
  duration_ = duration;
  redraw();
  seekAccessible_.setTimes(position, duration);
}

WaveformSeekBar::Picture WaveformSeekBar::current() const {
  return {playedBars(), bufferedBars(), std::clamp(progress(), 0.0, 1.0)};
}

std::array<int, 3> WaveformSeekBar::keyOf(const Picture& picture) const {
  const double w = std::max(0.0, get_allocated_width() - 2 * kWaveformInset);
  return {picture.played, picture.buffered, static_cast<int>(std::lround(w * picture.progress))};
}

void WaveformSeekBar::redraw(bool force) {
  if (!force && !stale_ && keyOf(current()) == keyOf(shown_)) return;
  if (!presence_ || !presence_->shown()) {
    stale_ = true;
    return;
  }
  if (!force) {
    // Playing moves the picture by a pixel or a bar now and then; buffering may move it often.
    const auto now = async::currentClock().monotonicNow();
    if (lastTimesPaint_ && now - *lastTimesPaint_ < kTimesPaintInterval) {
      if (!pendingPaint_) {
        pendingPaint_ = async::currentClock().startTimer(
            std::chrono::ceil<std::chrono::milliseconds>(kTimesPaintInterval - (now - *lastTimesPaint_)), [this] {
              auto fired = std::move(pendingPaint_);
              redraw();
            });
      }
      return;
    }
    lastTimesPaint_ = now;
  }
  pendingPaint_.reset();
  stale_ = false;
  // What the user does paints at once; a new time waits for the bars' next step, if they move.
  if (force) {
    shown_ = current();
    queue_draw();
  } else {
    queueDrawWithBars(*this, [this] { repaintMoved(); });
  }
}

void WaveformSeekBar::repaintMoved() {
  const Picture now = current();
  const Picture before = std::exchange(shown_, now);
  if (before.played < 0) {
    queue_draw();
    return;
  }
  // A new time recolours the bars between the old and the new edge of the played part (and of the
  // buffered part) and moves the playhead: only those strips are painted again.
  const double w = std::max(0.0, get_allocated_width() - 2 * kWaveformInset);
  const double slot = w / kWaveformBarCount;
  const int height = get_allocated_height();
  const auto strip = [&](double from, double to) {
    if (to <= from) return;
    // A pixel more on each side for the antialiased edges.
    const int x = static_cast<int>(std::floor(from)) - 1;
    queue_draw_area(x, 0, static_cast<int>(std::ceil(to)) + 1 - x, height);
  };
  const auto bars = [&](int a, int b) {
    strip(kWaveformInset + std::min(a, b) * slot, kWaveformInset + std::max(a, b) * slot);
  };
  bars(before.played, now.played);
  bars(std::max(before.played, before.buffered), std::max(now.played, now.buffered));
  if (keyOf(before)[2] != keyOf(now)[2]) {
    for (const double progress : {before.progress, now.progress}) {
      const double x = kWaveformInset + w * progress;
      strip(x - 1, x + 1);
    }
  }
}

double WaveformSeekBar::progress() const { return waveformProgress(preview_, position_, duration_); }
double WaveformSeekBar::bufferedProgress() const { return waveformBufferedProgress(buffered_, duration_); }
int WaveformSeekBar::playedBars() const { return waveformBarsFor(progress()); }
int WaveformSeekBar::bufferedBars() const { return waveformBarsFor(bufferedProgress()); }

void WaveformSeekBar::previewAt(double x) {
  preview_ = std::clamp(waveformPointerFraction(x, get_allocated_width()), 0.0, 1.0);
  redraw(true);
  if (onScrub_) onScrub_(waveformPositionAt(duration_, *preview_));
}

void WaveformSeekBar::commit() {
  if (!preview_) return;
  const double at = *preview_;
  preview_.reset();
  redraw(true);
  if (onScrub_) onScrub_(std::nullopt);
  if (waveformHasDuration(duration_) && onSeek_) onSeek_(waveformPositionAt(duration_, at));
}

void WaveformSeekBar::cancel() {
  if (!preview_) return;
  preview_.reset();
  redraw(true);
  if (onScrub_) onScrub_(std::nullopt);
}

void WaveformSeekBar::nudge(int direction) {
  if (duration_ <= Duration{0} || direction == 0) return;
  if (onSeek_) onSeek_(waveformStep(position_, direction > 0 ? Duration(kKeyStep) : -Duration(kKeyStep), duration_));
}

bool WaveformSeekBar::on_key_press_event(GdkEventKey* event) {
  // The same in every text direction: the row is laid out left to right.
  switch (event->keyval) {
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      nudge(1);
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      nudge(-1);
      return true;
    default:
      return Gtk::DrawingArea::on_key_press_event(event);
  }
}

bool WaveformSeekBar::on_focus_in_event(GdkEventFocus* event) {
  redraw(true);
  return Gtk::DrawingArea::on_focus_in_event(event);
}

bool WaveformSeekBar::on_focus_out_event(GdkEventFocus* event) {
  redraw(true);
  return Gtk::DrawingArea::on_focus_out_event(event);
}

Glib::RefPtr<Atk::Object> WaveformSeekBar::get_accessible_vfunc() { return seekAccessible_.get(); }

std::string WaveformSeekBar::valueText() const { return seekAccessible_.valueText(); }

void WaveformSeekBar::seekTo(Duration at) {
  if (!waveformHasDuration(duration_) || !onSeek_) return;
  onSeek_(std::clamp(at, Duration{0}, duration_));
}

bool WaveformSeekBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paint(cr);
  return true;
}

void WaveformSeekBar::paint(const Cairo::RefPtr<Cairo::Context>& cr) {
  const theme::CorvantaTokens& tokens = theme::tokensFor(*this);
  // What a new time repaints is what differs from this picture, so every paint draws it (the
  // first takes the current one).
  if (shown_.played < 0) shown_ = current();
  const double boxW = get_allocated_width();
  const double boxH = get_allocated_height();
  const double left = kWaveformInset;
  const double top = kWaveformInset;
  const double w = std::max(0.0, boxW - 2 * kWaveformInset);
  const double h = std::max(0.0, boxH - 2 * kWaveformInset);
  const double slot = w / kWaveformBarCount;
  const double barW = 0.55 * slot;
  const int played = shown_.played;
  const int buffered = shown_.buffered;
  // One fill for each colour's run of bars (they never touch), and only the bars the repaint
  // reaches: a second of playing moves the picture by a bar or two at most.
  double clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
  cr->get_clip_extents(clipX1, clipY1, clipX2, clipY2);
  const auto fillRun = [&](int from, int to, theme::Argb colour) {
    bool any = false;
    for (int i = std::max(from, 0); i < std::min(to, kWaveformBarCount); ++i) {
      const double x = left + i * slot + (slot - barW) / 2;
      if (x + barW < clipX1 || x > clipX2) continue;
      const double barH = std::clamp(bars_[i] * h, std::min(3.0, h), h);
      const double y = top + (h - barH) / 2;
      widgets::roundedRectangle(cr, x, y, barW, barH, barW / 2);
      any = true;
    }
    if (!any) return;
    widgets::setSourceArgb(cr, colour);
    cr->fill();
  };
  fillRun(0, played, tokens.accent);
  fillRun(played, std::max(played, buffered), tokens.trackBuffered);
  fillRun(std::max(played, buffered), kWaveformBarCount, tokens.trackRest);
  widgets::roundedRectangle(cr, left + w * shown_.progress - 1, top, 2, h, 1);
  widgets::setSourceArgb(cr, tokens.accent);
  cr->fill();
  if (has_focus()) {
    widgets::roundedRectangle(cr, 1, 1, boxW - 2, boxH - 2, 4);
    widgets::setSourceArgb(cr, tokens.accent);
    cr->set_line_width(2);
    cr->stroke();
  }
}

// ---- NowPlayingBars ----

NowPlayingBars::NowPlayingBars(double size) {
  set_name("now-playing-bars");
  set_size_request(static_cast<int>(size), static_cast<int>(size));
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  presence_ = std::make_unique<ScreenPresence>(*this, [this](bool) {
    watchScrollers();
    sync();
  });
  signal_size_allocate().connect([this](Gtk::Allocation&) { sync(); }, true);
}

NowPlayingBars::~NowPlayingBars() {
  scrollWatches_.clear();
  layoutWatch_.disconnect();
  presence_.reset();
  if (ticking_) BarsPulse::instance().leave(this);
}

void NowPlayingBars::setAnimate(bool animate) {
  if (animate == animate_) return;
  animate_ = animate;
  sync();
}

void NowPlayingBars::watchScrollers() {
  scrollWatches_.clear();
  if (!presence_ || !presence_->shown()) return;
  for (GtkWidget* around = gtk_widget_get_parent(GTK_WIDGET(gobj())); around; around = gtk_widget_get_parent(around)) {
    if (!GTK_IS_SCROLLABLE(around)) continue;
    for (GtkAdjustment* adjustment : {gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(around)),
                                      gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(around))}) {
      if (!adjustment) continue;
      // A scroll moves the bars; "changed" tells a new page size, as a resize gives.
      scrollWatches_.push_back(glib::SignalConnection::connect(adjustment, "value-changed", [this] { sync(); }));
      scrollWatches_.push_back(glib::SignalConnection::connect(adjustment, "changed", [this] { sync(); }));
    }
  }
}

void NowPlayingBars::sync() {
  const bool shown = presence_ && presence_->shown();
  // A new layout may move bars into view or out of it without giving them a new allocation of
  // their own (a new text direction flips the page around them): asked again once it is done.
  if (animate_ && shown) {
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj())); clock && !layoutWatch_.connected()) {
      layoutWatch_ = glib::SignalConnection::connect(clock, "layout", [this] { widgets::runLater(*this, [this] { sync(); }); });
    }
  } else {
    layoutWatch_.disconnect();
  }
  const bool run = animate_ && theme::animationsEnabled() && shown && withinView(*this);
  if (run != ticking_) {
    ticking_ = run;
    if (run) {
      // Continue from the still phase rather than jump to 0.
      startMs_ = monotonicMs();
      BarsPulse::instance().join(this);
    } else {
      BarsPulse::instance().leave(this);
    }
  }
  if (!run && phase_ != 0.5) {
    phase_ = 0.5;
    queue_draw();
  }
}

void NowPlayingBars::step(double nowMs) {
  // Bars out of view have left the pulse (sync follows scrolls and resizes), so a step needs no
  // walk up the widget tree to ask again.
  phase_ = nowPlayingPhase(nowMs - startMs_ + kBarsPeriodMs / 2, kBarsPeriodMs);
  ++framesAsked_;
  // Invalidates the bars' own square alone, wherever their window is.
  queue_draw();
}

bool NowPlayingBars::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paint(cr);
  return true;
}

void NowPlayingBars::paint(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double slot = w / 3;
  const double barW = slot / 2;
  widgets::setSourceArgb(cr, theme::tokensFor(*this).accent);
  // One fill for the three: each fill sets up its own pass over the square.
  for (int i = 0; i < 3; ++i) {
    const double barH = nowPlayingBarHeight(i, phase_, h);
    widgets::roundedRectangle(cr, i * slot + (slot - barW) / 2, h - barH, barW, barH, barW / 2);
  }
  cr->fill();
}

}  // namespace corvanta::playback
