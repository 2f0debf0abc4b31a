#pragma once

// What the audio handler needs of its neighbours: the offline media cache with the loopback stream
// proxy, the offline library, the playback trace and the artwork cache. Each is a small interface
// here so the handler can be tested with fakes; the application wires the real ones.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"

namespace corvanta::playback {

// Outcome callbacks of one transfer into the cache (or of a pass-through track).
using TransferDone = std::function<void()>;
using TransferFailed = std::function<void(std::exception_ptr error)>;

// The per-user offline media cache and the loopback stream proxy in front of it.
class PlaybackMediaSource {
 public:
  virtual ~PlaybackMediaSource() = default;

  // The complete cached file of the media, or none. `markUsed` also counts it as recently used.
  virtual async::Task<std::optional<std::string>> cachedFile(std::string userId, std::string mediaId,
                                                             bool markUsed) = 0;
  // Cancels the user's cancellable transfers (prefetches and streamed transfers) of every media id
  // outside `keep`.
  virtual void cancelPrefetchesExcept(std::string userId, std::set<std::string> keep) = 0;
  // Lets go of the user's retained partial files of every media id outside `keep`.
  virtual void releaseStreamedExcept(std::string userId, std::set<std::string> keep) = 0;
  // The proxy drops its tracks of every media id outside `keep`.
  virtual void keepOnly(std::set<std::string> keep) = 0;

  // A loopback URL that passes `contentUrl` through from the service (video, or audio while the
  // cache is bypassed). `failed` hears a failure of the track.
  virtual async::Task<std::string> openRemote(library::MediaItem item, std::string accessToken,
                                              std::string contentUrl, TransferFailed failed) = 0;
  // A loopback URL that serves the item's file while it is downloaded into the cache (starting or
  // joining its transfer). `done` hears the finished transfer, `failed` its failure.
  virtual async::Task<std::string> open(library::MediaItem item, std::string accessToken, std::string contentUrl,
                                        std::string userId, TransferDone done, TransferFailed failed) = 0;
  // Downloads at most `maxBytes` of the media into the cache as a cancellable, implicit transfer.
  virtual async::Task<void> prefetch(std::string accessToken, std::string userId, std::string mediaId,
                                     std::string contentUrl, std::int64_t maxBytes) = 0;
  // Closes the proxy and every track it serves.
  virtual async::Task<void> close() = 0;
};

// The offline library's records of cached media.
class OfflineLibrarySink {
 public:
  virtual ~OfflineLibrarySink() = default;
  virtual async::Task<void> upsert(std::string userId, library::MediaItem item) = 0;
};

// One step of playback, as the playback trace records it.
struct PlaybackTraceEvent {
  std::string event;  // selected, opened, progress, paused, stopped, completed, stalled, retry, interrupted, failed
  std::optional<std::string> mediaId{};
  std::optional<bool> video{};
  std::optional<std::string> source{};  // local, remote, transfer
  std::optional<std::string> fault{};
  std::optional<std::int64_t> positionMs{};
  std::optional<std::int64_t> bufferedMs{};
  std::optional<int> attempt{};
};

// The playback and transport diagnostics of the process.
class PlaybackTrace {
 public:
  virtual ~PlaybackTrace() = default;
  virtual void record(const PlaybackTraceEvent& event) = 0;
  // A transport failure of `operation` ("open", "transfer", "player").
  virtual void transportFailure(const std::string& operation, const std::string& detail) = 0;
};

// A trace that keeps nothing, until the application installs its diagnostics.
class SilentPlaybackTrace final : public PlaybackTrace {
 public:
  void record(const PlaybackTraceEvent&) override {}
  void transportFailure(const std::string&, const std::string&) override {}
};

// The artwork of a media item as a cached file.
class MediaArtworkSource {
 public:
  virtual ~MediaArtworkSource() = default;
  // The path of the cached artwork file, or none; errors count as none for the caller.
  virtual async::Task<std::optional<std::string>> load(std::string userId, std::string accessToken,
                                                       std::string mediaId) = 0;
};

}  // namespace corvanta::playback
