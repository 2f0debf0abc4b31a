#pragma once

// The persistent download queue of each user: "<support>/offline-queue/<user id>/queue.json". Holds
// no state of its own; every change of one user's file runs on one process-wide chain per user, in
// the order issued, and rewrites the whole file through a temporary file and a rename, so a reader
// sees the old queue or the new one, never a part. The local data wipe leaves these files alone.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/store_places.h"
#include "features/downloads/domain/download_request.h"

namespace corvanta::downloads {

using MediaIdSet = std::set<std::string>;

class DownloadQueue {
 public:
  static constexpr const char* kFolder = storage::places::kDownloadQueueFolder;
  static constexpr const char* kFileName = "queue.json";

  // The user's requests in queue order; empty when the file is missing or not a JSON array.
  // Malformed elements are skipped. Does not wait for changes in progress, but reflects every change
  // that ended before it answers.
  async::Task<std::vector<DownloadRequest>> read(std::string userId);
  // Appends a request per media id not queued yet (all with one request time) and merges the
  // playlist id or the manual wish into those already queued. Gives the number appended. Ids that
  // cannot name a file are ignored.
  async::Task<int> add(std::string userId, std::vector<std::string> mediaIds, std::optional<std::string> playlistId,
                       std::map<std::string, std::int64_t> sizes);
  async::Task<void> remove(std::string userId, MediaIdSet mediaIds);
  // Back to queued with 0 attempts.
  async::Task<void> retry(std::string userId, MediaIdSet mediaIds);
  // The playlist stops downloading automatically: its id leaves every request, and requests nobody
  // asks for any more leave the queue unless listed in `keep`.
  async::Task<void> stopPlaylist(std::string userId, std::string playlistId, MediaIdSet keep);
  async::Task<void> clear(std::string userId);
  // One more failed transfer; the third makes the request failed.
  async::Task<void> recordFailure(std::string userId, std::string mediaId);

  // The queue file of a user; std::invalid_argument for an unusable user id.
  static std::string queueFile(const std::string& userId);
  // The generator behind the jitter of retry delays, seeded by the platform.
  static std::mt19937_64& random();
};

extern const state::Provider<std::shared_ptr<DownloadQueue>> downloadQueueProvider;

}  // namespace corvanta::downloads
