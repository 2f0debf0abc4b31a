#pragma once

// The errors an open or a media transfer ends with, as the audio handler tells them apart, and the
// fault names the playback trace gives them.

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

#include "features/offline_media/data/offline_media_errors.h"

namespace corvanta::playback {

// The transfer errors are the media cache's own: the handler tells apart exactly what the cache and
// the stream proxy raise (gone on 404/410, unauthorised on 401, rate-limited on 429 or 503 with a
// retry time, already bounded by the transfer that read the header).
using offline_media::MediaRateLimitedException;
using offline_media::MediaUnauthorizedException;
using offline_media::OfflineMediaGoneException;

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
