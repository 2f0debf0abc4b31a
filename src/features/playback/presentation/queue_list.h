#pragma once

// The playing queue of the active media kind, shared by the full player and the desktop queue pane:
// a header with the position and the queue's actions, the other kind's saved queue as a collapsible
// row, and a virtualized list of entries that the user reorders by their handles and removes by
// swiping, ending in the paging footer and the suggestions for the current item. The list only
// reports what the user did; its owner supplies the callbacks.

#include <gtkmm/box.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/library/application/media_actions.h"
#include "features/library/domain/media_item.h"
#include "features/playback/domain/playback_state.h"

namespace Gtk {
class Button;
class Image;
class Label;
class Spinner;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::async {
class TaskScope;
}
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::widgets {
class ModalRoute;
class ReorderableList;
class VirtualList;
template <typename T>
class SnapshotListModel;
}  // namespace corvanta::widgets

namespace corvanta::playback {

// The source line of a queue: none for a blank label or Home; the shell's own words ("search",
// "downloads", "library") in the current language; a chat's or playlist's name as it is.
std::optional<std::string> queueSourceText(const std::optional<std::string>& label,
                                           const l10n::AppLocalizations& texts);

// A row's text as painted: `parts` joined by `separator`, each isolated from the others, drawn
// exactly as localization::bidiIsolateJoin(parts, separator) is; several parts read in the row's
// direction (`rtl`), as that join in a paragraph of the row's direction does.
std::string queuePaintedText(const std::vector<std::string>& parts, std::string_view separator, bool rtl);

// The height of a queue row: 72 × the text scale, held between 1.0 and 1.6.
double queueItemExtent(double textScale);
// The same at the user's text scale.
double queueItemExtent();

// The paging flags of the list's owner.
struct QueuePaging {
  bool isLoadingMore = false;
  bool loadMoreFailed = false;
  bool hasMore = false;
};

// What the list reports; the owner's answer to every user action.
struct PlayerQueueCallbacks {
  std::function<void()> onLoadMore;  // also the footer's retry
  std::function<void(const library::MediaItem& item)> onSelect;
  std::function<void(const library::MediaItem& item)> onToggleFavorite;
  // Move the entry at `from` so that it ends at `to` (targets may lie outside the queue: the
  // controller clamps them).
  std::function<void(int from, int to)> onReorder;
  std::function<void(const std::string& mediaId)> onRemove;
  std::function<void()> onClose;  // absent: no close button
};

// The queue's actions for the state shown; an absent one hides its sheet entry.
struct PlayerQueueActions {
  std::function<void()> onStartRadio;
  std::function<void()> onSaveAsPlaylist;
  std::function<void()> onShuffleUpcoming;
  std::function<void()> onClearUpcoming;
  bool any() const { return onStartRadio || onSaveAsPlaylist || onShuffleUpcoming || onClearUpcoming; }
};

class OtherPlaybackQueue;

class PlayerQueueList : public Gtk::Box {
 public:
  PlayerQueueList(state::ProviderContainer& container, std::string userId, PlayerQueueCallbacks callbacks,
                  const PlaybackState& state, QueuePaging paging = {}, PlayerQueueActions actions = {});
  ~PlayerQueueList() override;

  // A new published state or new flags; the rows change only when the queue did.
  void update(const PlaybackState& state, QueuePaging paging, PlayerQueueActions actions);

  const PlaybackState& state() const { return state_; }
  const PlayerQueueActions& actions() const { return actions_; }
  widgets::VirtualList& list() { return *list_; }
  widgets::ReorderableList& reorder() { return *reorder_; }
  OtherPlaybackQueue& otherQueue() { return *other_; }
  double rowHeight() const { return rowHeight_; }

  // The queue actions sheet (radio, save, shuffle, clear, as given).
  std::shared_ptr<widgets::ModalRoute> openQueueActions();
  // The media actions sheet of the entry at `index`, with the queue's own rows: for every entry but
  // the current one queueing, the moves and removal from the queue. The sheet acts on its entry
  // wherever the entry is by then, and closes when the entry leaves the queue.
  std::shared_ptr<widgets::ModalRoute> openRowActions(std::size_t index);
  // What a row's move asks of `onReorder`: the entry and its target.
  std::optional<std::pair<int, int>> moveTarget(std::size_t index, library::MediaRowMove move) const;
  // Where the queue shown holds the entry with this media id now.
  std::optional<std::size_t> indexOf(const std::string& mediaId) const;

 private:
  class Rows;
  void buildHeader();
  void refreshHeader();
  void refreshFooter();
  void onNearEnd();
  void updateNearEndThreshold();

  state::ProviderContainer& container_;
  std::string userId_;
  PlayerQueueCallbacks callbacks_;
  PlaybackState state_;
  QueuePaging paging_;
  PlayerQueueActions actions_;
  double rowHeight_;
  std::unique_ptr<async::TaskScope> tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  Gtk::Label* title_ = nullptr;
  Gtk::Button* close_ = nullptr;
  Gtk::Label* position_ = nullptr;
  Gtk::Label* source_ = nullptr;
  Gtk::Button* more_ = nullptr;
  OtherPlaybackQueue* other_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::SnapshotListModel<library::MediaItem>> model_;
  std::shared_ptr<Rows> rows_;
  std::unique_ptr<widgets::ReorderableList> reorder_;
  Gtk::Box* footer_ = nullptr;
  Gtk::Box* pagingFooter_ = nullptr;
  Gtk::Box* suggestions_ = nullptr;
  std::optional<std::string> suggestionsFor_;
  // The open sheet of a row and the media id of its entry.
  std::weak_ptr<widgets::ModalRoute> rowSheet_;
  std::string rowSheetId_;
};

// The other media kind's saved queue: nothing without entries, else a collapsible row with a play
// button and, expanded, its entries in a box of at most three rows.
class OtherPlaybackQueue : public Gtk::Box {
 public:
  explicit OtherPlaybackQueue(state::ProviderContainer& container);
  ~OtherPlaybackQueue() override;

  void refresh(const PlaybackState& state);
  // Builds its texts again (a language change).
  void relabel();
  void setExpanded(bool expanded);
  bool expanded() const;
  // The height of the expanded entries' box (0 without entries).
  int boxHeight() const;
  std::size_t entryCount() const { return entries_.size(); }
  // The toggle's arrow icon.
  std::string arrowIcon() const;

 private:
  class Impl;
  void showArrow();
  state::ProviderContainer& container_;
  PlaybackState shown_;
  std::vector<library::MediaItem> entries_;
  std::optional<library::MediaKind> kind_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta::playback
