#pragma once

// Each signed-in user's media files on disk ("offline-media/<user id>/<media id>.media", with its
// ".length" companion and the growing ".media.part" of a running transfer) and the transfers that
// fill them from the service's content endpoint. Three callers share one transfer per key: the
// player's stream through the proxy, the prefetch of the next item and an explicit download; a later
// caller joins the running transfer and changes its character instead of starting a second one.
//
// The table of running transfers, the downloaded ids and the event channel are process-wide: every
// OfflineMediaCache object sees the same transfers. An object itself only holds its budget, its gate
// and its offline library port.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/network/http_client.h"
#include "core/storage/local_user_data.h"
#include "features/library/domain/media_item.h"
#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::playback {
class DownloadSettings;
}

namespace corvanta::offline_media {

class OfflineLibraryPort;
struct PruneChain;

// Whether downloads are allowed on the current link.
using DownloadGate = std::function<async::Task<bool>()>;
// Awaited before writing, at most once per 256 KiB written; an error fails the transfer.
using WriteGuard = std::function<async::Task<void>()>;

struct DownloadOptions {
  WriteGuard beforeWrite;
  bool cancellable = false;
  bool implicit = false;  // a playback or prefetch caller
  std::optional<std::int64_t> maxBytes;
};

// Stops the calls of one event listener when it goes.
class OfflineMediaEventSubscription {
 public:
  OfflineMediaEventSubscription() = default;
  explicit OfflineMediaEventSubscription(std::uint64_t id) : id_(id) {}
  OfflineMediaEventSubscription(OfflineMediaEventSubscription&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  OfflineMediaEventSubscription& operator=(OfflineMediaEventSubscription&& other) noexcept;
  ~OfflineMediaEventSubscription() { cancel(); }
  void cancel();

 private:
  std::uint64_t id_ = 0;
};

class OfflineMediaCache : public storage::LocalUserData {
 public:
  static constexpr std::chrono::seconds kTransferTimeout{30};
  static constexpr std::int64_t kDefaultBudgetBytes = 2147483648LL;
  static constexpr std::chrono::seconds kPartialMaxAge{604800};
  static constexpr std::int64_t kReportStep = 262144;
  static constexpr std::size_t kChunkBytes = 65536;

  struct Options {
    // The budget's settings; null: the default budget.
    std::shared_ptr<playback::DownloadSettings> budget;
    DownloadGate gate;
    // Null: the offline library store (defaultOfflineLibraryPort).
    std::shared_ptr<OfflineLibraryPort> library;
  };

  OfflineMediaCache();
  explicit OfflineMediaCache(Options options);
  ~OfflineMediaCache() override;

  // ---- files and transfers ----

  // Starts or joins the transfer of `key` from `address` (the media's content URL). Ids are checked
  // before any path or URL use (InvalidMediaIdException).
  async::Task<void> download(std::string accessToken, OfflineMediaKey key, std::string address,
                             DownloadOptions options = {});
  // The complete ".media" file, or none. With `touch` its modification time becomes now (the
  // eviction order). A file found incomplete leaves the downloaded ids and reports notDownloaded.
  std::optional<std::string> cachedFile(const std::string& userId, const std::string& mediaId, bool touch = true);
  // The ".media" path of the key, after creating the user's folder.
  std::string targetFile(const std::string& userId, const std::string& mediaId);
  // The file that holds the key's bytes now: the complete file (touched) or the partial's path.
  std::string transferFile(const OfflineMediaKey& key);
  void interruptDownloads(const std::string& userId, const std::set<std::string>& mediaIds,
                          bool includePlayback = false);
  void cancelPrefetchesExcept(const std::string& userId, const std::set<std::string>& keep);
  void releaseStreamedExcept(const std::string& userId, const std::set<std::string>& keep);
  // Every status change of every key from now on, on the main loop.
  [[nodiscard]] OfflineMediaEventSubscription events(std::function<void(const OfflineMediaEvent&)> listener);
  // Whether a transfer of the key runs now.
  static bool transferRunning(const OfflineMediaKey& key);
  // Waits until the transfer of the key writes more bytes (or creates, completes or ends its file),
  // but at most `limit`: the proxy's readers poll with it instead of sleeping the whole interval.
  // `atOnce`, when given, is called within the transfer's own step as the bytes land (the wait
  // itself ends a turn of the loop later); once at most, and possibly after a time-out ended the
  // wait, so it checks for itself whether it still has work.
  static async::Task<void> waitForBytes(OfflineMediaKey key, std::chrono::milliseconds limit,
                                        std::function<void()> atOnce = {});
  // Bytes of a running transfer of the key kept in memory: the ones not yet on disk and the newest
  // chunk. A reader that has caught up with the transfer takes them from here instead of reading them
  // back from the file; a reader behind them finds them in the file.
  struct RecentBytes {
    std::int64_t offset = 0;  // of the first byte in the file
    network::Bytes bytes;     // the body's own buffer, shared with the disk writer
    std::int64_t end() const { return offset + static_cast<std::int64_t>(bytes.size()); }
  };
  // The kept chunk that holds the byte at `position`; none when no transfer of the key runs or
  // no kept chunk holds it.
  static std::optional<RecentBytes> recentBytes(const OfflineMediaKey& key, std::int64_t position);
  // The end of what a running transfer of the key has received (bytes before it are in memory or
  // on disk); none when no transfer of the key runs or it has received nothing yet.
  static std::optional<std::int64_t> receivedEnd(const OfflineMediaKey& key);

  // ---- budget, eviction and queries ----

  async::Task<std::int64_t> maxBytes();
  async::Task<std::int64_t> usedBytes(std::string userId);
  async::Task<OfflineMediaStatusInfo> status(OfflineMediaKey key);
  // Pinned and complete downloads, in the offline items' order.
  async::Task<std::vector<library::MediaItem>> verifiedDownloads(std::string userId);
  async::Task<void> deleteMedia(OfflineMediaKey key);
  async::Task<void> deleteAll(std::string userId, std::set<std::string> mediaIds);
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;
  // Queues one prune of the user's folder behind that user's earlier prunes.
  async::Task<void> prune(std::string userId);

  // For a test that starts anew (its own directories and server): every transfer still running is
  // interrupted, and the downloaded ids, the kept partials and the idle media clients are forgotten.
  // The interrupted transfers end on later turns of the loop (see busyForTests).
  static void resetForTests();
  // Whether a transfer or a prune still runs.
  static bool busyForTests();

 private:
  friend struct PruneChain;
  struct Sweep;
  // `background`: the folder is listed at the lowest scheduling priority.
  async::Task<Sweep> sweep(std::string userId, bool background = false);
  async::Task<void> pruneOnce(std::string userId);
  async::Task<std::set<std::string>> downloadedIds(std::string userId);

  Options options_;
};

// The user's media folder: "<support>/offline-media/<user id>".
std::string offlineMediaUserDir(const std::string& userId);

}  // namespace corvanta::offline_media
