/*
 * Loads the support conversation, joins it with the outbox, the seen mark and the Telegram name
 * into one view, and runs the user's actions as coroutines. The coroutines are static and hold the
 * shared Inner instead of the controller, so after a co_await they read `owner` again before they
 * touch the controller. Reloads and refreshes take a number from `generation`, and only the run
 * with the newest number publishes. Outbox changes go to memory, the store and the published view;
 * a delivery or command that succeeds ends in a refresh, whose load drops the entries that the
 * conversation now shows.
 */
#include "features/support/application/support_controller.h"

#include <set>
#include <stdexcept>

#include "core/async/clock.h"
#include "core/localization/unicode_text.h"
#include "core/network/network_errors.h"
#include "core/network/network_providers.h"
#include "core/time/secure_random.h"
#include "features/authentication/application/auth_controller.h"
#include "features/support/data/support_cache_store.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::support {
namespace {

using View = state::AsyncValue<SupportView>;

// Sixteen random bytes become 32 lowercase hex digits, high half first: 0x3F gives "3f" and 0x05
// gives "05", so the length is fixed.
std::string newClientMessageId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::byte b : time::secureRandomBytes(16)) {
    const auto value = static_cast<unsigned>(b);
    id.push_back(kHex[value >> 4]);
    id.push_back(kHex[value & 0xF]);
  }
  return id;
}

// Goes through the current clock, as the timers do, so replacing that clock moves the seen mark
// too.
time::DateTime wallNow() {
  return time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
}

// Only builds the exception; the caller throws it. Actions that a caller waits for use it, while
// reloads, refreshes and markSeen end quietly when the controller is gone.
std::logic_error gone() { return std::logic_error("The support conversation is no longer shown"); }

}  // namespace

int unreadSupportMessages(const std::optional<SupportConversation>& conversation,
                          const std::optional<time::DateTime>& seenAt) {
  if (!conversation) return 0;
  int count = 0;
  // Read in place: every load and poll counts, and a copy of a long conversation costs more than the count.
  for (const auto& message : conversation->messages) {
    // Failed messages and the user's own never count as unread.
    if (message.state == SupportMessageState::failed || message.direction != SupportMessageDirection::inbound) continue;
    // Strictly later: with the mark at 10:05, messages from 10:00, 10:05 and 10:10 count as 1. The
    // message that set the mark is therefore seen.
    if (!seenAt || message.createdAt.instant() > seenAt->instant()) ++count;
  }
  return count;
}

// The state that coroutines share. They own it jointly with the controller, so it stays valid when
// a send outlives the screen.
struct SupportConversationController::Inner {
  SupportConversationController* owner = nullptr;  // null once the controller is gone
  std::vector<PendingSupportMessage> outbox;
  // The number of the newest reload or refresh; a run that finds another number here after its
  // load publishes nothing.
  std::uint64_t generation = 0;
  // Kept between loads, so the service is asked only until it has given a name; a change of user
  // clears it.
  std::optional<std::string> telegramUsername;
  // Entries read back from the store that were still posting when the app stopped.
  std::set<std::string> restoredPosting;
  // False until the first userId() call, so that the first user read is not taken for a change of
  // account.
  bool userKnown = false;
  std::optional<std::string> user;  // whose outbox is in memory
};

SupportConversationController::SupportConversationController(state::Ref& ref)
    : Controller(View::loading()), ref_(ref), inner_(std::make_shared<Inner>()) {
  inner_->owner = this;
  // Weak, so that the listener does not keep Inner alive; the `owner` check covers an Inner that a
  // running coroutine still holds.
  std::weak_ptr<Inner> weak = inner_;
  ref_.listen(network::networkStatusControllerProvider, [weak](const network::NetworkStatus&) {
    if (auto in = weak.lock(); in && in->owner) in->owner->reload();
  });
  async::spawn(tasks_, reloadRun(inner_));
}

// Runs before the members are destroyed, so coroutines that callers hold outside `tasks_` already
// find a null owner.
SupportConversationController::~SupportConversationController() { inner_->owner = nullptr; }

const std::vector<PendingSupportMessage>& SupportConversationController::outbox() const { return inner_->outbox; }

// More than a getter: it compares the session with the user of the last call and clears the outbox
// when they differ. Signing out counts as a change too, since no session gives no user.
std::optional<std::string> SupportConversationController::userId() {
  std::optional<std::string> user;
  if (const auto* auth = ref_.read(authentication::authControllerProvider).valueOrNull(); auth && auth->session)
    user = auth->session->userId;
  Inner& in = *inner_;
  if (in.userKnown && in.user != user) {
    // Another account: nothing of the previous one may be shown, stored or sent under this one.
    in.outbox.clear();
    in.restoredPosting.clear();
    in.telegramUsername.reset();
  }
  in.userKnown = true;
  in.user = user;
  return user;
}

// Replaces the view but keeps the kind of state around it. A count set to 0 during a reload must
// not end the loading state, and one set beside an error must not hide that error.
void SupportConversationController::publishView(SupportView view) {
  const View& now = state();
  if (now.hasError()) {
    setState(View::error(now.errorOrNull(), std::move(view)));
  } else if (now.isLoading()) {
    setState(View::data(std::move(view)).reloading());
  } else {
    setState(View::data(std::move(view)));
  }
}

// Spawned in `tasks_`, so the load is cancelled with the controller.
void SupportConversationController::reload() { async::spawn(tasks_, reloadRun(inner_)); }

async::Task<bool> SupportConversationController::refresh() { return refreshRun(inner_); }

async::Task<void> SupportConversationController::send(std::string body, std::optional<SupportDiagnostics> diagnostics) {
  return sendRun(inner_, std::move(body), std::move(diagnostics));
}

async::Task<void> SupportConversationController::retry(PendingSupportMessage entry) { return retryRun(inner_, std::move(entry)); }

async::Task<void> SupportConversationController::markSeen() { return markSeenRun(inner_); }

async::Task<void> SupportConversationController::rate(std::string satisfaction) {
  return commandRun(inner_, Command::rate, std::move(satisfaction));
}

async::Task<void> SupportConversationController::close() { return commandRun(inner_, Command::close, {}); }

async::Task<void> SupportConversationController::reopen() { return commandRun(inner_, Command::reopen, {}); }

// ---- loading ---------------------------------------------------------------------------------------

async::Task<std::optional<SupportConversation>> SupportConversationController::conversationStep(
    InnerPtr in, std::optional<std::string> user, bool offline) {
  // Offline, the cache alone answers. Online, the service is asked first, and the cache steps in
  // only when the failure is a network failure and a copy exists.
  auto* self = in->owner;
  if (!self) throw gone();
  auto store = self->ref_.read(supportCacheStoreProvider);
  if (offline) {
    // The cache is kept by user, so without one there is nothing to look up; that is an empty
    // result and not an error.
    if (!user) co_return std::nullopt;
    co_return co_await store->read(*user);
  }
  auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
  auto repository = self->ref_.read(supportRepositoryProvider);
  std::optional<SupportConversation> conversation;
  // Kept for later because C++ allows no co_await inside a catch handler, and the fallback has to
  // await the store.
  std::exception_ptr error;
  try {
    const std::string token = co_await resolver->current();
    conversation = co_await repository->conversation(token);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (user && network::isNetworkFailure(error)) {
      auto cached = co_await store->read(*user);
      // With nothing cached the first error goes on to the caller, so an unreachable service is
      // not shown as an account without a conversation.
      if (cached) co_return cached;
    }
    std::rethrow_exception(error);
  }
  // An answer without a conversation is not written, so this step leaves an earlier cached copy as
  // it is.
  if (conversation && user) {
    try {
      co_await store->write(*user, *conversation);
    } catch (const std::exception&) {
      // the view does not depend on the cache
    }
  }
  co_return conversation;
}

void SupportConversationController::settle(Inner& in, const std::optional<std::string>& user,
                                           const std::optional<SupportConversation>& conversation) {
  // Without a conversation there is no proof that anything arrived, so the whole outbox stays.
  if (!conversation || in.outbox.empty()) return;
  std::vector<SupportMessage> candidates;
  for (auto& message : conversation->visibleMessages())
    if (message.direction != SupportMessageDirection::inbound) candidates.push_back(std::move(message));
  auto shown = [&candidates](const PendingSupportMessage& entry) {
    for (const auto& candidate : candidates) {
      // Only an id that is present can match, so an entry without one is not taken for a message
      // without one.
      if (entry.clientMessageId && candidate.clientMessageId == entry.clientMessageId) return true;
      // The second way to recognise an entry: deliver() stored the id from the service's answer.
      if (entry.serverMessageId && *entry.serverMessageId == candidate.id) return true;
    }
    return false;
  };
  // Order is kept: with a, b and c in the outbox and b shown, a and c remain.
  std::vector<PendingSupportMessage> remaining;
  for (const auto& entry : in.outbox)
    if (!shown(entry)) remaining.push_back(entry);
  // Entries are only ever left out here, so equal sizes mean no change and no store write.
  if (remaining.size() == in.outbox.size()) return;
  in.outbox = std::move(remaining);
  if (user && in.owner)
    async::spawn(in.owner->tasks_, in.owner->ref_.read(supportCacheStoreProvider)->writePending(*user, in.outbox));
}

// Has to run after settle(): an entry that did arrive is gone from the outbox by then and cannot
// be marked failed by mistake.
void SupportConversationController::failRestored(Inner& in, const std::optional<std::string>& user) {
  if (in.restoredPosting.empty()) return;
  bool changed = false;
  for (auto& entry : in.outbox) {
    // An entry with a server id was accepted by the service and only waits to be shown, so it is
    // not failed.
    if (in.restoredPosting.count(entry.localId) && !entry.hasFailed && !entry.serverMessageId) {
      entry.hasFailed = true;
      changed = true;
    }
  }
  // The check is made once. If the conversation step throws, load() never gets here, and the set
  // waits for the next load.
  in.restoredPosting.clear();
  if (changed && user && in.owner)
    async::spawn(in.owner->tasks_, in.owner->ref_.read(supportCacheStoreProvider)->writePending(*user, in.outbox));
}

// Builds a whole view or throws. The steps depend on their order: restore the outbox, read the
// conversation, settle, fail what is left, then count.
async::Task<SupportView> SupportConversationController::load(InnerPtr in) {
  auto* self = in->owner;
  if (!self) throw gone();
  const std::optional<std::string> user = self->userId();
  auto store = self->ref_.read(supportCacheStoreProvider);
  const bool offline = self->ref_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;

  // The store is read only while memory is empty; otherwise memory is the newer of the two.
  if (user && in->outbox.empty()) {
    auto restored = co_await store->readPending(*user);
    // Checked again because a message may have been sent, or the user may have changed, while the
    // store was being read. The restored list must not overwrite either.
    if (in->owner && in->outbox.empty() && in->user == user) {
      // Neither failed nor answered means that the post was still under way when the entry was
      // stored.
      for (const auto& entry : restored)
        if (!entry.hasFailed && !entry.serverMessageId) in->restoredPosting.insert(entry.localId);
      in->outbox = std::move(restored);
    }
  }

  // A throw here ends the load before the outbox is judged, so restored entries are not failed
  // without a conversation to compare them with.
  std::optional<SupportConversation> conversation = co_await conversationStep(in, user, offline);
  settle(*in, user, conversation);
  // Whatever this load did not find was never received, or its copy is recognised by its id.
  failRestored(*in, user);

  std::optional<time::DateTime> seenAt;
  // Without a user there is no mark, and unreadSupportMessages then counts all inbound messages
  // that have not failed.
  if (user) seenAt = co_await store->readSeenAt(*user);

  if (!offline && !in->telegramUsername && in->owner) {
    auto resolver = in->owner->ref_.read(telegram_sources::accessTokenResolverProvider);
    auto repository = in->owner->ref_.read(supportRepositoryProvider);
    // The name is an extra: failing to get it must not fail a load that already has its
    // conversation.
    try {
      const std::string token = co_await resolver->current();
      auto name = co_await repository->telegramUsername(token);
      if (name) in->telegramUsername = std::move(name);
    } catch (...) {
      // asked again on the next load
    }
  }

  SupportView view;
  // Counted before the next line moves the conversation into the view.
  view.unreadCount = unreadSupportMessages(conversation, seenAt);
  if (conversation) view.conversation = std::make_shared<const SupportConversation>(std::move(*conversation));
  view.pending = in->outbox;
  view.telegramUsername = in->telegramUsername;
  co_return view;
}

// Turns a failure into a value, so that callers can check their ticket before they act on either
// outcome. `view` is set exactly when `error` is null.
async::Task<SupportConversationController::Loaded> SupportConversationController::loadCatching(InnerPtr in) {
  Loaded loaded;
  try {
    loaded.view = co_await load(in);
  } catch (...) {
    loaded.error = std::current_exception();
  }
  co_return loaded;
}

async::Task<void> SupportConversationController::reloadRun(InnerPtr in) {
  auto* self = in->owner;
  if (!self) co_return;
  // If a reload takes 4 and a refresh then takes 5, the reload finds 5 after its load and drops
  // its result, whichever finishes first.
  const std::uint64_t ticket = ++in->generation;
  // A view stays readable as reloading; an error without a view goes back to plain loading.
  if (self->state().hasValue()) {
    self->setState(self->state().reloading());
  } else if (self->state().hasError()) {
    self->setState(View::loading());
  }
  auto [view, error] = co_await loadCatching(in);
  // The controller may have been destroyed during the load, so the earlier pointer cannot be used
  // again.
  self = in->owner;
  if (!self || in->generation != ticket) co_return;
  self->setState(error ? self->state().withError(error) : View::data(std::move(*view)));
}

// Unlike reloadRun, it leaves the state alone until the load ends. False also means overtaken by a
// newer load or controller gone, and a load answered from the cache counts as true.
async::Task<bool> SupportConversationController::refreshRun(InnerPtr in) {
  auto* self = in->owner;
  if (!self) co_return false;
  const std::uint64_t ticket = ++in->generation;
  auto [view, error] = co_await loadCatching(in);
  self = in->owner;
  if (!self || in->generation != ticket) co_return false;
  if (!error) {
    self->setState(View::data(std::move(*view)));
    co_return true;
  }
  // The view published meanwhile stands (a newer load would have taken the ticket): only a failure
  // copies it, so a poll does not copy the whole conversation on the way.
  const auto* published = self->state().valueOrNull();
  // Published as data, so a failed poll shows no error while there is a view to keep; the outbox
  // is renewed because it may have changed during the load.
  if (published && network::isNetworkFailure(error)) {
    self->setState(View::data(published->withPending(in->outbox, published->unreadCount)));
  } else {
    // With no view to fall back on, or with a failure that is not the network's, the error has to
    // reach the state.
    self->setState(self->state().withError(error));
  }
  co_return false;
}

// ---- the outbox ----------------------------------------------------------------------------------

void SupportConversationController::setPending(Inner& in, std::vector<PendingSupportMessage> list,
                                               const std::optional<std::string>& user) {
  // Memory comes first, because the store write and the view below both read `in.outbox`.
  in.outbox = std::move(list);
  auto* self = in.owner;
  if (!self) return;
  // deliver() passes the user it began with; the other callers leave it empty and get the current
  // one.
  const std::optional<std::string> who = user ? user : self->userId();
  if (who) async::spawn(self->tasks_, self->ref_.read(supportCacheStoreProvider)->writePending(*who, in.outbox));
  // Before the first view there is nothing to update; the running load copies the outbox when it
  // builds its view.
  if (const auto* published = self->state().valueOrNull()) {
    SupportView next = *published;
    next.pending = in.outbox;
    self->publishView(std::move(next));
  }
}

async::Task<void> SupportConversationController::sendRun(InnerPtr in, std::string body,
                                                         std::optional<SupportDiagnostics> diagnostics) {
  const std::string trimmed(localization::trimWhiteSpace(body));
  if (trimmed.empty()) co_return;
  if (!in->owner) throw gone();
  PendingSupportMessage entry;
  entry.localId = newClientMessageId();
  // One id serves both purposes and stays with the entry through retries, which lets settle() find
  // the message however often it was posted.
  entry.clientMessageId = entry.localId;
  entry.body = trimmed;
  entry.diagnostics = std::move(diagnostics);
  auto list = in->outbox;
  list.push_back(entry);
  setPending(*in, std::move(list), std::nullopt);
  co_await deliver(in, std::move(entry));
}

async::Task<void> SupportConversationController::retryRun(InnerPtr in, PendingSupportMessage entry) {
  if (!in->owner) throw gone();
  // Only the failed mark is taken off. The ids stay, and the entry keeps its place in the list.
  entry.hasFailed = false;
  auto list = in->outbox;
  for (auto& existing : list)
    if (existing.localId == entry.localId) existing = entry;
  setPending(*in, std::move(list), std::nullopt);
  co_await deliver(in, std::move(entry));
}

// Stores the outbox, posts the entry, records the outcome on it and refreshes. The entry itself
// leaves the outbox only in settle(), during a load.
async::Task<void> SupportConversationController::deliver(InnerPtr in, PendingSupportMessage entry) {
  auto* self = in->owner;
  if (!self) throw gone();
  const std::optional<std::string> user = self->userId();
  auto store = self->ref_.read(supportCacheStoreProvider);
  auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
  auto repository = self->ref_.read(supportRepositoryProvider);
  // Stored before it is posted, so that a message survives whatever happens to the post.
  if (user) co_await store->writePending(*user, in->outbox);

  std::optional<SupportMessage> answer;
  // Held back so that the entry is marked failed before the error reaches the sender.
  std::exception_ptr error;
  try {
    const std::string token = co_await resolver->current();
    answer = co_await repository->send(token, entry.body, entry.clientMessageId, entry.diagnostics);
  } catch (...) {
    error = std::current_exception();
  }
  // The outcome can no longer be recorded. An entry stored for a user is still marked as posting,
  // and the next controller to restore it settles or fails it.
  if (!in->owner) {
    if (error) std::rethrow_exception(error);
    co_return;
  }
  if (error) {
    // Copied after the post and not before it, since other messages may have joined the outbox
    // meanwhile.
    auto list = in->outbox;
    for (auto& existing : list)
      if (existing.localId == entry.localId) existing.hasFailed = true;
    setPending(*in, std::move(list), user);
    std::rethrow_exception(error);
  }
  // An accepted post may come back without a readable message; the entry then has no server id and
  // is recognised by its client id.
  if (answer) {
    auto list = in->outbox;
    for (auto& existing : list) {
      if (existing.localId != entry.localId) continue;
      existing.hasFailed = false;
      // Gives settle() a second id to match and keeps failRestored() from failing the entry after
      // a restart.
      existing.serverMessageId = answer->id;
    }
    setPending(*in, std::move(list), user);
  }
  (void)co_await refreshRun(in);
}

async::Task<void> SupportConversationController::markSeenRun(InnerPtr in) {
  auto* self = in->owner;
  if (!self) co_return;
  if (const auto user = self->userId()) {
    // The newest time over all messages, the user's own included, found by comparing and not by
    // position. No loaded message is later than the mark, so the next count of the same
    // conversation is 0.
    std::optional<time::DateTime> latest;
    if (const auto* view = self->state().valueOrNull(); view && view->conversation) {
      for (const auto& message : view->conversation->messages)
        if (!latest || message.createdAt.instant() > latest->instant()) latest = message.createdAt;
    }
    auto store = self->ref_.read(supportCacheStoreProvider);
    try {
      // Without any message the present moment becomes the mark.
      co_await store->writeSeenAt(*user, latest ? *latest : wallNow());
    } catch (const std::exception&) {
      // the count still drops; the mark is written again next time
    }
  }
  self = in->owner;
  if (!self) co_return;
  // A count already at 0 publishes nothing.
  if (const auto* view = self->state().valueOrNull(); view && view->unreadCount != 0) {
    // A cheap copy: the conversation behind the pointer is shared.
    SupportView next = *view;
    next.unreadCount = 0;
    self->publishView(std::move(next));
  }
}

async::Task<void> SupportConversationController::commandRun(InnerPtr in, Command command, std::string satisfaction) {
  auto* self = in->owner;
  if (!self) throw gone();
  auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
  auto repository = self->ref_.read(supportRepositoryProvider);
  // A failure here or in the call below leaves the coroutine at once, so no refresh follows a
  // command that did not succeed.
  const std::string token = co_await resolver->current();
  switch (command) {
    case Command::rate:
      co_await repository->rate(token, satisfaction);
      break;
    case Command::close:
      co_await repository->close(token);
      break;
    case Command::reopen:
      co_await repository->reopen(token);
      break;
  }
  (void)co_await refreshRun(in);
}

// ---- providers -----------------------------------------------------------------------------------

namespace {

async::Task<TelegramConnectionStatus> readTelegramStatus(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver,
                                                         std::shared_ptr<TelegramStatusRepository> repository) {
  std::string token;
  try {
    // Caught here because the repository's own handling starts only once it has a token.
    token = co_await resolver->current();
  } catch (...) {
    co_return TelegramConnectionStatus::unknown;
  }
  co_return co_await repository->read(std::move(token));
}

}  // namespace

const state::Provider<std::shared_ptr<SupportRepository>> supportRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<SupportRepository> {
      // Both values are watched, so a new base URL or client builds a new repository.
      return std::make_shared<HttpSupportRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                     ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

// The network status is watched only for its changes: each one asks for the connection again, and
// the value itself is not used.
const state::FutureProvider<TelegramConnectionStatus> telegramConnectionStatusProvider([](state::Ref& ref) {
  (void)ref.watch(network::networkStatusControllerProvider);
  auto client = ref.watch(network::httpClientProvider);
  auto repository = std::make_shared<TelegramStatusRepository>(ref.read(network::serviceBaseUrlProvider), client);
  return readTelegramStatus(ref.read(telegram_sources::accessTokenResolverProvider), std::move(repository));
});

const state::ControllerProvider<SupportConversationController> supportConversationControllerProvider(
    [](state::Ref& ref) { return std::make_unique<SupportConversationController>(ref); });

const state::Provider<int> supportUnreadCountProvider([](state::Ref& ref) {
  const auto* view = ref.watch(supportConversationControllerProvider).valueOrNull();
  return view ? view->unreadCount : 0;
});

void refreshSupportConversation(state::ProviderContainer& container) {
  // Checked first, so that a refresh of stale data does not build a controller that nobody uses.
  if (container.contains(supportConversationControllerProvider))
    container.controller(supportConversationControllerProvider).reload();
}

}  // namespace corvanta::support
