/*
 * Holds the player weakly, so the controller never keeps it alive: each call that needs the player
 * locks the pointer for its own length and gives an empty answer if that fails. The surface is
 * made lazily and then reused.
 */
#include "features/playback/data/video_controller.h"

#include "features/playback/data/mpv_player.h"
#include "plugins/video_output/video_output.h"

namespace corvanta::playback {

VideoController::VideoController(std::weak_ptr<MpvPlayer> player, plugins::VideoOutput& output)
    : player_(std::move(player)), output_(output) {}

VideoController::~VideoController() = default;

GtkWidget* VideoController::widget() {
  if (!surface_) {
    auto player = player_.lock();
    if (!player) return nullptr;
    // A null result is not remembered as final, so the next call tries again.
    surface_ = player->createVideoSurface(output_);
  }
  return surface_ ? surface_->widget() : nullptr;
}

std::optional<PictureSize> VideoController::pictureRect() const {
  auto player = player_.lock();
  return player ? player->state().picture : std::nullopt;
}

Subscription VideoController::listenPicture(std::function<void(std::optional<PictureSize>)> listener) {
  auto player = player_.lock();
  if (!player) return {};
  return player->streams.picture.listen(
      [listener = std::move(listener)](const std::optional<PictureSize>& picture) { listener(picture); });
}

}  // namespace corvanta::playback
