#pragma once

// The full player's controls under the artwork: the seek blocks with their time labels, the
// transport row, the play/pause button, and the tools row with its speed and sleep-timer sheets,
// the running-timer menu and the custom-minutes dialog. Each view takes the state it is given
// and updates in place; every command goes through the player's commands.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/time/date_time.h"
#include "features/playback/domain/playback_state.h"
#include "features/playback/presentation/mini_player.h"

namespace Gtk {
class Image;
class Label;
class Popover;
class Scale;
}  // namespace Gtk

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::widgets {
class ModalRoute;
class PaintedFace;
class Tween;
}  // namespace corvanta::widgets

namespace corvanta::playback {

class ScreenPresence;
class WaveformSeekBar;

// The choices of the running-timer menu, in menu order.
enum class SleepTimerChange { extend, off, replace };

// The label of the sleep-timer tool at `now`.
std::string sleepTimerLabel(const l10n::AppLocalizations& texts, const PlaybackState& state, time::Instant now);

// The large accent button: a rounded square while playing, a circle while paused.
class PlayPauseButton : public Gtk::Button {
 public:
  PlayPauseButton(bool playing, std::function<void()> onPressed, double size);
  ~PlayPauseButton() override;
  void setPlaying(bool playing);
  void setSize(double size);
  bool playing() const { return playing_; }
  double size() const { return size_; }
  // The corner radius drawn now.
  double radius() const { return radius_; }
  static double targetRadius(bool playing, double size) { return playing ? 0.32 * size : size / 2; }

 private:
  void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
  void applyTexts();
  bool playing_;
  double size_;
  double radius_;
  widgets::PaintedFace* face_;
  Gtk::Image* icon_;
  std::unique_ptr<widgets::Tween> tween_;
};

// Shuffle, previous, play/pause, next, repeat; always left to right.
class TransportRow : public Gtk::Box {
 public:
  TransportRow(const PlaybackState& state, PlaybackCommands commands, bool compact);
  void update(const PlaybackState& state);
  // Compact when the flag is set or the width is under 304.
  void layoutFor(int width);
  bool compact() const { return compactNow_; }
  int gap() const { return compactNow_ ? 4 : 16; }
  PlayPauseButton& playPause() { return *play_; }
  Gtk::Button& previous() { return *previous_; }
  Gtk::Button& next() { return *next_; }
  PlaybackModeButton& shuffle() { return *shuffle_; }
  PlaybackModeButton& repeat() { return *repeat_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void applyGaps();
  PlaybackState state_;
  PlaybackCommands commands_;
  bool compactFlag_;
  bool compactNow_;
  PlaybackModeButton* shuffle_;
  Gtk::Button* previous_;
  PlayPauseButton* play_;
  Gtk::Button* next_;
  PlaybackModeButton* repeat_;
};

class TimeTextView;

// The two ends of the seek row: position (or preview, in the accent colour) and duration, painted:
// a new second repaints the position's own box and lays nothing out.
class TimeLabels : public Gtk::Box {
 public:
  TimeLabels();
  ~TimeLabels() override;
  void show(std::chrono::microseconds position, std::chrono::microseconds duration,
            std::optional<std::chrono::microseconds> preview);
  std::string positionText() const;
  std::string durationText() const;

 private:
  TimeTextView* position_;
  TimeTextView* duration_;
  std::int64_t shownSecond_ = -1;
  std::int64_t shownDuration_ = -1;
  std::optional<bool> previewing_;
  std::chrono::microseconds lastPosition_{0};
  std::chrono::microseconds lastDuration_{0};
  std::optional<std::chrono::microseconds> lastPreview_;
  // The texts change only while they can be seen; shown again, they catch up.
  std::unique_ptr<ScreenPresence> presence_;
};

// The audio seek block: the waveform over the time labels.
class AudioScrubber : public Gtk::Box {
 public:
  AudioScrubber(const std::string& mediaId, const PlaybackState& state, PlaybackCommands commands);
  void update(const PlaybackState& state);
  WaveformSeekBar& bar() { return *bar_; }
  TimeLabels& labels() { return *labels_; }

 private:
  PlaybackState state_;
  PlaybackCommands commands_;
  WaveformSeekBar* bar_;
  TimeLabels* labels_;
  std::optional<std::chrono::microseconds> preview_;
};

class VideoSeekSlider;

// The video seek block: a left-to-right slider in milliseconds over the time labels. Assistive
// technology reads and sets it as it does the audio bars: in seconds, as the time texts.
class VideoScrubber : public Gtk::Box {
 public:
  VideoScrubber(const PlaybackState& state, PlaybackCommands commands);
  void update(const PlaybackState& state);
  Gtk::Scale& slider();
  TimeLabels& labels() { return *labels_; }
  std::optional<std::int64_t> previewMs() const { return previewMs_; }
  // What the slider's drag calls.
  void dragTo(double valueMs);
  void dragEnd();
  // A value set other than by the pointer: a seek at once.
  void seekTo(double valueMs);

 private:
  PlaybackState state_;
  PlaybackCommands commands_;
  VideoSeekSlider* slider_;
  Gtk::Label* value_;
  TimeLabels* labels_;
  std::optional<std::int64_t> previewMs_;
  bool applying_ = false;
  bool pointerDown_ = false;
};

// An icon over a label, announced as a toggle.
class ToolButton : public Gtk::Button {
 public:
  ToolButton(const std::string& icon, std::function<void()> onPressed);
  void set(const std::string& label, bool active, std::optional<unsigned> colour = std::nullopt);
  bool active() const { return active_; }
  std::string label() const;

 private:
  Gtk::Image* icon_;
  Gtk::Label* label_;
  bool active_ = false;
};

struct ToolsRowOptions {
  // The queue tool, when given, and whether the queue is shown.
  std::function<void()> toggleQueue;
  bool queueShown = false;
  // The send-file tool, when given.
  std::function<void()> sendFile;
};

// Sleep timer, speed, and optionally queue and send file, of equal width.
class ToolsRow : public Gtk::Box {
 public:
  ToolsRow(const PlaybackState& state, PlaybackCommands commands, ToolsRowOptions options);
  void update(const PlaybackState& state);
  void setQueueShown(bool shown);
  ToolButton& sleepTool() { return *sleep_; }
  ToolButton& speedTool() { return *speed_; }
  ToolButton* queueTool() { return queue_; }
  ToolButton* sendTool() { return send_; }
  // What a press on the sleep tool does: the menu while a timer end is set, else the sheet.
  void pressSleep();

 private:
  PlaybackState state_;
  PlaybackCommands commands_;
  ToolsRowOptions options_;
  ToolButton* sleep_;
  ToolButton* speed_;
  ToolButton* queue_ = nullptr;
  ToolButton* send_ = nullptr;
};

// The speed choices; the chip equal to the current speed is selected.
inline constexpr double kSpeedChoices[] = {0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
std::shared_ptr<widgets::ModalRoute> showSpeedSheet(Gtk::Widget& context, double current, PlaybackCommands commands);
// The preset, custom, after-this-item and (while one runs) off rows in the sleep-timer sheet.
std::shared_ptr<widgets::ModalRoute> showSleepTimerSheet(Gtk::Widget& context, const PlaybackState& state,
                                                         PlaybackCommands commands);
// The running-timer menu on `anchor`; a choice made after `anchor` is gone does nothing.
Gtk::Popover& showSleepTimerMenu(Gtk::Widget& anchor, const PlaybackState& state, PlaybackCommands commands);
// Asks for minutes from 5 to 180 in steps of 5, starting at 45; `chosen` gets the number or none.
std::shared_ptr<widgets::ModalRoute> askSleepMinutes(Gtk::Widget& context, std::function<void(std::optional<int>)> chosen);
// The value the custom dialog gives for a slider position (multiples of 5 in [5, 180]).
int sleepMinutesFor(double sliderValue);

}  // namespace corvanta::playback
