#pragma once

// The worker's downloads as explicit transfers of the offline media cache: one transfer per user and
// media shared with the player's stream and prefetch, resumed from the partial file a previous run
// left, verified before it takes its final name. The cache's own errors come back as the download
// errors the worker tells apart (download_errors.h); network and file-system errors pass unchanged.

#include <exception>
#include <memory>

#include "features/downloads/data/media_downloader.h"

namespace corvanta::offline_media {
class OfflineMediaCache;
}

namespace corvanta::downloads {

class CacheMediaDownloader final : public MediaDownloader {
 public:
  explicit CacheMediaDownloader(std::shared_ptr<offline_media::OfflineMediaCache> cache);

  async::Task<void> download(MediaDownloadJob job) override;
  void interruptDownloads(const std::string& userId, const std::set<std::string>& mediaIds,
                          bool includePlayback) override;
  std::shared_ptr<playback::OfflineCacheFigures> figures() override { return figures_; }

 private:
  std::shared_ptr<offline_media::OfflineMediaCache> cache_;
  std::shared_ptr<playback::OfflineCacheFigures> figures_;
};

// The download error that stands for an error of the media cache; any other error is given back.
std::exception_ptr toDownloadError(std::exception_ptr error);

}  // namespace corvanta::downloads
