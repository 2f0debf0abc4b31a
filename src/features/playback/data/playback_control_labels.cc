/*
 * Keeps one process-wide set of texts for the system media controls, builds new sets through a
 * caller's lookup function and swaps them in whole.
 */
#include "features/playback/data/playback_control_labels.h"

#include "features/playback/data/system_media_session.h"

namespace corvanta::playback {

namespace {

PlaybackControlLabels& current() {
  static PlaybackControlLabels labels;
  return labels;
}

}  // namespace

PlaybackControlLabels playbackControlLabelsFrom(const std::function<std::string(std::string_view name)>& message) {
  PlaybackControlLabels labels;
  labels.play = message("playPlayback");
  labels.pause = message("pausePlayback");
  labels.next = message("nextTrack");
  labels.previous = message("previousTrack");
  labels.addFavourite = message("addToFavorites");
  labels.removeFavourite = message("removeFromFavorites");
  labels.favourites = message("favorites");
  labels.recentlyPlayed = message("recentlyPlayed");
  labels.downloads = message("downloads");
  labels.playlists = message("collectionPlaylists");
  return labels;
}

// The reference is to the shared value itself, so a caller that holds it sees the texts change at
// the next apply.
const PlaybackControlLabels& playbackControlLabels() { return current(); }

void applyPlaybackControlLabels(PlaybackControlLabels labels) {
  current() = std::move(labels);
  // The texts are stored first, so the handler finds the new ones when it is told to notify.
  if (audioHandlerReady()) audioHandler()->notifySystem();
}

}  // namespace corvanta::playback
