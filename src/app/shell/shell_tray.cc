/*
 * Gives the tray and the system media controls callbacks that read and change the playback state.
 * syncTray builds a binding for one language, hands it to the bridge and passes the shared
 * readings on to the system controls. The callbacks own the Core rather than the ShellTray, so
 * after the destructor clears its alive flag they find no state and do nothing.
 */
#include "app/shell/shell_tray.h"

#include "l10n/app_localizations.h"

namespace corvanta::shell {

// Shared with the bindings handed out, which the bridge may hold a while after the shell went.
struct ShellTray::Core {
  ShellTrayDeps deps;
  bool alive = true;

  // Null once the tray is gone or when no state source was given; callers treat both alike.
  const playback::PlaybackState* state() const { return alive && deps.state ? &deps.state() : nullptr; }
};

std::map<std::string, std::string> trayLabels(const l10n::AppLocalizations& texts) {
  return {
      {"play", texts.playPlayback()},           {"pause", texts.pausePlayback()},
      {"next", texts.nextTrack()},              {"previous", texts.previousTrack()},
      {"addFavorite", texts.addToFavorites()},  {"removeFavorite", texts.removeFromFavorites()},
      {"show", texts.trayShowApp()},            {"quit", texts.trayQuitApp()},
  };
}

ShellTray::ShellTray(ShellTrayDeps deps) : core_(std::make_shared<Core>()) { core_->deps = std::move(deps); }

ShellTray::~ShellTray() {
  // Cleared before unbinding, so a callback running from here on already finds no state. Without
  // an earlier syncTray there is no binding to take back.
  core_->alive = false;
  if (binding_ && core_->deps.unbind) core_->deps.unbind(binding_);
}

void ShellTray::syncTray(const l10n::AppLocalizations& texts) {
  std::shared_ptr<Core> core = core_;
  auto binding = std::make_shared<playback::TrayBinding>();
  binding->labels = trayLabels(texts);
  auto isFavorite = [core] {
    const playback::PlaybackState* state = core->state();
    return state && state->current() && state->current()->isFavorite();
  };
  auto shuffle = [core] {
    const playback::PlaybackState* state = core->state();
    return state && state->shuffle();
  };
  binding->isFavorite = isFavorite;
  binding->toggleFavorite = [core] { return toggleFavorite(core); };
  binding->shuffle = shuffle;
  binding->repeat = [core] {
    const playback::PlaybackState* state = core->state();
    return state ? state->repeat() : playback::PlaybackRepeatMode::off;
  };
  binding->setShuffle = [core](bool wanted) { return setShuffle(core, wanted); };
  binding->setRepeat = [core](playback::PlaybackRepeatMode wanted) { return setRepeat(core, wanted); };
  binding_ = binding;
  if (core->deps.bind) core->deps.bind(binding_);

  if (core->deps.readKeepInTray) core->deps.readKeepInTray();
  if (core->deps.setSystemControls) {
    playback::SystemControlsBinding controls;
    controls.shuffle = shuffle;
    controls.isFavorite = isFavorite;
    core->deps.setSystemControls(controls);
  }
}

// Static, with the Core by value: the coroutine frame keeps it alive even if the tray goes during
// the await.
async::Task<void> ShellTray::toggleFavorite(std::shared_ptr<Core> core) {
  const playback::PlaybackState* state = core->state();
  if (!state || !state->current() || !core->deps.toggleFavorite) co_return;
  try {
    co_await core->deps.toggleFavorite(*state->current());
  } catch (...) {
    // The favourite toggle reported its own failure.
    co_return;
  }
  // Tested again because the tray may have gone during the await.
  if (core->alive && core->deps.refreshTray) core->deps.refreshTray();
}

async::Task<void> ShellTray::setShuffle(std::shared_ptr<Core> core, bool wanted) {
  const playback::PlaybackState* state = core->state();
  // Toggles only on a difference: asking for shuffle while it is on does nothing.
  if (!state || state->shuffle() == wanted || !core->deps.toggleShuffle) co_return;
  co_await core->deps.toggleShuffle();
}

// Two steps of the cycle off → all → one reach any mode from any other.
async::Task<void> ShellTray::setRepeat(std::shared_ptr<Core> core, playback::PlaybackRepeatMode wanted) {
  // The mode is read afresh before each step. From one to all: one → off → all; from off to all
  // the second pass finds the wanted mode and stops.
  for (int step = 0; step < 2; ++step) {
    const playback::PlaybackState* state = core->state();
    if (!state || state->repeat() == wanted || !core->deps.cycleRepeat) co_return;
    co_await core->deps.cycleRepeat();
  }
}

}  // namespace corvanta::shell
