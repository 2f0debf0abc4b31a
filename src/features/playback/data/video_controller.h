#pragma once

// The video surface's controller of one libmpv player: makes the surface the screens show and
// tells the decoded picture's size.

#include <memory>
#include <optional>

#include "features/playback/data/player_port.h"

typedef struct _GtkWidget GtkWidget;

namespace corvanta::plugins {
class VideoOutput;
class VideoSurface;
}  // namespace corvanta::plugins

namespace corvanta::playback {

class MpvPlayer;

class VideoController {
 public:
  VideoController(std::weak_ptr<MpvPlayer> player, plugins::VideoOutput& output);
  ~VideoController();
  VideoController(const VideoController&) = delete;
  VideoController& operator=(const VideoController&) = delete;

  // The GL area that shows the video, made at the first call; null once the player is gone.
  GtkWidget* widget();
  plugins::VideoSurface* surface() const { return surface_.get(); }

  // The decoded picture (the rectangle at 0,0), none until known or once the player is gone.
  std::optional<PictureSize> pictureRect() const;
  // Follows pictureRect(); the subscription ends with its handle.
  [[nodiscard]] Subscription listenPicture(std::function<void(std::optional<PictureSize>)> listener);

 private:
  std::weak_ptr<MpvPlayer> player_;
  plugins::VideoOutput& output_;
  std::shared_ptr<plugins::VideoSurface> surface_;
};

}  // namespace corvanta::playback
