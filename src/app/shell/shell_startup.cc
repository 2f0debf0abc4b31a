/*
 * Runs the start-up steps of a signed-in shell, then reacts to what its listeners report.
 * initializeShell subscribes and stores the present playback readings, so that playbackChanged
 * acts on differences alone; firstFrame follows later with telemetry, sheets and syncing.
 * Asynchronous steps go through run, which ties them to scope_ and drops their failures. Callbacks
 * handed out with no way to withdraw them hold a weak alive_ and test it before they touch the
 * object.
 */
#include "app/shell/shell_startup.h"

#include "app/shell/shell_playback.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {

using navigation::IncomingLink;
using navigation::LinkDestination;

namespace {

// Tells whether two readings are one failure, so that it is reported once. The presence of an item
// is compared apart from its id, because a missing item and an item with an empty id both give "".
// A new retry time on the same item makes it a new failure.
bool sameFailure(const std::optional<playback::PlaybackFailure>& a, const std::optional<playback::PlaybackFailure>& b) {
  if (!a || !b) return !a && !b;
  const auto id = [](const playback::PlaybackFailure& f) { return f.item() ? f.item()->id() : std::string(); };
  return a->kind() == b->kind() && id(*a) == id(*b) && a->item().has_value() == b->item().has_value() &&
         a->retryAt() == b->retryAt();
}

std::optional<std::string> skippedIdOf(const playback::PlaybackState& state) {
  return state.lastSkipped() ? std::optional<std::string>(state.lastSkipped()->id()) : std::nullopt;
}

}  // namespace

ShellStartup::ShellStartup(ShellStartupDeps deps) : deps_(std::move(deps)) {}

ShellStartup::~ShellStartup() {
  // Expires first, so that a frame callback or a retry still held elsewhere does nothing from here
  // on. The listeners capture a bare this and have to be stopped instead.
  alive_.reset();
  for (auto& stop : listeners_)
    if (stop) stop();
}

void ShellStartup::run(async::Task<void> task) { async::spawn(scope_, ignoringFailure(std::move(task))); }

// Takes the task by value, so that the coroutine's frame owns it until it ends.
async::Task<void> ShellStartup::ignoringFailure(async::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

void ShellStartup::track(const std::string& name, const telemetry::Properties& properties) {
  if (deps_.track) deps_.track(name, properties);
}

void ShellStartup::initializeShell() {
  // A second pass would register every listener twice.
  if (initialized_) return;
  initialized_ = true;
  auto keep = [this](const std::function<ShellUnlisten()>& listen) {
    if (listen) listeners_.push_back(listen());
  };
  keep(deps_.keepPlaylistDownloadWatcher);
  if (deps_.ensureFreshSession) run(deps_.ensureFreshSession());
  // The present facts arrive during this call, so the folder import may start before the steps
  // below.
  if (deps_.listenLibrary)
    listeners_.push_back(deps_.listenLibrary([this](const FolderImportFacts& facts) { libraryChanged(facts); }));
  if (deps_.installFailureReporter) deps_.installFailureReporter();
  keep(deps_.keepArtworkReconnect);
  if (deps_.watchPlaybackHistory) deps_.watchPlaybackHistory();
  if (deps_.watchRefreshTriggers) deps_.watchRefreshTriggers();
  keep(deps_.keepMeteredStatus);
  // The readings are taken before listening: a skip or failure already in the state is the
  // baseline and is not announced as new.
  if (deps_.playbackState && deps_.listenPlayback) {
    const playback::PlaybackState& state = deps_.playbackState();
    playingVideo_ = playingVideoId(state);
    lastSkippedId_ = skippedIdOf(state);
    lastFailure_ = state.failure();
    tray_ = {state.shuffle(), state.repeat(), state.current() && state.current()->isFavorite()};
    listeners_.push_back(deps_.listenPlayback([this] { playbackChanged(); }));
  }
  if (deps_.watchQueuePaging) deps_.watchQueuePaging();
  if (deps_.afterFirstFrame) {
    std::weak_ptr<bool> alive = alive_;
    deps_.afterFirstFrame([this, alive] {
      if (!alive.expired()) firstFrame();
    });
  }
}

// The one-time import of the user's Telegram folders, as soon as the library can take it.
void ShellStartup::libraryChanged(const FolderImportFacts& facts) {
  // Facts that don't allow the import leave the flag unset, so a later change can still start it.
  // Once set, it stays set even if the import fails, and this shell doesn't try again.
  if (folderImportStarted_ || !facts.hasState || facts.unavailable || facts.importedFolder) return;
  folderImportStarted_ = true;
  if (deps_.syncTelegramFolders) run(deps_.syncTelegramFolders());
}

// Compares the state with the stored readings. Each reading is replaced before its callback runs,
// so a notification raised from within that callback doesn't see the same change twice.
void ShellStartup::playbackChanged() {
  const playback::PlaybackState& state = deps_.playbackState();

  std::optional<std::string> video = playingVideoId(state);
  if (video != playingVideo_) {
    std::optional<std::string> previous = std::exchange(playingVideo_, video);
    if (mounted() && deps_.playingVideoChanged) deps_.playingVideoChanged(previous, video);
  }

  std::optional<std::string> skipped = skippedIdOf(state);
  // Ids are compared, not events: none to "a" and "a" to "b" are new skips, "a" to "a" is not, and
  // "a" counts again after a reading of none.
  const bool newSkip = skipped && skipped != lastSkippedId_;
  lastSkippedId_ = skipped;
  if (newSkip && mounted() && deps_.showLastingNotice && deps_.texts) {
    // Copied because the retry may be pressed long after the state has moved on to another item.
    library::MediaItem item = *state.lastSkipped();
    std::weak_ptr<bool> alive = alive_;
    deps_.showLastingNotice(deps_.texts().playbackSkipped(item.title()), [this, alive, item] {
      if (!alive.expired() && deps_.select) run(deps_.select(item));
    });
  }

  const TrayTriple triple{state.shuffle(), state.repeat(), state.current() && state.current()->isFavorite()};
  if (!(triple == tray_)) {
    tray_ = triple;
    if (deps_.refreshTrayAndControls) deps_.refreshTrayAndControls();
  }

  // A cleared failure is stored but not tracked, so the same failure counts as new when it
  // returns.
  if (!sameFailure(state.failure(), lastFailure_)) {
    lastFailure_ = state.failure();
    if (lastFailure_) track("playback_failed", {{"reason", std::string(playback::playbackFailureKindName(lastFailure_->kind()))}});
  }

  // Tracked even when the notice could not be shown. A change that brings both a failure and a
  // skip sends two events.
  if (newSkip) track("playback_failed", {{"reason", std::string("skipped")}});
}

void ShellStartup::firstFrame() {
  if (!mounted()) return;
  telemetry::Properties open;
  if (deps_.coldStartMs) {
    // An unknown duration leaves "ms" out instead of sending zero.
    if (std::optional<std::int64_t> ms = deps_.coldStartMs()) open["ms"] = *ms;
  }
  track("app_open", open);
  if (deps_.unseenProcessExits) run(reportExits(this));
  // Not awaited, so an open sheet doesn't hold back the account settings or the recent plays.
  run(showStartupSheets());
  if (deps_.loadAccountSettings) deps_.loadAccountSettings();
  if (deps_.syncRecentPlays) run(deps_.syncRecentPlays());
}

// Calls unseenProcessExits untested; the caller has to check that it is set.
async::Task<void> ShellStartup::reportExits(ShellStartup* self) {
  const std::vector<std::string> exits = co_await self->deps_.unseenProcessExits();
  for (const std::string& reason : exits) self->track("process_exit", {{"reason", reason}});
}

async::Task<void> ShellStartup::showStartupSheets() { return sheets(this); }

// At most one sheet per start: the update gate, else the battery help, else what's new.
async::Task<void> ShellStartup::sheets(ShellStartup* self) {
  const ShellStartupDeps& deps = self->deps_;
  // Asked again after each wait, since the shell may be gone by the time a sheet is closed.
  if (!self->mounted()) co_return;
  if (deps.showUpdateGate && co_await deps.showUpdateGate()) co_return;
  if (!self->mounted()) co_return;
  if (deps.showBatteryHelp && co_await deps.showBatteryHelp()) co_return;
  if (!self->mounted()) co_return;
  if (deps.showWhatsNew) co_await deps.showWhatsNew();
}

void ShellStartup::describeCrashEnvironment(std::string locale) {
  // Both operations are tested here because describe calls them without a check.
  if (deps_.crashEnvironment && deps_.describeCrashEnvironment) run(describe(this, std::move(locale)));
}

async::Task<void> ShellStartup::describe(ShellStartup* self, std::string locale) {
  CrashEnvironment values = co_await self->deps_.crashEnvironment(std::move(locale));
  if (self->mounted()) self->deps_.describeCrashEnvironment(std::move(values));
}

void ShellStartup::watchPendingLink() {
  if (!deps_.listenIncomingLink) return;
  listeners_.push_back(
      deps_.listenIncomingLink([this](const std::optional<IncomingLink>& link) { linkChanged(link); }));
}

void ShellStartup::linkChanged(const std::optional<IncomingLink>& link) {
  if (!link) return;
  // Copied, since following may wait for the next frame, when the listener's reference is no
  // longer good.
  IncomingLink held = *link;
  std::weak_ptr<bool> alive = alive_;
  auto follow = [this, alive, held] {
    if (alive.expired() || !mounted()) return;
    // The link may have been consumed or replaced during the wait; only the one still pending is
    // followed.
    if (!deps_.incomingLink || deps_.incomingLink() != std::optional<IncomingLink>(held)) return;
    followLink(held);
  };
  if (deps_.afterNextFrame) {
    deps_.afterNextFrame(std::move(follow));
  } else {
    follow();
  }
}

void ShellStartup::followLink(const IncomingLink& link) {
  auto clear = [this] {
    if (deps_.clearLink) deps_.clearLink();
  };
  // Without linkBelongsTo no link counts as the user's, and it is dropped unopened.
  if (!deps_.linkBelongsTo || !deps_.linkBelongsTo(deps_.userId)) {
    clear();
    return;
  }
  // Cleared before the page opens, so it isn't followed twice. Media and message links stay
  // pending because openIncomingMedia consumes them. The link read below is the copy held by
  // linkChanged, which clearing doesn't touch.
  if (link.destination != LinkDestination::media && link.destination != LinkDestination::message) clear();
  switch (link.destination) {
    case LinkDestination::playlist:
      if (link.id && deps_.openPlaylist) deps_.openPlaylist(*link.id);
      break;
    case LinkDestination::media:
    case LinkDestination::message:
      if (deps_.openIncomingMedia) deps_.openIncomingMedia(link);
      break;
    case LinkDestination::roadmap:
      // A missing id is passed on here, whereas a playlist or platform link without one opens
      // nothing.
      if (deps_.openRoadmap) deps_.openRoadmap(link.id);
      break;
    case LinkDestination::library:
      // The value of ShellTab::library.
      if (deps_.selectTab) deps_.selectTab(3);
      break;
    // Clearing the link was all there was to do, as the shell is already signed in.
    case LinkDestination::signIn:
      break;
    case LinkDestination::platformInterest:
      if (link.id && deps_.showPlatformInterest) deps_.showPlatformInterest(*link.id);
      break;
  }
}

}  // namespace corvanta::shell
