#pragma once

// The summary of playback along the bottom of the signed-in frame: a floating pill on narrow
// windows, a one-line strip while the on-screen keyboard is up, a full-width bar on wide windows.
// The host follows the published state: a new item builds the chosen form afresh, every other
// state only updates what the form shows.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/theme/corvanta_tokens.h"
#include "app/widgets/accessibility.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"
#include "features/playback/domain/playback_state.h"

namespace Gtk {
class Image;
class Label;
}  // namespace Gtk

namespace corvanta::widgets {
class SnackBarMessenger;
}

namespace corvanta::l10n {
class AppLocalizations;
}

struct _AtkObject;

namespace corvanta::playback {

class PlaybackController;
class Player;
class VideoController;

// What the player views ask of playback. The application's come from the controller
// (`playbackCommandsFor`); tests give their own.
struct PlaybackCommands {
  std::function<void()> toggle;
  std::function<void()> next;
  std::function<void()> previous;
  std::function<bool()> canGoPrevious;
  std::function<void()> retry;
  std::function<void(std::chrono::microseconds)> seek;
  std::function<void()> toggleShuffle;
  std::function<void()> cycleRepeat;
  std::function<void(double)> setSpeed;
  std::function<void(std::chrono::milliseconds, bool afterCurrent)> startSleepTimer;
  std::function<void()> extendSleepTimer;
  std::function<void()> cancelSleepTimer;
  std::function<async::Task<void>(bool forget)> reset;
  // Brings back the queues that a reset without `forget` left stored, paused.
  std::function<void()> restoreQueue;
  std::function<std::shared_ptr<Player>()> player;
  std::function<std::shared_ptr<VideoController>()> videoController;
};

PlaybackCommands playbackCommandsFor(PlaybackController& controller);

// Small pieces the player views share: a flat icon button, a new icon for it, a colour for a
// widget's text or icon, and a tooltip that is also the accessible name.
Gtk::Button* playerIconButton(const std::string& name, const std::string& icon, int pixels,
                              std::function<void()> onPress);
void setPlayerIcon(Gtk::Button& button, const std::string& icon);
void paintPlayerText(Gtk::Widget& widget, unsigned argb);
// The colour of one of the theme's tokens, painted again with the new theme's whenever the theme or
// its contrast changes: a long-lived player keeps matching the page around it.
using PlayerColour = theme::Argb theme::CorvantaTokens::*;
void paintPlayerText(Gtk::Widget& widget, PlayerColour token);
void setPlayerTooltip(Gtk::Widget& widget, const std::string& text);
// Lays `widget` and everything in it out left to right (icons too: GTK mirrors the skip icons of a
// right-to-left widget), whatever the language. Called once the row is filled.
void keepLeftToRight(Gtk::Widget& widget);
// The tag that pairs an item's artwork in the mini player with the full player's: "artwork-" +
// media id, kept on the artwork widget.
void setArtworkHeroTag(Gtk::Widget& artwork, const std::string& mediaId);
std::string artworkHeroTag(const Gtk::Widget& artwork);

enum class MiniPlayerForm { pill, strip, desktopBar };

// The shell's inputs.
struct MiniPlayerInputs {
  std::function<void()> onOpenPlayer;
  std::function<void()> onOpenQueue;
  std::function<async::Task<void>(const library::MediaItem&)> onToggleFavorite;
  bool desktop = false;  // at least 600 wide
  bool compact = false;  // narrower, with the on-screen keyboard up
  // The window's snack bars, taken when the pill stops playback; none: no undo.
  std::function<widgets::SnackBarMessenger*()> snackBars;
};

MiniPlayerForm miniPlayerForm(bool desktop, bool compact);
// 74 + clamp(26 × scale − 26, 0, 36).
double miniPlayerPillHeight(double textScale);
// 88 + clamp(48 × scale − 48, 0, 96).
double miniPlayerBarHeight(double textScale);
// The fill of the progress line: position ÷ duration in [0, 1], 0 without a duration.
double miniPlayerProgress(const PlaybackState& state);
// The volume icon for a volume on the 0–100 scale.
const char* volumeIconName(double volume);

// The shuffle and repeat toggle shared with the full player's transport row.
class PlaybackModeButton : public Gtk::Button {
 public:
  PlaybackModeButton(const std::string& icon, const std::string& label, bool active, std::function<void()> onPressed);
  void set(const std::string& icon, const std::string& label, bool active);
  bool active() const { return active_; }
  // The dot under the icon, shown while active.
  Gtk::Widget& dot() { return *dot_; }

 protected:
  // A toggle that is checked while its mode is on.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  Gtk::Image* image_;
  Gtk::Widget* dot_;
  bool active_ = false;
  widgets::OwnedAccessible accessible_;
};

// The icon and label of the repeat toggle for a mode.
struct RepeatLook {
  std::string icon;
  std::string label;
};
RepeatLook repeatLook(PlaybackRepeatMode mode, const Gtk::Widget& context);

// The volume icon and slider; follows the player's volume.
class VolumeControl : public Gtk::Box {
 public:
  explicit VolumeControl(std::shared_ptr<Player> player);
  ~VolumeControl() override;
  double value() const { return value_; }
  const std::string& iconName() const { return icon_; }
  std::string spokenValue() const;
  Gtk::Widget& slider();
  void setFromUser(double value);

 private:
  void show(double value);
  std::shared_ptr<Player> player_;
  struct Parts;
  std::unique_ptr<Parts> parts_;
  double value_ = 100;
  std::string icon_;
};

class MiniPlayer : public Gtk::Box {
 public:
  MiniPlayer(state::ProviderContainer& container, const PlaybackState& state, std::optional<std::string> userId,
             PlaybackCommands commands, MiniPlayerInputs inputs, async::TaskScope& tasks);
  ~MiniPlayer() override;

  MiniPlayerForm form() const { return form_; }
  // Shows a new state of the same item in place.
  void update(const PlaybackState& state);
  const PlaybackState& state() const { return state_; }

  // What the pill's gestures call (speeds in px/s, offsets in px; positive is right or down).
  void tap();
  // The media actions sheet of the current item; nothing without a user id.
  void longPress();
  void fling(double velocityX);
  // The pill follows a vertical drag; its end opens the player, springs back or slides the pill
  // out over 200 ms and then stops with undo.
  void verticalDragUpdate(double offsetY);
  void verticalDragEnd(double offsetY);
  void stopWithUndo();
  // The desktop bar's stop: forgets the queues, no undo.
  void stop();

  // For tests: the parts of the form, or null where the form has none.
  Gtk::Widget* part(const std::string& name) const;
  double progress() const { return progress_; }
  int widgetsMade() const { return made_; }
  // How far the pill has moved down (negative: up) from its place.
  double slide() const { return slide_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  struct Parts;
  void buildPill();
  void buildStrip();
  void buildBar();
  Gtk::Widget* artworkTile(double size);
  Gtk::Widget* titlesBlock();
  Gtk::Widget* playControl();
  void refresh();
  void describeItem(const l10n::AppLocalizations& texts);
  void watchTint();
  void applyTint(std::optional<unsigned> tint);
  void toggleFavourite();
  void setSlide(double offset);
  void slideTo(double offset, std::function<void()> done);

  state::ProviderContainer& container_;
  PlaybackState state_;
  library::MediaItem item_;
  std::optional<std::string> userId_;
  PlaybackCommands commands_;
  MiniPlayerInputs inputs_;
  async::TaskScope& tasks_;
  MiniPlayerForm form_;
  double progress_ = 0;
  int made_ = 0;
  double slide_ = 0;
  bool longPressed_ = false;
  bool dragged_ = false;
  std::unique_ptr<Parts> parts_;
  std::vector<state::Subscription> watches_;
  state::Subscription tintWatch_;
  std::optional<bool> tintDark_;
  std::optional<unsigned> tint_;
};

// Watches the playback state and shows the mini player for its current item, or nothing.
class MiniPlayerHost : public Gtk::Box {
 public:
  MiniPlayerHost(state::ProviderContainer& container, std::optional<std::string> userId, MiniPlayerInputs inputs,
                 std::optional<PlaybackCommands> commands = std::nullopt);
  ~MiniPlayerHost() override;

  // The room the pill takes at the bottom of the frame under the current text scale.
  static double pillHeight();

  // Shows `state` (what the provider's watch calls).
  void present(const PlaybackState& state);
  MiniPlayer* miniPlayer() const { return player_; }
  // The desktop bar's button that opens the queue; null in the other forms and without an item.
  Gtk::Widget* queueButton() const;
  // How many times a mini player was built.
  int builds() const { return builds_; }

 private:
  state::ProviderContainer& container_;
  std::optional<std::string> userId_;
  MiniPlayerInputs inputs_;
  std::optional<PlaybackCommands> commands_;
  MiniPlayer* player_ = nullptr;
  std::string shownId_;
  int builds_ = 0;
  async::TaskScope tasks_;
};

}  // namespace corvanta::playback
