/*
 * Builds the shell's keyboard, tray, refresh and start-up parts by filling a table of callbacks
 * for each with calls into the provider registry, the shell's other parts and the media bridge.
 * The constructor makes the refresh part before the start-up part, connects the window signals,
 * and only then runs the start-up. Playback commands look the controller up at the moment of the
 * call, and tasks spawned here swallow their errors. The callbacks hold raw pointers to the shell
 * and the registry; several deferred ones first check a weak token, which the destructor drops
 * before it takes the parts down in a fixed order.
 */
#include "app/shell/shell_startup_wiring.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/shell_keys.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_media_lists.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_playback.h"
#include "app/shell/shell_playback_wiring.h"
#include "app/shell/shell_refresh.h"
#include "app/shell/shell_startup.h"
#include "app/shell/shell_tray.h"
#include "app/startup/app_start.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_facts.h"
#include "core/storage/preferences.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "core/artwork/artwork_providers.h"
#include "core/config/remote_config_controller.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/diagnostics/stack_trace.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/network/device_link.h"
#include "core/network/network_providers.h"
#include "features/account_settings/application/account_settings_controller.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/presentation/platform_interest_tile.h"
#include "features/engagement/presentation/roadmap_screen.h"
#include "features/engagement/presentation/update_gate.h"
#include "features/engagement/presentation/whats_new_sheet.h"
#include "features/home/application/recent_plays_store.h"
#include "features/library/application/library_controller.h"
#include "features/playback/application/keep_in_tray.h"
#include "features/playback/application/media_bridge.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/system_media_session.h"
#include "features/playback/domain/play_counter.h"
#include "features/playback/presentation/playback_handoff_screens.h"
#include "features/playlists/application/playlist_download_updates.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {

namespace {

// Keeps a provider listened to; the returned call stops it.
template <typename P, typename F>
ShellUnlisten listenTo(state::ProviderContainer& container, const P& provider, F onChange,
                       bool fireImmediately = false) {
  // Shared so that the returned callable can be copied: each copy cancels the same subscription.
  auto subscription =
      std::make_shared<state::Subscription>(container.listen(provider, std::move(onChange), fireImmediately));
  return [subscription] { subscription->cancel(); };
}

// Listens with an empty callback: the point is that the provider has a listener, not what it
// reports.
template <typename P>
ShellUnlisten keepListening(state::ProviderContainer& container, const P& provider) {
  return listenTo(container, provider, [](const auto&) {});
}

// Awaits inside the try block because a task's failure surfaces at co_await. The failure ends
// here, so the caller learns only that the task is over.
async::Task<void> quietly(async::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// What the end of the process waits for: the queue with its place, every queue write before it, and
// the preference writes started by then (the resume position). The controller is held meanwhile.
async::Task<void> saveBeforeExit(state::ProviderContainer* registry) {
  // Lives in the coroutine frame, so the subscription spans both awaits below and ends with the
  // task.
  state::Subscription held = registry->listen(playback::playbackControllerProvider, [](const playback::PlaybackState&) {});
  auto& controller = registry->controller(playback::playbackControllerProvider);
  // Each step is wrapped on its own, so a failed queue save still lets the preferences flush. The
  // flush comes second so that it also covers preference writes started during the save.
  co_await quietly(controller.saveBeforeExit());
  co_await quietly(storage::Preferences::shared()->flush());
}

// Reduces the library state to the facts the start-up asks for. Without a value the defaults are
// returned with hasState unset, which keeps "not known yet" apart from "known, with no imported
// folder".
FolderImportFacts folderImportFacts(const state::AsyncValue<library::LibraryState>& value) {
  FolderImportFacts facts;
  const library::LibraryState* state = value.valueOrNull();
  if (!state) return facts;
  facts.hasState = true;
  facts.unavailable = state->connectionState() == library::LibraryConnectionState::unavailable;
  for (const auto& group : state->sourceGroups())
    if (group.source() == telegram_sources::TelegramSourceGroupSource::telegramImported) facts.importedFolder = true;
  return facts;
}

// Takes the locale by value: the coroutine frame then owns it across the await, when a caller's
// string could be gone.
async::Task<CrashEnvironment> crashEnvironmentFor(state::ProviderContainer* container, std::string locale) {
  const engagement::FeedbackDiagnostics diagnostics =
      co_await state::futureOf(container, &engagement::feedbackDiagnosticsProvider(locale));
  CrashEnvironment values;
  // Only text and flag entries are carried over; an entry of another type is left out.
  for (const auto& [key, value] : diagnostics.entries()) {
    if (const auto* text = std::get_if<std::string>(&value)) values[key] = *text;
    if (const auto* flag = std::get_if<bool>(&value)) values[key] = *flag;
  }
  co_return values;
}

// Asks for readiness before touching the handler, and gives null both before the audio service is
// up and when the handler is of another type. Callers therefore test the result even inside
// whenAudioServiceStarted.
playback::CorvantaAudioHandler* runningAudioHandler() {
  return playback::audioHandlerReady() ? dynamic_cast<playback::CorvantaAudioHandler*>(playback::audioHandler())
                                       : nullptr;
}

// Whether the focus lies inside a text field.
bool focusInTextField(Gtk::Window* window) {
  // Climbs from the focused widget to the top of the tree, so a focused child inside a text view
  // counts as well. A null window or no focus skips the loop and gives false.
  for (Gtk::Widget* w = window ? window->get_focus() : nullptr; w; w = w->get_parent()) {
    if (GTK_IS_EDITABLE(w->gobj()) || GTK_IS_TEXT_VIEW(w->gobj())) return true;
  }
  return false;
}

}  // namespace

// Signal connections and first-frame state, kept apart from the parts so that the destructor can
// cut the signals before the parts they call are gone.
struct ShellStartupWiring::Connections {
  sigc::connection hierarchy, release, focusOut, map;
  // Set at the first map and not cleared again: hiding and showing the shell later must not repeat
  // the first-frame work.
  bool firstFrameSeen = false;
  std::vector<std::function<void()>> afterFirstFrame;
  // A sigc connection does not disconnect when it is destroyed, so each is cut by hand; otherwise
  // the handlers would go on calling a wiring that is gone.
  ~Connections() {
    hierarchy.disconnect();
    release.disconnect();
    focusOut.disconnect();
    map.disconnect();
  }
};

// The order matters: refresh_ exists before the start-up steps take its pointer, and the map
// handler is connected before initializeShell runs.
ShellStartupWiring::ShellStartupWiring(AppShell& shell)
    : shell_(shell),
      backgroundPlayback_(std::make_unique<playback::BackgroundPlaybackWatch>()),
      connections_(std::make_unique<Connections>()) {
  ShellContext& context = shell.context();
  state::ProviderContainer& container = context.container();
  state::ProviderContainer* registry = &container;
  // Copied here and captured by value, so the steps below stay bound to the user the shell was
  // made for.
  const std::string userId = context.userId();
  AppShell* self = &shell;
  // Weak, so that a callback still waiting in the main loop can tell that the wiring has gone
  // without keeping the token alive itself.
  std::weak_ptr<bool> alive = alive_;
  // For commands whose caller does not wait. The task is spawned under the shell's mounted token,
  // and quietly() keeps a failed command from surfacing as an unhandled error.
  auto spawnQuietly = [self](async::Task<void> task) {
    async::spawn(self->context().mounted(), quietly(std::move(task)));
  };
  // Looks the controller up on each call rather than keeping a reference, so the callbacks do not
  // depend on one controller instance.
  auto controller = [registry]() -> playback::PlaybackController& {
    return registry->controller(playback::playbackControllerProvider);
  };

  // ---- keys ----
  ShellKeyActions keys;
  keys.toggle = [spawnQuietly, controller] { spawnQuietly(controller().toggle()); };
  keys.next = [spawnQuietly, controller] { spawnQuietly(controller().next()); };
  keys.previous = [spawnQuietly, controller] { spawnQuietly(controller().previous()); };
  keys.toggleShuffle = [spawnQuietly, controller] { spawnQuietly(controller().toggleShuffle()); };
  keys.cycleRepeat = [spawnQuietly, controller] { spawnQuietly(controller().cycleRepeat()); };
  keys.focusSearch = [self] { self->navigation().focusSearch(); };
  keys.editing = [self] { return focusInTextField(dynamic_cast<Gtk::Window*>(self->get_toplevel())); };
  // True when nothing has the focus or the shell itself has it, false once a control inside has
  // it. The first-frame code below clears the window's focus to reach this state.
  keys.shellFocused = [self] {
    auto* window = dynamic_cast<Gtk::Window*>(self->get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    return focus == nullptr || focus == self;
  };
  keyboard_ = std::make_unique<ShellKeyboard>(std::move(keys));

  // ---- tray ----
  ShellTrayDeps tray;
  tray.state = [controller]() -> const playback::PlaybackState& { return controller().state(); };
  tray.toggleFavorite = [self](library::MediaItem item) { return self->library().toggleFavorite(std::move(item)); };
  // Returns the task rather than spawning it: the tray awaits each command, which setRepeat needs
  // in order to read the mode between two steps.
  tray.toggleShuffle = [controller] { return controller().toggleShuffle(); };
  tray.cycleRepeat = [controller] { return controller().cycleRepeat(); };
  // Captures nothing and goes to the bridge singleton, so binding and unbinding do not rely on the
  // shell; ShellTray calls unbind from its destructor.
  tray.bind = [](std::shared_ptr<const playback::TrayBinding> binding) {
    playback::LinuxMprisBridge::instance().bindTray(std::move(binding));
  };
  tray.unbind = [](const std::shared_ptr<const playback::TrayBinding>& binding) {
    playback::LinuxMprisBridge::instance().unbindTray(binding);
  };
  tray.refreshTray = [] { playback::LinuxMprisBridge::instance().refreshTray(); };
  tray.readKeepInTray = [registry] { (void)registry->read(playback::keepInTrayProvider); };
  // The media session may start after the shell: what it is given waits for it.
  tray.setSystemControls = [](const playback::SystemControlsBinding& binding) {
    // The reading is taken out now because the callback may run long after the binding reference
    // has ended. The handler is looked up again when the callback runs.
    playback::whenAudioServiceStarted([reading = binding.reading()] {
      if (auto* handler = runningAudioHandler()) {
        handler->controlsBinding = reading;
        handler->notifySystem();
      }
    });
  };
  tray_ = std::make_unique<ShellTray>(std::move(tray));

  // ---- refresh ----
  ShellRefreshDeps refresh;
  // The frame may outlive the registry when the whole window goes at the end of the run.
  auto registryAlive = std::make_shared<state::Subscription>(
      container.listen(platform::appLifecycleProvider, [](platform::AppLifecycleState) {}));
  refresh.setForeground = [registry, registryAlive](bool foreground) {
    if (registryAlive->active())
      registry->controller(network::networkStatusControllerProvider).setForeground(foreground);
  };
  refresh.listenLifecycle = [registry](std::function<void(platform::AppLifecycleState)> changed) {
    return listenTo(*registry, platform::appLifecycleProvider,
                    [changed](platform::AppLifecycleState state) { changed(state); });
  };
  refresh.listenNetwork = [registry](std::function<void(network::NetworkStatus)> changed) {
    return listenTo(*registry, network::networkStatusControllerProvider,
                    [changed](network::NetworkStatus status) { changed(status); });
  };
  refresh.networkStatus = [registry] { return registry->read(network::networkStatusControllerProvider); };
  refresh.saveNow = [spawnQuietly, controller] { spawnQuietly(controller().saveNow()); };
  // The task goes to the lifecycle controller, which holds it for the exit, rather than to
  // spawnQuietly: that would tie the save to the shell's mounted token.
  refresh.saveBeforeExit = [registry] {
    registry->controller(platform::appLifecycleProvider).keepForExit(saveBeforeExit(registry));
  };
  refresh.playlistsWithAutoDownloads = [registry, userId] {
    const auto* ids = registry->read(playlists::playlistDownloadUpdatesProvider(userId)).valueOrNull();
    return ids ? std::vector<std::string>(ids->begin(), ids->end()) : std::vector<std::string>();
  };
  refresh.invalidatePlaylistItems = [registry](const std::string& id) {
    registry->invalidate(playlists::playlistItemsProvider(id));
  };
  refresh.staleRefresh = [registry, userId](refresh::RefreshScope scope, refresh::RefreshCause cause) {
    return registry->controller(refresh::staleRefreshProvider).run(scope, cause, userId);
  };
  refresh.refreshRemoteConfig = [spawnQuietly, registry] {
    spawnQuietly(registry->controller(config::remoteConfigControllerProvider).refresh());
  };
  refresh.tab = [self] { return self->navigation().tab(); };
  refresh_ = std::make_unique<ShellRefresh>(std::move(refresh));

  // ---- start-up ----
  ShellStartupDeps steps;
  steps.userId = userId;
  // In a window: a frame taken out of the window is no longer shown, whenever it goes.
  steps.mounted = [alive, self] { return !alive.expired() && self->get_toplevel()->get_is_toplevel(); };
  steps.texts = [self]() -> const l10n::AppLocalizations& { return widgets::localizationsFor(*self); };
  steps.track = [self](const std::string& name, const telemetry::Properties& properties) {
    self->context().track(name, properties);
  };
  steps.keepPlaylistDownloadWatcher = [registry, userId] {
    return keepListening(*registry, playlists::playlistDownloadWatcherProvider(userId));
  };
  // Stays unset when the shell's inputs bring no such operation.
  if (context.inputs().ensureFreshSession) steps.ensureFreshSession = context.inputs().ensureFreshSession;
  // Fires at once with the current value as well as on changes, so a library that has already
  // loaded is not missed.
  steps.listenLibrary = [registry, userId](std::function<void(const FolderImportFacts&)> changed) {
    return listenTo(
        *registry, library::libraryControllerProvider(userId),
        [changed](const state::AsyncValue<library::LibraryState>& value) { changed(folderImportFacts(value)); }, true);
  };
  steps.syncTelegramFolders = [registry, userId] {
    return registry->controller(library::libraryControllerProvider(userId)).syncTelegramFolders();
  };
  steps.installFailureReporter = [registry] {
    playback::whenAudioServiceStarted([registry] {
      auto* handler = runningAudioHandler();
      if (!handler) return;
      // The reporter is read once and shared with the callback, so the handler can go on using it
      // without going back to the registry. A null reporter makes the callback do nothing; the
      // stack is captured when the error is reported.
      std::shared_ptr<diagnostics::CrashReporter> reporter = registry->read(diagnostics::crashReporterProvider);
      handler->failureReporter = [reporter](std::exception_ptr error) {
        if (reporter) reporter->report(error, diagnostics::captureStackText());
      };
    });
  };
  steps.keepArtworkReconnect = [registry] { return keepListening(*registry, artwork::artworkReconnectProvider); };
  steps.watchPlaybackHistory = [self] { self->playback().playback().watchPlaybackHistory(); };
  // Needs refresh_ to be made already, since the step keeps the raw pointer.
  ShellRefresh* refreshPart = refresh_.get();
  steps.watchRefreshTriggers = [refreshPart] { refreshPart->watchRefreshTriggers(); };
  steps.keepMeteredStatus = [registry] { return keepListening(*registry, network::deviceLinkIsMeteredProvider); };
  steps.playbackState = [controller]() -> const playback::PlaybackState& { return controller().state(); };
  // Reports later changes only; the present state is read through playbackState above.
  steps.listenPlayback = [registry](std::function<void()> changed) {
    return listenTo(*registry, playback::playbackControllerProvider, [changed](const auto&) { changed(); });
  };
  steps.playingVideoChanged = [self](const std::optional<std::string>& previous,
                                     const std::optional<std::string>& next) {
    self->playback().playback().onPlayingVideoChanged(previous, next);
  };
  // Dropped when the shell has no messenger. The labels are looked up when the notice is shown, so
  // they are in the language of that moment.
  steps.showLastingNotice = [self](const std::string& text, std::function<void()> retry) {
    widgets::SnackBarMessenger* messenger = self->context().snackBars();
    if (!messenger) return;
    const l10n::AppLocalizations& texts = widgets::localizationsFor(*self);
    widgets::SnackBarContent content;
    content.message = text;
    content.actionLabel = texts.retry();
    content.action = std::move(retry);
    content.showCloseIcon = true;
    content.closeTooltip = texts.close();
    content.persist = true;
    messenger->show(std::move(content), widgets::mainLoopTimer());
  };
  steps.select = [controller](library::MediaItem item) { return controller().select(std::move(item)); };
  // The tray is refreshed right away, while the system controls wait for the audio service.
  steps.refreshTrayAndControls = [] {
    playback::LinuxMprisBridge::instance().refreshTray();
    playback::whenAudioServiceStarted([] {
      if (auto* handler = runningAudioHandler()) handler->notifySystem();
    });
  };
  steps.watchQueuePaging = [self] { self->playback().playback().watchQueuePaging(); };
  Connections* connections = connections_.get();
  // Only queues the work. The list is drained once, by the idle callback after the first map, so a
  // step has to be queued before that callback runs.
  steps.afterFirstFrame = [connections](std::function<void()> run) {
    connections->afterFirstFrame.push_back(std::move(run));
  };
  steps.coldStartMs = [] { return app::AppStart::coldStartMs(); };
  steps.unseenProcessExits = [] { return platform::unseenProcessExits(); };
  steps.showUpdateGate = [self, registry] { return engagement::showUpdateGateIfAny(*self, *registry); };
  // Owned by the wiring and destroyed with its members, after the destructor body has already
  // dropped startup_, whose step uses this pointer.
  playback::BackgroundPlaybackWatch* watch = backgroundPlayback_.get();
  steps.showBatteryHelp = [self, watch] { return playback::showBatteryPlaybackHelpIfDue(*self, *watch); };
  steps.showWhatsNew = [self, registry] {
    return engagement::showWhatsNewIfAny(*self, engagement::FeedbackSheetHost{*registry, self->context().mounted()});
  };
  // Read for the effect of reading; the value itself is not used here.
  steps.loadAccountSettings = [registry] {
    (void)registry->read(account_settings::accountSettingsControllerProvider);
  };
  steps.syncRecentPlays = [registry, userId] {
    // The store's sync gets the sending step as a callback, so each play is recorded through this
    // user's library controller, looked up when it is sent.
    home::RecentPlaySend send = [registry, userId](std::string mediaId) {
      return registry->controller(library::libraryControllerProvider(userId)).recordPlay(std::move(mediaId));
    };
    return home::syncRecentPlays(std::move(send), registry->read(home::recentPlaysStoreProvider), userId);
  };
  steps.crashEnvironment = [registry](std::string locale) { return crashEnvironmentFor(registry, std::move(locale)); };
  steps.describeCrashEnvironment = [registry](CrashEnvironment values) {
    if (auto reporter = registry->read(diagnostics::crashReporterProvider)) reporter->describe(std::move(values));
  };
  // Fires at once too, so a link that arrived before the shell was listening is still delivered.
  steps.listenIncomingLink = [registry](std::function<void(const std::optional<navigation::IncomingLink>&)> changed) {
    return listenTo(
        *registry, navigation::incomingLinkControllerProvider,
        [changed](const std::optional<navigation::IncomingLink>& link) { changed(link); }, true);
  };
  steps.incomingLink = [registry] { return registry->read(navigation::incomingLinkControllerProvider); };
  steps.linkBelongsTo = [registry](const std::string& user) {
    return registry->controller(navigation::incomingLinkControllerProvider).belongsTo(user);
  };
  steps.clearLink = [registry] { registry->controller(navigation::incomingLinkControllerProvider).clear(); };
  // Runs when the main loop next becomes idle, not on a drawn frame. The token is checked there
  // because the wiring may go in between.
  steps.afterNextFrame = [alive](std::function<void()> run) {
    Glib::signal_idle().connect_once([alive, run] {
      if (!alive.expired()) run();
    });
  };
  steps.openPlaylist = [self](const std::string& id) {
    self->navigation().pushRestorableInside(ContentRoute{PlaylistContentRoute{id}});
  };
  steps.openIncomingMedia = [self](const navigation::IncomingLink& link) { self->mediaLists().openIncomingMedia(link); };
  steps.openRoadmap = [self, registry](std::optional<std::string> itemId) {
    engagement::FeedbackSheetHost host{*registry, self->context().mounted()};
    // A managed widget belongs to the container it is put in, so nothing here deletes the screen.
    self->navigation().pushInside(*Gtk::make_managed<engagement::RoadmapScreen>(host, std::move(itemId)), "roadmap");
  };
  steps.selectTab = [self](int tab) { self->navigation().selectDestination(tab); };
  steps.showPlatformInterest = [self, registry, userId](const std::string& platform) {
    engagement::showPlatformInterest(*self, *registry, platform, userId);
  };
  startup_ = std::make_unique<ShellStartup>(std::move(steps));

  // The first frame: the shell's own focus node takes the focus the window gave its first control,
  // unless the sign-in screen handed the keyboard on (the user signed in with it): then the frame's
  // first control has it. Then the start-up's first-frame work runs.
  connections_->map = shell.signal_map().connect([this, connections, alive] {
    if (connections->firstFrameSeen) return;
    // Set before the idle callback is scheduled, so a second map arriving before it runs does not
    // schedule another.
    connections->firstFrameSeen = true;
    Glib::signal_idle().connect_once([this, connections, alive] {
      // Checked before any use of `this` or `connections`, as both may be gone by the time the
      // loop is idle.
      if (alive.expired()) return;
      // With a handed-on keyboard, focus is moved only if it was lost. Otherwise it is cleared
      // only when it lies inside the shell, which leaves focus elsewhere in the window alone.
      if (widgets::takeHandedKeyboard(shell_)) {
        if (widgets::keyboardFocusLost(shell_))
          if (Gtk::Widget* first = widgets::firstControlIn(shell_)) first->grab_focus();
      } else if (widgets::keyboardFocusIn(shell_)) {
        if (auto* window = dynamic_cast<Gtk::Window*>(shell_.get_toplevel())) window->unset_focus();
      }
      // The list is swapped for an empty one before the loop, so a callback that queues more work
      // does not change the vector being walked.
      for (auto& run : std::exchange(connections->afterFirstFrame, {})) run();
    });
  });
  // Key releases and the window losing the keyboard end the keys held down.
  connections_->hierarchy = shell.signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    connections_->release.disconnect();
    connections_->focusOut.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(shell_.get_toplevel())) {
      connections_->release = window->signal_key_release_event().connect(
          [this](GdkEventKey* event) {
            // Matched by hardware key because the key value depends on the modifiers: press
            // Shift+A, let go of Shift first, and the release says "a" where the press said "A",
            // yet the key code is the same. Returning false lets the event travel on.
            keyboard_->released(event->hardware_keycode);
            return false;
          },
          false);
      connections_->focusOut = window->signal_focus_out_event().connect(
          [this](GdkEventFocus*) {
            // Once the window has lost the focus, releases go elsewhere and would not be seen
            // here, so the held keys are all dropped now.
            keyboard_->releaseAll();
            return false;
          },
          false);
    }
  });

  // Comes after the signals and every step are in place, because the start-up calls those steps.
  startup_->initializeShell();
  startup_->watchPendingLink();
  // The tray's labels and the crash reports' environment follow the language.
  ShellTray* trayPart = tray_.get();
  ShellStartup* startupPart = startup_.get();
  // This registration is not among the stored connections, so the token check is what stops it
  // from reaching freed parts. A language change gives the tray a new binding and describes the
  // crash environment again.
  widgets::onLocalizationChanged(shell, [trayPart, startupPart, alive](const l10n::AppLocalizations& texts) {
    if (alive.expired()) return;
    trayPart->syncTray(texts);
    startupPart->describeCrashEnvironment(texts.localeName());
  });
}

// Drops the token first, which turns waiting idle callbacks into no-ops, and then the signals, so
// that no handler can reach a part while the parts are going.
ShellStartupWiring::~ShellStartupWiring() {
  alive_.reset();
  connections_.reset();
  // The refresh part goes first, the tray's binding last.
  refresh_.reset();
  startup_.reset();
  keyboard_.reset();
  tray_.reset();
}

// Ignores events other than presses. The mask drops lock states, so Ctrl+F with Num Lock or Caps
// Lock on is still seen as Ctrl+F; the key code goes along so that the release can be matched to
// the press.
bool ShellStartupWiring::keyPressed(const GdkEventKey& event) {
  if (event.type != GDK_KEY_PRESS) return false;
  const unsigned modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  return keyboard_->pressed(event.keyval, modifiers, event.hardware_keycode);
}

// The media-key test comes first, so other keys do not reach the keyboard part and are not noted
// as held.
bool ShellStartupWiring::keyPressedWhileCovered(const GdkEventKey& event) {
  return ShellKeyboard::isMediaKey(event.keyval) && keyPressed(event);
}

}  // namespace corvanta::shell
