/*
 * Builds the player's controls and the sheets, menu and dialog they open: the play button, the
 * transport row, the time labels, the audio and video scrubbers, the tools row and the sleep
 * timer's choices. State comes in through update: the rows and scrubbers keep a copy in state_,
 * and the rows write their texts from it again when the language changes. Presses go out through
 * the callbacks of PlaybackCommands, and the controls show the result when the next update brings
 * it. While a scrubber is dragged, its preview stands in for the position until it ends. Sheets
 * and dialogs close through a weakly held route, and the minutes dialog hands its answer back as
 * the route's result.
 */
#include "features/playback/presentation/player_transport.h"

#include <atk/atk.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/artwork_layer.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/tween.h"
#include "app/widgets/widget_life.h"
#include "features/playback/presentation/playback_time_text.h"
#include "features/playback/presentation/seek_accessible.h"
#include "features/playback/presentation/sleep_timer_sheet.h"
#include "features/playback/presentation/time_text_view.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

// A row 303 wide is laid out compact and one 304 wide is not, unless the row was created compact,
// which holds at any width.
constexpr int kCompactBelow = 304;
constexpr auto kShapeChange = std::chrono::milliseconds(260);
constexpr int kPresetMinutes[] = {5, 10, 15, 30, 45, 60, 90};

// Cuts to the whole second, so 1,999,999 µs gives 1. TimeLabels compares these numbers to tell
// whether a text has changed.
std::int64_t wholeSeconds(std::chrono::microseconds at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at).count();
}

// A row of the sleep-timer sheet: an icon and a text.
Gtk::Button* sheetRow(const std::string& icon, const std::string& text, std::function<void()> onPress) {
  auto* row = Gtk::make_managed<Gtk::Button>();
  row->set_relief(Gtk::RELIEF_NONE);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  box->set_margin_start(8);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(20);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_use_markup(false);
  label->set_text(text);
  label->set_xalign(0);
  box->pack_start(*image, false, false);
  box->pack_start(*label, true, true);
  row->add(*box);
  row->set_size_request(-1, 48);
  // The callback is called without a check, so a row must be given a callable one.
  row->signal_clicked().connect([onPress = std::move(onPress)] { onPress(); });
  return row;
}

}  // namespace

// ---- sleep label ----

std::string sleepTimerLabel(const l10n::AppLocalizations& texts, const PlaybackState& state, time::Instant now) {
  // Stopping after the current item wins over a countdown when both are set. With no current item
  // the wording is the one for a track.
  if (state.fields().sleepAfterCurrentTrack) {
    const bool video = state.current() && state.current()->kind() == library::MediaKind::video;
    return video ? texts.sleepAfterVideo() : texts.sleepAfterTrack();
  }
  // An end time that has passed, or is exactly now, falls through to the plain name below.
  if (const auto& ends = state.fields().sleepTimerEndsAt; ends && ends->instant() > now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ends->instant() - now).count();
    // Minutes are rounded up: 61 s left gives (61 + 59) / 60 = 2, and 60 s gives 1.
    return texts.sleepTimerRemaining((seconds + 59) / 60);
  }
  return texts.sleepTimer();
}

// Snaps to the nearest multiple of five and then clamps: 47 gives 9.4, rounded to 9, so 45; 48
// gives 9.6, so 50; 2 rounds to 0 and is raised to 5. A multiple of five from 5 to 180 comes back
// unchanged, which the minutes dialog relies on.
int sleepMinutesFor(double sliderValue) {
  const int rounded = static_cast<int>(std::lround(sliderValue / 5.0)) * 5;
  return std::clamp(rounded, 5, 180);
}

// ---- PlayPauseButton ----

PlayPauseButton::PlayPauseButton(bool playing, std::function<void()> onPressed, double size)
    : playing_(playing), size_(size), radius_(targetRadius(playing, size)) {
  set_name("play-pause");
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("play-pause");
  // A windowless face paints the shape under the icon: a window inside the button would take the press.
  face_ = Gtk::make_managed<widgets::PaintedFace>(
      [this](const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget&, int width, int height) {
        draw(cr, width, height);
      });
  icon_ = Gtk::make_managed<Gtk::Image>();
  face_->setChild(*icon_);
  add(*face_);
  signal_clicked().connect([onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
  setSize(size);
}

// The tween's callback writes radius_ and redraws face_, so the tween goes before the button's own
// parts do.
PlayPauseButton::~PlayPauseButton() { tween_.reset(); }

// Jumps to the end shape for the current playing state. A running tween is dropped because its
// start and end radii were worked out for the old size and would overwrite the new radius.
void PlayPauseButton::setSize(double size) {
  size_ = size;
  radius_ = targetRadius(playing_, size_);
  tween_.reset();
  const int edge = static_cast<int>(std::lround(size));
  face_->set_size_request(edge, edge);
  applyTexts();
  queue_draw();
}

void PlayPauseButton::setPlaying(bool playing) {
  // Updates repeat the same value often; returning here lets a shape change already under way run
  // on instead of starting again.
  if (playing == playing_) return;
  playing_ = playing;
  // The start is the radius as drawn now, not the old state's target, so a second press in the
  // middle of the change turns back without a jump.
  const double from = radius_;
  const double to = targetRadius(playing, size_);
  // With animations off the new radius is set at once, and a tween left from before is dropped so
  // that it can't move the radius again.
  if (!theme::animationsEnabled()) {
    tween_.reset();
    radius_ = to;
  } else {
    tween_ = std::make_unique<widgets::Tween>(*this, kShapeChange, widgets::Curve::easeOutCubic, [this, from, to](double t) {
      radius_ = from + (to - from) * t;
      face_->queue_draw();
    });
  }
  applyTexts();
  queue_draw();
}

// Writes the icon, its size and colour, and the tooltip together, since they depend on playing_,
// size_, the theme and the language. The icon and tooltip name what a press will do, so a playing
// button shows pause.
void PlayPauseButton::applyTexts() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  icon_->set_from_icon_name(playing_ ? "media-playback-pause-symbolic" : "media-playback-start-symbolic",
                            Gtk::ICON_SIZE_BUTTON);
  icon_->set_pixel_size(static_cast<int>(std::lround(size_ / 2)));
  paintPlayerText(*icon_, theme::tokensFor(*this).onAccent);
  setPlayerTooltip(*this, playing_ ? texts.pausePlayback() : texts.playPlayback());
}

void PlayPauseButton::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  const auto& tokens = theme::tokensFor(*this);
  // The face is a square of size_ centred in whatever room was given: a 64 face in 80 × 70 starts
  // at x 8, y 3.
  const double x = (width - size_) / 2;
  const double y = (height - size_) / 2;
  // The glow under the face.
  widgets::setSourceArgb(cr, theme::withAlpha(tokens.accent, 0.35));
  // The glow is painted first so that the face covers its middle. For a 64 face it is 68 wide and
  // 66 high and starts 2 lower, so it shows 2 at each side and 4 below.
  widgets::roundedRectangle(cr, x - 2, y + 2, size_ + 4, size_ + 2, radius_ + 2);
  cr->fill();
  widgets::setSourceArgb(cr, tokens.accent);
  widgets::roundedRectangle(cr, x, y, size_, size_, radius_);
  cr->fill();
}

// ---- TransportRow ----

TransportRow::TransportRow(const PlaybackState& state, PlaybackCommands commands, bool compact)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      state_(state),
      commands_(std::move(commands)),
      compactFlag_(compact),
      compactNow_(compact) {
  set_name("transport-row");
  // The order of the buttons stands for time, so the row stays left to right in right-to-left
  // languages too.
  set_direction(Gtk::TEXT_DIR_LTR);
  set_halign(Gtk::ALIGN_CENTER);
  // The mode buttons start with an empty label; update writes the text in the current language.
  // Each press reads commands_ at that moment, and a command that was not given makes the press do
  // nothing.
  shuffle_ = Gtk::make_managed<PlaybackModeButton>("media-playlist-shuffle-symbolic", "", false, [this] {
    if (commands_.toggleShuffle) commands_.toggleShuffle();
  });
  previous_ = playerIconButton("transport-previous", "media-skip-backward-symbolic", 32, [this] {
    if (commands_.previous) commands_.previous();
  });
  play_ = Gtk::make_managed<PlayPauseButton>(state.playing(), [this] {
    if (commands_.toggle) commands_.toggle();
  }, compact ? 54 : 64);
  next_ = playerIconButton("transport-next", "media-skip-forward-symbolic", 32, [this] {
    if (commands_.next) commands_.next();
  });
  repeat_ = Gtk::make_managed<PlaybackModeButton>("media-playlist-repeat-symbolic", "", false, [this] {
    if (commands_.cycleRepeat) commands_.cycleRepeat();
  });
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{shuffle_, previous_, play_, next_, repeat_}) {
    w->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*w, false, false);
  }
  keepLeftToRight(*this);
  // Sets margins on the buttons and the play button's size, so it has to come after all five
  // exist.
  applyGaps();
  // Here update receives state_ itself, so its first assignment copies the state onto itself.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { update(state_); });
}

// Compares before it sets the mode buttons and the sensitivity, so that frequent updates with
// nothing new leave those widgets alone. The tooltip is compared as well as the active flag,
// because a change of language alters only the text.
void TransportRow::update(const PlaybackState& state) {
  state_ = state;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  if (shuffle_->active() != state.shuffle() || shuffle_->get_tooltip_text() != texts.shufflePlay())
    shuffle_->set("media-playlist-shuffle-symbolic", texts.shufflePlay(), state.shuffle());
  const RepeatLook look = repeatLook(state.repeat(), *this);
  const bool repeatOn = state.repeat() != PlaybackRepeatMode::off;
  if (repeat_->get_tooltip_text() != look.label || repeat_->active() != repeatOn) repeat_->set(look.icon, look.label, repeatOn);
  // Whether previous is possible is asked of the commands, while next is read from the state.
  // Without a canGoPrevious callback the button stays insensitive.
  const bool canPrevious = commands_.canGoPrevious && commands_.canGoPrevious();
  if (previous_->get_sensitive() != canPrevious) previous_->set_sensitive(canPrevious);
  if (next_->get_sensitive() != state.hasNext()) next_->set_sensitive(state.hasNext());
  setPlayerTooltip(*previous_, texts.previousTrack());
  setPlayerTooltip(*next_, texts.nextTrack());
  play_->setPlaying(state.playing());
}

void TransportRow::layoutFor(int width) {
  const bool compact = compactFlag_ || width < kCompactBelow;
  // Nothing is touched while the layout stays the same; applyGaps would otherwise cut short the
  // play button's shape change through setSize.
  if (compact == compactNow_) return;
  compactNow_ = compact;
  applyGaps();
}

// Applies the layout held in compactNow_. The halves are integer divisions, so a gap of 13 gives 6
// beside the outer buttons and 13 around play/pause.
void TransportRow::applyGaps() {
  const int g = gap();
  // shuffle, g/2, previous, g, play/pause, g, next, g/2, repeat
  previous_->set_margin_start(g / 2);
  play_->set_margin_start(g);
  next_->set_margin_start(g);
  repeat_->set_margin_start(g / 2);
  play_->setSize(compactNow_ ? 54 : 64);
}

void TransportRow::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // The allocated width decides the next layout; a change is applied after this pass.
  const int width = allocation.get_width();
  const bool compact = compactFlag_ || width < kCompactBelow;
  if (compact != compactNow_) {
    // Margins and size requests set during an allocation would ask for a new layout from inside
    // this one, so the change waits for an idle call. The row may be destroyed before that call,
    // which the weak life token detects. Several waiting calls do no harm: layoutFor returns when
    // the layout already fits.
    std::weak_ptr<bool> alive = widgets::lifeOf(*this);
    Glib::signal_idle().connect_once([this, alive, width] {
      if (!alive.expired()) layoutFor(width);
    });
  }
}

// ---- TimeLabels ----

TimeLabels::TimeLabels() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("time-labels");
  set_direction(Gtk::TEXT_DIR_LTR);
  position_ = Gtk::make_managed<TimeTextView>(theme::TextRole::labelSmall);
  duration_ = Gtk::make_managed<TimeTextView>(theme::TextRole::labelSmall);
  // Each stands at its end of the row, as a label of its own width would.
  position_->setXAlign(0);
  duration_->setXAlign(1);
  for (auto* text : {position_, duration_}) text->get_style_context()->add_class("tabular");
  pack_start(*position_, false, false);
  pack_end(*duration_, false, false);
  keepLeftToRight(*this);
  // Another language writes other digits: the texts are made again.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // No time of zero or more equals -1, and an empty previewing_ equals neither true nor false,
    // so show is made to write both texts and both colours again.
    shownSecond_ = -1;
    shownDuration_ = -1;
    previewing_.reset();
    show(lastPosition_, lastDuration_, lastPreview_);
  });
  // While the labels are off screen show only remembers its values; this brings the texts up to
  // date when they appear again.
  presence_ = std::make_unique<ScreenPresence>(*this, [this](bool shown) {
    if (shown) show(lastPosition_, lastDuration_, lastPreview_);
  });
}

TimeLabels::~TimeLabels() = default;

void TimeLabels::show(std::chrono::microseconds position, std::chrono::microseconds duration,
                      std::optional<std::chrono::microseconds> preview) {
  // Stored before the early return below, so that the newest values are at hand when the labels
  // come back on screen or the language changes.
  lastPosition_ = position;
  lastDuration_ = duration;
  lastPreview_ = preview;
  // Never filled yet, they are filled at once: the first frame lays them out.
  if (presence_ && !presence_->shown() && shownSecond_ >= 0) return;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  // A preview takes the place of the position, while the duration stays as it is.
  const auto shown = preview.value_or(position);
  const auto second = wholeSeconds(shown);
  // The text changes only with the whole second: going from 61.2 s to 61.9 s writes nothing.
  if (second != shownSecond_) {
    shownSecond_ = second;
    position_->setText(playbackTimeText(shown, texts.localeName()));
  }
  if (wholeSeconds(duration) != shownDuration_) {
    shownDuration_ = wholeSeconds(duration);
    const std::string length = playbackTimeText(duration, texts.localeName());
    duration_->setText(length);
    // The position never outgrows the length: keeping its room, a new second lays nothing out.
    position_->setRoomFor(length);
  }
  // The colours are painted on the first call and then only when a preview starts or ends. The
  // position takes the accent colour while it is a preview.
  if (previewing_ != preview.has_value()) {
    previewing_ = preview.has_value();
    const auto& tokens = theme::tokensFor(*this);
    paintPlayerText(*position_, preview ? tokens.accent : tokens.textSecondary);
    paintPlayerText(*duration_, tokens.textSecondary);
  }
}

std::string TimeLabels::positionText() const { return position_->text(); }
std::string TimeLabels::durationText() const { return duration_->text(); }

// ---- AudioScrubber ----

AudioScrubber::AudioScrubber(const std::string& mediaId, const PlaybackState& state, PlaybackCommands commands)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), state_(state), commands_(std::move(commands)) {
  set_name("audio-scrubber");
  set_direction(Gtk::TEXT_DIR_LTR);
  bar_ = Gtk::make_managed<WaveformSeekBar>(mediaId, 48);
  bar_->set_direction(Gtk::TEXT_DIR_LTR);
  bar_->setOnScrub([this](std::optional<std::chrono::microseconds> at) {
    // Kept in a member so that an update arriving during the scrub goes on showing the previewed
    // time. An empty value ends the preview, and the labels return to the position in state_.
    preview_ = at;
    labels_->show(state_.position(), state_.duration(), preview_);
  });
  bar_->setOnSeek([this](std::chrono::microseconds at) {
    if (commands_.seek) commands_.seek(at);
  });
  // The scrub callback above uses labels_, and so does update below, so neither may run before
  // this line.
  labels_ = Gtk::make_managed<TimeLabels>();
  pack_start(*bar_, false, false);
  pack_start(*labels_, false, false);
  keepLeftToRight(*this);
  // Gives the bar and the labels their first times; it needs both to exist.
  update(state);
}

void AudioScrubber::update(const PlaybackState& state) {
  state_ = state;
  bar_->setTimes(state.position(), state.buffered(), state.duration());
  labels_->show(state.position(), state.duration(), preview_);
}

// ---- VideoScrubber ----

class VideoSeekSlider final : public Gtk::Scale {
 public:
  // The accessible object is built on the slider itself and receives the seek callback, so a time
  // set through assistive technology does not have to pass through the slider's value.
  explicit VideoSeekSlider(std::function<void(std::chrono::microseconds)> seek)
      : Gtk::Scale(Gtk::ORIENTATION_HORIZONTAL), seekAccessible_(*this, std::move(seek)) {}
  SeekAccessible& seekAccessible() { return seekAccessible_; }

 protected:
  // The toolkit asks here for the widget's accessible object, and gets the one that speaks in
  // times instead of the scale's plain numbers.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override { return seekAccessible_.get(); }

 private:
  SeekAccessible seekAccessible_;
};

Gtk::Scale& VideoScrubber::slider() { return *slider_; }

// The slider counts in milliseconds. Three members steer a change of its value: applying_ marks
// changes made by update, pointerDown_ marks a drag, and previewMs_ holds the dragged time until
// the release.
VideoScrubber::VideoScrubber(const PlaybackState& state, PlaybackCommands commands)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), state_(state), commands_(std::move(commands)) {
  set_name("video-scrubber");
  set_direction(Gtk::TEXT_DIR_LTR);
  value_ = Gtk::make_managed<Gtk::Label>();
  value_->get_style_context()->add_class("tabular");
  // A show_all on a parent would otherwise reveal this label; dragTo shows it and dragEnd hides
  // it.
  value_->set_no_show_all(true);
  // A value set through assistive technology is a time: a seek there, within the item.
  slider_ = Gtk::make_managed<VideoSeekSlider>([this](std::chrono::microseconds at) {
    // Converts to the slider's unit after limiting to the item: 90,500,000 µs becomes 90,500 ms,
    // and a time past the end becomes the duration.
    seekTo(std::chrono::duration<double, std::milli>(std::clamp(at, std::chrono::microseconds{0}, state_.duration())).count());
  });
  slider_->set_direction(Gtk::TEXT_DIR_LTR);
  slider_->set_draw_value(false);
  slider_->set_size_request(-1, 48);
  slider_->set_show_fill_level(true);
  // The buffered part is only shown: the toolkit would hold the value, and the range it reports,
  // to it, so that a position ahead of the buffer read as the buffer's end.
  slider_->set_restrict_to_fill_level(false);
  // The pointer previews while it holds the slider and seeks on release; a value set any other way
  // (the keys, the wheel, assistive technology) seeks at once.
  slider_->signal_value_changed().connect([this] {
    // The signal also fires when update moves the slider. Without this check each new position
    // from the player would go back to it as a seek.
    if (applying_) return;
    if (pointerDown_) dragTo(slider_->get_value());
    else seekTo(slider_->get_value());
  });
  // Connected ahead of the toolkit's own handler, so the flag is already up when the press moves
  // the slider; otherwise that first change would seek at once. Returning false lets the slider
  // still handle the press.
  slider_->signal_button_press_event().connect(
      [this](GdkEventButton*) {
        pointerDown_ = true;
        return false;
      },
      false);
  slider_->signal_button_release_event().connect(
      [this](GdkEventButton*) {
        pointerDown_ = false;
        // Sends the one seek of the drag. A press that never changed the value left no preview,
        // and dragEnd then does nothing.
        dragEnd();
        return false;
      },
      false);
  widgets::onLocalizationChanged(*slider_, [this](const l10n::AppLocalizations&) { slider_->seekAccessible().announce(); });
  labels_ = Gtk::make_managed<TimeLabels>();
  pack_start(*value_, false, false);
  pack_start(*slider_, false, false);
  pack_start(*labels_, false, false);
  keepLeftToRight(*this);
  update(state);
}

void VideoScrubber::update(const PlaybackState& state) {
  state_ = state;
  const std::int64_t durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(state.duration()).count();
  const bool known = durationMs > 0;
  // With no known duration the slider is insensitive and runs from 0 to 1, which keeps its range
  // from being empty.
  const double top = known ? static_cast<double>(durationMs) : 1.0;
  // Must stay up across both set_range and set_value, since either can change the value and fire
  // the signal.
  applying_ = true;
  slider_->set_sensitive(known);
  slider_->set_range(0, top);
  // During a drag the previewed time is put back, so that updates from the player don't pull the
  // slider away from the pointer.
  const double positionMs = previewMs_ ? static_cast<double>(*previewMs_)
                                       : std::chrono::duration_cast<std::chrono::milliseconds>(state.position()).count();
  slider_->set_value(std::clamp(positionMs, 0.0, top));
  // The buffered time is limited to the range: with a duration of 200,000 ms, a buffer reported at
  // 250,000 fills to 200,000.
  slider_->set_fill_level(
      known ? std::clamp(static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(state.buffered()).count()),
                         0.0, top)
            : 0.0);
  applying_ = false;
  // Assistive technology is given the real position, even while a drag shows a preview.
  slider_->seekAccessible().setTimes(state.position(), state.duration());
  labels_->show(state.position(), state.duration(),
                previewMs_ ? std::optional(std::chrono::microseconds(*previewMs_ * 1000)) : std::nullopt);
}

// Shows the time under the pointer without seeking. The value is rounded to a whole millisecond,
// so 83,500.4 becomes 83,500, and stays in previewMs_ for update and dragEnd to use.
void VideoScrubber::dragTo(double valueMs) {
  if (!slider_->get_sensitive()) return;
  previewMs_ = std::llround(valueMs);
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  value_->set_text(playbackTimeText(std::chrono::milliseconds(*previewMs_), texts.localeName()));
  value_->show();
  labels_->show(state_.position(), state_.duration(), std::chrono::microseconds(*previewMs_ * 1000));
}

// Seeks at once and leaves no preview, so the next update puts the slider at whatever position the
// state then has.
void VideoScrubber::seekTo(double valueMs) {
  if (!slider_->get_sensitive() || !commands_.seek) return;
  commands_.seek(std::chrono::milliseconds(std::llround(valueMs)));
}

void VideoScrubber::dragEnd() {
  if (!previewMs_) return;
  const std::int64_t at = *previewMs_;
  // Cleared before the seek is sent, so that an update caused by the seek already follows the real
  // position and not the old preview.
  previewMs_.reset();
  value_->hide();
  if (commands_.seek) commands_.seek(std::chrono::milliseconds(at));
  labels_->show(state_.position(), state_.duration(), std::nullopt);
}

// ---- ToolButton ----

ToolButton::ToolButton(const std::string& icon, std::function<void()> onPressed) {
  set_relief(Gtk::RELIEF_NONE);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  icon_ = Gtk::make_managed<Gtk::Image>();
  icon_->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  icon_->set_pixel_size(22);
  label_ = Gtk::make_managed<Gtk::Label>();
  label_->set_use_markup(false);
  label_->set_justify(Gtk::JUSTIFY_CENTER);
  // The text may take two lines of about twelve characters and is then cut with an ellipsis, which
  // keeps one long translation from widening the whole row.
  label_->set_line_wrap(true);
  label_->set_lines(2);
  label_->set_ellipsize(Pango::ELLIPSIZE_END);
  label_->set_max_width_chars(12);
  theme::applyTextStyle(*label_, theme::TextRole::labelSmall);
  column->pack_start(*icon_, false, false);
  column->pack_start(*label_, false, false);
  add(*column);
  // The widget is a plain button to the toolkit; the role presents it as one that is on or off,
  // and set reports changes of that state.
  widgets::setAccessibleRole(*this, ATK_ROLE_TOGGLE_BUTTON);
  signal_clicked().connect([onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
}

// The accent of an active tool wins over the colour passed in, and that colour wins over the
// default.
void ToolButton::set(const std::string& label, bool active, std::optional<unsigned> colour) {
  active_ = active;
  if (label_->get_text() != label) {
    label_->set_text(label);
    widgets::setAccessibleName(*this, label);
  }
  const auto& tokens = theme::tokensFor(*this);
  if (active) {
    paintPlayerText(*icon_, tokens.accent);
    paintPlayerText(*label_, tokens.accent);
  } else if (colour) {
    paintPlayerText(*icon_, *colour);
    paintPlayerText(*label_, *colour);
  } else {
    // Drops a colour left from an earlier call, so that the icon follows the style again.
    icon_->unset_color();
    paintPlayerText(*label_, tokens.textSecondary);
  }
  if (AtkObject* atk = gtk_widget_get_accessible(GTK_WIDGET(gobj())))
    atk_object_notify_state_change(atk, ATK_STATE_CHECKED, active);
}

std::string ToolButton::label() const { return label_->get_text(); }

// ---- ToolsRow ----

ToolsRow::ToolsRow(const PlaybackState& state, PlaybackCommands commands, ToolsRowOptions options)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), state_(state), commands_(std::move(commands)), options_(std::move(options)) {
  set_name("tools-row");
  // Gives each tool the same width, whether two, three or four of them are present.
  set_homogeneous(true);
  sleep_ = Gtk::make_managed<ToolButton>("alarm-symbolic", [this] { pressSleep(); });
  speed_ = Gtk::make_managed<ToolButton>("power-profile-performance-symbolic", [this] {
    // The speed is read from state_ at the press, so the sheet marks the speed in force then.
    showSpeedSheet(*this, state_.fields().speed, commands_);
  });
  pack_start(*sleep_, true, true);
  pack_start(*speed_, true, true);
  // The queue and send tools exist only when their callback was given. Otherwise their pointers
  // stay null, which update checks.
  if (options_.toggleQueue) {
    queue_ = Gtk::make_managed<ToolButton>("view-list-symbolic", [this] { options_.toggleQueue(); });
    pack_start(*queue_, true, true);
  }
  if (options_.sendFile) {
    send_ = Gtk::make_managed<ToolButton>("mail-forward-symbolic", [this] { options_.sendFile(); });
    pack_start(*send_, true, true);
  }
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { update(state_); });
}

void ToolsRow::update(const PlaybackState& state) {
  state_ = state;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const auto& f = state.fields();
  // The remaining minutes are worked out from the clock at this moment, so the label counts down
  // only as often as update is called. The tool is active for a countdown and for stopping after
  // the current item alike.
  sleep_->set(sleepTimerLabel(texts, state, std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())), f.sleepTimerEndsAt.has_value() || f.sleepAfterCurrentTrack);
  // Normal speed shows the tool's name, and another speed shows its value and marks the tool
  // active.
  speed_->set(f.speed == 1.0 ? texts.playbackSpeed() : texts.playbackSpeedValue(f.speed), f.speed != 1.0);
  if (queue_) queue_->set(texts.playQueue(), options_.queueShown);
  if (send_) send_->set(texts.sendFileShort(), false, theme::tokensFor(*this).telegram);
}

void ToolsRow::setQueueShown(bool shown) {
  options_.queueShown = shown;
  update(state_);
}

void ToolsRow::pressSleep() {
  // Only a countdown opens the short menu, since only it can be extended. Stopping after the
  // current item opens the sheet, which then has a row to turn it off.
  if (state_.fields().sleepTimerEndsAt) {
    showSleepTimerMenu(*sleep_, state_, commands_);
  } else {
    showSleepTimerSheet(*this, state_, commands_);
  }
}

// ---- sheets, menu and dialog ----

std::shared_ptr<widgets::ModalRoute> showSpeedSheet(Gtk::Widget& context, double current, PlaybackCommands commands) {
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  // The builder below keeps a reference to this catalogue, so the catalogue has to outlive it.
  const l10n::AppLocalizations& texts = widgets::localizationsFor(context);
  return widgets::showAppSheet(
      context,
      [&texts, current, commands](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        column->set_name("speed-sheet");
        column->set_margin_start(16);
        column->set_margin_end(16);
        column->set_margin_bottom(16);
        auto* title = Gtk::make_managed<Gtk::Label>(texts.playbackSpeed());
        theme::applyTextStyle(*title, theme::TextRole::titleMedium);
        column->pack_start(*title, false, false);
        auto* chips = Gtk::make_managed<Gtk::FlowBox>();
        chips->set_selection_mode(Gtk::SELECTION_NONE);
        chips->set_halign(Gtk::ALIGN_CENTER);
        // Centred at its natural width, the box was measured at its narrowest, one chip a line: it
        // keeps at least three to a line, six where the sheet is wide enough.
        chips->set_min_children_per_line(3);
        chips->set_max_children_per_line(6);
        // The chips hold the route weakly: a press after the route has gone finds nothing to
        // close.
        std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
        for (double speed : kSpeedChoices) {
          auto* chip = Gtk::make_managed<Gtk::ToggleButton>(texts.playbackSpeedValue(speed));
          chip->set_name("speed-chip");
          chip->get_style_context()->add_class("chip");
          // Room for the focus ring, drawn outside the chip, within its holder.
          chip->property_margin() = 5;
          // Set before the handler is connected, because set_active on a toggle button emits
          // clicked when it changes the state. Connected first, the current speed's chip would
          // choose itself and close the sheet while it is being built. A current speed that is not
          // among the choices leaves no chip active.
          chip->set_active(speed == current);
          chip->signal_clicked().connect([chip, speed, commands, weak] {
            // The toggle's own flip is not the choice: the sheet closes with the new speed.
            if (commands.setSpeed) commands.setSpeed(speed);
            if (auto r = weak.lock()) r->close(speed);
            (void)chip;
          });
          // The box wraps each chip in a child widget of its own; those are the holders the loop
          // below reaches.
          chips->add(*chip);
        }
        // The chips take the focus themselves: a focused holder would draw the toolkit's own box.
        for (auto* holder : chips->get_children()) holder->set_can_focus(false);
        column->pack_start(*chips, false, false);
        column->show_all();
        return column;
      },
      options);
}

std::shared_ptr<widgets::ModalRoute> showSleepTimerSheet(Gtk::Widget& context, const PlaybackState& state,
                                                         PlaybackCommands commands) {
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  // Limits the sheet to 85 % of the window's height, so 680 in a window 800 high. Without a window
  // around the context, the option keeps its default.
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel()))
    options.maxHeight = static_cast<int>(0.85 * top->get_allocated_height());
  const l10n::AppLocalizations& texts = widgets::localizationsFor(context);
  const bool video = state.current() && state.current()->kind() == library::MediaKind::video;
  // Taken when the sheet is opened: a timer that starts or ends while it is open neither adds nor
  // removes the row that turns it off.
  const bool running = state.fields().sleepTimerEndsAt.has_value() || state.fields().sleepAfterCurrentTrack;
  Gtk::Widget* anchor = &context;
  // The custom row uses the bare pointer to the context after the sheet has closed, so this token
  // has to be checked before the pointer is.
  std::weak_ptr<bool> alive = widgets::lifeOf(context);
  return widgets::showAppSheet(
      context,
      [&texts, video, running, commands, anchor, alive](widgets::ModalRoute& route) -> Gtk::Widget* {
        std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
        auto close = [weak] {
          if (auto r = weak.lock()) r->close();
        };
        std::vector<Gtk::Widget*> rows;
        for (int minutes : kPresetMinutes) {
          rows.push_back(sheetRow("alarm-symbolic", texts.minuteCount(minutes), [commands, minutes, close] {
            if (commands.startSleepTimer) commands.startSleepTimer(std::chrono::minutes(minutes), false);
            close();
          }));
        }
        rows.push_back(sheetRow("document-open-recent-symbolic", texts.sleepTimerCustom(), [commands, close, anchor, alive] {
          // The sheet closes before the dialog is asked for, so the two don't stack. The context
          // may be gone by the time of the press, and then no dialog opens.
          close();
          if (alive.expired()) return;
          askSleepMinutes(*anchor, [commands](std::optional<int> minutes) {
            // A cancelled dialog gives no minutes, and whatever timer was set before stays as it
            // was.
            if (minutes && commands.startSleepTimer) commands.startSleepTimer(std::chrono::minutes(*minutes), false);
          });
        }));
        rows.push_back(sheetRow("audio-x-generic-symbolic", video ? texts.sleepAfterVideo() : texts.sleepAfterTrack(),
                                [commands, close] {
                                  // The true flag asks for the stop at the end of the current
                                  // item; the length passed with it is zero, as there is no
                                  // countdown.
                                  if (commands.startSleepTimer) commands.startSleepTimer(std::chrono::milliseconds(0), true);
                                  close();
                                }));
        if (running) {
          auto* off = sheetRow("appointment-missed-symbolic", texts.sleepTimerOff(), [commands, close] {
            if (commands.cancelSleepTimer) commands.cancelSleepTimer();
            close();
          });
          off->set_name("sleep-timer-off");
          rows.push_back(off);
        }
        return Gtk::make_managed<SleepTimerSheet>(texts.sleepTimer(), texts.close(), rows, close);
      },
      options);
}

Gtk::Popover& showSleepTimerMenu(Gtk::Widget& anchor, const PlaybackState& state, PlaybackCommands commands) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(anchor);
  std::weak_ptr<bool> alive = widgets::lifeOf(anchor);
  Gtk::Widget* tool = &anchor;
  // The state is copied, since the reference passed in need not last until a choice is made. The
  // sheet opened by the last entry therefore shows the timer as it stood when the menu opened. If
  // the anchor has gone, no choice has an effect.
  auto choose = [alive, tool, state, commands](SleepTimerChange change) {
    if (alive.expired()) return;
    switch (change) {
      case SleepTimerChange::extend:
        if (commands.extendSleepTimer) commands.extendSleepTimer();
        break;
      case SleepTimerChange::off:
        if (commands.cancelSleepTimer) commands.cancelSleepTimer();
        break;
      case SleepTimerChange::replace:
        showSleepTimerSheet(*tool, state, commands);
        break;
    }
  };
  return widgets::showAnchoredMenu(anchor, {
                                        {.label = texts.sleepTimerExtend(), .action = [choose] { choose(SleepTimerChange::extend); }},
                                        {.label = texts.sleepTimerOff(), .action = [choose] { choose(SleepTimerChange::off); }},
                                        {.label = texts.sleepTimer(), .action = [choose] { choose(SleepTimerChange::replace); }},
                                    });
}

std::shared_ptr<widgets::ModalRoute> askSleepMinutes(Gtk::Widget& context, std::function<void(std::optional<int>)> chosen) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  // With no host to show the dialog, the callback gets the empty answer before this function
  // returns, and the caller gets a null route.
  if (!host) {
    if (chosen) chosen(std::nullopt);
    return nullptr;
  }
  const l10n::AppLocalizations& texts = widgets::localizationsFor(context);
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  dialog->set_name("sleep-minutes-dialog");
  dialog->get_style_context()->add_class("dialog");
  dialog->set_margin_start(24);
  dialog->set_margin_end(24);
  auto* title = Gtk::make_managed<Gtk::Label>(texts.sleepTimerCustom());
  theme::applyTextStyle(*title, theme::TextRole::titleMedium);
  title->set_xalign(0);
  auto* value = Gtk::make_managed<Gtk::Label>(texts.minuteCount(45));
  value->set_name("sleep-minutes-value");
  auto* slider = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  slider->set_name("sleep-minutes-slider");
  slider->set_range(5, 180);
  slider->set_increments(5, 5);
  slider->set_round_digits(0);
  slider->set_draw_value(false);
  // The start value matches the 45 minutes written in the label and the accessible name above, as
  // the handler that keeps them in step is connected only later.
  slider->set_value(45);
  slider->set_size_request(280, -1);
  widgets::setAccessibleName(*slider, texts.minuteCount(45));
  const l10n::AppLocalizations* catalogue = &texts;
  slider->signal_value_changed().connect([slider, value, catalogue] {
    const int minutes = sleepMinutesFor(slider->get_value());
    // Setting the snapped value fires this handler again from within. At 48 the slider moves to
    // 50; the inner call finds 50 already snapped and writes the texts, and the outer one then
    // writes the same. It ends there because a snapped value snaps to itself.
    if (slider->get_value() != minutes) slider->set_value(minutes);
    value->set_text(catalogue->minuteCount(minutes));
    widgets::setAccessibleName(*slider, catalogue->minuteCount(minutes));
  });
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::make_managed<Gtk::Button>(texts.cancel());
  cancel->set_name("sleep-minutes-cancel");
  auto* confirm = Gtk::make_managed<Gtk::Button>(texts.sleepTimer());
  confirm->set_name("sleep-minutes-confirm");
  confirm->get_style_context()->add_class("suggested-action");
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*confirm, false, false);
  dialog->pack_start(*title, false, false);
  dialog->pack_start(*value, false, false);
  dialog->pack_start(*slider, false, false);
  dialog->pack_start(*buttons, false, false);
  dialog->show_all();
  auto route = host->pushModal(*dialog, widgets::ModalOptions{});
  std::weak_ptr<widgets::ModalRoute> weak = route;
  cancel->signal_clicked().connect([weak] {
    // Closes without a value, which the closing handler below turns into the empty answer.
    if (auto r = weak.lock()) r->close();
  });
  confirm->signal_clicked().connect([weak, slider] {
    // Closes with an int, the exact type the closing handler looks for; a double here would be
    // taken as a cancel. The slider is in the same dialog as this button, so the bare pointer is
    // good while the button can be pressed.
    if (auto r = weak.lock()) r->close(sleepMinutesFor(slider->get_value()));
  });
  route->onClosed([chosen](const std::any& result) {
    if (!chosen) return;
    // The pointer form of any_cast gives null for an empty result or another type instead of
    // throwing, so closing the dialog without confirming ends in the empty answer.
    if (const int* minutes = std::any_cast<int>(&result)) {
      chosen(*minutes);
    } else {
      chosen(std::nullopt);
    }
  });
  return route;
}

}  // namespace corvanta::playback
