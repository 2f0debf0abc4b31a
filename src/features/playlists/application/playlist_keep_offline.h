#pragma once

// How far a playlist is available offline, and "Keep offline": record and pin the playlist's
// available media in the offline library and queue what is not on disk yet as manual downloads.

#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/playlists/domain/playlist_item.h"

namespace corvanta::playlists {

// The playlist's distinct media by their offline state; the five counts beside `total` add up to it.
struct PlaylistOfflineReadiness {
  std::int64_t total = 0;
  std::int64_t ready = 0;
  std::int64_t waiting = 0;
  std::int64_t failed = 0;
  std::int64_t unavailable = 0;
  std::int64_t notRequested = 0;

  // `entries`: (available, media id) of every entry in list order; the last entry of a media id
  // decides its availability. A ready file counts as ready even when its entry is unavailable.
  static PlaylistOfflineReadiness of(const std::vector<std::pair<bool, std::string>>& entries,
                                     const std::set<std::string>& readyIds, const std::set<std::string>& waitingIds,
                                     const std::set<std::string>& failedIds);
  static PlaylistOfflineReadiness of(const std::vector<PlaylistItem>& items, const std::set<std::string>& readyIds,
                                     const std::set<std::string>& waitingIds, const std::set<std::string>& failedIds);
  bool operator==(const PlaylistOfflineReadiness&) const = default;
};

// The ready media's known duration in whole minutes, and how many ready media have no duration.
struct ReadyDuration {
  std::int64_t minutes = 0;
  std::int64_t unknown = 0;
  bool operator==(const ReadyDuration&) const = default;
};
ReadyDuration readyDurationOf(const std::vector<PlaylistItem>& items, const std::set<std::string>& readyIds);

// The media ids of the entries that failed to download, in entry order, each once.
std::vector<std::string> failedMediaToRetry(const std::vector<PlaylistItem>& items,
                                            const std::set<std::string>& failedIds);

// What the missing media of "Keep offline" will cost.
struct KeepOfflineCost {
  std::int64_t knownBytes = 0;
  std::int64_t unknownCount = 0;  // no size, or a size below 1
  static constexpr std::int64_t kConfirmBytes = 104857600;
  static constexpr std::int64_t kMegabyte = 1048576;

  bool needsConfirmation() const { return knownBytes >= kConfirmBytes || unknownCount > 0; }
  std::int64_t megabytes() const { return knownBytes / kMegabyte; }
};

// The "Keep offline" command of one playlist screen. Single flight: a call while one runs is ignored.
class PlaylistKeepOffline {
 public:
  struct Hooks {
    // The screen is still shown.
    std::function<bool()> shown;
    // `keepingOffline` changed: rebuild the controls.
    std::function<void()> changed;
    // Asks the user; true only for "Keep offline".
    std::function<async::Task<bool>(KeepOfflineCost, bool wifiOnly)> confirm;
    // The number of downloads queued.
    std::function<void(int)> queued;
    std::function<void(std::exception_ptr)> failed;
  };

  PlaylistKeepOffline(state::ProviderContainer& container, std::string userId, std::string playlistId, Hooks hooks);

  bool keepingOffline() const { return *keeping_; }
  async::Task<void> run();

 private:
  static async::Task<void> steps(state::ProviderContainer* container, std::string userId, std::string playlistId,
                                 Hooks hooks);

  state::ProviderContainer& container_;
  std::string userId_;
  std::string playlistId_;
  Hooks hooks_;
  std::shared_ptr<bool> keeping_ = std::make_shared<bool>(false);
};

}  // namespace corvanta::playlists
