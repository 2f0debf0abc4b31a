#pragma once

// The video control buttons (seek ±10 s, fit, speed, tracks) with their menus, and the rules of the
// tracks menu. The desktop's control bar uses none of them; they are the touch layouts' parts.

#include <gtkmm/button.h>

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/anchored_menu.h"
#include "features/playback/data/player_port.h"

namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::async {
class TaskScope;
}

namespace corvanta::playback {

// A track's label: its title, else its language, else "#" and its id.
std::string videoTrackLabel(const PlayerTrack& track);
// Shown for at least two real audio tracks or at least one real subtitle track.
bool videoTracksButtonShown(const PlayerTracks& tracks);
// The tracks menu: the audio section (only for two or more real audio tracks), then the subtitle
// section with "off" (only when a real subtitle track exists). Choosing sets the track on `player`.
std::vector<widgets::AnchoredMenuEntry> videoTracksMenu(const PlayerTracks& tracks, const l10n::AppLocalizations& texts,
                                                        std::weak_ptr<Player> player);
// The speed menu: 0.5 … 2.0, the one within 0.05 of `rate` checked. Sets the player's rate alone.
std::vector<widgets::AnchoredMenuEntry> videoSpeedMenu(double rate, const l10n::AppLocalizations& texts,
                                                       std::weak_ptr<Player> player);

// Seeks the player itself 10 s back (not below 0) or forward.
class VideoSeekButton : public Gtk::Button {
 public:
  VideoSeekButton(std::shared_ptr<Player> player, bool forward);

 private:
  std::weak_ptr<Player> player_;
  bool forward_;
};

class VideoSpeedButton : public Gtk::Button {
 public:
  explicit VideoSpeedButton(std::shared_ptr<Player> player);
  // The rate the menu checks: the player's rate stream, 1.0 until a value arrives.
  double rate() const { return rate_; }

 private:
  std::weak_ptr<Player> player_;
  double rate_ = 1.0;
  Subscription rateWatch_;
};

// Hidden unless the item has tracks to choose from; follows the player's track list.
class VideoTracksButton : public Gtk::Button {
 public:
  explicit VideoTracksButton(std::shared_ptr<Player> player);

 private:
  void sync(const PlayerTracks& tracks);

  std::weak_ptr<Player> player_;
  PlayerTracks tracks_;
  Subscription tracksWatch_;
};

// Shuffle and repeat of the playback controller: accent while on, white while off.
class VideoShuffleButton : public Gtk::Button {
 public:
  explicit VideoShuffleButton(state::ProviderContainer& container);
  ~VideoShuffleButton() override;

 private:
  std::unique_ptr<async::TaskScope> tasks_;
};

class VideoRepeatButton : public Gtk::Button {
 public:
  explicit VideoRepeatButton(state::ProviderContainer& container);
  ~VideoRepeatButton() override;

 private:
  std::unique_ptr<async::TaskScope> tasks_;
};

// The fit toggle of the nearest VideoStage above it; nothing without one.
class VideoFitButton : public Gtk::Button {
 public:
  VideoFitButton();

 private:
  void sync();
};

}  // namespace corvanta::playback
