#pragma once

// The signed-in user's playlists as an asynchronous list, and the one place where playlists and
// their entries change. The list loads cache first (the last list at once, the service's in the
// background, applied only when it really differs); every change goes to the service first, while
// online, and then reloads what it touched: the entries of the playlists, a media item's
// memberships, the list.
//
// Changes run as work of their own that outlives the controller and the caller: a caller that goes
// away stops waiting, never the change already sent.
//
//   auto& playlists = container.controller(playlists::playlistsControllerProvider);
//   Playlist created = co_await playlists.create("Road trip", false, PlaylistKind::audio);

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/generation.h"
#include "core/async/shared_result.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/playlists/data/playlists_repository.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::playlists {

// What filing media into playlists did: per playlist the media ids the service added, in the order
// of its answers, and its refusals other than "already in the playlist".
struct FilingResult {
  std::map<std::string, std::vector<std::string>> addedByPlaylist;
  std::vector<ForwardSkip> skipped;
  friend bool operator==(const FilingResult&, const FilingResult&) = default;
};

// How many media ids or entry ids one filing or archiving request carries at most.
inline constexpr std::size_t kPlaylistBatchSize = 10;
// The notice text version sent when a partner playlist is created.
inline constexpr std::int64_t kPartnerNoticeTextVersion = 4;

// The text that tells two lists apart for the cache: 13 fields of every playlist (not the partner's
// name or chat id).
std::string playlistListVersion(const std::vector<Playlist>& playlists);

class PlaylistsController : public state::Controller<state::AsyncValue<std::vector<Playlist>>> {
 public:
  explicit PlaylistsController(state::Ref& ref);
  ~PlaylistsController() override;

  // Loads the list again without showing a loading state; a failure keeps a shown list. Never fails.
  async::Task<void> refresh();

  // Changes of the list. Each fails with network::OfflineActionException while offline, sending
  // nothing, and with the service's error otherwise.
  async::Task<Playlist> create(std::string name, bool archiveToSaved, PlaylistKind kind);
  async::Task<Playlist> createPartner(PlaylistKind kind, std::vector<std::string> mediaIds, std::string name,
                                      std::string noticeLocale, bool notifyPartner, std::int64_t partnerChatId);
  async::Task<void> rename(std::string playlistId, std::string name);
  // The list operation `delete` (a C++ keyword).
  async::Task<void> deletePlaylist(std::string playlistId);
  async::Task<void> setArchiveToSaved(std::string playlistId, bool enabled);
  async::Task<PlaylistQueryAddResult> addQueryToPlaylist(std::string playlistId, PlaylistMediaQuery query);
  // Counts the playlist's entries as seen; does nothing (and succeeds) while offline.
  async::Task<void> markSeen(std::string playlistId);

  // Changes of entries.
  async::Task<void> addMedia(std::string mediaId, std::string playlistId);
  async::Task<void> removeItems(std::vector<std::string> itemIds, std::string playlistId);
  async::Task<void> removeItem(std::string itemId, std::string playlistId);
  async::Task<void> moveItem(std::string itemId, std::string playlistId, std::int64_t position);
  async::Task<void> archiveItem(std::string itemId, std::string playlistId);
  async::Task<ArchiveResult> archiveItems(std::vector<std::string> itemIds, std::string playlistId);
  async::Task<void> reactToItem(std::optional<std::string> emoji, std::string itemId, std::string playlistId);
  // `playlistIds` is a set in insertion order.
  async::Task<FilingResult> addMediaToPlaylists(std::vector<std::string> mediaIds, std::vector<std::string> playlistIds);
  async::Task<FilingResult> applyMemberships(std::vector<std::string> playlistIds, std::string mediaId,
                                             std::vector<PlaylistMembership> removals);

  // The context of a change, shared with its detached work.
  struct Change;

 private:
  using Alive = std::shared_ptr<bool>;

  std::shared_ptr<Change> change();
  static async::Task<void> build(PlaylistsController* self, Alive alive, async::Generation::Ticket ticket);
  static async::Task<void> refreshList(PlaylistsController* self, Alive alive);

  state::Ref& ref_;
  async::Generation generation_;
  Alive alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;  // last: its work is cancelled before the rest goes
};

// The repository over the shared service client; a new client gives a new repository.
extern const state::Provider<std::shared_ptr<PlaylistsRepository>> playlistsRepositoryProvider;
// Disposed when nobody watches it; a failed build is not retried by itself.
extern const state::ControllerProvider<PlaylistsController> playlistsControllerProvider;

// Where playlist changes run: a scope that outlives every controller, so that a change already sent
// to the service is never cut short by a screen or a controller that goes.
extern const state::Provider<std::shared_ptr<async::TaskScope>> playlistChangesScopeProvider;

// Runs `work` on the changes' scope and waits for it through a shared result: a caller that goes
// away stops waiting, the work goes on.
template <typename T>
async::Task<T> runPlaylistChange(state::ProviderContainer& container, async::Task<T> work) {
  auto result = std::make_shared<async::SharedResult<T>>();
  auto scope = container.read(playlistChangesScopeProvider);
  async::spawn(*scope, std::move(work), [result](async::Outcome<T> outcome) { result->settle(std::move(outcome)); });
  return async::SharedResult<T>::wait(result);
}

// The stale-data refresh's target: the playlist list loads again.
void invalidatePlaylists(state::ProviderContainer& container);

}  // namespace corvanta::playlists
