#pragma once

// How a download of one media file can end other than with a complete file.

#include <chrono>
#include <stdexcept>

namespace corvanta::downloads {

// The service throttles transfers; try again after `retryAfter`.
class MediaRateLimitedException : public std::runtime_error {
 public:
  explicit MediaRateLimitedException(std::chrono::seconds retryAfter)
      : std::runtime_error("MediaRateLimitedException"), retryAfter_(retryAfter) {}
  std::chrono::seconds retryAfter() const { return retryAfter_; }

 private:
  std::chrono::seconds retryAfter_;
};

// The download was withdrawn (paused, cancelled, the gate closed); the request stays queued.
class DownloadInterruptedException : public std::runtime_error {
 public:
  DownloadInterruptedException() : std::runtime_error("DownloadInterruptedException") {}
};

// The service no longer has the media (404, 410).
class OfflineMediaGoneException : public std::runtime_error {
 public:
  OfflineMediaGoneException() : std::runtime_error("OfflineMediaGoneException") {}
};

// A transfer may not run on the current link (Wi-Fi only on a metered link).
class MeteredNetworkException : public std::runtime_error {
 public:
  MeteredNetworkException() : std::runtime_error("MeteredNetworkException") {}
};

// An automatic download no longer fits the budget or the free space.
class AutomaticDownloadSpaceException : public std::runtime_error {
 public:
  AutomaticDownloadSpaceException() : std::runtime_error("AutomaticDownloadSpaceException") {}
};

// Any other answer of the service that is not the media's bytes.
class MediaTransferException : public std::runtime_error {
 public:
  MediaTransferException(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace corvanta::downloads
