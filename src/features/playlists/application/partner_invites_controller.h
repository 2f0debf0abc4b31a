#pragma once

// The viewer's incoming invites to partner playlists, and the answers to them. Answers run as
// playlist changes do (on a scope that outlives the controller), so a shelf that goes away never
// cuts an acceptance in half; each completes after the service call and the reloads it asks for.
//
//   auto& invites = container.controller(playlists::partnerInvitesControllerProvider);
//   co_await invites.accept(invite.id);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/playlists/data/partner_invites_repository.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::playlists {

class PartnerInvitesController : public state::Controller<state::AsyncValue<std::vector<PartnerInvite>>> {
 public:
  explicit PartnerInvitesController(state::Ref& ref);
  ~PartnerInvitesController() override;

  // Loads the list again without a loading state in between: the new list or the error.
  async::Task<void> refresh();

  // Each fails with the service's error, sending no event and reloading nothing then.
  // Accepts, reports "playlist_invite_accepted", then reloads the playlists and the invites.
  async::Task<void> accept(std::string inviteId);
  async::Task<void> decline(std::string inviteId);
  // Blocks the inviting account; an id that is not above 0 (an invite without its owner) is refused
  // without a request.
  async::Task<void> block(std::int64_t telegramUserId, bool report);
  // A fresh invite for the partner of the viewer's playlist; reports "playlist_invite_shared". The
  // list is not reloaded.
  async::Task<void> create(std::string playlistId);

  struct Answer;

 private:
  std::shared_ptr<Answer> answer();

  state::Ref& ref_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t loads_ = 0;
  async::TaskScope tasks_;  // last: its work is cancelled before the rest goes
};

// The client over the shared service client; a new client gives a new repository.
extern const state::Provider<std::shared_ptr<PartnerInvitesRepository>> partnerInvitesRepositoryProvider;
// Disposed when nobody watches it; a failed load is not retried by itself.
extern const state::ControllerProvider<PartnerInvitesController> partnerInvitesControllerProvider;

// The stale-data refresh's target: the invites load again.
void invalidatePartnerInvites(state::ProviderContainer& container);

}  // namespace corvanta::playlists
