#pragma once

// The paged media list behind every see-all of Home and the Library tab's collections: it loads
// pages from the loader it is given, filters and sorts them, plays and queues the list. It knows
// nothing of where the media come from. Pushed, it has an app bar; embedded, its actions sit in a
// row above the list.

#include <gtkmm/box.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/domain/library_state.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist_results.h"

namespace Gtk {
class Button;
class Label;
class ScrolledWindow;
class Stack;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class AutoDirectionTextField;
class PullToRefresh;
class VirtualList;
template <typename T>
class VectorListModel;
}  // namespace corvanta::widgets
namespace corvanta::library {
class MediaSelectionHost;
}

namespace corvanta::home {

class HomeMediaRowBinder;

// One page of `kind` from `offset` at the source, filtered by `query` and in `sort` order.
using MediaPageLoader = std::function<async::Task<std::vector<library::MediaItem>>(
    library::MediaKind kind, int offset, std::optional<std::string> query, library::MediaSort sort)>;
// Plays `list` from `item`; the query and sort let the player continue the same list.
using MediaListPlay = std::function<async::Task<void>(library::MediaItem item, std::vector<library::MediaItem> list,
                                                      std::optional<std::string> query, library::MediaSort sort)>;

struct HomeMediaListOptions {
  // The app bar's title (the embedded form has none).
  std::string title;
  MediaPageLoader loadPage;
  std::string userId;
  std::function<async::Task<std::string>()> getAccessToken;
  MediaListPlay onPlay;
  // Reports its own failure, then fails.
  std::function<async::Task<void>(library::MediaItem item)> onToggleFavorite;
  // The window: further pages stop once the list holds this many items (the first page is whole).
  std::optional<int> maxItems;
  // None: audio.
  std::optional<library::MediaKind> initialKind;
  bool showKindSelector = false;
  bool allowFavorite = true;
  // The rows show their source chat; also the list wording instead of the chat wording.
  bool showSource = true;
  // The filter field and the sort menus.
  bool searchable = false;
  std::function<void(std::string query, library::MediaKind kind)> onSearchEverywhere;
  // Shown above the list (a chat's header); the screen takes it.
  Gtk::Widget* header = nullptr;
  // Shown after the last item once the source has no more pages; the screen takes it.
  Gtk::Widget* footer = nullptr;
  std::function<void(library::MediaKind kind)> onShuffle;
  // Enables adding every result to a playlist.
  std::function<playlists::PlaylistMediaQuery(std::optional<std::string> query, library::MediaSort sort)> playlistQuery;
  // No app bar: the actions sit in a row above the list.
  bool embedded = false;
  // The rows; none: the plain ones of home_media_rows.h.
  std::shared_ptr<HomeMediaRowBinder> rows;
};

// The menus' queue actions.
enum class ListQueueAction { playNext, addToQueue, addAllToPlaylist };
// The embedded form's inline menu, in its order.
enum class EmbeddedMediaAction { shuffle, playNext, addToQueue, addAllToPlaylist, refresh };

// A play callback straight on the playback controller, for lists opened before the shell hands
// over its own play callbacks.
MediaListPlay playMediaListDirectly(state::ProviderContainer& container);

class HomeMediaListScreen : public Gtk::Box {
 public:
  static constexpr int kPageSize = 50;
  static constexpr std::chrono::milliseconds kQueryDebounce{250};

  // Loads the first page at once.
  HomeMediaListScreen(state::ProviderContainer& container, HomeMediaListOptions options);
  ~HomeMediaListScreen() override;

  // The operations of the screen's controls, for the shell's keyboard and for tests.
  void loadFirstPage();
  void loadMore();
  void retryLoadMore();
  void play(const library::MediaItem& item);
  void playVisibleList();
  void queueList(ListQueueAction action);
  void toggleFavorite(const library::MediaItem& item);
  void setQuery(const std::string& text);
  void clearQuery();
  void handleEmbeddedAction(EmbeddedMediaAction action);
  void setKind(library::MediaKind kind);
  void setSort(library::MediaSort sort);

  // State, as the screen shows it.
  library::MediaKind kind() const { return kind_; }
  const std::string& query() const { return query_; }
  library::MediaSort sort() const { return sort_; }
  const std::vector<library::MediaItem>& items() const;
  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  bool reachedEnd() const { return reachedEnd_; }
  bool loadMoreFailed() const { return loadMoreFailed_; }
  std::exception_ptr error() const { return error_; }
  int offset() const { return offset_; }
  bool canLoadMore() const;
  int nextPageSize() const;
  bool atWindowEnd() const;

  // The parts tests and the shell reach.
  widgets::VirtualList& list() { return *list_; }
  Gtk::Widget* filterField() const;
  Gtk::Widget* inlineRow() const { return inlineRow_; }
  // The body's current block (loading, empty, error), or null while the list shows.
  Gtk::Widget* bodyBlock() const { return block_; }

 private:
  class Rows;

  void buildTop();
  void buildAppBar(Gtk::Box& bar);
  void buildInlineRow();
  void buildList();
  void render();
  void renderBody();
  void renderStatus();
  void renderActions();
  void renderSearchControls();
  void append(std::vector<library::MediaItem> items);
  void updateInlineRowVisibility();
  void watchInsets();
  void applyPadding();
  void openSortMenu(Gtk::Widget& anchor);
  void openListMenu(Gtk::Widget& anchor);
  void openInlineMenu(Gtk::Widget& anchor);
  void addAllToPlaylist();
  void nameList();
  std::string sortLabel(library::MediaSort sort) const;
  std::string refreshLabel() const;
  std::string playLabel() const;
  std::optional<std::string> queryOrNone() const;

  static async::Task<void> fetchFirstPage(HomeMediaListScreen* self, int generation, library::MediaKind kind,
                                          std::optional<std::string> query, library::MediaSort sort);
  static async::Task<void> fetchMore(HomeMediaListScreen* self, int generation, int count, library::MediaKind kind,
                                     int offset, std::optional<std::string> query, library::MediaSort sort);
  static async::Task<void> playFrom(HomeMediaListScreen* self, library::MediaItem item);
  static async::Task<void> queueFlow(HomeMediaListScreen* self, ListQueueAction action);
  static async::Task<void> favoriteFlow(HomeMediaListScreen* self, library::MediaItem item);

  state::ProviderContainer& container_;
  HomeMediaListOptions options_;
  std::shared_ptr<HomeMediaRowBinder> rowBinder_;

  library::MediaKind kind_;
  std::string query_;
  library::MediaSort sort_ = library::MediaSort::newest;
  std::shared_ptr<widgets::VectorListModel<library::MediaItem>> model_;
  // The ids the list holds, so a further page drops what is already shown without a scan.
  std::unordered_set<std::string> heldIds_;
  // Some item's kind differs from the first item's: the rows show their kind.
  bool mixed_ = false;
  std::exception_ptr error_;
  bool loading_ = true;
  // GTK has destroyed the children: a late page must not draw into them.
  bool destroyed_ = false;
  bool loadingMore_ = false;
  bool reachedEnd_ = false;
  bool loadMoreFailed_ = false;
  int generation_ = 0;
  int offset_ = 0;
  std::unique_ptr<async::Timer> queryTimer_;
  bool settingText_ = false;
  int shownShape_ = -1;

  Gtk::Label* title_ = nullptr;
  Gtk::Box* top_ = nullptr;
  Gtk::Button* shuffleButton_ = nullptr;
  Gtk::Button* playButton_ = nullptr;
  Gtk::Button* listMenuButton_ = nullptr;
  Gtk::Button* sortButton_ = nullptr;
  Gtk::Button* refreshButton_ = nullptr;
  Gtk::Label* fieldLabel_ = nullptr;
  widgets::AutoDirectionTextField* field_ = nullptr;
  Gtk::Button* clear_ = nullptr;
  Gtk::Button* everywhere_ = nullptr;
  Gtk::Label* everywhereLabel_ = nullptr;
  Gtk::Widget* inlineRow_ = nullptr;
  Gtk::Button* inlinePlay_ = nullptr;
  Gtk::Label* inlinePlayLabel_ = nullptr;
  Gtk::Button* inlineSort_ = nullptr;
  Gtk::Label* inlineSortLabel_ = nullptr;
  Gtk::Button* inlineMenu_ = nullptr;
  Gtk::Stack* body_ = nullptr;
  Gtk::Box* blockHolder_ = nullptr;
  Gtk::Widget* block_ = nullptr;
  library::MediaSelectionHost* host_ = nullptr;
  widgets::PullToRefresh* pull_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  Gtk::Box* listEnd_ = nullptr;
  Gtk::Box* status_ = nullptr;
  Gtk::Widget* footer_ = nullptr;
  std::vector<sigc::connection> insetWatches_;
  async::TaskScope tasks_;  // last: running work is cancelled first
};

}  // namespace corvanta::home
