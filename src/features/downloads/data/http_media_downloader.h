#pragma once

// A plain downloader over the HTTP client: fetches the media's content whole, checks its length,
// and puts it at "<support>/offline-media/<user id>/<media id>" through a ".part" file and a rename.
// It stands in until the offline media cache's shared transfers take the worker's downloads.

#include <map>
#include <memory>
#include <utility>

#include "core/network/abort_signal.h"
#include "core/network/http_client.h"
#include "features/downloads/data/media_downloader.h"

namespace corvanta::downloads {

class HttpMediaDownloader final : public MediaDownloader {
 public:
  static constexpr const char* kFolder = "offline-media";

  // `maxBytes`: the budget the fit check reads (0: none).
  explicit HttpMediaDownloader(std::shared_ptr<network::HttpClient> client, std::int64_t maxBytes = 0);

  async::Task<void> download(MediaDownloadJob job) override;
  void interruptDownloads(const std::string& userId, const std::set<std::string>& mediaIds,
                          bool includePlayback) override;
  std::shared_ptr<playback::OfflineCacheFigures> figures() override { return figures_; }

  static std::string targetFile(const std::string& userId, const std::string& mediaId);

 private:
  static async::Task<void> run(HttpMediaDownloader* self, MediaDownloadJob job, network::AbortSignalPtr abort);

  std::shared_ptr<network::HttpClient> client_;
  std::shared_ptr<playback::OfflineCacheFigures> figures_;
  std::map<std::pair<std::string, std::string>, network::AbortSignalPtr> running_;
};

}  // namespace corvanta::downloads
