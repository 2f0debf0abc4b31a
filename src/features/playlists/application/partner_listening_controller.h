#pragma once

// One partner playlist's listening opt-in, behind the listening dialog: loads the state when first
// watched and changes the viewer's opt-in. A change of the signed-in user builds it again.
//
//   auto& listening = container.controller(playlists::partnerListeningControllerProvider(playlistId));
//   listening.setConsent(true);

#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/playlists/data/partner_listening_repository.h"
#include "features/playlists/domain/playlist_results.h"

namespace corvanta::telegram_sources {
class AccessTokenResolver;
}

namespace corvanta::playlists {

class PartnerListeningController : public state::Controller<state::AsyncValue<PartnerListening>> {
 public:
  PartnerListeningController(std::string playlistId, std::shared_ptr<PartnerListeningRepository> repository,
                             std::shared_ptr<telegram_sources::AccessTokenResolver> resolver);
  ~PartnerListeningController() override;

  // Sends the viewer's opt-in, showing loading until the service answers with the new state (or
  // the error). Ignored while loading, so a second quick change sends nothing. Never fails.
  void setConsent(bool enabled);

 private:
  void load();

  std::string playlistId_;
  std::shared_ptr<PartnerListeningRepository> repository_;
  std::shared_ptr<telegram_sources::AccessTokenResolver> resolver_;
  async::TaskScope tasks_;  // last: a disposed or replaced controller publishes nothing
};

// Disposed when nobody watches it; rebuilt when the service client changes.
extern const state::Provider<std::shared_ptr<PartnerListeningRepository>> partnerListeningRepositoryProvider;
// One member per playlist id, disposed when the dialog lets go; the dialog's Refresh invalidates it.
extern const state::Family<state::ControllerProvider<PartnerListeningController>, std::string>
    partnerListeningControllerProvider;

}  // namespace corvanta::playlists
