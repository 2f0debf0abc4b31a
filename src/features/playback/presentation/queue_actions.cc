/*
 * Turns the queue screens' actions into calls on the playback controller, then offers an undo or
 * reports a result in a snack bar. Callers either call an action with the state they show, or take
 * from forState a set of callbacks that call back into the same methods. Removal and clearing copy
 * the affected entries before they change the controller, because the undo needs them afterwards.
 * Radio and saving run as coroutines in the object's own task scope, while the undo of a clear
 * runs in a process-wide one.
 */
#include "features/playback/presentation/queue_actions.h"

#include <gtkmm/widget.h>

#include <algorithm>

#include "app/widgets/localizations.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/application/queue_radio.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

// Undo work runs after its snack bar, which may outlive the screen that showed it.
async::TaskScope& queueUndoScope() {
  // Allocated once and never deleted, so no destructor ends its tasks when a screen closes or at
  // program exit.
  static auto* scope = new async::TaskScope();
  return *scope;
}

// Parameters are values or pointers because the coroutine may resume after its caller has
// returned. A failed start ends without a message.
async::Task<void> radioThenReport(state::ProviderContainer* container, library::MediaItem item, std::string userId,
                                  widgets::MessengerRef host, const l10n::AppLocalizations* texts) {
  int added = 0;
  try {
    added = co_await startQueueRadio(container, std::move(item), std::move(userId));
  } catch (const std::exception&) {
    co_return;
  }
  host.show(texts->queueAddedCount(added));
}

async::Task<void> saveQueue(Gtk::Widget* owner, state::ProviderContainer* container, std::vector<library::MediaItem> items) {
  co_await library::openAddToPlaylistForSelection(*owner, *container, std::move(items));
}

}  // namespace

QueueActions::QueueActions(state::ProviderContainer& container, Gtk::Widget& owner, std::string userId)
    : container_(container), owner_(owner), userId_(std::move(userId)), tasks_(std::make_unique<async::TaskScope>()) {}

QueueActions::~QueueActions() = default;

void QueueActions::remove(const PlaybackState& shown, const std::string& mediaId) {
  // Copied first: `shown` may be the published state, which the removal replaces.
  std::optional<library::MediaItem> found;
  for (const auto& item : shown.queue()) {
    if (item.id() == mediaId) {
      found = item;
      break;
    }
  }
  auto& controller = container_.controller(playbackControllerProvider);
  const auto former = controller.removeFromQueue(mediaId);
  // No undo is offered unless the entry was in the shown queue and the controller returned its
  // former index.
  if (!found || !former) return;
  const library::MediaItem entry = *found;
  const int index = *former;
  PlaybackController* c = &controller;
  widgets::UndoSnackBarOptions options;
  options.messenger = widgets::MessengerRef::of(owner_).get();
  // The undo captures the controller, not this object, so it still works once the screen is gone.
  widgets::showUndoSnackBar(owner_, widgets::localizationsFor(owner_).removedFromQueue(),
                            [c, entry, index] { c->insertIntoQueue(entry, index); }, options);
}

void QueueActions::clearUpcoming(const PlaybackState& shown) {
  const MediaQueue queue = shown.queue();  // kept: clearing replaces the published state
  const auto& items = queue.items();
  const int index = shown.queueIndex();
  // With 5 entries and index 1, entries 2 to 4 are copied; with index 4, 5 >= 5 returns before
  // anything is cleared.
  if (index + 1 >= static_cast<int>(items.size())) return;
  std::vector<library::MediaItem> removed(items.begin() + (index + 1), items.end());
  auto& controller = container_.controller(playbackControllerProvider);
  controller.clearUpcoming();
  PlaybackController* c = &controller;
  widgets::UndoSnackBarOptions options;
  options.messenger = widgets::MessengerRef::of(owner_).get();
  const auto message = widgets::localizationsFor(owner_).queueCleared(static_cast<std::int64_t>(removed.size()));
  widgets::showUndoSnackBar(owner_, message,
                            [c, removed] { async::spawn(queueUndoScope(), c->queueAll(removed, false)); }, options);
}

void QueueActions::shuffleUpcoming() { container_.controller(playbackControllerProvider).shuffleQueue(); }

void QueueActions::startRadio(const PlaybackState& shown) {
  if (!shown.current()) return;
  async::spawn(*tasks_, radioThenReport(&container_, *shown.current(), userId_, widgets::MessengerRef::of(owner_),
                                        &widgets::localizationsFor(owner_)));
}

void QueueActions::saveAsPlaylist(const PlaybackState& shown) {
  if (shown.queue().empty()) return;
  async::spawn(*tasks_, saveQueue(&owner_, &container_, shown.queue().items()));
}

// The callbacks hold this object, so they must not outlive it, and most also hold a copy of the
// state they were built from.
PlayerQueueActions QueueActions::forState(const PlaybackState& state) {
  PlayerQueueActions actions;
  // Signed, so that an empty queue gives length - 1 = -1 below instead of wrapping round. With 3
  // entries and index 2, clearing is left out (2 < 2 fails) but shuffling is still offered.
  const int length = static_cast<int>(state.queue().size());
  if (!state.queue().empty()) actions.onSaveAsPlaylist = [this, state] { saveAsPlaylist(state); };
  if (state.queueIndex() < length - 1) actions.onClearUpcoming = [this, state] { clearUpcoming(state); };
  if (length >= 2) actions.onShuffleUpcoming = [this] { shuffleUpcoming(); };
  if (state.current()) actions.onStartRadio = [this, state] { startRadio(state); };
  return actions;
}

}  // namespace corvanta::playback
