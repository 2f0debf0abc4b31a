#pragma once

// Artwork as values screens watch: the file of a media item's cover and of a chat's photo (or
// nothing), loaded through the artwork cache with the current access token. Keys that came back
// empty are remembered so that they are asked for again when the network returns.

#include <cstdint>
#include <string>
#include <tuple>

#include "core/artwork/artwork_cache.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"

namespace corvanta::artwork {

struct MediaArtworkKey {
  std::string mediaId;
  std::string userId;
  bool operator==(const MediaArtworkKey&) const = default;
  bool operator<(const MediaArtworkKey& o) const { return std::tie(mediaId, userId) < std::tie(o.mediaId, o.userId); }
};

struct ChatPhotoKey {
  std::int64_t chatId = 0;
  std::string userId;
  bool operator==(const ChatPhotoKey&) const = default;
  bool operator<(const ChatPhotoKey& o) const { return std::tie(chatId, userId) < std::tie(o.chatId, o.userId); }
};

extern const state::Family<state::FutureProvider<ArtworkFile>, MediaArtworkKey> mediaArtworkFileProvider;
extern const state::Family<state::FutureProvider<ArtworkFile>, ChatPhotoKey> chatPhotoFileProvider;

// Forgets every key remembered as empty (the session ended).
void clearAbsentArtwork();

// Refetches, when the network comes back, exactly the pictures that last came back empty. Its state
// is the network status; the shell keeps it alive by listening once.
class ArtworkReconnect final : public state::Controller<network::NetworkStatus> {
 public:
  explicit ArtworkReconnect(state::ProviderContainer& container);

 private:
  void onStatus(network::NetworkStatus status);
  state::ProviderContainer& container_;
  bool wasOffline_ = false;
  state::Subscription subscription_;
};

extern const state::ControllerProvider<ArtworkReconnect> artworkReconnectProvider;

// Physical pixels to decode a picture shown at `edge` logical pixels: round(edge × ratio), at most 512.
int artworkDecodePixels(double edge, double devicePixelRatio);

}  // namespace corvanta::artwork
