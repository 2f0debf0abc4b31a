/*
 * Holds the one pending link as controller state and mirrors it to the store through background
 * coroutines. A received link is published at once and written afterwards; a stored one is read at
 * construction and published only if nothing was received or cleared meanwhile. The generation
 * counter decides that: receive and clear advance it, and a coroutine holding an older ticket
 * stops before it publishes or saves anything.
 */
#include "core/navigation/incoming_link_controller.h"

#include "core/async/clock.h"
#include "core/navigation/pending_link_store.h"

namespace corvanta::navigation {

IncomingLinkController::IncomingLinkController(std::shared_ptr<PendingLinkStore> store,
                                               storage::UserIdResolver signedInUser)
    : Controller(std::nullopt), store_(std::move(store)), signedInUser_(std::move(signedInUser)) {
  // Takes the current ticket without advancing the generation, so a later receive or clear makes
  // this restore stale.
  async::spawn(tasks_, restore(this, generation_.current()), [](async::Outcome<void>) {});
}

async::Task<void> IncomingLinkController::restore(IncomingLinkController* self, async::Generation::Ticket ticket) {
  auto stored = co_await self->store_->read();
  std::optional<std::string> signedIn;
  if (self->signedInUser_) signedIn = co_await self->signedInUser_();
  // Checked after both awaits, since a link may have been received or cleared while they were
  // suspended; the older stored link would otherwise replace the newer state.
  if (!ticket.isCurrent() || !stored) co_return;
  // Only two known and different users discard the entry. A link stored without a user, or read
  // while nobody is signed in, is still restored.
  if (stored->userId && signedIn && *stored->userId != *signedIn) {
    co_await self->store_->save(std::nullopt, std::nullopt);
    co_return;
  }
  self->boundUser_ = stored->userId;
  self->expiresAt_ = stored->expiresAt;
  self->setState(IncomingLink::parse(stored->uri));
}

bool IncomingLinkController::receive(std::string_view uri) {
  auto link = IncomingLink::parse(uri);
  if (!link) return false;
  // Makes an unfinished restore, or the persist of an earlier link, stale before the new link is
  // published.
  auto ticket = generation_.next();
  boundUser_.reset();
  expiresAt_ = async::currentClock().now() + std::chrono::seconds(3600);
  setState(std::move(link));
  async::spawn(tasks_, persist(this, std::string(uri), ticket), [](async::Outcome<void>) {});
  return true;
}

async::Task<void> IncomingLinkController::persist(IncomingLinkController* self, std::string uri,
                                                  async::Generation::Ticket ticket) {
  std::optional<std::string> signedIn;
  if (self->signedInUser_) signedIn = co_await self->signedInUser_();
  if (!ticket.isCurrent()) co_return;
  // A bind that ran during the user lookup wins over the looked-up user.
  if (!self->boundUser_) self->boundUser_ = signedIn;
  co_await self->store_->save(uri, self->boundUser_, self->expiresAt_);
}

void IncomingLinkController::saveInBackground(std::optional<std::string> uri, std::optional<std::string> userId,
                                              std::optional<std::chrono::system_clock::time_point> expiresAt) {
  async::spawn(tasks_, store_->save(std::move(uri), std::move(userId), expiresAt), [](async::Outcome<void>) {});
}

void IncomingLinkController::bind(std::string userId) {
  boundUser_ = std::move(userId);
  if (!state()) return;
  saveInBackground(state()->toUri(), boundUser_, expiresAt_);
}

bool IncomingLinkController::belongsTo(const std::string& userId) const {
  if (boundUser_ && *boundUser_ != userId) return false;
  // The expiry instant itself counts as expired: a link received at 12:00:00 belongs to its user
  // until just before 13:00:00.
  return !expiresAt_ || async::currentClock().now() < *expiresAt_;
}

void IncomingLinkController::clear() {
  // Keeps a persist that is still looking up the user from storing the cleared link again.
  generation_.next();
  boundUser_.reset();
  setState(std::nullopt);
  saveInBackground(std::nullopt, std::nullopt, std::nullopt);
}

const state::ControllerProvider<IncomingLinkController> incomingLinkControllerProvider(
    [](state::Ref& ref) {
      return std::make_unique<IncomingLinkController>(ref.watch(pendingLinkStoreProvider), storage::UserIdResolver{});
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::navigation
