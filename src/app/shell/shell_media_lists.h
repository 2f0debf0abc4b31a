#pragma once

// The shell's media lists and the callbacks that open them: one builder of the media list screen
// with the shell's defaults (every list plays through the shelf-queue play), the pages of the
// restorable content routes (chat, artist, recent, shelf, folder, saved search, category, new from
// channels), the openers that push those routes, the lists pushed without restoration (copies, a
// chat around a date, given media), and the item callbacks (its source chat, artist, copies).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/domain/content_route.h"
#include "core/async/task.h"
#include "core/time/date_time.h"
#include "features/library/domain/library_state.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist_results.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace Gtk {
class Widget;
}

namespace corvanta::directory {
class DirectoryTopicRequests;
}
namespace corvanta::navigation {
struct IncomingLink;
}
namespace corvanta::playlists {
class Playlist;
}
namespace corvanta::search {
struct SearchScreenArgs;
}

namespace corvanta::shell {

class AppShell;

// The failure of an incoming media page whose link changed, was cleared or left the user.
inline constexpr const char* kIncomingDestinationChanged = "The incoming destination changed";

// One page of a shell list: (kind, offset, filter text or none, sort).
using ShellPageLoader = std::function<async::Task<std::vector<library::MediaItem>>(
    library::MediaKind kind, int offset, std::optional<std::string> query, library::MediaSort sort)>;

// The settings of one shell list; what is not given takes the shell's default.
struct ShellListSpec {
  std::string title;
  ShellPageLoader loadPage;
  bool allowFavorite = true;
  Gtk::Widget* header = nullptr;
  Gtk::Widget* footer = nullptr;
  std::optional<library::MediaKind> initialKind;
  std::optional<int> maxItems;
  std::function<playlists::PlaylistMediaQuery(std::optional<std::string> query, library::MediaSort sort)> playlistQuery;
  bool searchable = false;
  bool showKindSelector = false;
  bool showSource = true;
};

// The service's sort text of a list's sort: "oldest", "title", "artist", else "recent".
std::string playlistSortText(library::MediaSort sort);
// The chat a media item came from, as its source chat page opens it.
telegram_sources::TelegramChatSummary sourceChatOf(const library::MediaItem& item);
// The two weeks around a publication time: (published after, published before).
std::pair<time::DateTime, time::DateTime> weekEitherSide(const time::DateTime& publishedAt);

class ShellMediaLists {
 public:
  explicit ShellMediaLists(AppShell& shell);

  async::Task<std::string> currentAccessToken();

  // A shell list (a managed widget).
  Gtk::Widget* homeMediaListScreen(ShellListSpec spec);
  // Pushes a list of given media on the content navigator (not restored); completes when it closes.
  async::Task<void> pushHomeMediaList(ShellPageLoader loader, std::string title,
                                      std::optional<library::MediaKind> initialKind = std::nullopt,
                                      std::optional<int> maxItems = std::nullopt, bool showKindSelector = false);

  // The page of a restorable content route.
  Gtk::Widget* contentPage(const ContentRoute& route);

  // Library collections of media (songs, videos) embedded in the tab.
  Gtk::Widget* libraryCollectionList(library::LibraryCollection collection);

  // The item callbacks.
  async::Task<void> openMediaSource(library::MediaItem item);
  async::Task<void> pushMediaSource(library::MediaItem item);
  async::Task<void> openChatMedia(telegram_sources::TelegramChatSummary chat, bool isOffline);
  void openChatFromSearch(const telegram_sources::TelegramChatSummary& chat);
  void openChatFromNotifications(std::int64_t chatId, std::string title);
  async::Task<void> openArtist(std::string name, library::MediaKind kind);
  async::Task<void> openArtistMedia(library::MediaItem item);
  async::Task<void> openMediaCopies(library::MediaItem item);
  async::Task<void> openChatAroundDate(library::MediaItem item);

  // Opens the media of a media or message link on the content navigator (one item at most).
  void openIncomingMedia(const navigation::IncomingLink& link);

  // The search screen's callbacks, for the Search tab and the search page.
  search::SearchScreenArgs searchScreenArgs();
  // The topic the Search tab's directory is asked to show.
  const std::shared_ptr<directory::DirectoryTopicRequests>& searchTopics();
  // Shows the Search tab on the directory's music topic.
  void openSearchMusic();
  // Pushes the search page opened on the text and kind (not restored); returns at once.
  void searchEverywhere(std::string query, library::MediaKind kind);
  // The merged media of a playlist shelf, or its picker when none of its playlists is left.
  async::Task<void> openPlaylistShelf(std::string shelfKey = "playlist_merge");
  // A "custom:" shelf is titled by its source group while the library holds it.
  std::string playlistShelfTitle(const std::string& shelfKey);
  // The playlist page (the shell's callbacks around the playlist screen).
  Gtk::Widget* playlistDetailScreen(const playlists::Playlist& playlist);
  // The page of a restored playlist route: follows the playlists list.
  Gtk::Widget* restoredPlaylistPage(const std::string& playlistId);
  // Pushes the month recap on the root navigator; none: the screen's own month.
  void openMonthRecap(std::optional<std::string> month = std::nullopt);
  // Plays never-played audio, shuffled, with the player opened.
  async::Task<void> playUnplayed();

  // The openers of the restorable lists; each returns at once.
  void openPlaylist(const playlists::Playlist& playlist);
  void openRecent(library::MediaKind kind);
  void openShelfList(std::string shelfKey, library::MediaKind kind);
  void openHomeMediaList(std::string title, std::optional<std::vector<std::int64_t>> chatIds, library::MediaKind kind);
  void openCategoryMediaList(std::string category, library::MediaKind kind);
  void openNewFromChannels(library::MediaKind kind, time::DateTime lastVisit);
  void openSavedSearch(const telegram_sources::TelegramSourceGroup& group);

  // The pages of the content routes.
  Gtk::Widget* chatMediaList(const telegram_sources::TelegramChatSummary& chat, bool offline);
  Gtk::Widget* artistMediaList(const std::string& artist, library::MediaKind kind);
  Gtk::Widget* recentMediaList(library::MediaKind kind);
  Gtk::Widget* shelfMediaList(const std::string& shelfKey, library::MediaKind kind);
  Gtk::Widget* folderMediaList(const std::string& title, std::optional<std::vector<std::int64_t>> chatIds,
                               library::MediaKind kind);
  Gtk::Widget* savedSearchMediaList(const std::string& title, const telegram_sources::ShelfQuery& query);
  Gtk::Widget* categoryMediaList(const std::string& category, library::MediaKind kind);
  Gtk::Widget* newFromChannelsMediaList(library::MediaKind kind, time::DateTime seen);

  // The loaders, for the pages above and for tests.
  ShellPageLoader chatLoader(std::int64_t chatId);
  ShellPageLoader copiesLoader(library::MediaItem item);
  ShellPageLoader aroundDateLoader(library::MediaItem item);
  ShellPageLoader artistLoader(std::string artist);
  ShellPageLoader recentLoader();
  ShellPageLoader shelfLoader(std::string shelfKey);
  ShellPageLoader folderLoader(std::optional<std::vector<std::int64_t>> chatIds);
  ShellPageLoader categoryLoader(std::string category);
  ShellPageLoader newFromChannelsLoader(time::DateTime seen);

 private:
  bool libraryOffline() const;
  AppShell& shell_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<directory::DirectoryTopicRequests> searchTopics_;
};

}  // namespace corvanta::shell
