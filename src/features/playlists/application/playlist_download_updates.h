#pragma once

// Playlists whose entries are kept downloaded on this device. The user marks playlists (stored per
// user under "downloads.playlist_updates." + user id); a watcher follows the entries of every marked
// playlist and, whenever they load, queues the media not yet on disk as automatic downloads, pinned in
// the offline library. Each playlist carries the reason its downloads wait, for the playlist screen.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/generation.h"
#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/downloads/domain/download_request.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist_item.h"

namespace corvanta::playlists {

// Why the automatic downloads of one playlist wait.
enum class PlaylistDownloadWait { unavailable, unknownSize, network, space, error };

// What the automatic downloads and "keep offline" use of the offline media, the offline library, the
// download queue, the worker and the download settings; the real ones come from their providers.
class PlaylistDownloadServices {
 public:
  virtual ~PlaylistDownloadServices() = default;
  virtual async::Task<std::set<std::string>> readPlaylists(std::string userId) = 0;
  virtual async::Task<void> writePlaylists(std::string userId, std::set<std::string> playlistIds) = 0;
  virtual async::Task<std::vector<downloads::DownloadRequest>> readQueue(std::string userId) = 0;
  // The complete file, looked up without touching its time.
  virtual std::optional<std::string> cachedFile(const std::string& userId, const std::string& mediaId) = 0;
  // Whether an automatic download of the media fits the budget and the free space of its folder.
  virtual async::Task<bool> fits(std::string userId, std::string mediaId, std::int64_t sizeBytes) = 0;
  virtual async::Task<void> upsertAll(std::string userId, std::vector<library::MediaItem> items) = 0;
  virtual async::Task<void> pin(std::string userId, std::set<std::string> mediaIds) = 0;
  virtual async::Task<int> enqueue(std::string userId, std::vector<std::string> mediaIds,
                                   std::optional<std::string> playlistId, std::map<std::string, std::int64_t> sizes) = 0;
  virtual async::Task<void> stopPlaylist(std::string userId, std::string playlistId) = 0;
};

extern const state::Provider<std::shared_ptr<PlaylistDownloadServices>> playlistDownloadServicesProvider;

// The wait reason of one playlist; none before its first sync and while its entries arrive.
class PlaylistDownloadWaitStatus final : public state::Controller<std::optional<PlaylistDownloadWait>> {
 public:
  PlaylistDownloadWaitStatus() : Controller(std::nullopt) {}
  void set(std::optional<PlaylistDownloadWait> wait) { setState(wait); }
};

extern const state::Family<state::ControllerProvider<PlaylistDownloadWaitStatus>, std::string>
    playlistDownloadWaitStatusProvider;

// The marked playlists of one user, and the sync of one playlist. Syncs and changes of the set run one
// after the other; a change of the set, a newer sync of the same playlist, the disposal of the notifier
// or another signed-in user stops a run at its next check.
class PlaylistDownloadUpdates final : public state::Controller<state::AsyncValue<std::set<std::string>>> {
 public:
  PlaylistDownloadUpdates(state::Ref& ref, std::string userId);
  ~PlaylistDownloadUpdates() override;

  // Marks or unmarks one playlist. Fails with the error that stopped it (nothing published then).
  async::Task<void> setEnabled(std::string playlistId, bool enabled);
  // Queues the downloads of the playlist's entries; the task ends when the run has; never fails.
  async::Task<void> sync(std::string playlistId, std::vector<PlaylistItem> items);
  // Withdraws the playlist's automatic requests from the download queue (its entries failed to load).
  void withdraw(std::string playlistId);
  // Ends when every step appended so far has run.
  async::Task<void> idle();

 private:
  struct Core;
  static async::Task<void> load(std::shared_ptr<Core> core);
  static async::Task<void> change(std::shared_ptr<Core> core, std::string playlistId, bool enabled);
  static async::Task<void> run(std::shared_ptr<Core> core, std::string playlistId, std::vector<PlaylistItem> items,
                               std::uint64_t generation, std::uint64_t ticket);
  static async::Task<void> runGuarded(std::shared_ptr<Core> core, std::string playlistId,
                                      std::vector<PlaylistItem> items, std::uint64_t generation, std::uint64_t ticket);

  std::shared_ptr<Core> core_;
  async::TaskScope scope_;
};

extern const state::Family<state::ControllerProvider<PlaylistDownloadUpdates>, std::string>
    playlistDownloadUpdatesProvider;

// Keeps the watcher of one user running while somebody listens to it.
struct PlaylistDownloadWatcher {
  bool operator==(const PlaylistDownloadWatcher&) const = default;
};
extern const state::Family<state::Provider<PlaylistDownloadWatcher>, std::string> playlistDownloadWatcherProvider;

}  // namespace corvanta::playlists
