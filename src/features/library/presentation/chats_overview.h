#pragma once

// The body of the Chats tab (the user's Telegram chats) and of the Library tab (a strip of
// collection pills above one collection). The chat list can be narrowed to a Telegram folder, a
// kind of chat and a search text, and sorted three ways; it loads the account's full list of chats
// itself and hands every change to a callback of the shell.

#include <gtkmm/box.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "features/library/application/chat_list_rows.h"
#include "features/library/domain/library_state.h"
#include "features/library/presentation/chat_row_actions.h"
#include "features/telegram_sources/domain/telegram_chat.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class ScrolledWindow;
class Stack;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class ModalRoute;
class Navigator;
class PullToRefresh;
class VirtualList;
template <typename T>
class SnapshotListModel;
}  // namespace corvanta::widgets

namespace corvanta::library {

class CollectionChips;
class EdgeFade;
class SelectableTab;
class SyncStatusBanner;

// What the shell hands the overview on every rebuild.
struct ChatsOverviewInputs {
  state::AsyncValue<LibraryState> library = state::AsyncValue<LibraryState>::loading();
  bool chatsOnly = true;
  LibraryCollection collection = LibraryCollection::chats;
  // The remembered collection name is not a collection's name.
  bool noCollectionChosen = false;
  std::string userId{};
  std::int64_t telegramId = 0;

  std::function<async::Task<void>()> refreshLibrary{};
  std::function<async::Task<std::vector<telegram_sources::TelegramChat>>()> loadAllChats{};
  std::function<async::Task<void>()> importFolders{};
  std::function<void(bool)> setShowArchived{};
  ChatShelfCallbacks shelves{};
  std::function<async::Task<void>(std::string groupId, bool enabled)> keepFolderFresh{};
  std::function<void(const telegram_sources::TelegramChatSummary&, bool offline)> openChatMedia{};
  std::function<void(const telegram_sources::TelegramChatSummary&)> playChat{};
  std::function<async::Task<void>(std::optional<std::vector<std::int64_t>>)> retrySync{};
  std::function<void()> openChatsTab{};
  std::function<void(LibraryCollection)> selectCollection{};
  std::function<void()> openShelfManager{};
  std::function<void()> signInAgain{};
  // Opens the support conversation about the scan's problem on the root navigator.
  std::function<void(widgets::Navigator& root)> openSupport{};
  // The body of a collection other than the chats; `trailing` (may be null) goes below the
  // favourites while no collection has been chosen yet.
  std::function<Gtk::Widget*(LibraryCollection, Gtk::Widget* trailing)> buildCollectionBody{};
  // The content of Home's channel selection sheet for the user.
  std::function<Gtk::Widget*(widgets::ModalRoute&)> buildChannelSelection{};
};

class ChatsOverview : public Gtk::Box {
 public:
  ChatsOverview(state::ProviderContainer& container, ChatsOverviewInputs inputs);
  ~ChatsOverview() override;

  // A new record from the shell; the overview's own state stays.
  void update(ChatsOverviewInputs inputs);

  // Imports the Telegram folders (a failure is ignored), then loads every chat.
  async::Task<void> refreshCurrentScope();
  // Scrolls to the top and puts the focus in the search field.
  void focusSearch();

  // ---- what tests read and drive ----
  LibraryCollection shownCollection() const;
  const std::vector<const ChatListRow*>& visibleRows() const;
  const ChatListFilters& filters() const { return filters_; }
  bool chatsLoaded() const { return loaded_ != nullptr; }
  bool loading() const { return loading_; }
  int fullLoads() const { return fullLoads_; }
  bool setupState() const;
  bool folderColumnShown() const;
  double sideInset() const { return sideInset_; }
  void selectFolder(std::optional<std::string> folderId);
  void setKindFilter(std::optional<telegram_sources::TelegramChatKind> kind);
  void setSort(ChatSort sort);
  // The search field's text goes through the 180 ms delay.
  Gtk::Entry& searchField() { return *search_; }
  void clearQuery();
  CollectionChips* collectionChips() const { return chips_; }
  widgets::VirtualList* list() const { return list_; }
  Gtk::ScrolledWindow* scroller() const { return scroller_; }
  Gtk::Widget* header() const;
  // The body of a collection other than the chats, or null.
  Gtk::Widget* collectionBody() const { return body_; }
  Gtk::Button* channelSelectionRow() const { return channelRow_; }
  Gtk::Button* archiveButton() const { return archive_; }
  Gtk::Button* sortButton() const { return sort_; }
  const std::vector<SelectableTab*>& kindChips() const { return kindChips_; }
  // The folder tabs shown (column or strip), or null.
  Gtk::Widget* folderTabs() const { return folderTabs_; }
  EdgeFade* kindChipsFade() const { return kindFade_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Snapshot;
  class RowFactory;

  bool chatsInScope() const;
  void startFullLoadIfNeeded();
  void loadAllChats();
  static async::Task<void> fullLoad(ChatsOverview* self, std::weak_ptr<bool> alive);
  void onSearchChanged();
  void applyQuery();
  void scrollToTop();
  void render();
  void renderBody();
  void renderList();
  void renderFolders(const ChatListRows& rows);
  void renderControls(const ChatListRows& rows);
  void renderHeaderBlocks(const ChatListRows& rows);
  Gtk::Widget* emptyBlock(const ChatListRows& rows);
  void setFolderSync(const telegram_sources::TelegramSourceGroup& folder, std::vector<ChatListRow> rows, bool enabled);
  void openChannelSelection();
  void showSortMenu();
  bool onKey(GdkEventKey* event);
  void buildChatArea();

  state::ProviderContainer& container_;
  ChatsOverviewInputs inputs_;
  std::shared_ptr<const LibraryState> state_;
  std::shared_ptr<const std::vector<telegram_sources::TelegramChat>> loaded_;
  ChatListFilters filters_;
  ChatTitleFolds folds_;
  std::shared_ptr<Snapshot> snapshot_;
  bool loading_ = false;
  std::exception_ptr loadError_;
  std::uint64_t generation_ = 0;
  int fullLoads_ = 0;
  std::unique_ptr<async::Timer> debounce_;
  double width_ = 0;
  double sideInset_ = 16;
  bool wide_ = false;
  std::string folderSignature_;
  // What the controls and the banner were last set for.
  std::string controlsSignature_;
  const LibraryState* bannerState_ = nullptr;
  std::optional<std::pair<int, int>> listPadding_;
  std::unique_ptr<ChatRowActions> actions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  CollectionChips* chips_ = nullptr;
  Gtk::Box* bodySlot_ = nullptr;
  Gtk::Widget* body_ = nullptr;
  std::optional<LibraryCollection> bodyCollection_;
  Gtk::Stack* chatStack_ = nullptr;
  Gtk::Box* chatArea_ = nullptr;
  Gtk::Box* folderColumnSlot_ = nullptr;
  Gtk::Box* libraryStateSlot_ = nullptr;
  widgets::PullToRefresh* refresher_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<widgets::SnapshotListModel<const ChatListRow*>> model_;
  // The memory of rows shown before, for the next filter.
  std::vector<const ChatListRow*> spareRows_;
  Gtk::Box* header_ = nullptr;
  Gtk::Button* channelRow_ = nullptr;
  Gtk::Label* channelLabel_ = nullptr;
  Gtk::Box* searchSection_ = nullptr;
  Gtk::Entry* search_ = nullptr;
  Gtk::Box* folderStripSlot_ = nullptr;
  Gtk::Widget* folderTabs_ = nullptr;
  std::vector<SelectableTab*> kindChips_;
  EdgeFade* kindFade_ = nullptr;
  Gtk::Button* archive_ = nullptr;
  Gtk::Button* sort_ = nullptr;
  SyncStatusBanner* banner_ = nullptr;
  Gtk::Box* blocksSlot_ = nullptr;
  std::string blocksSignature_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::library
