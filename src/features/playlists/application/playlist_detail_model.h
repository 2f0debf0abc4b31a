#pragma once

// The playlist detail screen's decisions, free of any view: what the header and the floating button
// show, searching the entries, the chain of optimistic reorders, the overflow menu, the queue and
// send texts, and when the screen closes after a delete.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/telegram/telegram_share.h"
#include "features/library/application/media_actions.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_item.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playlists {

// From this many entries (available or not) the screen offers a search field.
inline constexpr std::size_t kPlaylistSearchMinEntries = 8;

bool playlistShowsSearch(std::size_t entryCount);
// Shuffling needs at least two playable media.
bool playlistShowsShuffle(std::size_t playableCount);
// Entries can be dragged or moved only over the full list, while online.
bool playlistReorderAllowed(std::string_view query, bool online);
// Only a private playlist's removals can be undone.
bool playlistRemovalOffersUndo(const Playlist& playlist);

// The media kind the screen plays: video for a video playlist, audio otherwise.
library::MediaKind playlistMediaKind(const Playlist& playlist);

// The folded "title artist" texts of an entry list, kept until the list's texts or the language
// change, so that a keystroke folds only the query.
class PlaylistSearchIndex {
 public:
  using Fold = std::function<std::string(std::string_view)>;
  // `fold` defaults to localeAwareLowerCase.
  explicit PlaylistSearchIndex(Fold fold = {});

  // The indices of the entries whose folded title and artist contain the folded `query`, in the
  // entries' order. An empty query matches nothing.
  std::vector<std::size_t> matching(const std::vector<PlaylistItem>& entries, std::string_view language,
                                    std::string_view query);

 private:
  void refresh(const std::vector<PlaylistItem>& entries, std::string_view language);

  Fold fold_;
  std::vector<std::string> source_;  // the unfolded texts the haystack was built from
  std::optional<std::string> language_;
  std::vector<std::string> haystack_;
};

// The list after moving the entry at `from` to `to` (both clamped to the list).
std::vector<PlaylistItem> movedEntries(const std::vector<PlaylistItem>& shown, std::size_t from, std::size_t to);
// Where a row's move command sends the entry at `index`; none when it cannot move that way.
std::optional<std::size_t> playlistMoveTarget(library::MediaRowMove move, std::size_t index, std::size_t count);

// Reorders run one after the other in the order made; the optimistic order stays until the last
// reorder made has ended. The model's waits end with it; the moves themselves belong to the caller's
// `moveItem` (the controller's changes run to their end).
class PlaylistReorderChain {
 public:
  // Sends one move (the entry id and its zero-based index after the move) and waits for the reloaded
  // entries.
  using MoveItem = std::function<async::Task<void>(std::string itemId, std::int64_t position)>;
  struct Listener {
    std::function<void()> orderChanged{};                    // pendingOrder was set or dropped
    std::function<void()> moved{};                           // a move was confirmed ("Moved")
    std::function<void(std::exception_ptr)> failed{};        // a move failed
  };

  PlaylistReorderChain(MoveItem moveItem, Listener listener);
  ~PlaylistReorderChain();
  PlaylistReorderChain(const PlaylistReorderChain&) = delete;
  PlaylistReorderChain& operator=(const PlaylistReorderChain&) = delete;

  // Moves the entry at `from` of `shown` (the list on screen) to `to`.
  void move(const std::vector<PlaylistItem>& shown, std::size_t from, std::size_t to);

  const std::optional<std::vector<PlaylistItem>>& pendingOrder() const { return pendingOrder_; }
  std::uint64_t generation() const { return generation_; }

 private:
  static async::Task<void> run(PlaylistReorderChain* self, std::shared_ptr<bool> alive, std::uint64_t generation,
                               std::string itemId, std::int64_t position);

  MoveItem moveItem_;
  Listener listener_;
  std::optional<std::vector<PlaylistItem>> pendingOrder_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::SerialChain chain_;
  async::TaskScope tasks_;  // last: its waits end before the rest goes
};

// The overflow menu of the detail screen.
enum class PlaylistMenuAction {
  rename,
  share,
  copyLink,
  settings,
  listening,
  playNext,
  addToQueue,
  sendToChat,
  keepOffline,
  downloadUpdates,
  deletePlaylist,
  leavePlaylist,
};

struct PlaylistMenuEntry {
  PlaylistMenuAction action;
  bool enabled = true;
  friend bool operator==(const PlaylistMenuEntry&, const PlaylistMenuEntry&) = default;
};

std::vector<PlaylistMenuEntry> playlistDetailMenu(const Playlist& playlist, bool online, bool keepingOffline);

// What the share and copy actions need of the playlist; `kind` is "audio" or "video".
telegram::SharedPlaylist sharedPlaylistOf(const Playlist& playlist);

// "Tracks sent: {sent}", "Tracks sent: {sent} of {total}" or "No track could be sent to that chat".
std::string playlistSendText(const l10n::AppLocalizations& texts, const PlaylistSendResult& result);

// Queues a playlist's available entries next or last; with nothing playing it plays them instead.
// Gives the snack bar's text, none when nothing is shown. A mixed-kind refusal gives its text; other
// failures are thrown.
using PlaylistPlay = std::function<async::Task<void>(library::MediaItem media, std::vector<library::MediaItem> queue)>;
using PlaylistQueueAll = std::function<async::Task<int>(std::vector<library::MediaItem> items, bool next)>;
async::Task<std::optional<std::string>> queuePlaylistEntries(const l10n::AppLocalizations& texts,
                                                             std::vector<PlaylistItem> entries, bool hasCurrentItem,
                                                             bool next, PlaylistPlay play, PlaylistQueueAll queueAll);

// The entry ids of the selected media, in selection order; where one media has several entries the
// last one counts.
std::vector<std::string> playlistEntryIdsFor(const std::vector<PlaylistItem>& entries,
                                             const std::vector<library::MediaItem>& selected);

// After a delete or leave: close when the list now holds fewer playlists than before (both known).
bool playlistClosesAfterDelete(std::optional<std::size_t> before, std::optional<std::size_t> after);

// ---- One entry's row ----

// What the row of one entry shows, decided from the entry and the screen's state.
struct PlaylistEntryRowView {
  std::string title;  // isolated; the unavailable title when the media has none
  // Added by, then artist and duration (available) or the reason (unavailable), each isolated,
  // joined with " · ".
  std::string line;
  std::optional<std::string> sourceTitle;  // present and not empty
  std::int64_t sourceChatId = 0;
  std::optional<std::string> archiveNotice;
  bool canRetryArchive = false;
  // Given only in partner playlists: the emojis of every reaction, empty for the add icon.
  std::optional<std::string> reactions;
  bool playable = false;  // tap plays, favourite and queue actions offered
  bool canMoveUp = false;
  bool canMoveDown = false;
  bool reorderable = false;  // the drag handle and the move commands
  bool showsControls = true;  // hidden while a selection is active
};

struct PlaylistEntryRowContext {
  const Playlist& summary;
  std::size_t index = 0;
  std::size_t count = 0;  // of the shown list
  bool offline = false;
  bool reorderable = false;
  bool selectionActive = false;
  localization::TimePoint now{};
};

// The reason an unavailable entry gives.
std::string playlistUnavailableReasonText(const l10n::AppLocalizations& texts, PlaylistItemUnavailableReason reason);

PlaylistEntryRowView playlistEntryRowView(const l10n::AppLocalizations& texts, const PlaylistItem& entry,
                                          const PlaylistEntryRowContext& context);

// The reaction picker's emojis, in order.
const std::vector<std::string>& playlistReactionEmojis();

}  // namespace corvanta::playlists
