/*
 * Connects the shell's playback logic to the running application. One adapter object implements
 * the three port interfaces by looking up controllers, providers and shell parts when a call
 * comes, and ShellPlayback receives that object three times, next to small function tables for
 * play history and metered links. Commands flow from ShellPlayback through the adapter to the
 * controllers, while the player page and its keys call back into ShellPlayback through a pointer
 * set once both exist. Construction and destruction order matter: the adapter must exist before
 * ShellPlayback and outlive it.
 */
#include "app/shell/shell_playback_wiring.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/player_page.h"
#include "app/shell/shell_layout.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_media_lists.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_pages.h"
#include "app/shell/shell_playback.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "core/async/shared_result.h"
#include "core/network/connectivity.h"
#include "core/network/device_link.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/preferences.h"
#include "features/engagement/application/weekly_listening.h"
#include "features/home/application/recent_plays_store.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/library_ports.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/playback/data/download_settings_gates.h"
#include "features/playback/presentation/player_screen.h"
#include "features/playback/presentation/video_stage.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/domain/playlist.h"
#include "features/playlists/domain/playlist_item.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {

using library::MediaItem;
using library::MediaKind;

namespace {

// Slide times of the player page, used only while animations are enabled; pushAndWait replaces
// both with zero otherwise.
constexpr std::chrono::milliseconds kPlayerIn{320};
constexpr std::chrono::milliseconds kPlayerOut{260};
// Upper limit for the preparing notice, which stands until the bar is hidden or two minutes have
// passed.
constexpr std::chrono::seconds kPreparingNotice{120};
constexpr std::chrono::seconds kArrowSeek{10};

}  // namespace

// A single object serves all three ports because they draw on the same shell, context and
// container. It keeps no playback or library data of its own, so an answer reflects the
// container's state at the time of the call.
class ShellPlaybackWiring::Ports final : public ShellPlaybackPort, public ShellLibraryPort, public ShellPlaybackScreen {
 public:
  explicit Ports(AppShell& shell) : shell_(shell), context_(shell.context()), container_(context_.container()) {}

  // Not owned, and null until the wiring's constructor has built ShellPlayback, which itself needs
  // this object first.
  ShellPlayback* owner = nullptr;
  // The one strong reference to this flag. Resetting it makes mounted() answer false and expires
  // the weak copies held by the player's key handlers; the value inside is not looked at.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // ---- playback ----
  const playback::PlaybackState& state() const override {
    return container_.read(playback::playbackControllerProvider);
  }
  std::int64_t queueRevision() const override { return controller().queueRevision(); }
  async::Task<void> play(MediaItem item, std::vector<MediaItem> items, playback::PlayOptions options) override {
    return controller().play(std::move(item), std::move(items), std::move(options));
  }
  int skippedDuplicateCount() const override { return controller().skippedDuplicates(); }
  async::Task<std::optional<int>> appendToQueue(std::vector<MediaItem> items, std::int64_t expectedRevision) override {
    return controller().appendToQueue(std::move(items), expectedRevision);
  }
  void trimQueueHistory() override { controller().trimQueueHistory(); }
  bool canUndoQueue(std::int64_t revision) const override { return controller().canUndoQueue(revision); }
  async::Task<bool> undoQueue(std::int64_t revision) override { return controller().undoQueue(revision); }
  async::Task<void> seek(std::chrono::microseconds position) override { return controller().seek(position); }
  async::Task<void> toggle() override { return controller().toggle(); }
  std::function<void()> listen(std::function<void()> changed) override {
    // std::function needs a callable that can be copied, so the subscription sits behind a shared
    // pointer and copies of the returned function cancel the same one. The published state is not
    // passed on; a listener reads it through state().
    auto subscription = std::make_shared<state::Subscription>(
        container_.listen(playback::playbackControllerProvider, [changed](const auto&) { changed(); }));
    return [subscription] { subscription->cancel(); };
  }

  // ---- library ----
  std::optional<bool> connectionUnavailable() const override {
    const library::LibraryState* value = container_.read(libraryProvider()).valueOrNull();
    // None differs from false here: false means the library has a state and its connection is not
    // unavailable.
    if (!value) return std::nullopt;
    return value->connectionState() == library::LibraryConnectionState::unavailable;
  }
  bool networkOffline() const override {
    return container_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
  }
  async::Task<std::optional<std::int64_t>> minimumDuration() override {
    auto source = container_.read(library::minimumDurationSourceProvider);
    // Without a source there is no minimum, the same answer as for a filter that is off.
    if (!source) co_return std::nullopt;
    co_return co_await source->minimumDurationSeconds();
  }
  async::Task<std::vector<MediaItem>> searchMedia(library::MediaQuery query) override {
    return library().searchMedia(std::move(query));
  }
  async::Task<void> prepareFolderMedia(std::vector<std::int64_t> chatIds) override {
    return library().prepareFolderMedia(std::move(chatIds));
  }
  async::Task<std::vector<MediaItem>> loadQueue(std::vector<std::int64_t> chatIds, MediaKind kind,
                                                std::optional<std::int64_t> minimumDuration) override {
    return library().loadQueue(std::move(chatIds), kind, minimumDuration);
  }
  async::Task<std::vector<MediaItem>> loadQueuePage(std::vector<std::int64_t> chatIds, MediaKind kind,
                                                    std::optional<std::int64_t> minimumDuration,
                                                    std::int64_t offset) override {
    return library().loadQueuePage(std::move(chatIds), kind, minimumDuration, offset);
  }
  async::Task<void> refresh() override { return library().refresh(); }
  async::Task<void> recordPlay(std::string mediaId) override { return library().recordPlay(std::move(mediaId)); }
  async::Task<telegram_sources::ChannelRadioPage> channelRadioPage(std::optional<std::string> cursor,
                                                                   std::int64_t limit, std::int64_t seed) override {
    // Both objects are fetched before the first co_await, so after a suspension the coroutine
    // works from its own locals and parameters and no longer touches this object. The token is
    // asked for again with each page, since paging through a long radio can go on for a long time.
    auto tokens = container_.read(telegram_sources::accessTokenResolverProvider);
    auto repository = container_.read(telegram_sources::homeTelegramSourcesRepositoryProvider);
    std::string token = co_await tokens->current();
    co_return co_await repository->loadChannelRadioPage(std::move(token), std::move(cursor), limit, seed);
  }
  async::Task<std::vector<MediaItem>> playlistQueue(const playlists::Playlist& playlist, MediaKind kind) override {
    // The id is copied out while the playlist reference is still valid; the coroutine started here
    // never sees the playlist itself.
    return playlistQueueOf(&container_, playlist.id(), kind);
  }

  // ---- the screen ----
  bool mounted() const override { return alive != nullptr; }
  bool wideLayout() const override { return shell_.layout().wideLayout(); }
  const l10n::AppLocalizations& texts() const override { return widgets::localizationsFor(shell_); }
  std::string errorMessage(std::exception_ptr error) const override {
    return library::libraryErrorMessage(shell_, container_, error);
  }
  std::string playlistErrorMessage(std::exception_ptr error) const override {
    return playlists::playlistErrorMessage(texts(), error, container_.read(network::deviceHasLinkProvider));
  }
  void showSnackBar(const std::string& text) override {
    widgets::SnackBarMessenger* messenger = context_.snackBars();
    // With no messenger in the context the text is dropped without an error, as in the other snack
    // bar methods.
    if (!messenger) return;
    widgets::SnackBarContent content;
    content.message = text;
    messenger->show(std::move(content), widgets::mainLoopTimer());
  }
  void showPreparingQueue(const std::string& text) override {
    widgets::SnackBarMessenger* messenger = context_.snackBars();
    if (!messenger) return;
    widgets::SnackBarContent content;
    // A function that makes the spinner, not a finished widget. The spinner is managed, so the GTK
    // parent it is added to owns and deletes it.
    content.leading = [] {
      auto* circle = Gtk::make_managed<Gtk::Spinner>();
      circle->set_name("preparing-queue-progress");
      circle->set_size_request(18, 18);
      circle->start();
      return circle;
    };
    content.leadingGap = 14;
    content.message = text;
    content.duration = kPreparingNotice;
    messenger->show(std::move(content), widgets::mainLoopTimer());
  }
  void hideCurrentSnackBar() override {
    // Hides whichever bar is current; the messenger is not told which one the caller meant.
    if (widgets::SnackBarMessenger* messenger = context_.snackBars()) messenger->hideCurrent();
  }
  void showUndoSnackBar(const std::string& text, std::function<void()> undo) override {
    widgets::SnackBarMessenger* messenger = context_.snackBars();
    if (!messenger) return;
    widgets::UndoSnackBarOptions options;
    options.messenger = messenger;
    options.persist = false;
    options.replaceCurrent = true;
    widgets::showUndoSnackBar(shell_, text, std::move(undo), options);
  }
  async::Task<void> pushPlayerRoute(bool withQueue) override {
    // The inner task ends only when the page has closed, so code that awaits this call runs after
    // the player is gone.
    co_await shell_.navigation().whileOn("player", pushAndWait(withQueue));
  }
  async::Task<void> openChatMedia(telegram_sources::TelegramChatSummary chat, bool isOffline) override {
    ChatContentRoute route{chat.id(), chat.title(), chat.kind(), chat.mediaCount(), isOffline};
    // Completes right after the push and does not wait for the page to close, unlike
    // pushPlayerRoute. The offline flag is fixed in the route at this moment.
    shell_.navigation().pushRestorableInside(route);
    co_return;
  }
  void track(const std::string& name, const telemetry::Properties& properties) override {
    context_.track(name, properties);
  }
  void activePagingChanged() override { shell_.layout().refreshQueueColumn(); }
  void watchSearchKeyboard() override { shell_.navigation().watchSearchKeyboard(); }

 private:
  playback::PlaybackController& controller() const {
    return container_.controller(playback::playbackControllerProvider);
  }
  state::ControllerProvider<library::LibraryController> const& libraryProvider() const {
    return library::libraryControllerProvider(context_.userId());
  }
  library::LibraryController& library() { return container_.controller(libraryProvider()); }

  // Static, with the id held by value, so the suspended coroutine depends on the container but not
  // on this object.
  static async::Task<std::vector<MediaItem>> playlistQueueOf(state::ProviderContainer* container, std::string id,
                                                             MediaKind kind) {
    const auto items = co_await state::futureOf(container, &playlists::playlistItemsProvider(id));
    co_return playlists::playableQueue(items, kind);
  }

  // Pushes the player page on the root navigator and ends when it has closed.
  async::Task<void> pushAndWait(bool withQueue) {
    widgets::Navigator* navigator = context_.rootNavigator();
    // Without a root navigator nothing is shown and the task ends at once, which a caller sees as
    // a player already closed.
    if (!navigator) co_return;
    // Shared between the waiting coroutine and the closing callback, so it stays valid for
    // whichever of them lasts longer.
    auto closed = std::make_shared<async::SharedResult<void>>();
    Gtk::Widget& page = buildRoute(withQueue);
    widgets::RouteTransition transition;
    transition.kind = widgets::RouteTransition::Kind::slideUp;
    const bool animate = theme::animationsEnabled();
    // With animations off, 320 ms in and 260 ms out both become 0; the closing callback still ends
    // the wait below.
    transition.duration = animate ? kPlayerIn : std::chrono::milliseconds(0);
    transition.reverseDuration = animate ? kPlayerOut : std::chrono::milliseconds(0);
    shell::pushPlayerRoute(*navigator, page, transition, [closed] { closed->settle({}); });
    co_await async::SharedResult<void>::wait(closed);
  }

  // Collects what the page may ask of the shell. The arguments are fixed when the page is built,
  // so later changes in the shell reach it only through these functions.
  Gtk::Widget& buildRoute(bool withQueue) {
    PlayerPageArgs args;
    args.userId = context_.userId();
    AppShell* shell = &shell_;
    args.onToggleFavorite = [shell](MediaItem item) { return shell->library().toggleFavorite(std::move(item)); };
    args.onOpenSource = [shell](const MediaItem& item) {
      // Runs on its own because the page's callback cannot await; the empty handler drops the
      // outcome, including a failure.
      async::spawn(shell->context().mounted(), shell->mediaLists().openMediaSource(item), [](async::Outcome<void>) {});
    };
    // Decided once, at opening: a page opened on a queue without active paging gets no load-more
    // function, even if paging is armed later.
    if (owner && owner->activeQueuePaging()) {
      ShellPlayback* playback = owner;
      args.onLoadMore = [playback] { return playback->loadMoreActiveQueue(); };
    }
    args.withQueue = withQueue;
    args.openSupport = [shell](widgets::Navigator& root) {
      openSupportProblem(*shell, root, support::SupportProblem::playback);
    };
    ShellPlayback* playback = owner;
    ShellPlaybackPort* port = this;
    // A key press can arrive when the wiring is already being torn down. The handlers hold raw
    // pointers and therefore check this weak reference before using them.
    std::weak_ptr<bool> life = alive;
    PlayerRouteKeys keys;
    keys.toggle = [playback, port, life] {
      if (!life.expired()) playback->runDetachedTask(port->toggle());
    };
    // The direction scales the ten-second step: -1 hands seekBy -10,000,000 microseconds, 1 the
    // same amount forward.
    keys.seek = [playback, life](int direction) {
      if (!life.expired())
        playback->seekBy(direction * std::chrono::duration_cast<std::chrono::microseconds>(kArrowSeek));
    };
    auto* player = dynamic_cast<playback::PlayerScreen*>(makePlayerPage(shell_, args));
    return makePlayerRoute(*player, std::move(keys));
  }

  AppShell& shell_;
  ShellContext& context_;
  state::ProviderContainer& container_;
};

// The function tables capture the container and a copy of the user id, so recorded plays stay with
// the user the shell was built for. The stores and controllers behind them are looked up on each
// call.
ShellPlaybackWiring::ShellPlaybackWiring(AppShell& shell) : ports_(std::make_unique<Ports>(shell)) {
  state::ProviderContainer* container = &shell.context().container();
  const std::string userId = shell.context().userId();
  PlayHistorySinks history;
  history.recordWeekly = [container, userId] {
    return container->controller(engagement::weeklyListeningControllerProvider(userId)).record();
  };
  history.recordRecent = [container, userId](library::MediaItem item) {
    return container->read(home::recentPlaysStoreProvider)->record(userId, std::move(item));
  };
  history.markPending = [container, userId](std::string mediaId) {
    return container->read(home::recentPlaysStoreProvider)->markPending(userId, std::move(mediaId));
  };
  history.markSynced = [container, userId](std::string mediaId) {
    return container->read(home::recentPlaysStoreProvider)->markSynced(userId, std::move(mediaId));
  };
  history.invalidateRecentPlays = [container, userId] {
    container->invalidate(home::accountRecentPlaysProvider(userId));
  };
  MeteredLinkPort metered;
  metered.isMeteredNow = [container] {
    return playback::deviceLinkIsMeteredNow(container->read(network::connectivitySourceProvider));
  };
  metered.latestMetered = [container] { return container->read(network::deviceLinkIsMeteredProvider); };
  // The key holds no user id, so the mark is shared by all accounts that use these preferences. It
  // is only ever set to true here.
  metered.readWarned = [] { return storage::Preferences::shared()->getBool(ShellPlayback::kVideoWarnedKey); };
  metered.storeWarned = [] { storage::Preferences::shared()->setBool(ShellPlayback::kVideoWarnedKey, true); };
  // The same object fills the playback, library and screen parameters. ShellPlayback keeps
  // references to it, so ports_ must not be replaced while playback_ exists.
  playback_ = std::make_unique<ShellPlayback>(*ports_, *ports_, *ports_, std::move(history), std::move(metered));
  ports_->owner = playback_.get();
  // Taken last, since the callbacks are bound to the ShellPlayback just built and are valid only
  // as long as it is.
  callbacks_ = playback_->callbacks();
}

ShellPlaybackWiring::~ShellPlaybackWiring() {
  // The flag goes first, so that key handlers do nothing and mounted() is false while
  // ShellPlayback shuts down. ShellPlayback goes next, explicitly, because it may still use the
  // ports it refers to during its own destruction.
  ports_->alive.reset();
  playback_.reset();
}

std::function<async::Task<int>()> ShellPlaybackWiring::loadMoreWhilePaged() {
  // An empty function tells the caller that there is nothing to page, so it must be tested before
  // being called. The answer holds for the moment of asking; a returned function must not outlive
  // this wiring.
  if (!playback_->activeQueuePaging()) return {};
  ShellPlayback* playback = playback_.get();
  return [playback] { return playback->loadMoreActiveQueue(); };
}

}  // namespace corvanta::shell
