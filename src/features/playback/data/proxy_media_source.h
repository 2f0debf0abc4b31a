#pragma once

// The audio handler's media source over the offline media cache and the loopback stream proxy:
// audio is served from the growing cache file while it downloads, video passes through.

#include <memory>

#include "features/playback/data/audio_handler_ports.h"

namespace corvanta::offline_media {
class OfflineMediaCache;
class MediaStreamProxy;
}  // namespace corvanta::offline_media

namespace corvanta::playback {

class ProxyPlaybackMediaSource final : public PlaybackMediaSource {
 public:
  explicit ProxyPlaybackMediaSource(std::shared_ptr<offline_media::OfflineMediaCache> cache);
  ~ProxyPlaybackMediaSource() override;

  async::Task<std::optional<std::string>> cachedFile(std::string userId, std::string mediaId, bool markUsed) override;
  void cancelPrefetchesExcept(std::string userId, std::set<std::string> keep) override;
  void releaseStreamedExcept(std::string userId, std::set<std::string> keep) override;
  void keepOnly(std::set<std::string> keep) override;
  async::Task<std::string> openRemote(library::MediaItem item, std::string accessToken, std::string contentUrl,
                                      TransferFailed failed) override;
  async::Task<std::string> open(library::MediaItem item, std::string accessToken, std::string contentUrl,
                                std::string userId, TransferDone done, TransferFailed failed) override;
  async::Task<void> prefetch(std::string accessToken, std::string userId, std::string mediaId, std::string contentUrl,
                             std::int64_t maxBytes) override;
  async::Task<void> close() override;

 private:
  std::shared_ptr<offline_media::OfflineMediaCache> cache_;
  std::unique_ptr<offline_media::MediaStreamProxy> proxy_;
};

}  // namespace corvanta::playback
