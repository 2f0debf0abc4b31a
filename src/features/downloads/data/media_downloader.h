#pragma once

// What the download worker needs of the offline media cache: run one explicit download of a media
// file to its verified place, withdraw downloads, and the figures of the fit check. The cache's own
// transfers implement it (CacheMediaDownloader).

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/async/task.h"
#include "core/network/reachability_reporting_client.h"
#include "core/state/provider.h"

namespace corvanta::playback {
class OfflineCacheFigures;
}

namespace corvanta::downloads {

struct MediaDownloadJob {
  std::string userId;
  std::string mediaId;
  // The service base URL, "/telegram/media/", the media id and "/content".
  std::string url;
  std::string accessToken;
  network::RequestToken requestToken;
  // Runs before bytes are written; raising stops the transfer with that error (automatic downloads).
  std::function<async::Task<void>()> beforeWrite;
};

class MediaDownloader {
 public:
  virtual ~MediaDownloader() = default;
  // Ends when the complete file is in place. Fails with the errors of download_errors.h, a network
  // error of core/network, or storage::StorageError.
  virtual async::Task<void> download(MediaDownloadJob job) = 0;
  // Withdraws the downloads of these media; each fails with DownloadInterruptedException. A transfer
  // that also feeds playback goes on unless `includePlayback`.
  virtual void interruptDownloads(const std::string& userId, const std::set<std::string>& mediaIds,
                                  bool includePlayback) = 0;
  virtual std::shared_ptr<playback::OfflineCacheFigures> figures() = 0;
};

extern const state::Provider<std::shared_ptr<MediaDownloader>> mediaDownloaderProvider;

}  // namespace corvanta::downloads
