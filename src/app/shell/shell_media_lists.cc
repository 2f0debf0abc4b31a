#include "app/shell/shell_media_lists.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_playback.h"
#include "app/shell/shell_playback_wiring.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "core/async/shared_result.h"
#include "core/localization/text_direction.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/state/controller_future.h"
#include "features/home/application/home_shelves.h"
#include "features/home/application/recent_plays_store.h"
#include "features/home/presentation/home_media_list_screen.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/library_search_index.h"
#include "features/library/presentation/chat_index_footer.h"
#include "features/library/presentation/chat_media_header.h"
#include "features/library/presentation/library_collection_support.h"
#include "features/library/domain/media_mapping.h"
#include "features/playback/application/playback_preference_controllers.h"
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

constexpr int kShellPage = 50;
constexpr std::chrono::seconds kWeek{604800};

library::LibraryController& libraryOf(AppShell& shell) {
  auto& context = shell.context();
  return context.container().controller(library::libraryControllerProvider(context.userId()));
}

const char* kindSuffix(MediaKind kind) { return kind == MediaKind::video ? ":video" : ""; }

// Starting an item plays the shown list; the queue keeps paging through the same list in the
// item's kind, with the same filter text and sort.
home::MediaListPlay listPlayOf(AppShell* shell, ShellPageLoader loader) {
  return [shell, loader](MediaItem item, MediaList list, std::optional<std::string> query,
                         MediaSort sort) -> async::Task<void> {
    const auto& play = shell->context().play().playShelfQueue;
    if (!play) co_return;
    ShelfPlayOptions playOptions;
    const MediaKind kind = item.kind();
    playOptions.loadMore = [loader, kind, query, sort](std::int64_t offset) {
      return loader(kind, static_cast<int>(offset), query, sort);
    };
    co_await play(std::move(item), std::move(list), std::move(playOptions));
  };
}

}  // namespace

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

std::pair<time::DateTime, time::DateTime> weekEitherSide(const time::DateTime& publishedAt) {
  const auto at = publishedAt.instant();
  const auto make = publishedAt.isUtc() ? &time::DateTime::utc : &time::DateTime::local;
  return {make(at - kWeek), make(at + kWeek)};
}

ShellMediaLists::ShellMediaLists(AppShell& shell) : shell_(shell) {}

async::Task<std::string> ShellMediaLists::currentAccessToken() {
  return library::accessTokenOf(shell_.context().container())();
}

bool ShellMediaLists::libraryOffline() const {
  auto& context = shell_.context();
  const auto* state = context.container().read(library::libraryControllerProvider(context.userId())).valueOrNull();
  return state && state->connectionState() == library::LibraryConnectionState::unavailable;
}

Gtk::Widget* ShellMediaLists::homeMediaListScreen(ShellListSpec spec) {
  AppShell* shell = &shell_;
  home::HomeMediaListOptions options;
  options.title = std::move(spec.title);
  options.loadPage = spec.loadPage;
  options.userId = shell_.context().userId();
  options.getAccessToken = [shell] { return shell->mediaLists().currentAccessToken(); };
  ShellPageLoader loader = spec.loadPage;
  options.onPlay = listPlayOf(shell, loader);
  options.onToggleFavorite = [shell](MediaItem item) { return shell->library().toggleFavorite(std::move(item)); };
  options.maxItems = spec.maxItems;
  options.initialKind = spec.initialKind;
  options.showKindSelector = spec.showKindSelector;
  options.allowFavorite = spec.allowFavorite;
  options.showSource = spec.showSource;
  options.searchable = spec.searchable;
  // Search everywhere opens with the Search tab (not wired here yet).
  options.header = spec.header;
  options.footer = spec.footer;
  options.playlistQuery = spec.playlistQuery;
  options.embedded = false;
  return Gtk::make_managed<home::HomeMediaListScreen>(shell_.context().container(), std::move(options));
}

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
  auto closed = std::make_shared<async::SharedResult<void>>();
  shell_.navigation().pushInside(*page, "media_list", [closed] { closed->settle({}); });
  co_await async::SharedResult<void>::wait(closed);
}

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
          return nullptr;  // the playlist page comes with the playlists screens
        }
      },
      route);
}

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
  options.onShuffle = [shell](MediaKind kind) {
    if (const auto& play = shell->context().play().shufflePlayLibrary)
      async::spawn(shell->context().mounted(), play(kind), [](async::Outcome<void>) {});
  };
  options.embedded = true;
  return Gtk::make_managed<home::HomeMediaListScreen>(shell_.context().container(), std::move(options));
}

Gtk::Widget* ShellMediaLists::playlistsCollectionPlaceholder(Gtk::Widget* trailing) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_top(24);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class("fg-textSecondary");
  widgets::onLocalizationChanged(*label, [label](const l10n::AppLocalizations& texts) {
    label->set_text(texts.collectionPlaylists());
  });
  column->pack_start(*label, false, false);
  if (trailing) column->pack_start(*trailing, false, false);
  return column;
}

// ---- the item callbacks ----

async::Task<void> ShellMediaLists::openMediaSource(MediaItem item) {
  // The player page sits on the navigator that holds the shell: closing it shows the chat.
  if (shell_.playback().playback().playerRouteOpen()) {
    if (auto* root = shell_.context().rootNavigator()) root->pop();
  }
  return pushMediaSource(std::move(item));
}

async::Task<void> ShellMediaLists::pushMediaSource(MediaItem item) {
  return openChatMedia(sourceChatOf(item), libraryOffline());
}

async::Task<void> ShellMediaLists::openChatMedia(ts::TelegramChatSummary chat, bool isOffline) {
  shell_.navigation().pushRestorableInside(
      ChatContentRoute{chat.id(), chat.title(), chat.kind(), chat.mediaCount(), isOffline});
  co_return;
}

void ShellMediaLists::openChatFromSearch(const ts::TelegramChatSummary& chat) {
  const bool offline = libraryOffline();
  shell_.navigation().selectDestination(static_cast<int>(ShellTab::chats));
  async::spawn(shell_.context().mounted(), openChatMedia(chat, offline));
}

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
  std::string title = localization::bidiIsolate(item.title());
  const MediaKind kind = item.kind();
  return pushHomeMediaList(copiesLoader(std::move(item)), std::move(title), kind);
}

async::Task<void> ShellMediaLists::openChatAroundDate(MediaItem item) {
  if (!item.publishedAt()) co_return;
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
  AppShell* shell = &shell_;
  // The copies come whole: a second page is never asked for.
  return [shell, item](MediaKind, int offset, std::optional<std::string>, MediaSort) -> async::Task<MediaList> {
    if (offset > 0) co_return MediaList{};
    co_return co_await libraryOf(*shell).loadCopies(item);
  };
}

ShellPageLoader ShellMediaLists::aroundDateLoader(MediaItem item) {
  AppShell* shell = &shell_;
  return [shell, item](MediaKind kind, int offset, std::optional<std::string>, MediaSort) {
    const auto [after, before] = weekEitherSide(*item.publishedAt());
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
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
      q.minDurationSeconds = 1200;
      q.knownDurationOnly = true;
    } else if (shelfKey == "rediscover") {
      if (offset > 0) co_return MediaList{};
      const auto* state = library.published();
      if (!state) co_return MediaList{};
      co_return co_await home::rediscoverMedia(state->chatSummaries(), kind, &library, kShellPage);
    } else {
      q.playedOnly = true;
      q.sort = MediaSort::played;
    }
    co_return co_await library.searchMedia(std::move(q));
  };
}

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

async::Task<std::optional<std::int64_t>> minimumDurationOf(AppShell* shell) {
  co_return co_await state::controllerFutureOf(&shell->context().container(),
                                               &playback::minimumDurationControllerProvider);
}

}  // namespace

ShellPageLoader ShellMediaLists::categoryLoader(std::string category) {
  AppShell* shell = &shell_;
  return [shell, category](MediaKind kind, int offset, std::optional<std::string> query,
                           MediaSort sort) -> async::Task<MediaList> {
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
    if (offset > 0) co_return MediaList{};
    const auto minimum = co_await minimumDurationOf(shell);
    library::MediaQuery q;
    q.kind = kind;
    q.limit = kShellPage;
    q.category = std::string("channels");
    q.minDurationSeconds = minimum;
    const auto items = co_await libraryOf(*shell).searchMedia(std::move(q));
    co_return home::mediaPublishedAfter(items, seen);
  };
}

// ---- the pages of the content routes ----

Gtk::Widget* ShellMediaLists::chatMediaList(const ts::TelegramChatSummary& chat, bool offline) {
  auto& context = shell_.context();
  AppShell* shell = &shell_;
  const std::int64_t chatId = chat.id();
  library::ChatFreshnessLine* freshness = nullptr;
  if (!offline) {
    freshness = Gtk::make_managed<library::ChatFreshnessLine>(context.container(), context.userId(), chatId, [shell, chatId] {
      std::vector<std::int64_t> chats(1, chatId);
      return libraryOf(*shell).retrySync(std::move(chats));
    });
  }
  ShellListSpec spec;
  spec.title = chat.title();
  spec.header = Gtk::make_managed<library::ChatMediaHeader>(context.container(), context.userId(), chat, freshness);
  if (!offline) spec.footer = Gtk::make_managed<library::ChatIndexFooter>(context.container(), context.userId(), chatId);
  spec.showKindSelector = true;
  spec.allowFavorite = !offline;
  spec.showSource = false;
  spec.searchable = true;
  spec.loadPage = chatLoader(chatId);
  spec.playlistQuery = [chatId](std::optional<std::string> query, MediaSort sort) {
    playlists::PlaylistMediaQuery q;
    q.chatId = chatId;
    q.query = std::move(query);
    q.sort = playlistSortText(sort);
    return q;
  };
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::artistMediaList(const std::string& artist, MediaKind kind) {
  ShellListSpec spec;
  spec.title = artist.empty() ? std::string() : localization::bidiIsolate(artist);
  spec.initialKind = kind;
  spec.showKindSelector = true;
  spec.searchable = true;
  spec.loadPage = artistLoader(artist);
  spec.playlistQuery = [artist](std::optional<std::string> query, MediaSort sort) {
    playlists::PlaylistMediaQuery q;
    q.artist = artist;
    q.query = std::move(query);
    q.sort = playlistSortText(sort);
    return q;
  };
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::recentMediaList(MediaKind kind) {
  ShellListSpec spec;
  // The shelf's key stands for its title until Home's shelf titles exist.
  spec.title = std::string("recent") + kindSuffix(kind);
  spec.initialKind = kind;
  spec.loadPage = recentLoader();
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::shelfMediaList(const std::string& shelfKey, MediaKind kind) {
  ShellListSpec spec;
  spec.title = shelfKey + kindSuffix(kind);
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
  if (chatIds) {
    spec.playlistQuery = [ids = *chatIds](std::optional<std::string> query, MediaSort sort) {
      playlists::PlaylistMediaQuery q;
      q.chatIds = ids;
      q.query = std::move(query);
      q.sort = playlistSortText(sort);
      return q;
    };
  }
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::savedSearchMediaList(const std::string& title, const ts::ShelfQuery& query) {
  AppShell* shell = &shell_;
  ShellListSpec spec;
  spec.title = title;
  spec.searchable = true;
  spec.initialKind = query.kind() == std::optional<std::string>("video") ? MediaKind::video : MediaKind::audio;
  spec.loadPage = [shell, query](MediaKind, int offset, std::optional<std::string>, MediaSort) {
    return libraryOf(*shell).searchShelf(query, kShellPage, offset);
  };
  return homeMediaListScreen(std::move(spec));
}

Gtk::Widget* ShellMediaLists::categoryMediaList(const std::string& category, MediaKind kind) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(shell_);
  ShellListSpec spec;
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
  spec.maxItems = kShellPage;
  spec.loadPage = newFromChannelsLoader(seen);
  return homeMediaListScreen(std::move(spec));
}

// ---- incoming media ----

void ShellMediaLists::openIncomingMedia(const navigation::IncomingLink& link) {
  auto& context = shell_.context();
  state::ProviderContainer* container = &context.container();
  auto& links = container->controller(navigation::incomingLinkControllerProvider);
  const std::string userId = context.userId();
  links.bind(userId);
  const std::uint64_t generation = links.generation();
  if (auto* root = context.rootNavigator(); root && root->depth() > 1) root->popToFirst();

  const bool isMessage = link.destination == navigation::LinkDestination::message;
  const std::string id = link.id.value_or(std::string());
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
    if (*resolved) co_return **resolved;
    const std::string token = co_await shell->mediaLists().currentAccessToken();
    auto repository = container->read(telegram_sources::telegramSourcesRepositoryProvider);
    std::vector<telegram_sources::TelegramIndexedMedia> records;
    if (isMessage)
      records = co_await repository->resolveMessage(token, id);
    else
      records = co_await repository->getMedia(token, id);
    auto& links = container->controller(navigation::incomingLinkControllerProvider);
    if (life.expired() || links.generation() != generation || !links.belongsTo(userId))
      throw std::runtime_error(kIncomingDestinationChanged);
    MediaList items;
    for (const auto& record : records) items.push_back(library::mediaItemFromTelegram(record));
    *resolved = items;
    links.clear();
    co_return items;
  };
  Gtk::Widget* page = homeMediaListScreen(std::move(spec));
  shell_.navigation().pushInside(*page, {}, [container, generation, life] {
    if (life.expired()) return;
    auto& links = container->controller(navigation::incomingLinkControllerProvider);
    if (links.generation() == generation) links.clear();
  });
}

// ---- the openers ----

void ShellMediaLists::openRecent(MediaKind kind) { shell_.navigation().pushRestorableInside(RecentContentRoute{kind}); }

void ShellMediaLists::openShelfList(std::string shelfKey, MediaKind kind) {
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
  shell_.navigation().pushRestorableInside(NewFromChannelsContentRoute{kind, lastVisit});
}

void ShellMediaLists::openSavedSearch(const ts::TelegramSourceGroup& group) {
  if (!group.filters()) return;
  shell_.navigation().pushRestorableInside(
      SavedSearchContentRoute{localization::bidiIsolate(group.name()), *group.filters()});
}

}  // namespace corvanta::shell
