#pragma once

// The activity feed of one playlist: the newest page (which marks the feed seen on the service),
// then older pages of 50 appended one at a time as the screen asks.
//
//   auto& feed = container.controller(playlists::playlistEventsControllerProvider(playlistId));
//   co_await feed.loadMore();

#include <cstdint>
#include <memory>
#include <string>

#include "core/async/generation.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::playlists {

class PlaylistEventsController : public state::Controller<state::AsyncValue<PlaylistEventPage>> {
 public:
  PlaylistEventsController(state::Ref& ref, std::string playlistId);
  ~PlaylistEventsController() override;

  // Loads the first page again without a loading state in between: the new page or the error. An
  // older page still loading then is dropped when it arrives.
  async::Task<void> refresh();
  // Appends the next older page, unless nothing is loaded, a load runs, the service already gave an
  // empty page or every event is held. A failure reaches the caller and leaves the state as it was.
  async::Task<void> loadMore();

  bool isLoadingMore() const { return loadingMore_; }
  bool isAtEnd() const { return atEnd_; }

 private:
  static async::Task<void> build(PlaylistEventsController* self, std::shared_ptr<bool> alive,
                                 async::Generation::Ticket ticket);

  state::Ref& ref_;
  std::string playlistId_;
  async::Generation generation_;
  bool loadingMore_ = false;
  // An older page came back empty; kept for the controller's life, refresh included.
  bool atEnd_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  async::TaskScope tasks_;  // last: its work is cancelled before the rest goes
};

// One member per playlist id, disposed when the screen lets go (the next opening loads and marks
// the feed again); a failed load is not retried by itself.
extern const state::Family<state::ControllerProvider<PlaylistEventsController>, std::string>
    playlistEventsControllerProvider;

}  // namespace corvanta::playlists
