/*
 * Loads the list of incoming partner invites and carries out the answers to them. The controller
 * starts a load when it is built, and refresh() runs the same load again; a shared load counter
 * lets only the newest one publish its result. Each answer gathers what it needs into an Answer
 * and hands a free coroutine to runPlaylistChange, so its work touches no member of the
 * controller. After the service call, accept, decline and block find the controller again through
 * the container to reload the list.
 */
#include "features/playlists/application/partner_invites_controller.h"

#include <exception>

#include "core/network/network_providers.h"
#include "core/telemetry/telemetry_service.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/domain/playlist_exception.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::playlists {

using Invites = std::vector<PartnerInvite>;

// What an answer's work needs after the controller may have gone.
struct PartnerInvitesController::Answer {
  // A plain pointer that keeps nothing alive, so the container must outlive the answer's work.
  state::ProviderContainer* container = nullptr;
  std::shared_ptr<PartnerInvitesRepository> repository;
  std::shared_ptr<telegram_sources::AccessTokenResolver> resolver;
};

namespace {

using AnswerPtr = std::shared_ptr<PartnerInvitesController::Answer>;

// The arguments are taken by value because the coroutine must own them across both waits, when the
// caller may be gone.
async::Task<Invites> loadInvites(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                                 std::shared_ptr<PartnerInvitesRepository> repository) {
  const std::string token = co_await resolver->current();
  co_return co_await repository->list(token);
}

void trackEvent(const AnswerPtr& answer, const std::string& name) {
  if (auto telemetry = answer->container->read(telemetry::telemetryProvider)) telemetry->track(name, {});
}

// The reload of the list on screen; nothing when no one holds one.
async::Task<void> reloadInvites(AnswerPtr answer) {
  if (!answer->container->contains(partnerInvitesControllerProvider)) co_return;
  // refresh() catches a failed load and puts it in the list's state, so it does not fail an answer
  // the service has already taken.
  co_await answer->container->controller(partnerInvitesControllerProvider).refresh();
}

async::Task<void> acceptWork(AnswerPtr answer, std::string inviteId) {
  const std::string token = co_await answer->resolver->current();
  co_await answer->repository->accept(token, inviteId);
  // Sent before the reloads, so an accepted invite is reported even if a reload below fails.
  trackEvent(answer, "playlist_invite_accepted");
  // The joined playlist is listed before the invite leaves the shelf.
  if (answer->container->contains(playlistsControllerProvider)) {
    co_await answer->container->controller(playlistsControllerProvider).refresh();
  }
  co_await reloadInvites(answer);
}

async::Task<void> declineWork(AnswerPtr answer, std::string inviteId) {
  const std::string token = co_await answer->resolver->current();
  co_await answer->repository->decline(token, inviteId);
  co_await reloadInvites(answer);
}

async::Task<void> blockWork(AnswerPtr answer, std::int64_t telegramUserId, bool report) {
  // Checked inside the coroutine, so the refusal arrives as the task's failure, as a service error
  // does. An id of 0 or -5 stops here, before a token is asked for.
  if (telegramUserId <= 0) {
    throw PlaylistException("The invite names no account to block", PlaylistFailure::unexpected);
  }
  const std::string token = co_await answer->resolver->current();
  co_await answer->repository->block(token, telegramUserId, report);
  co_await reloadInvites(answer);
}

async::Task<void> createWork(AnswerPtr answer, std::string playlistId) {
  const std::string token = co_await answer->resolver->current();
  co_await answer->repository->create(token, playlistId);
  // The new invite is meant for the partner, while the list holds those the viewer received, so
  // there is nothing to reload.
  trackEvent(answer, "playlist_invite_shared");
}

}  // namespace

PartnerInvitesController::PartnerInvitesController(state::Ref& ref)
    : Controller(state::AsyncValue<Invites>::loading()), ref_(ref) {
  // This load takes number 1. If refresh() starts before it ends, loads_ becomes 2 and the
  // callback, still holding 1, drops its result.
  const std::uint64_t load = ++loads_;
  async::spawn(tasks_, loadInvites(ref_.read(telegram_sources::accessTokenResolverProvider),
                                   ref_.read(partnerInvitesRepositoryProvider)),
               [this, load, alive = alive_](async::Outcome<Invites> outcome) {
                 // The flag must be tested first: the callback holds its own share of it, while
                 // loads_ is a member and cannot be read once the controller is gone.
                 if (!*alive || load != loads_) return;
                 setState(outcome.ok() ? state::AsyncValue<Invites>::data(std::move(*outcome.value))
                                       : state::AsyncValue<Invites>::error(outcome.error));
               });
}

PartnerInvitesController::~PartnerInvitesController() { *alive_ = false; }

async::Task<void> PartnerInvitesController::refresh() {
  // Copied into the coroutine because the member itself may be gone after the wait; ref_ is
  // likewise used only before it.
  auto alive = alive_;
  const std::uint64_t load = ++loads_;
  auto resolver = ref_.read(telegram_sources::accessTokenResolverProvider);
  auto repository = ref_.read(partnerInvitesRepositoryProvider);
  std::exception_ptr failure;
  std::optional<Invites> invites;
  try {
    invites = co_await loadInvites(resolver, repository);
  } catch (...) {
    // Kept until after the check below, so an outdated load's error is dropped just as its list
    // would be.
    failure = std::current_exception();
  }
  // A newer load owns the state.
  if (!*alive || load != loads_) co_return;
  // Without a failure the try block ran to its end, so invites holds a value here.
  setState(failure ? state::AsyncValue<Invites>::error(failure) : state::AsyncValue<Invites>::data(std::move(*invites)));
}

// Reads the providers at each call, so an answer uses the repository and resolver of that moment
// and shares their ownership until its work ends.
std::shared_ptr<PartnerInvitesController::Answer> PartnerInvitesController::answer() {
  auto answer = std::make_shared<Answer>();
  answer->container = &ref_.container();
  answer->repository = ref_.read(partnerInvitesRepositoryProvider);
  answer->resolver = ref_.read(telegram_sources::accessTokenResolverProvider);
  return answer;
}

// Not a coroutine itself: answer() uses ref_ during the call, and the work keeps nothing of this
// controller, which may go while the task waits. The three methods below do the same.
async::Task<void> PartnerInvitesController::accept(std::string inviteId) {
  return runPlaylistChange(ref_.container(), acceptWork(answer(), std::move(inviteId)));
}

async::Task<void> PartnerInvitesController::decline(std::string inviteId) {
  return runPlaylistChange(ref_.container(), declineWork(answer(), std::move(inviteId)));
}

async::Task<void> PartnerInvitesController::block(std::int64_t telegramUserId, bool report) {
  return runPlaylistChange(ref_.container(), blockWork(answer(), telegramUserId, report));
}

async::Task<void> PartnerInvitesController::create(std::string playlistId) {
  return runPlaylistChange(ref_.container(), createWork(answer(), std::move(playlistId)));
}

void invalidatePartnerInvites(state::ProviderContainer& container) {
  container.invalidate(partnerInvitesControllerProvider);
}

// The controller reads this provider without watching it, so a new repository does not reload the
// list by itself; the next refresh or answer picks it up.
const state::Provider<std::shared_ptr<PartnerInvitesRepository>> partnerInvitesRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<PartnerInvitesRepository> {
      return std::make_shared<HttpPartnerInvitesRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                            ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

const state::ControllerProvider<PartnerInvitesController> partnerInvitesControllerProvider(
    [](state::Ref& ref) { return std::make_unique<PartnerInvitesController>(ref); });

}  // namespace corvanta::playlists
