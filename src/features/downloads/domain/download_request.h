#pragma once

// One entry of a user's download queue, and its form in the queue file "offline-queue/<user id>/
// queue.json" (a JSON array of these objects in queue order, oldest request first).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/time/date_time.h"

namespace corvanta::json {
class JsonValue;
class JsonWriter;
}  // namespace corvanta::json

namespace corvanta::downloads {

enum class DownloadQueueState {
  queued,  // waiting to be downloaded
  failed,  // given up after three failures; waits for the user's retry
};

class DownloadRequest {
 public:
  struct Fields {
    std::string mediaId{};
    // The user asked for it; false when only playlists did.
    bool manual = true;
    // Playlists whose automatic download asked for it, in the order they did.
    std::vector<std::string> playlists{};
    // The media's size as the requester knew it.
    std::optional<std::int64_t> sizeBytes{};
    // Local time of the first request.
    time::DateTime requestedAt = time::DateTime::local({});
    DownloadQueueState state = DownloadQueueState::queued;
    std::int64_t attempts = 0;
  };
  // The media id, size and request time never change once a request exists.
  struct Changes {
    std::optional<std::int64_t> attempts{};
    std::optional<bool> manual{};
    std::optional<std::vector<std::string>> playlists{};
    std::optional<DownloadQueueState> state{};
  };

  explicit DownloadRequest(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }
  DownloadRequest copyWith(const Changes& changes) const;

  const std::string& mediaId() const { return f_.mediaId; }
  bool manual() const { return f_.manual; }
  const std::vector<std::string>& playlists() const { return f_.playlists; }
  bool hasPlaylist(const std::string& playlistId) const;
  const std::optional<std::int64_t>& sizeBytes() const { return f_.sizeBytes; }
  const time::DateTime& requestedAt() const { return f_.requestedAt; }
  DownloadQueueState state() const { return f_.state; }
  std::int64_t attempts() const { return f_.attempts; }

  // Lenient where the writer is strict. None for an element that cannot be a request: not an object,
  // a "media_id" that is not text or not usable as a file name, a "requested_at" that is no date-time,
  // a "playlists" present but not an array, a "size_bytes" or "attempts" present but not a number.
  static std::optional<DownloadRequest> fromJson(const json::JsonValue& element);
  void writeJson(json::JsonWriter& writer) const;

 private:
  Fields f_;
};

// The requests of a queue file's text, sorted by request time; malformed elements are skipped, and
// a text that is not a JSON array gives an empty list.
std::vector<DownloadRequest> readDownloadQueueText(const std::string& text);
std::string encodeDownloadQueue(const std::vector<DownloadRequest>& requests);

}  // namespace corvanta::downloads
