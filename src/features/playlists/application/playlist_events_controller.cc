/*
 * Loads a playlist's activity feed page by page and publishes the joined list as one state value.
 * The constructor starts the first page in the background, refresh runs the same build again, and
 * loadMore joins older pages to the list held. Two guards cover the waits: a shared flag tells a
 * resumed coroutine whether the controller still exists, and a generation ticket tells it whether
 * a newer first page has been requested since.
 */
#include "features/playlists/application/playlist_events_controller.h"

#include <exception>
#include <optional>

#include "features/playlists/application/playlists_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::playlists {

namespace {

using EventPageValue = state::AsyncValue<PlaylistEventPage>;

// Both providers are read before the first suspension, so `ref` is not needed once the request is
// under way.
async::Task<PlaylistEventPage> eventsPage(state::Ref& ref, std::string playlistId, ListEventsOptions options) {
  auto resolver = ref.read(telegram_sources::accessTokenResolverProvider);
  auto repository = ref.read(playlistsRepositoryProvider);
  const std::string token = co_await resolver->current();
  co_return co_await repository->listEvents(token, kPlaylistEventsPageSize, playlistId, options);
}

}  // namespace

PlaylistEventsController::PlaylistEventsController(state::Ref& ref, std::string playlistId)
    : Controller(EventPageValue::loading()), ref_(ref), playlistId_(std::move(playlistId)) {
  // The outcome can be ignored because build catches a failed load and publishes it as the error
  // state.
  async::spawn(tasks_, build(this, alive_, generation_.next()), [](async::Outcome<void>) {});
}

// Running coroutines hold their own copy of this pointer, so they can still read the flag after
// the members are gone.
PlaylistEventsController::~PlaylistEventsController() { *alive_ = false; }

async::Task<void> PlaylistEventsController::build(PlaylistEventsController* self, std::shared_ptr<bool> alive,
                                                  async::Generation::Ticket ticket) {
  std::exception_ptr failure;
  std::optional<PlaylistEventPage> page;
  try {
    page = co_await eventsPage(self->ref_, self->playlistId_, {.markSeen = true});
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing may be reached through `self` before this check, since the controller can be destroyed
  // during the wait. With two refreshes running, only the later one's ticket is current, so the
  // earlier result is dropped whichever arrives first.
  if (!*alive || !ticket.isCurrent()) co_return;
  if (failure) {
    self->setState(EventPageValue::error(failure));
    co_return;
  }
  // The list's unseen counters are stale once the feed counts as seen.
  if (page->unseenCount > 0) self->ref_.container().invalidate(playlistsControllerProvider);
  self->setState(EventPageValue::data(std::move(*page)));
}

async::Task<void> PlaylistEventsController::refresh() { co_await build(this, alive_, generation_.next()); }

async::Task<void> PlaylistEventsController::loadMore() {
  const PlaylistEventPage* held = state().valueOrNull();
  if (!held || held->events.empty() || atEnd_ || static_cast<std::int64_t>(held->events.size()) >= held->total ||
      loadingMore_) {
    co_return;
  }
  loadingMore_ = true;
  auto alive = alive_;
  // A refresh meanwhile makes this page an older list's: it is dropped.
  const auto ticket = generation_.current();
  std::exception_ptr failure;
  std::optional<PlaylistEventPage> older;
  try {
    older = co_await eventsPage(ref_, playlistId_, {.beforeSeq = held->events.back().seq});
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  // Cleared before the failure and ticket checks, so that neither exit leaves later calls blocked.
  loadingMore_ = false;
  if (failure) std::rethrow_exception(failure);
  if (!ticket.isCurrent()) co_return;
  // With 50 events held and a total of 53, an empty page still ends the paging; otherwise each
  // call would repeat the same request.
  if (older->events.empty()) {
    atEnd_ = true;
    co_return;
  }
  // Read again because `held` was taken before the wait and may no longer point at the current
  // value.
  const PlaylistEventPage* now = state().valueOrNull();
  if (!now) co_return;
  PlaylistEventPage next;
  next.events = now->events;
  next.events.insert(next.events.end(), std::make_move_iterator(older->events.begin()),
                     std::make_move_iterator(older->events.end()));
  // The total comes from the newer answer, while the unseen count stays that of the first page.
  // Holding 50 events and receiving 50 more gives 100 under the older page's total.
  next.total = older->total;
  next.unseenCount = now->unseenCount;
  next.latestSeq = now->latestSeq ? now->latestSeq : older->latestSeq;
  setState(EventPageValue::data(std::move(next)));
}

const state::Family<state::ControllerProvider<PlaylistEventsController>, std::string> playlistEventsControllerProvider(
    [](state::Ref& ref, const std::string& playlistId) {
      return std::make_unique<PlaylistEventsController>(ref, playlistId);
    });

}  // namespace corvanta::playlists
