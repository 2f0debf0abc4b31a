#pragma once

// The visual centre of the full player: the artwork (audio) or the video stage, sized from the
// window, with the player's gestures (double tap: favourite, or ±10 s by thirds on a video; fling:
// next and previous for audio; long press: the actions sheet for audio, double speed held on a
// video). The condensed layout's small stage, and the ripple that shows a double-tap seek.

#include <gtkmm/eventbox.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/library/domain/media_item.h"
#include "features/playback/presentation/video_stage.h"

namespace Gtk {
class GestureLongPress;
class GestureMultiPress;
class GestureSwipe;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class Tween;
}
namespace corvanta::async {
class TaskScope;
}

namespace corvanta::playback {

class PlaybackController;
class Player;
class VideoController;

enum class SeekRippleDirection { forward, backward };

// What the stage asks of the player page. The program's page passes the playback controller's
// commands; tests pass fakes.
struct StageCommands {
  std::function<void()> next;
  std::function<void()> previous;
  std::function<void(double)> setSpeed;
  // Seeks by a signed amount from the position the state shows.
  std::function<void(std::chrono::microseconds)> seekBy;
  std::function<void()> toggleFavourite;
  // Opens the media actions sheet for the item.
  std::function<void()> openActions;
};

// The double-tap seek's feedback: fades in over the first 30 % of 550 ms and out over the rest,
// growing from 0.8 to 1.15. Calls `onDone` at the end only while it still exists.
class DoubleTapSeekRipple : public Gtk::EventBox {
 public:
  DoubleTapSeekRipple(SeekRippleDirection direction, std::chrono::milliseconds duration, std::function<void()> onDone);
  ~DoubleTapSeekRipple() override;

  SeekRippleDirection direction() const { return direction_; }
  double opacityNow() const { return opacity_; }
  double scaleNow() const { return scale_; }

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void apply(double t);

  SeekRippleDirection direction_;
  std::chrono::milliseconds duration_;
  std::function<void()> onDone_;
  double opacity_ = 0;
  double scale_ = 0.8;
  std::unique_ptr<widgets::Tween> tween_;
};

class PlayerStage : public Gtk::EventBox {
 public:
  // `video`/`player` are the player's video controller and player (none for audio, or while no
  // player exists).
  PlayerStage(state::ProviderContainer& container, std::string userId, library::MediaItem item,
              std::shared_ptr<VideoController> video, std::shared_ptr<Player> player, bool compact,
              StageCommands commands, VideoTransport transport = {});
  ~PlayerStage() override;

  // The published speed, for the long press to restore.
  void setSpeed(double speed) { speed_ = speed; }
  // Sizes the stage for a toplevel of this size; called whenever the toplevel's size changes.
  void layoutFor(int windowWidth, int windowHeight);
  // The side of the square artwork, or the video stage's size.
  int stageWidth() const { return width_; }
  double stageHeight() const { return height_; }
  bool isVideo() const { return item_.kind() == library::MediaKind::video; }

  // The gestures (x within the stage; a velocity in px/s along x).
  void doubleTapAt(std::optional<double> x);
  void fling(std::optional<double> velocityX);
  void longPressBegin();
  void longPressEnd();

  DoubleTapSeekRipple* ripple() const { return ripple_; }
  int rippleCount() const { return rippleCount_; }
  VideoStage* videoStage() const { return videoStage_; }

 private:
  void build();
  void showRipple(SeekRippleDirection direction);

  state::ProviderContainer& container_;
  std::string userId_;
  library::MediaItem item_;
  std::shared_ptr<VideoController> video_;
  std::shared_ptr<Player> player_;
  bool compact_;
  StageCommands commands_;
  VideoTransport transport_;
  double speed_ = 1.0;
  std::optional<double> heldSpeed_;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  int width_ = 0;
  double height_ = 0;
  int builtSide_ = -1;
  Gtk::Overlay* layers_ = nullptr;
  VideoStage* videoStage_ = nullptr;
  DoubleTapSeekRipple* ripple_ = nullptr;
  int rippleCount_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  Glib::RefPtr<Gtk::GestureMultiPress> taps_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  Glib::RefPtr<Gtk::GestureLongPress> hold_;
  sigc::connection toplevelSize_;
};

// The condensed layout's stage: the picture at 96 × 54 (radius 12) for a video with a controller,
// else the artwork at 56. No gestures.
class CondensedStage : public Gtk::EventBox {
 public:
  CondensedStage(state::ProviderContainer& container, const std::string& userId, const library::MediaItem& item,
                 std::shared_ptr<VideoController> video, std::shared_ptr<Player> player);
};

// The program's stage commands: the controller's next, previous, speed and seek (by, from the
// published position), run on `scope` (the page's, or a longer one).
StageCommands stageCommandsFor(PlaybackController& controller, async::TaskScope& scope,
                               std::function<void()> toggleFavourite, std::function<void()> openActions);
VideoTransport videoTransportFor(PlaybackController& controller, async::TaskScope& scope);

}  // namespace corvanta::playback
