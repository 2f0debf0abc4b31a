/*
 * Holds the partner listening state of one playlist: it is loaded when the controller is built,
 * and a consent change publishes the service's reply as the new state. Both requests ask the
 * resolver for the current token first and run on the controller's own scope, which is why their
 * callbacks use the controller without a liveness flag. The providers build a controller for each
 * playlist id and replace it when the user or the repository changes.
 */
#include "features/playlists/application/partner_listening_controller.h"

#include <optional>

#include "core/network/network_providers.h"
#include "features/authentication/application/auth_controller.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::playlists {

namespace {

using ListeningValue = state::AsyncValue<PartnerListening>;

async::Task<PartnerListening> fetchListening(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                                             std::shared_ptr<PartnerListeningRepository> repository,
                                             std::string playlistId) {
  const std::string token = co_await resolver->current();
  co_return co_await repository->fetch(token, playlistId);
}

// The service answers a consent change with the listening state itself, so no second fetch is
// needed to show the result.
async::Task<PartnerListening> sendConsent(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                                          std::shared_ptr<PartnerListeningRepository> repository,
                                          std::string playlistId, bool enabled) {
  const std::string token = co_await resolver->current();
  co_return co_await repository->setEnabled(token, playlistId, enabled);
}

// The signed-in user's id alone, so that the listening state rebuilds only when the user changes.
const state::Provider<std::optional<std::string>> listeningUserIdProvider([](state::Ref& ref) {
  // The watched value is not used; the watch makes this function run again when the authentication
  // state changes, so that the id is asked for anew.
  ref.watch(authentication::authControllerProvider);
  return playlistCacheUserId(ref);
});

}  // namespace

PartnerListeningController::PartnerListeningController(std::string playlistId,
                                                       std::shared_ptr<PartnerListeningRepository> repository,
                                                       std::shared_ptr<telegram_sources::AccessTokenResolver> resolver)
    : Controller(ListeningValue::loading()),
      playlistId_(std::move(playlistId)),
      repository_(std::move(repository)),
      resolver_(std::move(resolver)) {
  // Comes after the members are set, since load() passes all three to the request.
  load();
}

PartnerListeningController::~PartnerListeningController() = default;

void PartnerListeningController::load() {
  async::spawn(tasks_, fetchListening(resolver_, repository_, playlistId_),
               [this](async::Outcome<PartnerListening> outcome) {
                 setState(outcome.ok() ? ListeningValue::data(*outcome.value) : ListeningValue::error(outcome.error));
               });
}

void PartnerListeningController::setConsent(bool enabled) {
  // Keeps at most one request under way: a call made during the first load or before an earlier
  // reply is dropped, not queued. Replies therefore cannot overtake each other, and no load
  // counter is needed. After an error the call goes through.
  if (state().isLoading()) return;
  // Set before the request starts, so the check above already holds for the next call. The former
  // value is not kept, so a failed change leaves the error in its place.
  setState(ListeningValue::loading());
  // On this controller's own scope: a disposed or replaced controller cancels it and publishes nothing.
  async::spawn(tasks_, sendConsent(resolver_, repository_, playlistId_, enabled),
               [this](async::Outcome<PartnerListening> outcome) {
                 setState(outcome.ok() ? ListeningValue::data(*outcome.value) : ListeningValue::error(outcome.error));
               });
}

const state::Provider<std::shared_ptr<PartnerListeningRepository>> partnerListeningRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<PartnerListeningRepository> {
      return std::make_shared<HttpPartnerListeningRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                              ref.watch(network::httpClientProvider));
    });

const state::Family<state::ControllerProvider<PartnerListeningController>, std::string>
    partnerListeningControllerProvider([](state::Ref& ref, const std::string& playlistId) {
      // The id is not passed on; watching it replaces the controller when the user changes, and
      // the new one loads with the token current then.
      ref.watch(listeningUserIdProvider);
      // A new repository also replaces the controller, as it is watched; the resolver is only
      // read, so a change of it does not.
      return std::make_unique<PartnerListeningController>(playlistId, ref.watch(partnerListeningRepositoryProvider),
                                                          ref.read(telegram_sources::accessTokenResolverProvider));
    });

}  // namespace corvanta::playlists
