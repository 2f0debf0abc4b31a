/*
 * Follows one media update stream per account while Home is visible, and keeps the list of
 * offline-ready media in step with cache events. An update that names changed chats refreshes the
 * library, then drops both channel shelves and stamps the time before its state goes out. When the
 * stream ends, the loop reports the disconnection, waits, refreshes the library and connects
 * again. Each controller spawns its work in its own task scope, so the work ends with the
 * controller.
 */
#include "features/home/application/home_radar.h"

#include <utility>

#include "core/async/awaiters.h"
#include "core/async/clock.h"
#include "features/home/application/home_shelves.h"
#include "features/library/application/library_controller.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/application/guarded_media_updates.h"
#include "features/telegram_sources/application/telegram_sources_providers.h"

namespace corvanta::home {

namespace {

time::DateTime radarClockNow() {
  return time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
}

}  // namespace

const state::Family<state::ControllerProvider<HomeActivity>, std::string> homeActivityProvider(
    [](state::Ref&, const std::string&) { return std::make_unique<HomeActivity>(); }, state::Lifetime::keepAlive);

HomeRadarController::HomeRadarController(state::Ref& ref, std::string accountId, bool visible)
    : Controller(state::AsyncValue<HomeRadarState>::loading()), ref_(ref), accountId_(std::move(accountId)) {
  if (!visible) {
    // A paused controller starts no task. It need not wake up either, since a visibility change
    // makes the provider build a new one.
    setState(state::AsyncValue<HomeRadarState>::data(HomeRadarState{"paused", std::nullopt}));
    return;
  }
  // The library stays while the radar runs, without the radar rebuilding on its every change.
  ref_.listen(library::libraryControllerProvider(accountId_), [](const auto&) {});
  async::spawn(scope_, listen(this));
}

// Destroying the scope ends the stream, its request and a running wait.
HomeRadarController::~HomeRadarController() = default;

void HomeRadarController::emit(std::string radarState) {
  // Carries the last stamp along, so an update without changed chats keeps the earlier time.
  setState(state::AsyncValue<HomeRadarState>::data(HomeRadarState{std::move(radarState), updatedAt_}));
}

async::Task<void> HomeRadarController::followStream(HomeRadarController* self) {
  auto repository = self->ref_.read(telegram_sources::homeTelegramSourcesRepositoryProvider);
  auto resolver = self->ref_.read(telegram_sources::accessTokenResolverProvider);
  auto stream = telegram_sources::watchMediaUpdatesWithToken(repository, resolver);
  while (auto update = co_await stream->next()) {
    if (!update->changedChatIds.empty()) {
      auto& container = self->ref_.container();
      // The refresh comes before the invalidations so that the shelves reload from the refreshed
      // library. If it throws, neither the time nor the update's state is published, and listen
      // goes on to reconnect.
      co_await container.controller(library::libraryControllerProvider(self->accountId_)).refreshIndexedMedia();
      container.invalidate(channelMediaProvider({self->accountId_, library::MediaKind::audio}));
      container.invalidate(channelMediaProvider({self->accountId_, library::MediaKind::video}));
      self->updatedAt_ = radarClockNow();
    }
    self->emit(update->state);
  }
}

async::Task<void> HomeRadarController::listen(HomeRadarController* self) {
  // Runs until the controller goes (a rebuild or disposal cancels this task with its scope).
  while (true) {
    try {
      co_await followStream(self);
    } catch (const std::exception&) {
      // A failed token, a refused or broken stream, a failed refresh: all end in a reconnection.
    }
    // Reached after a normal end of the stream as well as after an exception.
    self->emit("disconnected");
    // The wait follows each ended connection, so a stream that fails at once cannot turn this loop
    // into a busy one.
    co_await async::delay(std::chrono::duration_cast<async::Duration>(kReconnectDelay));
    try {
      auto& library = self->ref_.container().controller(library::libraryControllerProvider(self->accountId_));
      co_await library.refresh(false);
    } catch (const std::exception&) {
      // The next connection tries again.
    }
  }
}

const state::Family<state::ControllerProvider<HomeRadarController>, std::string> homeRadarControllerProvider(
    [](state::Ref& ref, const std::string& accountId) {
      // Watched, not read: the rebuild on a visibility change is what starts or stops the stream.
      const bool visible = ref.watch(homeActivityProvider(accountId));
      return std::make_unique<HomeRadarController>(ref, accountId, visible);
    });

OfflineReadyController::OfflineReadyController(std::shared_ptr<offline_media::OfflineMediaCache> cache,
                                               std::string accountId)
    : Controller(state::AsyncValue<OfflineReadyMedia>::loading()),
      cache_(std::move(cache)),
      accountId_(std::move(accountId)) {
  // Subscribed before the first load, so a change during that load starts another. events_ is the
  // last member and is therefore destroyed first, before the scope and the counter that the
  // callback uses.
  events_ = cache_->events([this](const offline_media::OfflineMediaEvent& event) {
    if (event.key.userId != accountId_) return;
    if (event.info.status == offline_media::OfflineMediaStatus::downloading) return;
    reload();
  });
  reload();
}

// Each load gets the next ticket. If loads 1 and 2 overlap and 1 finishes last, it finds latest_
// at 2 and publishes nothing.
void OfflineReadyController::reload() { async::spawn(scope_, load(this, ++latest_)); }

async::Task<void> OfflineReadyController::load(OfflineReadyController* self, std::uint64_t ticket) {
  std::vector<library::MediaItem> items;
  std::exception_ptr failure;
  try {
    items = co_await self->cache_->verifiedDownloads(self->accountId_);
  } catch (...) {
    // Kept until after the ticket check, so an outdated failure is dropped just like an outdated
    // list.
    failure = std::current_exception();
  }
  // A slower, earlier read never replaces a newer one.
  if (ticket != self->latest_) co_return;
  if (failure) {
    self->setState(self->state().withError(failure));
  } else {
    self->setState(state::AsyncValue<OfflineReadyMedia>::data(OfflineReadyMedia{std::move(items)}));
  }
}

const state::Family<state::ControllerProvider<OfflineReadyController>, std::string> offlineReadyControllerProvider(
    [](state::Ref& ref, const std::string& accountId) {
      return std::make_unique<OfflineReadyController>(ref.read(offline_media::offlineMediaCacheProvider), accountId);
    });

}  // namespace corvanta::home
