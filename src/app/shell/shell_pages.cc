// The shell's pages: the four tab roots (Home, the two chats overviews, Search), the content pages of
// the media lists, and the full-screen pages of the root navigator (settings, notifications, the
// shelf manager), with the tab operations that depend on them.

#include <map>
#include <gtkmm.h>

#include "app/presentation/catalogue_texts.h"
#include "app/presentation/controller_appearance.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_chats_overview.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_media_lists.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_pages.h"
#include "app/shell/shell_screens.h"
#include "app/shell/shell_slots.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "features/engagement/presentation/notifications_screen.h"
#include "features/engagement/presentation/product_target.h"
#include "features/home/presentation/home_customization_screen.h"
#include "features/home/presentation/home_screen.h"
#include "features/home/presentation/month_recap_screen.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/chats_overview.h"
#include "features/playlists/presentation/playlist_detail_screen.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/domain/playlist.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/search/presentation/search_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {
namespace {

// A playlist's page: the playlists feature's detail screen with the shell's callbacks.
Gtk::Widget* playlistDetailPage(state::ProviderContainer& container, PlaylistDetailArgs args) {
  // args is taken by value so that its callbacks can be moved out; playlist and userId are left in
  // place and are still intact when passed on below.
  playlists::PlaylistShellCallbacks callbacks{.getAccessToken = std::move(args.getAccessToken),
                                              .onPlay = std::move(args.onPlay),
                                              .onToggleFavorite = std::move(args.onToggleFavorite),
                                              .onBrowseChats = std::move(args.onBrowseChats)};
  return playlists::makePlaylistDetailScreen(container, args.playlist, args.userId, std::move(callbacks),
                                             std::move(args.onSearchEverywhere));
}

// The month recap screen with the shell's operations.
Gtk::Widget* monthRecapPage(state::ProviderContainer& container, MonthRecapArgs args) {
  // Maps the shell's operations to the screen's own fields: loadMonthRecap becomes load and
  // playShelfQueue becomes playQueue.
  home::MonthRecapScreenArgs screen;
  screen.month = std::move(args.month);
  screen.load = std::move(args.loadMonthRecap);
  screen.playQueue = std::move(args.playShelfQueue);
  screen.playUnplayed = std::move(args.onPlayUnplayed);
  return Gtk::make_managed<home::MonthRecapScreen>(container, std::move(screen));
}

// The inbox's targets by their route names, opened in the shell's scope.
engagement::OpenProductTarget productTargetOpener(AppShell& shell) {
  // The returned function is called after this one has ended and keeps a plain pointer, so the
  // shell has to outlive the screens that hold it. Home and the notifications screen both use it.
  AppShell* owner = &shell;
  return [owner](Gtk::Widget& context, const std::string& target, std::optional<std::string> id, bool root) {
    static const std::map<std::string, engagement::ProductTarget> kTargets = {
        {"request", engagement::ProductTarget::request},
        {"roadmap", engagement::ProductTarget::roadmap},
        {"release_note", engagement::ProductTarget::releaseNote},
        {"support", engagement::ProductTarget::support},
        {"help", engagement::ProductTarget::help},
        {"product_hub", engagement::ProductTarget::productHub},
    };
    auto found = kTargets.find(target);
    // A name that is not in the table opens nothing and raises no error.
    if (found == kTargets.end()) return;
    engagement::FeedbackSheetHost host{owner->context().container(), owner->context().mounted()};
    engagement::ProductTargetOptions options;
    options.id = std::move(id);
    options.rootNavigator = root;
    auto opening = engagement::openTarget(context, host, found->second, std::move(options));
    // The task is tied to mounted(), and the empty handler drops its outcome, so a failed opening
    // is not reported from here.
    async::spawn(owner->context().mounted(), std::move(opening), [](async::Outcome<void>) {});
  };
}

// The view of type T at or below a tab's body (the frame may wrap it), or null.
template <typename T>
T* viewIn(Gtk::Widget* body) {
  // tabBody() gives null for a tab that has not been built; callers then take their path without a
  // view.
  if (!body) return nullptr;
  if (auto* view = dynamic_cast<T*>(body)) return view;
  // The body is tested before its children, and those depth first: with a frame around the view,
  // the frame is tried, then the view, and the search stops.
  if (auto* container = dynamic_cast<Gtk::Container*>(body))
    for (auto* child : container->get_children())
      if (auto* view = viewIn<T>(child)) return view;
  return nullptr;
}

// Home, wired to the shell's operations.
Gtk::Widget* buildHomeTab(AppShell& shell) {
  // The callbacks run after this function has returned, so they copy this pointer and run instead
  // of referring to locals.
  AppShell* owner = &shell;
  // Starts a task that nobody waits for; its outcome is dropped, a failure included. It suits
  // callbacks that return nothing to Home.
  auto run = [owner](async::Task<void> task) { async::spawn(owner->context().mounted(), std::move(task), [](async::Outcome<void>) {}); };
  home::HomeScreenCallbacks callbacks;
  callbacks.onPlayShelf = [owner, run](library::MediaItem item, std::vector<library::MediaItem> items,
                                       ShelfPlayOptions options) {
    // The operation is looked up when the callback is called, not when Home is built, so one that
    // is set later is picked up and an empty one does nothing. The other play callbacks follow the
    // same pattern.
    if (const auto& play = owner->context().play().playShelfQueue) run(play(std::move(item), std::move(items), std::move(options)));
  };
  callbacks.onShuffleChannels = [owner, run] {
    if (const auto& play = owner->context().play().shufflePlayChannels) run(play());
  };
  callbacks.onShuffleLibrary = [owner, run](library::MediaKind kind) {
    if (const auto& play = owner->context().play().shufflePlayLibrary) run(play(kind));
  };
  callbacks.onPlayFolder = [owner, run](std::vector<std::int64_t> chatIds, library::MediaKind kind) {
    if (const auto& play = owner->context().play().playFolder) run(play(std::move(chatIds), kind));
  };
  callbacks.onPlayPlaylist = [owner, run](playlists::Playlist playlist) {
    if (const auto& play = owner->context().play().playPlaylist) run(play(std::move(playlist)));
  };
  callbacks.onCustomize = [owner] { owner->openShelfManager(); };
  callbacks.onOpenInboxChat = [owner](std::int64_t chatId, const std::string& title) {
    owner->mediaLists().openChatFromNotifications(chatId, title);
  };
  callbacks.onOpenTarget = productTargetOpener(shell);
  callbacks.onOpenPlayer = [owner] { owner->openPlayer(); };
  // Takes the same arguments as onPlayShelf but returns the task, so Home can wait for it and see
  // it fail. They are taken by value because a coroutine keeps its own copies while suspended,
  // where references could dangle. With no operation set the task simply finishes.
  callbacks.onPlayQueue = [owner](library::MediaItem item, std::vector<library::MediaItem> items,
                                  ShelfPlayOptions options) -> async::Task<void> {
    if (const auto& play = owner->context().play().playShelfQueue)
      co_await play(std::move(item), std::move(items), std::move(options));
  };
  callbacks.onOpenDownloads = [owner] { owner->library().openDownloads(); };
  // Uses selectDestination rather than showTabDirectly, so the switch is tracked and a route
  // remembered for the chats tab comes back.
  callbacks.onOpenChats = [owner] { owner->navigation().selectDestination(static_cast<int>(ShellTab::chats)); };
  callbacks.onOpenSearchMusic = [owner] { owner->mediaLists().openSearchMusic(); };
  callbacks.onOpenFavorites = [owner](library::MediaKind kind) {
    owner->library().showLibraryCollection(library::LibraryCollection::favorites, std::nullopt, kind);
  };
  callbacks.onOpenPlaylists = [owner](playlists::PlaylistType type) { owner->library().openPlaylists(type); };
  callbacks.onOpenShelfList = [owner](std::string key, library::MediaKind kind) {
    owner->mediaLists().openShelfList(std::move(key), kind);
  };
  callbacks.onOpenRecent = [owner](library::MediaKind kind) { owner->mediaLists().openRecent(kind); };
  callbacks.onOpenMediaList = [owner](std::string title, std::vector<std::int64_t> chatIds, library::MediaKind kind) {
    owner->mediaLists().openHomeMediaList(std::move(title), std::move(chatIds), kind);
  };
  callbacks.onOpenCategory = [owner](std::string category, library::MediaKind kind) {
    owner->mediaLists().openCategoryMediaList(std::move(category), kind);
  };
  callbacks.onOpenNewFromChannels = [owner](library::MediaKind kind, std::optional<time::DateTime> seen) {
    // Without a mark every channel item is new.
    owner->mediaLists().openNewFromChannels(kind, seen.value_or(time::DateTime::utc(time::Instant{})));
  };
  callbacks.onOpenSavedSearch = [owner](telegram_sources::TelegramSourceGroup group) {
    owner->mediaLists().openSavedSearch(group);
  };
  // openPlaylistShelf returns a task, so it is handed to run, while the neighbouring operations
  // are called directly.
  callbacks.onOpenPlaylistShelf = [owner, run](std::string key) { run(owner->mediaLists().openPlaylistShelf(std::move(key))); };
  callbacks.onOpenPlaylist = [owner](playlists::Playlist playlist) { owner->mediaLists().openPlaylist(playlist); };
  callbacks.onOpenMonthRecap = [owner](std::optional<std::string> month) {
    owner->mediaLists().openMonthRecap(std::move(month));
  };
  const auto& session = shell.context().session();
  // A managed widget: the tab's slot takes it over when ensureTabBuilt packs it.
  return Gtk::make_managed<home::HomeScreen>(
      shell.context().container(), home::HomeAccount{session.userId, session.firstName, session.telegramId},
      std::move(callbacks));
}

// Holds no state: its methods work on the shell they are given, and the callbacks they make keep a
// pointer to it. ShellNavigation reaches it through the ShellPages interface.
class ProgramPages final : public ShellPages {
 public:
  // ensureTabBuilt calls this on a tab's first visit and keeps the result, so the search field's
  // signal is connected once per built tab.
  Gtk::Widget* buildTab(AppShell& shell, ShellTab tab) override {
    switch (tab) {
      case ShellTab::chats:
        // Chats and library share one builder, told apart by the flag: true here, false for
        // library.
        return buildChatsOverviewTab(shell, true);
      case ShellTab::library:
        return buildChatsOverviewTab(shell, false);
      case ShellTab::search: {
        search::SearchScreenArgs args = shell.mediaLists().searchScreenArgs();
        // restore() fills in searchQuery() before it builds any tab, so the saved text is
        // available here.
        args.restoredQuery = shell.navigation().searchQuery();
        args.topicRequests = shell.mediaLists().searchTopics();
        auto* screen = search::buildSearchTab(shell.context().container(), shell.context().userId(), std::move(args));
        // Lets focusSearch() and the focus watch reach the field. If the watch has been requested
        // already, it attaches to this field now.
        shell.navigation().setSearchField(&screen->field());
        AppShell* owner = &shell;
        // An edit goes to setSearchQuery, which ignores equal text and otherwise saves the new
        // one.
        screen->field().signal_changed().connect(
            [owner, screen] { owner->navigation().setSearchQuery(screen->field().get_text()); });
        return screen;
      }
      case ShellTab::home:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration, so the fallback is Home rather than null.
        break;
    }
    return buildHomeTab(shell);
  }

  Gtk::Widget* buildContent(AppShell& shell, const ContentRoute& route) override {
    // restorableContentRoute turns a null page or a std::exception from this call into an error
    // page, so neither is handled here.
    return shell.mediaLists().contentPage(route);
  }

  void openSettings(AppShell& shell) override {
    AppShell* owner = &shell;
    settings::SettingsCallbacks callbacks;
    callbacks.session = shell.context().session();
    callbacks.onSignOut = shell.context().inputs().signOut;
    callbacks.openDownloads = [owner] { owner->library().openDownloads(); };
    callbacks.openShelfManager = [owner] { owner->openShelfManager(); };
    callbacks.openMonthRecap = [owner] { owner->mediaLists().openMonthRecap(); };
    // The appearance rows change the program's appearance; their texts follow the screen's language.
    callbacks.appearance = std::make_shared<app::ControllerAppearance>(shell.context().container());
    // Shared by the callbacks and the language listener. The local pointer is needed because
    // callbacks is moved away before the listener is made.
    auto texts = std::make_shared<app::CatalogueTexts>(nullptr);
    // Sets the language the screen opens in; the listener below follows later changes.
    texts->setLanguage(widgets::localizationsFor(shell).localeName());
    callbacks.appearanceTexts = texts;
    // Without a returned screen there is nothing to attach the listener to, so it is skipped.
    if (auto* screen = settings::pushSettingsScreen(shell, shell.context().container(), std::move(callbacks)))
      widgets::onLocalizationChanged(*screen, [texts](const l10n::AppLocalizations& t) { texts->setLanguage(t.localeName()); });
  }

  void openNotifications(AppShell& shell) override {
    auto* navigator = shell.context().rootNavigator();
    // Checked before the screen is made, because a managed widget that is not added to a container
    // has no owner to destroy it.
    if (!navigator) return;
    AppShell* owner = &shell;
    engagement::FeedbackSheetHost host{shell.context().container(), shell.context().mounted()};
    auto* screen = Gtk::make_managed<engagement::NotificationsScreen>(
        host, productTargetOpener(shell),
        [owner](std::int64_t chatId, const std::string& title) {
          // The same call as Home's onOpenInboxChat, so a chat opens alike from both places.
          owner->mediaLists().openChatFromNotifications(chatId, title);
        });
    navigator->push(*screen, "notifications");
  }

  void openShelfManager(AppShell& shell) override {
    AppShell* owner = &shell;
    home::HomeCustomizationCallbacks callbacks;
    // This and the two callbacks below return the library operation's own result to the
    // customization page, instead of dropping it as Home's run does.
    callbacks.createShelf = [owner] { return owner->library().createPersonalShelf(); };
    callbacks.editPersonalShelf = [owner](telegram_sources::TelegramSourceGroup group) {
      return owner->library().editPersonalShelf(std::move(group));
    };
    callbacks.editPlaylistShelf = [owner](std::string key) { return owner->library().editPlaylistShelf(std::move(key)); };
    home::openHomeCustomization(shell, shell.context().container(), shell.context().userId(), std::move(callbacks));
  }

  // A coroutine that refers to the shell, which therefore has to stay alive until the task ends.
  // No branch takes the search tab, so refreshing it completes without doing anything.
  async::Task<void> refreshTab(AppShell& shell, ShellTab tab) override {
    if (tab == ShellTab::home) {
      // If no Home view is found, as before the tab is built, the task ends without a refresh.
      if (auto* screen = viewIn<home::HomeScreen>(shell.navigation().tabBody(static_cast<int>(tab)))) co_await screen->refresh();
      co_return;
    }
    // The overview refreshes the scope it is on and the task ends. If the chats body holds no such
    // view, control falls through to the library refresh below, the path the library tab takes.
    if (tab == ShellTab::chats) {
      if (auto* overview = viewIn<library::ChatsOverview>(shell.navigation().tabBody(static_cast<int>(tab)))) {
        co_await overview->refreshCurrentScope();
        co_return;
      }
    }
    if (tab == ShellTab::chats || tab == ShellTab::library) {
      co_await shell.library().refreshLibrary();
    }
  }

  bool focusChatsSearch(AppShell& shell) override {
    auto* overview = viewIn<library::ChatsOverview>(shell.navigation().tabBody(static_cast<int>(ShellTab::chats)));
    // False tells the caller that there is no overview to focus, for instance before the first
    // visit to chats. This method does not select the tab itself.
    if (!overview) return false;
    overview->focusSearch();
    return true;
  }
};

}  // namespace

// Hands out two builders from the unnamed namespace as values, so code that reads the provider can
// make these pages without naming the functions.
const state::Provider<ShellScreens> shellScreensProvider([](state::Ref&) {
  return ShellScreens{.playlistDetail = playlistDetailPage, .monthRecap = monthRecapPage};
});

// Makes a new object per call. ShellNavigation stores a reference, not a share, so the returned
// pointer has to be kept for as long as the navigation lives.
std::shared_ptr<ShellPages> makeProgramPages() { return std::make_shared<ProgramPages>(); }

void openSupportProblem(AppShell& shell, Gtk::Widget& context, support::SupportProblem problem) {
  engagement::FeedbackSheetHost host{shell.context().container(), shell.context().mounted()};
  // openTarget is called directly because the function from productTargetOpener takes an id and
  // the navigator choice but has no parameter for a problem.
  engagement::ProductTargetOptions options;
  options.problem = problem;
  options.rootNavigator = true;
  // A failure to collect the diagnostics opens nothing; the button can be pressed again.
  async::spawn(shell.context().mounted(), engagement::openTarget(context, host, engagement::ProductTarget::support,
                                                                 std::move(options)),
               [](async::Outcome<void>) {});
}

}  // namespace corvanta::shell
