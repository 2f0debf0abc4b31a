/*
 * Puts the account's layout on screen from the store or the service, and carries each edit from
 * the shown shelves to the service and back. The work runs in static coroutines that hold the
 * Shared block rather than the controller, so a task can outlive the controller and asks current()
 * after a wait before it touches owner. The public edits build a Transform over the shelves; save
 * queues it on the chain, where saveInOrder applies it, shows the result, sends it and then keeps
 * the reply or puts the old layout back. build stays outside the chain, and generation numbers
 * hold off its late background results.
 */
#include "features/home/application/home_layout_controller.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/async/serial_chain.h"
#include "core/async/shared_result.h"
#include "core/network/device_link.h"
#include "core/network/domain/offline_action_exception.h"
#include "core/network/network_providers.h"
#include "core/refresh/cache_first.h"
#include "features/authentication/data/session_store.h"
#include "features/home/application/home_layout_requests.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/domain/home_layout_errors.h"
#include "features/library/application/library_ports.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::home {

// Owned jointly by the controller and its running coroutines. The controller may go during any
// wait, so owner may be used only after current() has been asked again.
struct HomeLayoutController::Shared {
  state::ProviderContainer* container = nullptr;
  // The controller while its element holds it; null once it was discarded or replaced.
  HomeLayoutController* owner = nullptr;
  // build notes this before its first wait; a different number later tells its background refresh
  // that a reload or edit has overtaken it.
  std::uint64_t generation = 0;
  // Reloads and edits, one after another; a failure ends only its own link.
  async::SerialChain chain;
  // Settled when the build ended (or the controller went first).
  std::shared_ptr<async::SharedResult<void>> built = std::make_shared<async::SharedResult<void>>();

  bool current() const { return owner != nullptr; }
};

namespace {

using Shelves = std::vector<HomeShelf>;

// A task with no work, for the functions here that return a task without being coroutines
// themselves.
async::Task<void> nothing() { co_return; }

// The co_return is never reached, but it makes this a coroutine, so the error arrives when the
// task is awaited instead of being thrown out of the call.
async::Task<void> refuse(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return;
}

// Who is signed in now; a session that cannot be read counts as nobody.
async::Task<std::optional<std::string>> signedInUser(state::ProviderContainer* container) {
  storage::UserIdResolver resolve = container->read(authentication::signedInUserIdResolverProvider);
  if (!resolve) co_return std::nullopt;
  std::optional<std::string> user;
  try {
    user = co_await resolve();
  } catch (const std::exception&) {
  }
  co_return user;
}

// Called when a reload or edit has its turn, not when it is queued, so the token is the one
// current at sending.
async::Task<HomeLayoutCall> callOf(state::ProviderContainer* container) {
  auto resolver = container->read(telegram_sources::accessTokenResolverProvider);
  HomeLayoutCall call{container->read(network::httpClientProvider),
                      homeLayoutUrl(container->read(network::serviceBaseUrlProvider)), {}};
  call.token = co_await resolver->current();
  co_return call;
}

// Waits for the end of the build whichever way it ended. Callers look at current() and the value
// themselves, which lets a reload run after a failed build.
async::Task<void> waitIgnoringFailure(std::shared_ptr<async::SharedResult<void>> result) {
  try {
    co_await async::SharedResult<void>::wait(result);
  } catch (...) {
  }
}

async::Task<std::optional<refresh::Cached<std::string>>> readStored(std::shared_ptr<HomeLayoutStore> store,
                                                                    std::optional<std::string> user) {
  if (!user) co_return std::nullopt;
  auto body = co_await store->read(*user);
  if (!body) co_return std::nullopt;
  parseHomeLayout(*body);  // a text that no longer parses counts as nothing stored
  // The body doubles as its own tag, so fetchChanged later gets the stored text back and can
  // compare it with the service's.
  co_return refresh::Cached<std::string>{*body, *body, false};
}

// Makes each position match the place in the list, which an edit may have changed: after a move
// the shelves count 0, 1, 2 again.
Shelves numbered(Shelves shelves) {
  for (std::size_t i = 0; i < shelves.size(); ++i) shelves[i].position = static_cast<std::int64_t>(i);
  return shelves;
}

// An unknown key leaves the list as it was, which can happen when the edit is repeated on the
// service's shelves. Example: in A, B, C, D, moving A to 2 first leaves B, C, D and then gives B,
// C, A, D.
Shelves reordered(Shelves shelves, const std::string& key, std::int64_t newIndex) {
  auto found = std::find_if(shelves.begin(), shelves.end(), [&key](const HomeShelf& s) { return s.key == key; });
  if (found == shelves.end()) return shelves;
  const auto last = static_cast<std::int64_t>(shelves.size()) - 1;
  // Clamped to the old last index, which after the erase is the end of the shortened list, so the
  // insert position stays valid. With four shelves, 9 becomes 3 and the shelf goes last.
  const auto target = std::clamp<std::int64_t>(newIndex, 0, last);
  HomeShelf moving = std::move(*found);
  shelves.erase(found);
  shelves.insert(shelves.begin() + target, std::move(moving));
  return shelves;
}

// Looks for the key in the list before the edit. Thrown on the first run, the error ends the save
// before anything is shown; thrown on the repeat after a conflict, it makes saveInOrder undo the
// edit.
Shelves requireShelf(const Shelves& before, const std::string& key, Shelves transformed) {
  const bool held = std::any_of(before.begin(), before.end(), [&key](const HomeShelf& s) { return s.key == key; });
  if (!held) throw UnknownShelfException();
  return transformed;
}

}  // namespace

HomeLayoutController::HomeLayoutController(state::Ref& ref)
    : Controller(state::AsyncValue<HomeLayout>::loading()), shared_(std::make_shared<Shared>()) {
  shared_->container = &ref.container();
  shared_->owner = this;
  // The result is set before built is settled, so whoever waits on built finds the value or the
  // error already in place.
  async::spawn(tasks_, build(shared_, &tasks_), [this](async::Outcome<HomeLayout> outcome) {
    // A background refresh that came first already shows something newer.
    if (!state().hasValue()) {
      setState(outcome.ok() ? state::AsyncValue<HomeLayout>::data(std::move(*outcome.value))
                            : state::AsyncValue<HomeLayout>::error(outcome.error));
    }
    async::Outcome<void> done;
    done.error = outcome.error;
    shared_->built->settle(std::move(done));
  });
}

// The owner goes first, so tasks that wake afterwards see that the controller is gone. Settling
// built then releases the reloads and discovery saves that wait for it, which would otherwise wait
// for a build that no longer reports.
HomeLayoutController::~HomeLayoutController() {
  shared_->owner = nullptr;
  if (!shared_->built->settled())
    shared_->built->fail(std::make_exception_ptr(std::runtime_error("The Home layout was not loaded")));
}

std::uint64_t HomeLayoutController::generation() const { return shared_->generation; }

void HomeLayoutController::publish(HomeLayout layout) {
  setState(state::AsyncValue<HomeLayout>::data(std::move(layout)));
}

async::Task<HomeLayout> HomeLayoutController::build(std::shared_ptr<Shared> shared, async::TaskScope* background) {
  const std::uint64_t generation = shared->generation;
  state::ProviderContainer* container = shared->container;
  auto store = container->read(homeLayoutStoreProvider);
  // Asked once and used for both the read and the write below, so a refresh that ends after a
  // change of account cannot store its body under the other user.
  const std::optional<std::string> user = co_await signedInUser(container);

  refresh::CacheFirstSources<std::string> sources;
  sources.read = [store, user] { return readStored(store, user); };
  sources.fetch = [shared](std::optional<std::string> tag) { return fetchChanged(shared, std::move(tag)); };
  // Runs after the fetch, when an edit or reload may have started. Writing then could put an older
  // body over the one they store, so the body is dropped, as it is when nobody is signed in.
  sources.store = [shared, store, user, generation](std::string body, std::optional<std::string>) {
    if (!shared->current() || !user || shared->generation != generation) return nothing();
    return store->write(*user, std::move(body));
  };
  sources.canRefresh = [shared] {
    if (!shared->current()) return false;
    // An unknown state counts as a link.
    return shared->container->read(network::deviceHasLinkProvider).value_or(true);
  };
  // Only a changed body is published; for other outcomes the shown layout stays. The generation
  // check keeps an optimistic edit from being replaced by the older body that was already on its
  // way.
  sources.onRefreshed = [shared, generation](refresh::Cached<std::string> body, refresh::RefreshOutcome outcome) {
    if (outcome != refresh::RefreshOutcome::updated) return;
    if (!shared->current() || shared->generation != generation) return;
    shared->owner->publish(parseHomeLayout(body.value));
  };
  refresh::Cached<std::string> shown = co_await refresh::cacheFirst(background, std::move(sources));
  co_return parseHomeLayout(shown.value);
}

async::Task<refresh::Fetched<std::string>> HomeLayoutController::fetchChanged(std::shared_ptr<Shared> shared,
                                                                             std::optional<std::string> stored) {
  if (!shared->current()) throw std::runtime_error("Reading the home layout failed");
  HomeLayoutCall call = co_await callOf(shared->container);
  std::optional<std::string> body = co_await fetchHomeLayoutBody(std::move(call), stored);
  // The text is compared as well as the status, because a read sent without a remembered tag gets
  // the full body even when nothing changed.
  if (!body || (stored && *body == *stored)) co_return refresh::Fetched<std::string>::notModified();
  // A body that does not parse is a failed read: it never replaces the stored layout.
  parseHomeLayout(*body);
  // Copied before the body is moved into the result, since the two arguments of one call have no
  // fixed order of evaluation.
  std::string tag = *body;
  co_return refresh::Fetched<std::string>(std::move(*body), std::move(tag));
}

async::Task<void> HomeLayoutController::reload() { return shared_->chain.run(reloadInOrder(shared_)); }

async::Task<void> HomeLayoutController::reloadInOrder(std::shared_ptr<Shared> shared) {
  // Waits inside its link of the chain, so edits queued behind this reload wait for the build too.
  // This cannot lock up, because build never enters the chain.
  co_await waitIgnoringFailure(shared->built);
  if (!shared->current()) co_return;
  const std::optional<std::string> user = co_await signedInUser(shared->container);
  if (!shared->current()) co_return;
  // Raised before the request, so a background refresh that finishes meanwhile is dropped in
  // favour of this newer read.
  ++shared->generation;
  auto store = shared->container->read(homeLayoutStoreProvider);
  HomeLayoutCall call = co_await callOf(shared->container);
  std::optional<std::string> body = co_await fetchHomeLayoutBody(std::move(call), std::nullopt);
  // Nothing was offered to compare, so "not modified" leaves nothing to show.
  if (!body) throw refresh::UnaskedNotModified();
  // Parsed before anything is shown or stored: a body that does not parse ends the reload with
  // both untouched.
  HomeLayout layout = parseHomeLayout(*body);
  if (!shared->current()) co_return;
  shared->owner->publish(std::move(layout));
  if (user) co_await store->write(*user, std::move(*body));
}

async::Task<void> HomeLayoutController::save(Transform transform,
                                             std::optional<std::vector<std::int64_t>> discoveryChatIds) {
  return shared_->chain.run(saveInOrder(shared_, std::move(transform), std::move(discoveryChatIds)));
}

async::Task<void> HomeLayoutController::saveInOrder(std::shared_ptr<Shared> shared, Transform transform,
                                                    std::optional<std::vector<std::int64_t>> discoveryChatIds) {
  if (!shared->current()) co_return;
  const std::optional<std::string> user = co_await signedInUser(shared->container);
  if (!shared->current()) co_return;
  state::ProviderContainer* container = shared->container;
  // Checked before the shelves are touched, so an offline edit fails without being shown and then
  // undone.
  if (container->read(network::networkStatusControllerProvider) == network::NetworkStatus::offline)
    throw network::OfflineActionException();
  auto store = container->read(homeLayoutStoreProvider);
  const HomeLayout* shown = shared->owner->current();
  if (!shown) co_return;
  // A copy, because publishing the optimistic layout replaces the value that shown points to, and
  // old is needed for the version and for undoing.
  const HomeLayout old = *shown;
  // Runs before the generation is raised and before anything is published, so a transform that
  // throws leaves no trace.
  const Shelves next = transform(old.shelves);

  ++shared->generation;
  HomeLayout optimistic = old;
  optimistic.shelves = numbered(next);
  shared->owner->publish(std::move(optimistic));

  std::exception_ptr failure;
  try {
    HomeLayoutCall call = co_await callOf(container);
    HomeLayoutSaveReply reply = co_await putHomeLayout(call, encodeHomeLayoutSave(next, old.version, discoveryChatIds));
    // The version sent tells the service which layout the edit was based on. Example: the edit is
    // sent with version 7 while the service holds 8; the 409 leads to a read that gives 8, the
    // transform runs on those shelves, and the result is sent with 8. A second 409 is not repeated
    // and fails the status check below.
    if (reply.status == 409) {
      // Once: the edit again on the service's layout, with its version.
      std::optional<std::string> body = co_await fetchHomeLayoutBody(call, std::nullopt);
      if (!body) throw refresh::UnaskedNotModified();
      const HomeLayout theirs = parseHomeLayout(*body);
      const Shelves retried = transform(theirs.shelves);
      reply = co_await putHomeLayout(call, encodeHomeLayoutSave(retried, theirs.version, discoveryChatIds));
    }
    if (reply.status < 200 || reply.status > 299) throw std::runtime_error("Saving the home layout failed");
    // Parsed before it is stored: a reply that does not parse must not replace the stored layout.
    HomeLayout saved = parseHomeLayout(reply.body);
    ++shared->generation;
    // Stored even when the controller went during the exchange, because the service has accepted
    // this layout; only showing it needs the controller.
    if (user) co_await store->write(*user, reply.body);
    if (shared->current()) shared->owner->publish(std::move(saved));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Undoes the edit for a failure at any step of the exchange, then passes the original error to
  // the caller.
  if (shared->current()) shared->owner->publish(old);
  std::rethrow_exception(failure);
}

async::Task<void> HomeLayoutController::reorder(std::int64_t oldIndex, std::int64_t newIndex) {
  const HomeLayout* layout = current();
  if (!layout || oldIndex < 0 || oldIndex >= static_cast<std::int64_t>(layout->shelves.size())) return nothing();
  // The index is turned into a key now, because the edit may run behind others or again on the
  // service's shelves, where the same index can mean another shelf.
  std::string key = layout->shelves[static_cast<std::size_t>(oldIndex)].key;
  return save([key, newIndex](const Shelves& shelves) { return reordered(shelves, key, newIndex); });
}

async::Task<void> HomeLayoutController::move(std::string key, bool up) {
  const HomeLayout* layout = current();
  if (!layout) return nothing();
  const auto& shelves = layout->shelves;
  auto found = std::find_if(shelves.begin(), shelves.end(), [&key](const HomeShelf& s) { return s.key == key; });
  if (found == shelves.end()) return nothing();
  const std::int64_t index = found - shelves.begin();
  // Signed, so that moving the first shelf up gives -1 and is caught below; with four shelves,
  // moving index 3 down gives 4 and is caught too.
  const std::int64_t target = up ? index - 1 : index + 1;
  if (target < 0 || target >= static_cast<std::int64_t>(shelves.size())) return nothing();
  return reorder(index, target);
}

async::Task<void> HomeLayoutController::setEnabled(std::string key, bool enabled) {
  const HomeLayout* layout = current();
  if (!layout) return nothing();
  // Counted with the shelf itself when it is on already.
  if (enabled && layout->enabledCount() >= layout->maxEnabled)
    return refuse(std::make_exception_ptr(EnabledShelfLimitException(static_cast<int>(layout->maxEnabled))));
  return save([key, enabled](const Shelves& shelves) {
    Shelves out = shelves;
    for (auto& shelf : out) {
      if (shelf.key == key) shelf.enabled = enabled;
    }
    return out;
  });
}

async::Task<void> HomeLayoutController::addPlaylistToShelf(std::string playlistId, std::string key) {
  if (!current()) return nothing();
  return save([playlistId, key](const Shelves& shelves) {
    Shelves out = shelves;
    for (auto& shelf : out) {
      auto& ids = shelf.playlistIds;
      // A playlist already on the shelf is not added twice, so repeating the edit on a layout that
      // has it in the meantime is harmless.
      if (shelf.key == key && std::find(ids.begin(), ids.end(), playlistId) == ids.end()) ids.push_back(playlistId);
    }
    return requireShelf(shelves, key, std::move(out));
  });
}

async::Task<void> HomeLayoutController::setPlaylistShelfIds(std::vector<std::string> playlistIds, std::string key) {
  if (!current()) return nothing();
  return save([playlistIds, key](const Shelves& shelves) {
    Shelves out = shelves;
    for (auto& shelf : out) {
      // Replaces the whole list in the given order. After a conflict it also replaces what the
      // service holds for this shelf, while the other shelves keep the service's content.
      if (shelf.key == key) shelf.playlistIds = playlistIds;
    }
    return requireShelf(shelves, key, std::move(out));
  });
}

async::Task<void> HomeLayoutController::setDiscoveryChatIds(std::vector<std::int64_t> chatIds) {
  // The shelves pass through unchanged and the chats travel beside them, so after a conflict the
  // service's own shelves are sent back with these chats.
  return save([](const Shelves& shelves) { return shelves; }, std::move(chatIds));
}

async::Task<void> HomeLayoutController::saveWhenBuilt(std::shared_ptr<Shared> shared,
                                                      std::vector<std::int64_t> chatIds) {
  co_await waitIgnoringFailure(shared->built);
  // With no layout the save would silently do nothing; the chats would be lost.
  if (!shared->current() || !shared->owner->current()) throw std::runtime_error("Saving the home layout failed");
  Transform same = [](const Shelves& shelves) { return shelves; };
  // Joins the chain only now, so the wait for the build does not hold up reloads and edits queued
  // in the meantime.
  co_await shared->chain.run(saveInOrder(shared, std::move(same), std::move(chatIds)));
}

// The library's discovery chats go through whichever layout controller is current at each save.
class HomeLayoutDiscoverySaver final : public library::DiscoveryChatsSaver {
 public:
  explicit HomeLayoutDiscoverySaver(state::ProviderContainer* container) : container_(container) {}
  async::Task<void> setDiscoveryChatIds(std::vector<std::int64_t> chatIds) override {
    // Looked up at each call, since a controller kept from earlier could belong to the previous
    // account. Only its shared block is handed on, so the task does not depend on the controller
    // staying alive.
    HomeLayoutController& controller = container_->controller(homeLayoutControllerProvider);
    return HomeLayoutController::saveWhenBuilt(controller.shared_, std::move(chatIds));
  }

 private:
  state::ProviderContainer* container_;
};

// The saver keeps the bare pointer, so the container must outlive it.
std::shared_ptr<library::DiscoveryChatsSaver> homeLayoutDiscoverySaver(state::ProviderContainer* container) {
  return std::make_shared<HomeLayoutDiscoverySaver>(container);
}

const state::ControllerProvider<HomeLayoutController> homeLayoutControllerProvider(
    [](state::Ref& ref) { return std::make_unique<HomeLayoutController>(ref); }, state::Lifetime::keepAlive);

}  // namespace corvanta::home
