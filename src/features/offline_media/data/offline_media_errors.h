#pragma once

// The errors of media transfers and the stream proxy. They stay distinct types because the audio
// handler tells them apart (unauthorised, gone, rate-limited, metered, interrupted, HTTP, time-out);
// socket and TLS errors are the HTTP client's own, file system errors are storage::StorageError.

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/network/http_headers.h"
#include "core/network/network_errors.h"

namespace corvanta::offline_media {

class MediaUnauthorizedException : public std::runtime_error {
 public:
  MediaUnauthorizedException() : std::runtime_error("MediaUnauthorizedException") {}
};

class OfflineMediaGoneException : public std::runtime_error {
 public:
  OfflineMediaGoneException() : std::runtime_error("OfflineMediaGoneException") {}
};

class MediaRateLimitedException : public std::runtime_error {
 public:
  explicit MediaRateLimitedException(std::chrono::seconds retryAfter)
      : std::runtime_error("MediaRateLimitedException(" + std::to_string(retryAfter.count()) + "s)"),
        retryAfter_(retryAfter) {}
  std::chrono::seconds retryAfter() const { return retryAfter_; }

 private:
  std::chrono::seconds retryAfter_;
};

class MeteredNetworkException : public std::runtime_error {
 public:
  MeteredNetworkException() : std::runtime_error("MeteredNetworkException") {}
};

class DownloadInterruptedException : public std::runtime_error {
 public:
  DownloadInterruptedException() : std::runtime_error("DownloadInterruptedException") {}
};

// An HTTP error with one of the transfer's or the pass-through's own messages.
class MediaHttpException : public std::runtime_error {
 public:
  explicit MediaHttpException(const std::string& message, std::optional<int> status = std::nullopt)
      : std::runtime_error(message), status_(status) {}
  std::optional<int> status() const { return status_; }

 private:
  std::optional<int> status_;
};

// A media transfer's time-out: no response head, or no body chunk, within 30 s; or a body that ended
// before its advertised length. One of the client's time-outs, with its own message.
class MediaTimeoutException : public network::TimeoutException {
 public:
  MediaTimeoutException(std::chrono::milliseconds limit, std::string message)
      : network::TimeoutException(limit), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The status mapping shared by transfers and the pass-through: 401, 404/410, 429, and 503 with a
// "retry-after" header give an error; every other status gives none.
std::exception_ptr mediaResponseFailure(int status, const network::HttpHeaders& headers);

}  // namespace corvanta::offline_media
