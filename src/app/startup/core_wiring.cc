#include "app/startup/core_wiring.h"

#include "core/navigation/incoming_link_controller.h"
#include "core/navigation/pending_link_store.h"
#include "features/authentication/data/session_store.h"

namespace corvanta::app {

std::vector<state::Override> coreWiring() {
  return {
      // The pending link is tied to the signed-in user.
      navigation::incomingLinkControllerProvider.overrideWith([](state::Ref& ref) {
        return std::make_unique<navigation::IncomingLinkController>(
            ref.watch(navigation::pendingLinkStoreProvider),
            ref.watch(authentication::signedInUserIdResolverProvider));
      }),
  };
}

}  // namespace corvanta::app
