/*
 * Builds the shell's media list pages and the ways into them. Most openers push a plain-data
 * route, which contentPage later turns into a page; copies, items around a date, merged playlists,
 * incoming links and search everywhere push a finished widget instead. A list page is fed by a
 * ShellPageLoader, a function from kind, offset, filter text and sort to one page of items, and
 * the same loader is handed to the play queue so that playback continues where the shown page
 * ends. The loaders find the library controller when a page is asked for, not when the list is
 * built. Work that resumes after a wait, or runs from a page above the shell, first tests a weak
 * copy of alive_ before it touches the shell.
 */
#include "app/shell/shell_media_lists.h"

#include <gtkmm.h>

#include <algorithm>
#include <random>

#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_playback.h"
#include "app/shell/shell_playback_wiring.h"
#include "app/shell/shell_screens.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "core/config/remote_config_controller.h"
#include "core/async/shared_result.h"
#include "core/localization/text_direction.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/state/controller_future.h"
#include "core/time/secure_random.h"
#include "core/widgets/watch_binding.h"
#include "features/directory/presentation/directory_view.h"
#include "features/home/application/playlist_shelf_store.h"
#include "features/home/application/home_shelves.h"
#include "features/home/application/recent_plays_store.h"
#include "features/home/presentation/home_media_list_screen.h"
#include "features/home/presentation/home_screen_texts.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/library_search_index.h"
#include "features/library/presentation/chat_index_footer.h"
#include "features/library/presentation/chat_media_header.h"
#include "features/library/presentation/library_collection_support.h"
#include "features/library/domain/media_mapping.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/search/presentation/search_screen.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"
#include "features/telegram_sources/data/telegram_sources_repository.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {

namespace ts = telegram_sources;
using library::MediaItem;
using library::MediaKind;
using library::MediaSort;
using MediaList = std::vector<MediaItem>;

namespace {

// The page size passed to the library by the loaders here, so the second page starts at offset 50.
// It is also the item cap of the new-from-channels list, whose loader has a single page; the two
// must stay equal or that list would be cut short or promise more than it can load.
constexpr int kShellPage = 50;
// 7 x 24 x 3600 = 604800. The week is a fixed span of seconds added to an instant, so across a
// daylight-saving change the local clock time of the result shifts by an hour.
constexpr std::chrono::seconds kWeek{604800};

// Looks the controller up by the shell's current user id on each call. Loaders call this per page
// instead of keeping the reference, so they hold only the shell pointer.
library::LibraryController& libraryOf(AppShell& shell) {
  auto& context = shell.context();
  return context.container().controller(library::libraryControllerProvider(context.userId()));
}

// Completes the key of a shelf title: "recent" stays "recent" for audio and becomes "recent:video"
// for video. The loaders get the key without the suffix, because they are told the kind
// separately.
const char* kindSuffix(MediaKind kind) { return kind == MediaKind::video ? ":video" : ""; }

// Starting an item plays the shown list; the queue keeps paging through the same list in the
// item's kind, with the same filter text and sort.
home::MediaListPlay listPlayOf(AppShell* shell, ShellPageLoader loader) {
  // Filter text and sort arrive with the tap, not when the page is built, so the queue follows
  // what the list showed at that moment.
  return [shell, loader](MediaItem item, MediaList list, std::optional<std::string> query,
                         MediaSort sort) -> async::Task<void> {
    // Read at the tap rather than at construction, since the callback may be filled in after the
    // page was made.
    const auto& play = shell->context().play().playShelfQueue;
    if (!play) {
      // Before the shell hands over its play callbacks the list plays on the controller itself.
      auto direct = home::playMediaListDirectly(shell->context().container());
      co_await direct(std::move(item), std::move(list), std::move(query), sort);
      co_return;
    }
    ShelfPlayOptions playOptions;
    // Taken before the item is moved into the play call below.
    const MediaKind kind = item.kind();
    // The kind is fixed to that of the tapped item: starting a video in a list that can show both
    // kinds keeps loading videos, even if the page is switched to audio later. The queue counts in
    // 64 bits and the loader in int, hence the cast.
    playOptions.loadMore = [loader, kind, query, sort](std::int64_t offset) {
      return loader(kind, static_cast<int>(offset), query, sort);
    };
    co_await play(std::move(item), std::move(list), std::move(playOptions));
  };
}

}  // namespace

// The sort names a playlist query understands. Sorts without a name of their own, such as played
// and unplayed, become "recent".
std::string playlistSortText(MediaSort sort) {
  switch (sort) {
    case MediaSort::oldest:
      return "oldest";
    case MediaSort::title:
      return "title";
    case MediaSort::artist:
      return "artist";
    default:
      return "recent";
  }
}

namespace {

// A list's "add all to a playlist" query: the list's own scope with the shown filter and sort.
auto playlistQueryWithin(playlists::PlaylistMediaQuery scope) {
  // The scope is copied on each call and the filter set on the copy. Writing into the captured
  // scope would carry one call's filter text into the next.
  return [scope = std::move(scope)](std::optional<std::string> query, MediaSort sort) {
    playlists::PlaylistMediaQuery q = scope;
    q.query = std::move(query);
    q.sort = playlistSortText(sort);
    return q;
  };
}

}  // namespace

// Rebuilds a chat summary from what the item itself knows, without asking the library. A missing
// title becomes empty, a kind other than "channel" or "group", or none at all, becomes private,
// and the media count stays at its default.
ts::TelegramChatSummary sourceChatOf(const MediaItem& item) {
  ts::TelegramChatSummary::Fields fields;
  fields.id = item.chatId();
  fields.title = item.sourceTitle().value_or(std::string());
  const std::string kind = item.sourceKind().value_or(std::string());
  fields.kind = kind == "channel" ? ts::TelegramChatKind::channel
                : kind == "group" ? ts::TelegramChatKind::group
                                  : ts::TelegramChatKind::private_;
  return ts::TelegramChatSummary(std::move(fields));
}

// Returns the earlier bound first, then the later one. An item of 15 March 12:00 UTC gives 8 March
// 12:00 and 22 March 12:00.
std::pair<time::DateTime, time::DateTime> weekEitherSide(const time::DateTime& publishedAt) {
  const auto at = publishedAt.instant();
  // Keeps the bounds in the same form as the input, UTC or local, so the query does not mix the
  // two.
  const auto make = publishedAt.isUtc() ? &time::DateTime::utc : &time::DateTime::local;
  return {make(at - kWeek), make(at + kWeek)};
}

ShellMediaLists::ShellMediaLists(AppShell& shell) : shell_(shell) {}

// Asks for the token anew on each call. Pages and repositories are given this as a callback rather
// than a token string, so a page that stays open for long does not hold on to an old one.
async::Task<std::string> ShellMediaLists::currentAccessToken() {
  return library::accessTokenOf(shell_.context().container())();
}

// Offline means that a library state exists and reports the connection as unavailable. While no
// state has loaded yet the answer is false, so a chat opened early gets the online page with its
// sync line and footer.
bool ShellMediaLists::libraryOffline() const {
  auto& context = shell_.context();
  const auto* state = context.container().read(library::libraryControllerProvider(context.userId())).valueOrNull();
  return state && state->connectionState() == library::LibraryConnectionState::unavailable;
}

// Turns a ShellListSpec into a full-page list and adds what these pages share: user, token, play,
// favourite and search-everywhere callbacks. The widget is managed, so the container it is packed
// into owns it.
Gtk::Widget* ShellMediaLists::homeMediaListScreen(ShellListSpec spec) {
  AppShell* shell = &shell_;
  home::HomeMediaListOptions options;
  options.title = std::move(spec.title);
  options.loadPage = spec.loadPage;
  options.userId = shell_.context().userId();
  options.getAccessToken = [shell] { return shell->mediaLists().currentAccessToken(); };
  ShellPageLoader loader = spec.loadPage;
  // Play gets the same loader as the page. With a different one the queue would leave the shown
  // list after its first page.
  options.onPlay = listPlayOf(shell, loader);
  options.onToggleFavorite = [shell](MediaItem item) { return shell->library().toggleFavorite(std::move(item)); };
  options.maxItems = spec.maxItems;
  options.initialKind = spec.initialKind;
  options.showKindSelector = spec.showKindSelector;
  options.allowFavorite = spec.allowFavorite;
  options.showSource = spec.showSource;
  options.searchable = spec.searchable;
  options.onSearchEverywhere = [shell](std::string query, MediaKind kind) {
    shell->mediaLists().searchEverywhere(std::move(query), kind);
  };
  options.header = spec.header;
  options.footer = spec.footer;
  options.playlistQuery = spec.playlistQuery;
  options.embedded = false;
  return Gtk::make_managed<home::HomeMediaListScreen>(shell_.context().container(), std::move(options));
}

// Pushes the list as a plain page without a route, so nothing describes how to rebuild it. The
// task does not end with the push: it stays suspended until the page's callback settles the
// result.
async::Task<void> ShellMediaLists::pushHomeMediaList(ShellPageLoader loader, std::string title,
                                                     std::optional<MediaKind> initialKind, std::optional<int> maxItems,
                                                     bool showKindSelector) {
  ShellListSpec spec;
  spec.title = std::move(title);
  spec.loadPage = std::move(loader);
  spec.initialKind = initialKind;
  spec.maxItems = maxItems;
  spec.showKindSelector = showKindSelector;
  Gtk::Widget* page = homeMediaListScreen(std::move(spec));
  // Shared between the page's callback and this coroutine, because either of them may be the last
  // to need it.
  auto closed = std::make_shared<async::SharedResult<void>>();
  shell_.navigation().pushInside(*page, "media_list", [closed] { closed->settle({}); });
  co_await async::SharedResult<void>::wait(closed);
}

// Turns a route back into its page, using only the data the route carries and what the library
// holds now. The last branch takes the playlist route; a new route type without a branch of its
// own would also land there, and fail to compile unless it has an id.
Gtk::Widget* ShellMediaLists::contentPage(const ContentRoute& route) {
  return std::visit(
      [this](const auto& r) -> Gtk::Widget* {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, ChatContentRoute>) {
          ts::TelegramChatSummary::Fields fields;
          fields.id = r.id;
          fields.title = r.title;
          fields.kind = r.kind;
          fields.mediaCount = r.mediaCount;
          // The offline flag is the one stored when the chat was opened; it is not looked up again
          // here.
          return chatMediaList(ts::TelegramChatSummary(std::move(fields)), r.offline);
        } else if constexpr (std::is_same_v<T, ArtistContentRoute>) {
          return artistMediaList(r.name, r.kind);
        } else if constexpr (std::is_same_v<T, RecentContentRoute>) {
          return recentMediaList(r.kind);
        } else if constexpr (std::is_same_v<T, ShelfContentRoute>) {
          return shelfMediaList(r.shelfKey, r.kind);
        } else if constexpr (std::is_same_v<T, FolderContentRoute>) {
          return folderMediaList(r.title, r.chatIds, r.kind);
        } else if constexpr (std::is_same_v<T, SavedSearchContentRoute>) {
          return savedSearchMediaList(r.title, r.filters);
        } else if constexpr (std::is_same_v<T, CategoryContentRoute>) {
          return categoryMediaList(r.category, r.kind);
        } else if constexpr (std::is_same_v<T, NewFromChannelsContentRoute>) {
          return newFromChannelsMediaList(r.kind, r.seen);
        } else {
          return restoredPlaylistPage(r.id);
        }
      },
      route);
}

// The list shown inside the Library tab. Videos start on the video kind, while the other
// collections start on audio. It is built without homeMediaListScreen because it is embedded, has
// no title and offers shuffle.
Gtk::Widget* ShellMediaLists::libraryCollectionList(library::LibraryCollection collection) {
  AppShell* shell = &shell_;
  const MediaKind initial = collection == library::LibraryCollection::videos ? MediaKind::video : MediaKind::audio;
  home::HomeMediaListOptions options;
  // The whole library of the asked kind.
  ShellPageLoader loader = folderLoader(std::nullopt);
  options.loadPage = loader;
  options.userId = shell_.context().userId();
  options.getAccessToken = [shell] { return shell->mediaLists().currentAccessToken(); };
  options.onPlay = listPlayOf(shell, loader);
  options.onToggleFavorite = [shell](MediaItem item) { return shell->library().toggleFavorite(std::move(item)); };
  options.initialKind = initial;
  options.searchable = true;
  // Searching the whole library's list has nowhere wider to go: no search-everywhere.
  options.onShuffle = [shell](MediaKind kind) {
    // Does nothing until the shell has handed over its play callbacks. The empty outcome handler
    // drops a failure of the shuffle here.
    if (const auto& play = shell->context().play().shufflePlayLibrary)
      async::spawn(shell->context().mounted(), play(kind), [](async::Outcome<void>) {});
  };
  options.embedded = true;
  return Gtk::make_managed<home::HomeMediaListScreen>(shell_.context().container(), std::move(options));
}

// ---- the item callbacks ----

async::Task<void> ShellMediaLists::openMediaSource(MediaItem item) {
  // The player page sits on the navigator that holds the shell: closing it shows the chat.
  if (shell_.playback().playback().playerRouteOpen()) {
    // This function is not a coroutine, so the player page is popped as soon as it is called,
    // before anyone awaits the returned task. Popping first lets the chat page appear in the shell
    // rather than behind the player.
    if (auto* root = shell_.context().rootNavigator()) root->pop();
  }
  return pushMediaSource(std::move(item));
}

async::Task<void> ShellMediaLists::pushMediaSource(MediaItem item) {
  return openChatMedia(sourceChatOf(item), libraryOffline());
}

// Completes right after the push, unlike pushHomeMediaList, which waits for the page to close. The
// summary is taken apart into plain fields so that the route can be kept and rebuilt.
async::Task<void> ShellMediaLists::openChatMedia(ts::TelegramChatSummary chat, bool isOffline) {
  shell_.navigation().pushRestorableInside(
      ChatContentRoute{chat.id(), chat.title(), chat.kind(), chat.mediaCount(), isOffline});
  co_return;
}

void ShellMediaLists::openChatFromSearch(const ts::TelegramChatSummary& chat) {
  const bool offline = libraryOffline();
  // The Chats tab is selected before the chat is pushed, so the push happens with that tab
  // current. In the other order the push would be made from the tab the user is leaving.
  shell_.navigation().selectDestination(static_cast<int>(ShellTab::chats));
  async::spawn(shell_.context().mounted(), openChatMedia(chat, offline));
}

// A notification gives only an id and a title, so the chat is taken to be a channel and its media
// count stays at the default.
void ShellMediaLists::openChatFromNotifications(std::int64_t chatId, std::string title) {
  const bool offline = libraryOffline();
  shell_.navigation().selectDestination(static_cast<int>(ShellTab::chats));
  ts::TelegramChatSummary::Fields fields;
  fields.id = chatId;
  fields.title = std::move(title);
  fields.kind = ts::TelegramChatKind::channel;
  async::spawn(shell_.context().mounted(), openChatMedia(ts::TelegramChatSummary(std::move(fields)), offline));
}

async::Task<void> ShellMediaLists::openArtist(std::string name, MediaKind kind) {
  shell_.navigation().pushRestorableInside(ArtistContentRoute{std::move(name), kind});
  co_return;
}

async::Task<void> ShellMediaLists::openArtistMedia(MediaItem item) { return openArtist(item.artist(), item.kind()); }

async::Task<void> ShellMediaLists::openMediaCopies(MediaItem item) {
  // Title and kind are copied out first: the item is moved into the loader in the same call below,
  // and the order in which arguments are evaluated is not fixed.
  std::string title = localization::bidiIsolate(item.title());
  const MediaKind kind = item.kind();
  return pushHomeMediaList(copiesLoader(std::move(item)), std::move(title), kind);
}

async::Task<void> ShellMediaLists::openChatAroundDate(MediaItem item) {
  // An item without a publication date opens nothing. aroundDateLoader reads the date without
  // testing it, so this check must stay ahead of it.
  if (!item.publishedAt()) co_return;
  // Names the chat, or the item itself when its source has no title.
  std::string title = localization::bidiIsolate(item.sourceTitle().value_or(item.title()));
  const MediaKind kind = item.kind();
  co_await pushHomeMediaList(aroundDateLoader(std::move(item)), std::move(title), kind, std::nullopt, true);
}

// ---- the loaders ----

ShellPageLoader ShellMediaLists::chatLoader(std::int64_t chatId) {
  AppShell* shell = &shell_;
  return [shell, chatId](MediaKind kind, int offset, std::optional<std::string> query, MediaSort sort) {
    return libraryOf(*shell).loadChatMediaPage(chatId, kind, kShellPage, offset, std::move(query), sort);
  };
}

ShellPageLoader ShellMediaLists::copiesLoader(MediaItem item) {
  // Kind, filter text and sort from the page are ignored: the library decides which copies the
  // item has.
  AppShell* shell = &shell_;
  // The copies come whole: a second page is never asked for.
  return [shell, item](MediaKind, int offset, std::optional<std::string>, MediaSort) -> async::Task<MediaList> {
    // Pages and queues go on asking with a growing offset. Without the empty answer the same
    // copies would be appended again.
    if (offset > 0) co_return MediaList{};
    co_return co_await libraryOf(*shell).loadCopies(item);
  };
}

ShellPageLoader ShellMediaLists::aroundDateLoader(MediaItem item) {
  AppShell* shell = &shell_;
  // Needs an item with a publication date. Pages run oldest first whatever sort is asked for, so
  // the list reads as the chat did during those two weeks; the filter text is ignored.
  return [shell, item](MediaKind kind, int offset, std::optional<std::string>, MediaSort) {
    const auto [after, before] = weekEitherSide(*item.publishedAt());
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
    // One element holding the chat id. The round brackets matter: with braces the vector would
    // hold two ids, 1 and the chat's.
    q.chatIds = std::vector<std::int64_t>(1, item.chatId());
    q.publishedAfter = after;
    q.publishedBefore = before;
    q.sort = MediaSort::oldest;
    q.offset = offset;
    return libraryOf(*shell).searchMedia(std::move(q));
  };
}

ShellPageLoader ShellMediaLists::artistLoader(std::string artist) {
  AppShell* shell = &shell_;
  // The artist is fixed by the list, while filter text and sort come from the page and narrow or
  // order that artist's items.
  return [shell, artist](MediaKind kind, int offset, std::optional<std::string> query, MediaSort sort) {
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
    q.artist = artist;
    q.query = std::move(query);
    q.sort = sort;
    q.offset = offset;
    return libraryOf(*shell).searchMedia(std::move(q));
  };
}

// Recent plays come from the account's play store as one list of both kinds, so this loader
// filters by kind itself and has just one page. With 30 plays of which 12 are videos, the video
// list holds 12 items and offset 12 returns nothing.
ShellPageLoader ShellMediaLists::recentLoader() {
  AppShell* shell = &shell_;
  return [shell](MediaKind kind, int offset, std::optional<std::string>, MediaSort) -> async::Task<MediaList> {
    if (offset > 0) co_return MediaList{};
    auto& context = shell->context();
    const auto plays =
        co_await state::futureOf(&context.container(), &home::accountRecentPlaysProvider(context.userId()));
    MediaList out;
    for (const auto& item : plays)
      if (item.kind() == kind) out.push_back(item);
    co_return out;
  };
}

// Three kinds of shelf by key: long plays, rediscover, and played items for anything else. The
// page's filter text and sort are not used, as a shelf defines its own order.
ShellPageLoader ShellMediaLists::shelfLoader(std::string shelfKey) {
  AppShell* shell = &shell_;
  return [shell, shelfKey](MediaKind kind, int offset, std::optional<std::string>,
                           MediaSort) -> async::Task<MediaList> {
    auto& library = libraryOf(*shell);
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
    q.offset = offset;
    if (shelfKey == "long_plays") {
      // 1200 seconds are 20 minutes. Items whose duration is unknown are left out, since they
      // cannot be shown to be long enough.
      q.minDurationSeconds = 1200;
      q.knownDurationOnly = true;
    } else if (shelfKey == "rediscover") {
      // Rediscover is put together from chat summaries rather than one paged query, so it has a
      // single page of up to kShellPage items.
      if (offset > 0) co_return MediaList{};
      const auto* state = library.published();
      // Before the library has published a state there are no chat summaries to pick from; the
      // shelf is then empty rather than failed.
      if (!state) co_return MediaList{};
      co_return co_await home::rediscoverMedia(state->chatSummaries(), kind, &library, kShellPage);
    } else {
      // Also reached by a key that names none of the shelves above, so an unknown key shows played
      // items instead of an error.
      q.playedOnly = true;
      q.sort = MediaSort::played;
    }
    co_return co_await library.searchMedia(std::move(q));
  };
}

// With no chat ids the search covers the whole library, which is how the Library tab uses it. An
// empty vector is passed on as it is and not turned into "no restriction".
ShellPageLoader ShellMediaLists::folderLoader(std::optional<std::vector<std::int64_t>> chatIds) {
  AppShell* shell = &shell_;
  return [shell, chatIds](MediaKind kind, int offset, std::optional<std::string> query, MediaSort sort) {
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
    q.offset = offset;
    q.chatIds = chatIds;
    q.query = std::move(query);
    q.sort = sort;
    return libraryOf(*shell).searchMedia(std::move(q));
  };
}

namespace {

// Waits for the user's minimum-duration preference to be available. An empty answer goes into the
// query as no minimum.
async::Task<std::optional<std::int64_t>> minimumDurationOf(AppShell* shell) {
  co_return co_await state::controllerFutureOf(&shell->context().container(),
                                               &playback::minimumDurationControllerProvider);
}

}  // namespace

ShellPageLoader ShellMediaLists::categoryLoader(std::string category) {
  AppShell* shell = &shell_;
  return [shell, category](MediaKind kind, int offset, std::optional<std::string> query,
                           MediaSort sort) -> async::Task<MediaList> {
    // Awaited again for each page, so a changed preference takes effect with the next page loaded,
    // not just with the next list opened.
    const auto minimum = co_await minimumDurationOf(shell);
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
    q.offset = offset;
    q.category = category;
    q.query = std::move(query);
    q.sort = sort;
    q.minDurationSeconds = minimum;
    co_return co_await libraryOf(*shell).searchMedia(std::move(q));
  };
}

ShellPageLoader ShellMediaLists::newFromChannelsLoader(time::DateTime seen) {
  AppShell* shell = &shell_;
  return [shell, seen](MediaKind kind, int offset, std::optional<std::string>, MediaSort) -> async::Task<MediaList> {
    // One page only: the date filter runs after the search, so an offset into the filtered items
    // would not match an offset in the library.
    if (offset > 0) co_return MediaList{};
    const auto minimum = co_await minimumDurationOf(shell);
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
    q.category = std::string("channels");
    q.minDurationSeconds = minimum;
    const auto items = co_await libraryOf(*shell).searchMedia(std::move(q));
    // The limit applies before the date filter. If 50 channel items come back and 12 are newer
    // than the last visit, the list holds 12.
    co_return home::mediaPublishedAfter(items, seen);
  };
}

// ---- the pages of the content routes ----

Gtk::Widget* ShellMediaLists::chatMediaList(const ts::TelegramChatSummary& chat, bool offline) {
  auto& context = shell_.context();
  AppShell* shell = &shell_;
  const std::int64_t chatId = chat.id();
  // Stays null for an offline chat, and the header is given that null in place of a sync line.
  library::ChatFreshnessLine* freshness = nullptr;
  if (!offline) {
    freshness = Gtk::make_managed<library::ChatFreshnessLine>(context.container(), context.userId(), chatId, [shell, chatId] {
      // Again one element, not two: the retry concerns this chat alone, not the whole library.
      std::vector<std::int64_t> chats(1, chatId);
      return libraryOf(*shell).retrySync(std::move(chats));
    });
  }
  ShellListSpec spec;
  spec.title = chat.title();
  spec.header = Gtk::make_managed<library::ChatMediaHeader>(context.container(), context.userId(), chat, freshness);
  if (!offline) spec.footer = Gtk::make_managed<library::ChatIndexFooter>(context.container(), context.userId(), chatId);
  spec.showKindSelector = true;
  // An offline page drops the sync line, the index footer and the favourite button together; the
  // first two report on or start a sync.
  spec.allowFavorite = !offline;
  // Every item here comes from the same chat, so naming the source on each row would only repeat
  // the title.
  spec.showSource = false;
  spec.searchable = true;
  spec.loadPage = chatLoader(chatId);
  // "Add all to a playlist" works on a query, not on the loaded rows. Its scope must match the
  // loader's, or it would add items the page never shows.
  playlists::PlaylistMediaQuery inChat;
  inChat.chatId = chatId;
  spec.playlistQuery = playlistQueryWithin(std::move(inChat));
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::artistMediaList(const std::string& artist, MediaKind kind) {
  ShellListSpec spec;
  // An empty artist name stays an empty title rather than becoming a string of direction marks
  // around nothing.
  spec.title = artist.empty() ? std::string() : localization::bidiIsolate(artist);
  spec.initialKind = kind;
  spec.showKindSelector = true;
  spec.searchable = true;
  spec.loadPage = artistLoader(artist);
  playlists::PlaylistMediaQuery byArtist;
  byArtist.artist = artist;
  spec.playlistQuery = playlistQueryWithin(std::move(byArtist));
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::recentMediaList(MediaKind kind) {
  ShellListSpec spec;
  spec.title = home::systemShelfTitle(widgets::localizationsFor(shell_), std::string("recent") + kindSuffix(kind));
  spec.initialKind = kind;
  spec.loadPage = recentLoader();
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::shelfMediaList(const std::string& shelfKey, MediaKind kind) {
  ShellListSpec spec;
  // The title depends on the kind, the loader does not: "long_plays" with video asks for the title
  // of "long_plays:video" and loads by "long_plays".
  spec.title = home::systemShelfTitle(widgets::localizationsFor(shell_), shelfKey + kindSuffix(kind));
  spec.initialKind = kind;
  spec.loadPage = shelfLoader(shelfKey);
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::folderMediaList(const std::string& title, std::optional<std::vector<std::int64_t>> chatIds,
                                              MediaKind kind) {
  ShellListSpec spec;
  spec.title = title;
  spec.searchable = true;
  spec.initialKind = kind;
  spec.loadPage = folderLoader(chatIds);
  // Without chat ids there is no scope to describe, so no playlist query is set for a list of the
  // whole library.
  if (chatIds) {
    playlists::PlaylistMediaQuery inChats;
    inChats.chatIds = *chatIds;
    spec.playlistQuery = playlistQueryWithin(std::move(inChats));
  }
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::savedSearchMediaList(const std::string& title, const ts::ShelfQuery& query) {
  AppShell* shell = &shell_;
  ShellListSpec spec;
  spec.title = title;
  spec.searchable = true;
  // Compared as optionals, so an unset kind is simply unequal to "video" and falls to audio, as
  // any other value does.
  spec.initialKind = query.kind() == std::optional<std::string>("video") ? MediaKind::video : MediaKind::audio;
  spec.loadPage = [shell, query](MediaKind, int offset, std::optional<std::string>, MediaSort) {
    return libraryOf(*shell).searchShelf(query, kShellPage, offset);
  };
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::categoryMediaList(const std::string& category, MediaKind kind) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(shell_);
  ShellListSpec spec;
  // "channels" and any category not named here get the channels title.
  spec.title = category == "groups"    ? texts.homeGroupsShelf()
               : category == "private" ? texts.homePrivateShelf()
                                       : texts.homeChannelsShelf();
  spec.searchable = true;
  spec.initialKind = kind;
  spec.loadPage = categoryLoader(category);
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::newFromChannelsMediaList(MediaKind kind, time::DateTime seen) {
  ShellListSpec spec;
  spec.title = widgets::localizationsFor(shell_).homeNewFromChannels();
  spec.initialKind = kind;
  // Matches the loader's single page of 50, so the list does not look for more.
  spec.maxItems = kShellPage;
  spec.loadPage = newFromChannelsLoader(seen);
  return homeMediaListScreen(std::move(spec));
}

// ---- incoming media ----

void ShellMediaLists::openIncomingMedia(const navigation::IncomingLink& link) {
  // Opens a one-item page for a link and resolves the link while the page is already showing. The
  // link controller's generation ties the two together: it tells whether this link is still the
  // current one when the answer arrives or the page closes.
  auto& context = shell_.context();
  state::ProviderContainer* container = &context.container();
  auto& links = container->controller(navigation::incomingLinkControllerProvider);
  const std::string userId = context.userId();
  links.bind(userId);
  // Read after bind, so that whatever bind does to the counter is already included in the number
  // kept.
  const std::uint64_t generation = links.generation();
  // Pages above the shell, such as the player, are closed first; otherwise the new page would open
  // underneath them.
  if (auto* root = context.rootNavigator(); root && root->depth() > 1) root->popToFirst();

  const bool isMessage = link.destination == navigation::LinkDestination::message;
  const std::string id = link.id.value_or(std::string());
  // Holds the resolved item for all copies of the loader: the page and the queue each get a copy,
  // and they share this pointer. It stays empty after a failure, so the next request tries again.
  auto resolved = std::make_shared<std::optional<MediaList>>();
  auto life = std::weak_ptr<bool>(alive_);
  AppShell* shell = &shell_;
  ShellListSpec spec;
  spec.title = widgets::localizationsFor(shell_).library();
  spec.maxItems = 1;
  spec.showKindSelector = true;
  spec.loadPage = [shell, container, userId, generation, isMessage, id, resolved, life](
                      MediaKind, int offset, std::optional<std::string>, MediaSort) -> async::Task<MediaList> {
    if (offset > 0) co_return MediaList{};
    // Must come before the generation check below. After a success the link has been cleared, and
    // a reload that went through the check again could fail although the item is known.
    if (*resolved) co_return **resolved;
    const std::string token = co_await shell->mediaLists().currentAccessToken();
    auto repository = container->read(telegram_sources::telegramSourcesRepositoryProvider);
    std::vector<telegram_sources::TelegramIndexedMedia> records;
    if (isMessage)
      records = co_await repository->resolveMessage(token, id);
    else
      records = co_await repository->getMedia(token, id);
    auto& links = container->controller(navigation::incomingLinkControllerProvider);
    // Tested after the requests, because during the wait the shell may have gone, a newer link may
    // have arrived or the user may have changed. The late answer is then dropped as an error
    // instead of being shown for the wrong link or account.
    if (life.expired() || links.generation() != generation || !links.belongsTo(userId))
      throw std::runtime_error(kIncomingDestinationChanged);
    MediaList items;
    for (const auto& record : records) items.push_back(library::mediaItemFromTelegram(record));
    *resolved = items;
    // Cleared on success only; a request that throws leaves the link with the controller.
    links.clear();
    co_return items;
  };
  Gtk::Widget* page = homeMediaListScreen(std::move(spec));
  shell_.navigation().pushInside(*page, {}, [container, generation, life] {
    if (life.expired()) return;
    // Closing the page gives the link up even if it was never resolved, but only while the
    // generation is still this page's. Otherwise a newer link would be wiped by the old page
    // closing.
    auto& links = container->controller(navigation::incomingLinkControllerProvider);
    if (links.generation() == generation) links.clear();
  });
}

// ---- the openers ----

void ShellMediaLists::openRecent(MediaKind kind) { shell_.navigation().pushRestorableInside(RecentContentRoute{kind}); }

void ShellMediaLists::openShelfList(std::string shelfKey, MediaKind kind) {
  // This opener and its neighbours only describe the page; contentPage builds it from the route,
  // so a restored page and a fresh one take the same path.
  shell_.navigation().pushRestorableInside(ShelfContentRoute{std::move(shelfKey), kind});
}

void ShellMediaLists::openHomeMediaList(std::string title, std::optional<std::vector<std::int64_t>> chatIds,
                                        MediaKind kind) {
  shell_.navigation().pushRestorableInside(FolderContentRoute{std::move(title), std::move(chatIds), kind});
}

void ShellMediaLists::openCategoryMediaList(std::string category, MediaKind kind) {
  shell_.navigation().pushRestorableInside(CategoryContentRoute{std::move(category), kind});
}

void ShellMediaLists::openNewFromChannels(MediaKind kind, time::DateTime lastVisit) {
  // The time of the last visit travels in the route, so a rebuilt page compares with the same
  // moment and not with a later visit.
  shell_.navigation().pushRestorableInside(NewFromChannelsContentRoute{kind, lastVisit});
}

void ShellMediaLists::openSavedSearch(const ts::TelegramSourceGroup& group) {
  // A group without filters is not a saved search, and the route below reads the filters without
  // testing them.
  if (!group.filters()) return;
  shell_.navigation().pushRestorableInside(
      SavedSearchContentRoute{localization::bidiIsolate(group.name()), *group.filters()});
}

// ---- the playlist page, search everywhere, playlist shelves, the month recap, the unplayed ----

namespace {

// A page with an empty app bar above a centred text that follows the language.
Gtk::Widget* centredMessagePage(const char* name, std::function<std::string(const l10n::AppLocalizations&)> text) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name(name);
  Gtk::Label* title = nullptr;
  page->pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>();
  // The label's name is derived from the page's: "playlist-error" gives "playlist-error-text".
  label->set_name(std::string(name) + "-text");
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_margin_start(24);
  label->set_margin_end(24);
  label->get_style_context()->add_class("fg-textSecondary");
  // The label's text is set here and nowhere else. The text function is kept in the callback so
  // the message can be produced again in another language.
  widgets::onLocalizationChanged(*label, [label, text](const l10n::AppLocalizations& texts) {
    label->set_text(text(texts));
  });
  page->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  return page;
}

// The page of a restored playlist route. It follows the playlists list: a progress indicator while it
// loads, the failure's text, the playlist's page, or "not found" once the list holds no playlist of
// the id (a playlist deleted meanwhile too). A refresh that fails keeps the list shown.
class RestoredPlaylistRoute final : public Gtk::Box {
 public:
  RestoredPlaylistRoute(AppShell& shell, std::string playlistId)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), shell_(shell), id_(std::move(playlistId)) {
    set_name("restored-playlist-route");
    // The route holds only an id, and the playlists may not have loaded yet, so the page is driven
    // by the list's state instead of one lookup.
    widgets::bindWatch(*this, shell.context().container(), playlists::playlistsControllerProvider,
                       [this](const state::AsyncValue<std::vector<playlists::Playlist>>& value) { follow(value); });
    show_all();
  }

 private:
  void follow(const state::AsyncValue<std::vector<playlists::Playlist>>& value) {
    // The value is tested before the error: a failed refresh can carry the earlier list along with
    // its error, and that list should win.
    if (const auto* list = value.valueOrNull()) {
      const auto found = std::find_if(list->begin(), list->end(),
                                      [this](const playlists::Playlist& p) { return p.id() == id_; });
      if (found == list->end()) {
        // The list can change for reasons that do not concern this id. The "not found" page is
        // then left alone instead of being rebuilt.
        if (shown_ == Shown::notFound) return;
        show(Shown::notFound, centredMessagePage("playlist-not-found", [](const l10n::AppLocalizations& texts) {
               return texts.playlistNotFound();
             }));
      } else if (shown_ != Shown::playlist) {
        // Built on the first sight of the playlist and then kept while the playlist stays listed.
        // Rebuilding on each list update would throw away the page's own state. If the playlist
        // vanishes and returns, a new page is built.
        show(Shown::playlist, shell_.mediaLists().playlistDetailScreen(*found));
      }
      return;
    }
    if (value.hasError()) {
      std::exception_ptr error = value.errorOrNull();
      // Rebuilt for each failure without comparing with what is shown, as the new error may need a
      // different text. The exception is captured by value so that it can be worded again when the
      // language changes.
      show(Shown::error, centredMessagePage("playlist-error", [error](const l10n::AppLocalizations& texts) {
             return playlists::playlistErrorMessage(texts, error);
           }));
      return;
    }
    if (shown_ == Shown::loading) return;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("playlist-loading");
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    show(Shown::loading, spinner);
  }

  // Swaps the single child. The old page is discarded before the new one is packed, so the box
  // holds one page at a time.
  void show(int shown, Gtk::Widget* page) {
    widgets::discardChildren(*this);
    shown_ = shown;
    pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
    page->show_all();
  }

  struct Shown {
    static constexpr int loading = 1, error = 2, notFound = 3, playlist = 4;
  };
  AppShell& shell_;
  std::string id_;
  // 0 is none of the Shown values, so the first state to arrive finds nothing shown and builds its
  // page, loading included.
  int shown_ = 0;
};

}  // namespace

void ShellMediaLists::openPlaylist(const playlists::Playlist& playlist) {
  // Only the id is stored. The page looks the playlist up again, so it shows the current name and
  // reports one that has been deleted.
  shell_.navigation().pushRestorableInside(PlaylistContentRoute{playlist.id()});
}

Gtk::Widget* ShellMediaLists::restoredPlaylistPage(const std::string& playlistId) {
  return Gtk::make_managed<RestoredPlaylistRoute>(shell_, playlistId);
}

Gtk::Widget* ShellMediaLists::playlistDetailScreen(const playlists::Playlist& playlist) {
  auto& context = shell_.context();
  AppShell* shell = &shell_;
  PlaylistDetailArgs args{.playlist = playlist};
  args.userId = context.userId();
  args.getAccessToken = [shell] { return shell->mediaLists().currentAccessToken(); };
  const std::string label = playlist.name();
  // Plays exactly the list handed over: no loadMore is set, so the queue does not page further.
  // The playlist's name, copied out above, labels the queue. Unlike listPlayOf, this does nothing
  // while the shell's play callback is not set.
  args.onPlay = [shell, label](MediaItem item, MediaList list) -> async::Task<void> {
    const auto& play = shell->context().play().playShelfQueue;
    if (!play) co_return;
    ShelfPlayOptions options;
    options.sourceLabel = label;
    co_await play(std::move(item), std::move(list), std::move(options));
  };
  args.onToggleFavorite = [shell](MediaItem item) { return shell->library().toggleFavorite(std::move(item)); };
  args.onBrowseChats = [shell] { shell->navigation().selectDestination(static_cast<int>(ShellTab::chats)); };
  args.onSearchEverywhere = [shell](std::string query, MediaKind kind) {
    shell->mediaLists().searchEverywhere(std::move(query), kind);
  };
  return context.container().read(shellScreensProvider).playlistDetail(context.container(), std::move(args));
}

search::SearchScreenArgs ShellMediaLists::searchScreenArgs() {
  AppShell* shell = &shell_;
  search::SearchScreenArgs args;
  args.onPlay = [shell](const MediaItem& item, MediaList queue) {
    auto& context = shell->context();
    // The play task runs in the shell's mounted scope, not in that of the search page, and a
    // failure is dropped here.
    if (const auto& play = context.play().playSearchResults)
      async::spawn(context.mounted(), play(item, std::move(queue)), [](async::Outcome<void>) {});
  };
  args.onOpenChat = [shell](const ts::TelegramChatSummary& chat) { shell->mediaLists().openChatFromSearch(chat); };
  args.onOpenPlaylist = [shell](const playlists::Playlist& playlist) { shell->mediaLists().openPlaylist(playlist); };
  args.onOpenChats = [shell] { shell->navigation().selectDestination(static_cast<int>(ShellTab::chats)); };
  args.onToggleFavorite = [shell](MediaItem item) { return shell->library().toggleFavorite(std::move(item)); };
  state::ProviderContainer* container = &shell_.context().container();
  // A function rather than a value, so the remote switch is read whenever the search screen asks
  // and not fixed when the arguments are made.
  args.telegramSearchEnabled = [container] {
    return !container->read(config::remoteConfigControllerProvider).isDisabled(config::RemoteFeature::telegramSearch);
  };
  args.longLivedScope = &shell_.context().mounted();
  return args;
}

// Created on the first call, then the same object is returned, so a topic set by openSearchMusic
// reaches whoever holds it.
const std::shared_ptr<directory::DirectoryTopicRequests>& ShellMediaLists::searchTopics() {
  if (!searchTopics_) searchTopics_ = std::make_shared<directory::DirectoryTopicRequests>();
  return searchTopics_;
}

void ShellMediaLists::openSearchMusic() {
  // The topic is set before the tab is selected, so it is already in place when the Search tab
  // comes up.
  searchTopics()->set(directory::DirectoryTopic::music);
  shell_.navigation().selectDestination(static_cast<int>(ShellTab::search));
}

// Opens a separate search page over the current one, with text and kind filled in. It reuses the
// common search arguments and adds the two starting values.
void ShellMediaLists::searchEverywhere(std::string query, MediaKind kind) {
  auto& context = shell_.context();
  search::SearchScreenArgs args = searchScreenArgs();
  args.initialQuery = std::move(query);
  args.initialKind = kind;
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page->set_name("search-everywhere-page");
  Gtk::Label* title = nullptr;
  page->pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  // Not the Search tab's field: the tab keeps its own focus.
  page->pack_start(*search::buildSearchTab(context.container(), context.userId(), std::move(args)),
                   Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  shell_.navigation().pushInside(*page, {});
}

std::string ShellMediaLists::playlistShelfTitle(const std::string& shelfKey) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(shell_);
  if (shelfKey == "playlist_merge") return texts.playlistShelfTitle();
  std::string groupId = shelfKey;
  // "custom:" is 7 characters long, so "custom:42" becomes "42". A key without it is used as the
  // group id unchanged.
  if (const auto at = groupId.find("custom:"); at != std::string::npos) groupId.erase(at, 7);
  auto& context = shell_.context();
  if (const auto* state = context.container().read(library::libraryControllerProvider(context.userId())).valueOrNull()) {
    for (const auto& group : state->sourceGroups())
      if (group.id() == groupId) return group.name();
  }
  // Reached when the library has no state yet or no group has the id; the shelf then carries the
  // general title.
  return texts.playlistShelfTitle();
}

async::Task<void> ShellMediaLists::openPlaylistShelf(std::string shelfKey) {
  auto life = std::weak_ptr<bool>(alive_);
  auto& context = shell_.context();
  state::ProviderContainer* container = &context.container();
  const home::PlaylistShelfArgs shelf{context.userId(), shelfKey};
  const std::vector<playlists::Playlist> sources =
      co_await state::futureOf(container, &home::playlistShelfSourcesProvider(shelf));
  // this may have been destroyed during the wait, so the check comes before shell_ is used again.
  if (life.expired()) co_return;
  // A shelf with no playlists has nothing to list, so its editor opens instead.
  if (sources.empty()) {
    co_await shell_.library().editPlaylistShelf(shelfKey);
    co_return;
  }
  // The ids are fixed when the list opens: a change to the shelf's sources shows after it is
  // opened again, while the pages themselves are still loaded on demand.
  std::vector<std::string> ids;
  for (const auto& playlist : sources) ids.push_back(playlist.id());
  auto repository = container->read(playlists::playlistsRepositoryProvider);
  AppShell* shell = &shell_;
  ShellPageLoader loader = [shell, ids, repository](MediaKind, int offset, std::optional<std::string>, MediaSort) {
    return playlists::loadMergedPlaylistMedia([shell] { return shell->mediaLists().currentAccessToken(); },
                                              kShellPage, ids, repository, offset);
  };
  // The cap of 100 is two pages of 50. The task lasts as long as the page is open.
  co_await pushHomeMediaList(std::move(loader), playlistShelfTitle(shelfKey), std::nullopt, 100);
}

void ShellMediaLists::openMonthRecap(std::optional<std::string> month) {
  auto& context = shell_.context();
  widgets::Navigator* root = context.rootNavigator();
  // The recap goes on the navigator that holds the shell, so without one there is nowhere to show
  // it.
  if (!root) return;
  AppShell* shell = &shell_;
  auto life = std::weak_ptr<bool>(alive_);
  MonthRecapArgs args;
  args.month = std::move(month);
  // The page sits above the shell and may outlive it (a sign-out): then these do nothing.
  args.onPlayUnplayed = [shell, life]() -> async::Task<void> {
    if (life.expired()) co_return;
    co_await shell->mediaLists().playUnplayed();
  };
  args.loadMonthRecap = [shell, life](std::optional<std::string> asked) -> async::Task<library::MonthRecapWithMedia> {
    // The other callbacks return quietly when the shell is gone, but this one owes its caller a
    // result, so it has to throw.
    if (life.expired()) throw std::runtime_error("The shell is gone");
    co_return co_await libraryOf(*shell).loadMonthRecap(std::move(asked));
  };
  args.playShelfQueue = [shell, life](MediaItem item, MediaList items, ShelfPlayOptions options) -> async::Task<void> {
    if (life.expired()) co_return;
    const auto& play = shell->context().play().playShelfQueue;
    if (!play) co_return;
    co_await play(std::move(item), std::move(items), std::move(options));
  };
  state::ProviderContainer& container = context.container();
  root->push(*container.read(shellScreensProvider).monthRecap(container, std::move(args)), "month_recap");
}

// Fetches up to 100 unplayed audio items in one request, shuffles them and starts the queue with
// the player open. No loadMore is given, so the queue ends with these items.
async::Task<void> ShellMediaLists::playUnplayed() {
  auto life = std::weak_ptr<bool>(alive_);
  library::MediaQuery q;
  q.kind = MediaKind::audio;
  q.limit = 100;
  q.sort = MediaSort::unplayed;
  MediaList items = co_await libraryOf(shell_).searchMedia(std::move(q));
  if (life.expired()) co_return;
  if (items.empty()) {
    // Without a messenger the empty result passes silently.
    if (widgets::SnackBarMessenger* messenger = shell_.context().snackBars()) {
      widgets::SnackBarContent content;
      content.message = widgets::localizationsFor(shell_).shelfEmptyForNow();
      messenger->show(std::move(content), widgets::mainLoopTimer());
    }
    co_return;
  }
  // One random 32-bit seed per call gives a new order each time; a default-constructed generator
  // would repeat the same one.
  std::mt19937 random(time::secureRandomUint32());
  std::shuffle(items.begin(), items.end(), random);
  const auto& play = shell_.context().play().playShelfQueue;
  if (!play) co_return;
  ShelfPlayOptions options;
  options.openPlayer = true;
  // A copy, because the list is moved in the same call. The item also stays at the front of the
  // list, so the queue starts at its first entry.
  MediaItem first = items.front();
  co_await play(std::move(first), std::move(items), std::move(options));
}

}  // namespace corvanta::shell
