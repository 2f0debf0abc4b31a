#pragma once

// The errors an open or a media transfer ends with, as the audio handler tells them apart, and the
// fault names the playback trace gives them.

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

namespace corvanta::playback {

// The service answered that the media no longer exists (404 or 410).
class OfflineMediaGoneException : public std::runtime_error {
 public:
  OfflineMediaGoneException() : std::runtime_error("OfflineMediaGoneException") {}
};

// The service refused the credentials for the media (401).
class MediaUnauthorizedException : public std::runtime_error {
 public:
  MediaUnauthorizedException() : std::runtime_error("MediaUnauthorizedException") {}
};

// The service asked to wait (429, or 503 with a retry time); `retryAfter` is already bounded by the
// transfer that read the header.
class MediaRateLimitedException : public std::runtime_error {
 public:
  explicit MediaRateLimitedException(std::chrono::seconds retryAfter)
      : std::runtime_error("MediaRateLimitedException(" + std::to_string(retryAfter.count()) + "s)"),
        retryAfter_(retryAfter) {}
  std::chrono::seconds retryAfter() const { return retryAfter_; }

 private:
  std::chrono::seconds retryAfter_;
};

// An offline-only play found nothing cached.
class OfflineMediaUnavailableException : public std::runtime_error {
 public:
  OfflineMediaUnavailableException() : std::runtime_error("OfflineMediaUnavailableException") {}
};

// What the shell's failure reporter receives when the handler gives up on an item.
class PlaybackStoppedException : public std::runtime_error {
 public:
  PlaybackStoppedException() : std::runtime_error("PlaybackStoppedException") {}
};

// The fault of an error that ended an open: "timeout", "tls", "network", "storage" or "other".
std::string openFault(const std::exception_ptr& error);
// The fault of an error that ended a transfer: "gone", "unauthorized", "throttled", then as openFault.
std::string transferFault(const std::exception_ptr& error);
// The fault of a player error text: "decoder", "output", "timeout", "network" or "player".
std::string classifyPlayerFailure(const std::string& message);
// A file-system failure: the cache cannot be written or read.
bool isStorageFailure(const std::exception_ptr& error);
// The error's text for the transport trace.
std::string errorText(const std::exception_ptr& error);

}  // namespace corvanta::playback
