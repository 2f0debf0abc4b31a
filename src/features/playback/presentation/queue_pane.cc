/*
 * Joins the queue list to the playback controller, the queue actions and the owner's inputs. What
 * the user does arrives through callbacks built in the constructor, which start asynchronous work
 * in the pane's task scope. Published playback states and paging changes both end in refresh(),
 * which hands the list the state, the paging flags and the matching actions together.
 */
#include "features/playback/presentation/queue_pane.h"

#include "core/async/task_scope.h"
#include "core/widgets/watch_binding.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/presentation/queue_actions.h"

namespace corvanta::playback {

namespace {

async::Task<void> swallowFavoriteFailure(async::Task<void> toggling) {
  try {
    co_await std::move(toggling);
  } catch (const std::exception&) {
    // The owner's callback reports its own failures.
  }
}

async::Task<void> pageMore(QueuePane* pane, std::function<async::Task<int>()> load, QueuePaging* paging,
                           std::function<void()> changed) {
  try {
    const int appended = co_await load();
    // An answer of 0 ends the paging, so loadMore() returns at its guard from then on. A failure
    // leaves hasMore set, which lets the footer's retry through.
    if (appended == 0) paging->hasMore = false;
  } catch (const std::exception&) {
    paging->loadMoreFailed = true;
  }
  // Cleared before changed() runs, so the redraw shows the settled flags.
  paging->isLoadingMore = false;
  (void)pane;
  changed();
}

}  // namespace

QueuePane::QueuePane(state::ProviderContainer& container, QueuePaneInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      inputs_(std::move(inputs)),
      actions_(std::make_unique<QueueActions>(container, *this, inputs_.userId)),
      tasks_(std::make_unique<async::TaskScope>()) {
  set_name("queue-pane");
  // Without a loader the list starts with nothing more to fetch.
  paging_.hasMore = static_cast<bool>(inputs_.onLoadMore);
  auto& controller = container_.controller(playbackControllerProvider);
  PlayerQueueCallbacks callbacks;
  PlaybackController* c = &controller;
  async::TaskScope* scope = tasks_.get();
  callbacks.onLoadMore = [this] { loadMore(); };
  callbacks.onSelect = [c, scope](const library::MediaItem& item) { async::spawn(*scope, c->select(item)); };
  callbacks.onToggleFavorite = [this, scope](const library::MediaItem& item) {
    if (inputs_.onToggleFavorite) async::spawn(*scope, swallowFavoriteFailure(inputs_.onToggleFavorite(item)));
  };
  callbacks.onReorder = [c](int from, int to) { c->reorderQueue(from, to); };
  // list_ is still unset here; it is read only when an entry is removed.
  callbacks.onRemove = [this](const std::string& mediaId) { actions_->remove(list_->state(), mediaId); };
  callbacks.onClose = [this] {
    if (inputs_.onClose) inputs_.onClose();
  };
  const PlaybackState& state = container_.read(playbackControllerProvider);
  list_ = Gtk::make_managed<PlayerQueueList>(container_, inputs_.userId, std::move(callbacks), state, paging_,
                                             actions_->forState(state));
  pack_start(*list_, true, true);
  widgets::bindWatch(*this, container_, playbackControllerProvider, [this](const PlaybackState&) { refresh(); });
}

QueuePane::~QueuePane() = default;

void QueuePane::refresh() {
  const PlaybackState& state = container_.read(playbackControllerProvider);
  list_->update(state, paging_, actions_->forState(state));
}

void QueuePane::loadMore() {
  if (!inputs_.onLoadMore || paging_.isLoadingMore || !paging_.hasMore) return;
  // Set before the load is spawned, so further requests return at the guard while one is running.
  paging_.isLoadingMore = true;
  paging_.loadMoreFailed = false;
  refresh();
  // The pane's scope ends with the pane: a late answer changes nothing.
  async::spawn(*tasks_, pageMore(this, inputs_.onLoadMore, &paging_, [this] { refresh(); }));
}

}  // namespace corvanta::playback
