#pragma once

// The ten localized texts of the system media controls. The process-wide value starts with the
// English texts and is replaced from the catalogue at start-up and at every rebuild of the root view.

#include <functional>
#include <string>
#include <string_view>

namespace corvanta::playback {

struct PlaybackControlLabels {
  std::string play = "Play";
  std::string pause = "Pause";
  std::string next = "Next";
  std::string previous = "Previous";
  std::string addFavourite = "Add to favorites";
  std::string removeFavourite = "Remove from favorites";
  std::string favourites = "Favorites";
  std::string recentlyPlayed = "Recently played";
  std::string downloads = "Downloads";
  std::string playlists = "Playlists";

  bool operator==(const PlaybackControlLabels&) const = default;
};

// The labels from the catalogue of the current language; `message` answers the catalogue's text
// for a message name ("playPlayback", "pausePlayback", "nextTrack", "previousTrack",
// "addToFavorites", "removeFromFavorites", "favorites", "recentlyPlayed", "downloads",
// "collectionPlaylists").
PlaybackControlLabels playbackControlLabelsFrom(const std::function<std::string(std::string_view name)>& message);

// The labels in force now.
const PlaybackControlLabels& playbackControlLabels();

// Stores the labels and, once the audio handler exists, republishes the playback state so that a
// change of language reaches the controls at once.
void applyPlaybackControlLabels(PlaybackControlLabels labels);

}  // namespace corvanta::playback
