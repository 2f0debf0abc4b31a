#include "features/playback/presentation/waveform_seek_bar.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/gesturedrag.h>

#include <algorithm>
#include <cstdio>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/tween.h"
#include "features/playback/domain/waveform_bars.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

constexpr std::chrono::seconds kKeyStep{5};
constexpr double kBarsPeriodMs = 900;

// Whole seconds as m:ss or h:mm:ss. Stands in for the library's shared duration format until that
// one is in place.
std::string seekBarTimeText(std::chrono::microseconds at) {
  long long s = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(at).count());
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

// ---- WaveformSeekBar ----

WaveformSeekBar::WaveformSeekBar(std::string mediaId, double barHeight)
    : mediaId_(std::move(mediaId)), bars_(waveformBarFractions(mediaId_)) {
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
  widgets::setAccessibleRole(*this, ATK_ROLE_SLIDER);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { announce(); });
}

WaveformSeekBar::~WaveformSeekBar() = default;

void WaveformSeekBar::setMediaId(const std::string& mediaId) {
  if (mediaId == mediaId_) return;
  mediaId_ = mediaId;
  bars_ = waveformBarFractions(mediaId_);
  queue_draw();
}

void WaveformSeekBar::setTimes(Duration position, Duration buffered, Duration duration) {
  const double before = progress();
  const double bufferedBefore = bufferedProgress();
  position_ = position;
  buffered_ = buffered;
  duration_ = duration;
  if (before != progress() || bufferedBefore != bufferedProgress()) queue_draw();
  announce();
}

double WaveformSeekBar::progress() const { return waveformProgress(preview_, position_, duration_); }
double WaveformSeekBar::bufferedProgress() const { return waveformBufferedProgress(buffered_, duration_); }
int WaveformSeekBar::playedBars() const { return waveformBarsFor(progress()); }
int WaveformSeekBar::bufferedBars() const { return waveformBarsFor(bufferedProgress()); }

void WaveformSeekBar::previewAt(double x) {
  preview_ = std::clamp(waveformPointerFraction(x, get_allocated_width()), 0.0, 1.0);
  queue_draw();
  if (onScrub_) onScrub_(waveformPositionAt(duration_, *preview_));
}

void WaveformSeekBar::commit() {
  if (!preview_) return;
  const double at = *preview_;
  preview_.reset();
  queue_draw();
  if (onScrub_) onScrub_(std::nullopt);
  if (waveformHasDuration(duration_) && onSeek_) onSeek_(waveformPositionAt(duration_, at));
}

void WaveformSeekBar::cancel() {
  if (!preview_) return;
  preview_.reset();
  queue_draw();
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
  queue_draw();
  return Gtk::DrawingArea::on_focus_in_event(event);
}

bool WaveformSeekBar::on_focus_out_event(GdkEventFocus* event) {
  queue_draw();
  return Gtk::DrawingArea::on_focus_out_event(event);
}

void WaveformSeekBar::announce() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  widgets::setAccessibleName(*this, texts.playbackPosition());
  const std::string value = texts.playbackPositionValue(seekBarTimeText(position_), seekBarTimeText(duration_));
  if (auto atk = get_accessible()) atk_object_set_description(atk->gobj(), value.c_str());
}

bool WaveformSeekBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const theme::CorvantaTokens& tokens = theme::tokensFor(*this);
  const double boxW = get_allocated_width();
  const double boxH = get_allocated_height();
  const double left = kWaveformInset;
  const double top = kWaveformInset;
  const double w = std::max(0.0, boxW - 2 * kWaveformInset);
  const double h = std::max(0.0, boxH - 2 * kWaveformInset);
  const double slot = w / kWaveformBarCount;
  const double barW = 0.55 * slot;
  const int played = playedBars();
  const int buffered = bufferedBars();
  for (int i = 0; i < kWaveformBarCount; ++i) {
    const double barH = std::clamp(bars_[i] * h, std::min(3.0, h), h);
    const double x = left + i * slot + (slot - barW) / 2;
    const double y = top + (h - barH) / 2;
    widgets::roundedRectangle(cr, x, y, barW, barH, barW / 2);
    widgets::setSourceArgb(cr, i < played ? tokens.accent : i < buffered ? tokens.trackBuffered : tokens.trackRest);
    cr->fill();
  }
  widgets::roundedRectangle(cr, left + w * std::clamp(progress(), 0.0, 1.0) - 1, top, 2, h, 1);
  widgets::setSourceArgb(cr, tokens.accent);
  cr->fill();
  if (has_focus()) {
    widgets::roundedRectangle(cr, 1, 1, boxW - 2, boxH - 2, 4);
    widgets::setSourceArgb(cr, tokens.accent);
    cr->set_line_width(2);
    cr->stroke();
  }
  return true;
}

// ---- NowPlayingBars ----

struct NowPlayingBars::Frames {
  std::unique_ptr<widgets::FrameSource::Handle> handle;
};

NowPlayingBars::NowPlayingBars(double size) {
  set_name("now-playing-bars");
  set_size_request(static_cast<int>(size), static_cast<int>(size));
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

NowPlayingBars::~NowPlayingBars() = default;

void NowPlayingBars::setAnimate(bool animate) {
  if (animate == animate_) return;
  animate_ = animate;
  sync();
}

void NowPlayingBars::on_map() {
  Gtk::DrawingArea::on_map();
  sync();
}

void NowPlayingBars::on_unmap() {
  Gtk::DrawingArea::on_unmap();
  sync();
}

void NowPlayingBars::sync() {
  const bool run = animate_ && theme::animationsEnabled() && get_mapped();
  if (run == static_cast<bool>(frames_)) {
    if (!run && phase_ != 0.5) {
      phase_ = 0.5;
      queue_draw();
    }
    return;
  }
  if (!run) {
    frames_.reset();
    phase_ = 0.5;
    queue_draw();
    return;
  }
  frames_ = std::make_unique<Frames>();
  start_ = -1;
  frames_->handle = widgets::frameSource().onFrames(*this, [this](std::int64_t now) {
    if (start_ < 0) start_ = now;
    // Continue from the still phase rather than jump to 0.
    phase_ = nowPlayingPhase(static_cast<double>(now - start_) / 1000.0 + kBarsPeriodMs / 2, kBarsPeriodMs);
    queue_draw();
    return true;
  });
}

bool NowPlayingBars::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double slot = w / 3;
  const double barW = slot / 2;
  widgets::setSourceArgb(cr, theme::tokensFor(*this).accent);
  for (int i = 0; i < 3; ++i) {
    const double barH = nowPlayingBarHeight(i, phase_, h);
    widgets::roundedRectangle(cr, i * slot + (slot - barW) / 2, h - barH, barW, barH, barW / 2);
    cr->fill();
  }
  return true;
}

}  // namespace corvanta::playback
