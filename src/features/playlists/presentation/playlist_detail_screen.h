#pragma once

// One playlist, private or partner, with all its entries: play, shuffle, search, reorder by the
// row handles (optimistically, in the order made), remove with undo, react, send to a chat, share,
// keep offline and switch its automatic downloads. The screen keeps no playlist data of its own:
// the playlist comes live from the playlists list, the entries from the playlist's items, and every
// change goes through the playlists controller.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/widgets/list_model.h"
#include "features/library/application/media_actions.h"
#include "features/library/application/media_forward.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/application/playlist_detail_model.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_item.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class Popover;
class Stack;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::library {
class MediaSelectionHost;
}
namespace corvanta::widgets {
class AutoDirectionTextField;
class PullToRefresh;
class ReorderableList;
class VirtualList;
}  // namespace corvanta::widgets

namespace corvanta::playlists {

class PlaylistEntryRow;
class PlaylistKeepOffline;

// What the app shell gives every playlist screen, handed on unchanged to the detail screens.
struct PlaylistShellCallbacks {
  std::function<async::Task<std::string>()> getAccessToken{};
  // Starts playback of a queue at a media.
  std::function<async::Task<void>(library::MediaItem media, std::vector<library::MediaItem> queue)> onPlay{};
  std::function<async::Task<void>(library::MediaItem media)> onToggleFavorite{};
  // Shows the Chats tab.
  std::function<void()> onBrowseChats{};
};

// Opens the library search with a query and kind.
using PlaylistSearchEverywhere = std::function<void(std::string query, library::MediaKind kind)>;

class PlaylistDetailScreen : public Gtk::Box {
 public:
  PlaylistDetailScreen(state::ProviderContainer& container, Playlist playlist, std::string userId,
                       PlaylistShellCallbacks callbacks, PlaylistSearchEverywhere onSearchEverywhere = {});
  ~PlaylistDetailScreen() override;

  // The playlist as the latest list has it, else as the screen was opened.
  Playlist summary() const;
  // "loading", "error", "empty" or "list".
  std::string shownBlock() const;
  // The entries shown now, top to bottom.
  std::vector<PlaylistItem> shownEntries() const;
  const std::string& query() const { return query_; }
  bool reorderAllowed() const;
  bool keepingOffline() const;
  // The last text announced to assistive technology ("Moved").
  const std::string& announcement() const { return announcement_; }

  // The screen's operations, as its controls run them.
  void setQuery(const std::string& text);
  void moveEntry(std::size_t from, std::size_t to);
  void moveEntryBy(const std::string& entryId, library::MediaRowMove move);
  void removeEntry(const std::string& entryId);
  void playEntry(const std::string& entryId);
  void playShuffled();
  void queueAll(bool next);
  void reload();
  // The overflow menu's entries now, showing them as the menu button does, and running one of them.
  std::vector<PlaylistMenuEntry> menu() const;
  Gtk::Popover& openMenu();
  void runMenuAction(PlaylistMenuAction action);

  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Button& activityButton() { return *activity_; }
  Gtk::Label& activityBadge() { return *activityBadge_; }
  Gtk::Button& refreshButton() { return *refresh_; }
  Gtk::Button& menuButton() { return *menuButton_; }
  Gtk::Button& playButton() { return *play_; }
  Gtk::Button& shuffleButton() { return *shuffle_; }
  Gtk::Button& keepOfflineButton() { return *keepOffline_; }
  Gtk::Button* inviteAgainButton() { return inviteAgain_; }
  Gtk::Entry& searchField();
  Gtk::Button& searchEverywhereButton() { return *searchEverywhere_; }
  Gtk::Label& reorderNote() { return *reorderNote_; }
  Gtk::Label& searchEmptyLabel() { return *searchEmpty_; }
  widgets::VirtualList& list() { return *list_; }
  library::MediaSelectionHost& selectionHost() { return *host_; }
  // The widget of the empty or error block shown, else null.
  Gtk::Widget* shownStateBlock() const;

 private:
  class Rows;
  struct Shared;
  // Where the keyboard was among the rows: the entry, its index then, and the control of its row
  // (by name; empty for the list's cursor on it).
  struct RowFocus {
    std::string entryId;
    std::size_t index = 0;
    std::string control;
  };

  void render();
  void renderBar();
  void renderHeader();
  void renderBody();
  void renderRows();
  void renderFab();
  void applyPadding();
  // The rows are built again by `rebuild`; the keyboard stays on the same entry's row (or the one
  // now in its place), on the same control when the row still shows it.
  void keepingRowFocus(const std::function<void()>& rebuild);
  std::optional<RowFocus> rowFocus() const;
  void restoreRowFocus(const RowFocus& kept);
  PlaylistEntryRow* entryRowAt(std::size_t index) const;
  bool onListKey(GdkEventKey* event);
  // The entries' latest value (empty while none), as the provider holds it.
  const std::vector<PlaylistItem>& entries() const;
  std::vector<library::MediaItem> playableQueue() const;
  std::size_t playableCount() const;
  bool online() const;
  std::optional<std::size_t> shownIndexOf(const std::string& entryId) const;
  void react(const PlaylistItem& entry);

  static async::Task<void> moveAndReload(state::ProviderContainer* container, std::string playlistId,
                                         std::string itemId, std::int64_t position);
  static async::Task<library::ForwardSendResult> sendPlaylistToChat(state::ProviderContainer* container,
                                                                    const l10n::AppLocalizations* texts,
                                                                    std::string token, std::vector<std::int64_t> chatIds,
                                                                    std::string note, std::string playlistId);
  static async::Task<void> reloadFlow(state::ProviderContainer* container, std::string userId, std::string playlistId);
  static async::Task<void> removeFlow(PlaylistDetailScreen* self, std::string entryId, library::MediaItem media);
  static async::Task<void> removeSelectedFlow(std::shared_ptr<Shared> shared, std::vector<library::MediaItem> media);
  static void restore(std::shared_ptr<Shared> shared, std::vector<library::MediaItem> media);
  static async::Task<void> restoreFlow(std::shared_ptr<Shared> shared, std::vector<library::MediaItem> media);
  static async::Task<void> queueAllFlow(PlaylistDetailScreen* self, bool next);
  static async::Task<void> inviteAgainFlow(PlaylistDetailScreen* self);
  static async::Task<void> toggleDownloadsFlow(PlaylistDetailScreen* self);
  static async::Task<void> deleteFlow(PlaylistDetailScreen* self);
  static async::Task<void> reactFlow(PlaylistDetailScreen* self, PlaylistItem entry);
  static async::Task<void> retryArchiveFlow(PlaylistDetailScreen* self, std::string entryId);
  static async::Task<void> favoriteFlow(PlaylistDetailScreen* self, library::MediaItem media);
  static async::Task<void> markSeenFlow(state::ProviderContainer* container, std::string playlistId);

  state::ProviderContainer& container_;
  Playlist opened_;
  std::string userId_;
  PlaylistShellCallbacks callbacks_;
  PlaylistSearchEverywhere onSearchEverywhere_;
  std::shared_ptr<Shared> shared_;
  bool built_ = false;  // renders wait until every watch is in place
  sigc::connection overscanRestore_;
  bool overscanRestored_ = false;
  const l10n::AppLocalizations* texts_ = nullptr;  // the catalogue the texts were set from
  std::optional<Playlist> shownSummary_;
  std::string query_;
  std::string announcement_;
  PlaylistSearchIndex search_;
  std::unique_ptr<PlaylistReorderChain> moves_;
  std::unique_ptr<PlaylistKeepOffline> keepOfflineCommand_;

  Gtk::Label* title_ = nullptr;
  Gtk::Button* activity_ = nullptr;
  Gtk::Label* activityBadge_ = nullptr;
  Gtk::Button* refresh_ = nullptr;
  Gtk::Button* menuButton_ = nullptr;
  library::MediaSelectionHost* host_ = nullptr;
  Gtk::Stack* body_ = nullptr;
  Gtk::Button* play_ = nullptr;
  Gtk::Label* playLabel_ = nullptr;
  widgets::PullToRefresh* pull_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::unique_ptr<widgets::ReorderableList> reorder_;
  std::shared_ptr<widgets::VectorListModel<PlaylistItem>> model_;
  std::shared_ptr<Rows> rows_;
  Gtk::Box* header_ = nullptr;
  Gtk::Box* headerTop_ = nullptr;
  Gtk::Widget* readiness_ = nullptr;
  Gtk::Button* inviteAgain_ = nullptr;
  Gtk::Button* keepOffline_ = nullptr;
  Gtk::Label* keepOfflineLabel_ = nullptr;
  Gtk::Button* shuffle_ = nullptr;
  Gtk::Label* shuffleLabel_ = nullptr;
  Gtk::Box* searchBox_ = nullptr;
  widgets::AutoDirectionTextField* searchField_ = nullptr;
  Gtk::Button* searchEverywhere_ = nullptr;
  Gtk::Label* searchEverywhereLabel_ = nullptr;
  Gtk::Label* reorderNote_ = nullptr;
  Gtk::Label* searchEmpty_ = nullptr;
  Gtk::Label* liveRegion_ = nullptr;
  async::TaskScope tasks_;  // last: cancelled first
};

// The detail screen of a playlist, for a route or a tap (a managed widget).
Gtk::Widget* makePlaylistDetailScreen(state::ProviderContainer& container, const Playlist& playlist,
                                      const std::string& userId, PlaylistShellCallbacks callbacks,
                                      PlaylistSearchEverywhere onSearchEverywhere = {});

}  // namespace corvanta::playlists
