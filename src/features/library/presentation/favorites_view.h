#pragma once

// The favourites collection of the Library tab: the user's favourite tracks or videos, one kind at
// a time, searchable, loaded 100 at a time as the list nears its end, with pull-to-refresh,
// multi-selection and removal from the favourites. The view plays and changes nothing itself: it
// calls the callbacks it is given (any left empty is bound to the library and playback services).

#include <gtkmm/box.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/async/task_scope.h"
#include "features/library/domain/media_item.h"
#include "features/library/presentation/library_collection_support.h"

namespace Gtk {
class Stack;
}
namespace corvanta::widgets {
class PullToRefresh;
class VirtualList;
template <typename T>
class VectorListModel;
}  // namespace corvanta::widgets

namespace corvanta::library {

class MediaKindSelector;
class MediaSelectionHost;

struct FavoritesViewCallbacks {
  // (kind, offset, query or none) → at most 100 items.
  MediaPageLoader loadPage{};
  // Plays the item within the list.
  MediaPlayer play{};
  // Flips the favourite flag; fails after the shell showed the failure.
  FavoriteToggle toggleFavorite{};
  // The empty state's action.
  std::function<void()> browseChats{};
  AccessTokenSource getAccessToken{};
  MediaKind initialKind = MediaKind::audio;
  // Placed under the empty state (the overview's other collections).
  std::function<Gtk::Widget*()> trailing{};
};

class FavoritesView : public Gtk::Box {
 public:
  static constexpr std::size_t kPageSize = 100;

  FavoritesView(state::ProviderContainer& container, std::string userId, FavoritesViewCallbacks callbacks = {});
  ~FavoritesView() override;

  // A full load (also pull-to-refresh and retry).
  void reload();
  // The next page, unless a load runs, the end was reached or an error is shown.
  void loadMore();
  void setKind(MediaKind kind);
  // The selection host's removal: each item still a favourite is toggled in order, then a full
  // load; the first failure ends the run (no load) and is raised.
  async::Task<void> removeFavorites(std::vector<MediaItem> items) { return unfavorite(this, std::move(items)); }

  MediaKind kind() const { return kind_; }
  const std::string& query() const { return query_; }
  const std::vector<MediaItem>& items() const { return items_; }
  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  bool reachedEnd() const { return reachedEnd_; }
  bool failed() const { return static_cast<bool>(error_); }

  LibrarySearchField& searchField() { return *search_; }
  widgets::VirtualList& list() { return *list_; }
  MediaSelectionHost& selectionHost() { return *host_; }
  MediaKindSelector& kindSelector() { return *kindSelector_; }
  // The empty block shown in the list's header, or null.
  Gtk::Widget* emptyBlock() const { return emptyBlock_; }
  // "loading", "error" or "list".
  std::string shownPage() const;

 private:
  static async::Task<void> fullLoad(FavoritesView* self, std::uint64_t generation);
  static async::Task<void> nextPage(FavoritesView* self, std::uint64_t generation, std::int64_t offset);
  static async::Task<void> toggleThenReload(FavoritesView* self, MediaItem item);
  static async::Task<void> unfavorite(FavoritesView* self, std::vector<MediaItem> items);
  static async::Task<void> refreshAction(FavoritesView* self);
  std::uint64_t beginFullLoad();
  void showState();
  void showEmptyBlock();
  void onQuery(std::string query);
  void clearQuery();

  state::ProviderContainer& container_;
  std::string userId_;
  FavoritesViewCallbacks callbacks_;
  MediaKind kind_;
  std::string query_;
  std::vector<MediaItem> items_;
  std::unordered_set<std::string> ids_;
  bool loading_ = true;
  bool loadingMore_ = false;
  bool reachedEnd_ = false;
  std::exception_ptr error_;
  std::uint64_t generation_ = 0;

  LibrarySearchField* search_ = nullptr;
  Gtk::Stack* body_ = nullptr;
  Gtk::Widget* errorBlock_ = nullptr;
  MediaSelectionHost* host_ = nullptr;
  widgets::PullToRefresh* refresher_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::VectorListModel<MediaItem>> model_;
  Gtk::Box* header_ = nullptr;
  MediaKindSelector* kindSelector_ = nullptr;
  Gtk::Widget* emptyBlock_ = nullptr;
  async::TaskScope scope_;  // last: running loads are cancelled first
};

}  // namespace corvanta::library
