#pragma once

// The Search tab: a field with its suggestions and scope chips, then one scroll list whose rows are
// the sections of the state (chats, playlists, the Telegram offer, the media results) and whose
// trailing block is the idle content, a state block or the paging footer.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"
#include "features/search/application/search_screen_state.h"
#include "features/search/application/search_sections.h"

namespace Gtk {
class Entry;
class Label;
class Revealer;
class ScrolledWindow;
}  // namespace Gtk

namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class VirtualList;
template <typename T>
class VectorListModel;
}  // namespace corvanta::widgets
namespace corvanta::directory {
class DirectoryTopicRequests;
struct DirectoryPage;
}
namespace corvanta::library {
class MediaSelectionHost;
}

namespace corvanta::search {

struct SearchScreenArgs {
  std::optional<std::string> initialQuery;
  std::optional<library::MediaKind> initialKind;
  std::shared_ptr<directory::DirectoryTopicRequests> topicRequests;
  std::function<void(const library::MediaItem&, std::vector<library::MediaItem>)> onPlay;
  std::function<void(const telegram_sources::TelegramChatSummary&)> onOpenChat;
  std::function<void(const playlists::Playlist&)> onOpenPlaylist;
  std::function<void()> onOpenChats;
  // Saves the search as a Home shelf; fails as the library does.
  std::function<async::Task<void>(std::string name, telegram_sources::ShelfQuery query)> saveShelf;
  // Whether the Telegram pass may be offered (the feature is not switched off). Without one the
  // screen asks the client configuration; either way a new configuration shows or hides the offer.
  std::function<bool()> telegramSearchEnabled;
  // The shell's favourite toggle, offered by the selection's batch actions.
  std::function<async::Task<void>(library::MediaItem)> onToggleFavorite;
  // The field's text saved under "query" by the shell's restoration (empty: nothing restored).
  std::string restoredQuery;
  // Work that outlives the tab's widgets (a join's product event, a sent suggestion's snack bar):
  // the shell's scope. Without one the screen's own scope is used.
  async::TaskScope* longLivedScope = nullptr;
};

class SearchScreen : public Gtk::Box {
 public:
  SearchScreen(state::ProviderContainer& container, SearchPorts ports, SearchScreenArgs args);
  ~SearchScreen() override;

  SearchScreenState& model() { return *model_; }
  Gtk::Entry& field();
  // The field's text, for the shell's restoration under "query".
  const std::string& queryText() const { return model_->text(); }
  library::MediaSelectionHost& selectionHost();
  const SearchLayout& layout() const { return layout_; }
  // Asks for a shelf name and saves the search.
  void shelfThisSearch();

 private:
  struct Parts;
  void render();
  void renderHeader();
  void renderRows();
  void renderTrailing();
  void renderRecent();
  // Follows the active genre's directory page; true when it has listings to show.
  bool watchGenreChannels();
  void refreshGenreChannels();
  void openSuggestionSheet();
  void activateRow(std::size_t index);
  std::string rowName(std::size_t index) const;
  std::string rowDescription(Gtk::Widget& row, std::size_t index) const;
  Gtk::Widget* telegramOffer();
  bool onKey(GdkEventKey* event);
  std::vector<library::MediaItem> queueFor(const library::MediaItem& item) const;
  // Plays the item within the results of its kind.
  void play(const library::MediaItem& item);
  void toggleFavorite(const library::MediaItem& item);
  bool telegramSearchEnabled() const;
  void applyPadding(int width);
  static async::Task<void> saveSearchFlow(SearchScreen* self);
  static async::Task<void> favoriteFlow(SearchScreen* self, library::MediaItem item);

  state::ProviderContainer& container_;
  SearchScreenArgs args_;
  std::unique_ptr<SearchScreenState> model_;
  std::unique_ptr<Parts> parts_;
  SearchLayout layout_;
  SearchScreenState::ChatMatches chats_;
  std::vector<playlists::Playlist> playlists_;
  state::Subscription configWatch_;
  int padding_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;  // last: a save in flight is dropped with the screen
};

// The Search tab of the signed-in shell for `userId`, wired to the library, the playlists and the
// link handling.
SearchScreen* buildSearchTab(state::ProviderContainer& container, const std::string& userId,
                             SearchScreenArgs args);

// The shelf a saved search becomes: the query and the scope's kind, newest first.
telegram_sources::ShelfQuery shelfQueryOf(const std::string& query, SearchScope scope);

}  // namespace corvanta::search
