/*
 * Connects the library's small interfaces to the sign-in controller, the playback preference, the
 * media cache and the Home layout. Each provider hands out its adapter as the interface. The
 * session and preference adapters keep a pointer to the provider container and go through it on
 * each call, while the cache adapter holds the cache itself.
 */
#include "features/library/application/library_ports.h"

#include <glib.h>

#include "core/async/awaiters.h"
#include "features/authentication/application/auth_controller.h"
#include "features/home/application/home_layout_controller.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/playback/application/playback_preference_controllers.h"

namespace corvanta::library {

namespace {

// The service said the session is over: the sign-in controller ends it (and shows sign-in again).
class AuthSessionEnder final : public SessionEnder {
 public:
  explicit AuthSessionEnder(state::ProviderContainer* container) : container_(container) {}
  async::Task<void> endSession(authentication::AuthFailure failure) override {
    return container_->controller(authentication::authControllerProvider).endSession(failure);
  }

 private:
  // Not owned: the container has to outlive the adapter and the calls made through it.
  state::ProviderContainer* container_;
};

// Reads the playback preference holder, waiting for its first read when it is still loading.
class PreferenceMinimumDuration final : public MinimumDurationSource {
 public:
  explicit PreferenceMinimumDuration(state::ProviderContainer* container) : container_(container) {}

  async::Task<std::optional<std::int64_t>> minimumDurationSeconds() override { return read(container_); }

 private:
  // Static, with the container pointer copied into the coroutine frame, so a read that is waiting
  // does not depend on the adapter still existing.
  static async::Task<std::optional<std::int64_t>> read(state::ProviderContainer* container) {
    using Value = state::AsyncValue<std::optional<std::int64_t>>;
    while (true) {
      // Declared before the subscription and so destroyed after it, because the listener refers to
      // it. It is empty until the wait starts, and reports that come earlier are ignored.
      std::optional<async::Completion<void>> pending;
      state::Subscription subscription =
          container->listen(playback::minimumDurationControllerProvider, [&pending](const Value& value) {
            if (!value.isLoading() && pending) pending->resolve();
          });
      // Read after subscribing, so a value that arrives in between is seen here rather than
      // missed.
      const Value& now = container->read(playback::minimumDurationControllerProvider);
      if (!now.isLoading()) co_return now.requireValue();
      auto start = [&pending](async::Completion<void> completion) { pending.emplace(std::move(completion)); };
      // The loop starts over after the wait with a new read, since the holder may be loading again
      // by the time this resumes.
      co_await async::fromCallback<void>(start);
    }
  }

  state::ProviderContainer* container_;
};

// Complete files of the offline media cache.
class MediaCacheLookup final : public OfflineMediaCacheLookup {
 public:
  explicit MediaCacheLookup(std::shared_ptr<offline_media::OfflineMediaCache> cache) : cache_(std::move(cache)) {}
  async::Task<std::optional<std::string>> cachedFile(std::string userId, std::string mediaId, bool touch) override {
    // The ids live in the coroutine frame, but cache_ is reached through this, so the adapter must
    // exist until the body has run.
    co_return cache_->cachedFile(userId, mediaId, touch);
  }

 private:
  std::shared_ptr<offline_media::OfflineMediaCache> cache_;
};

}  // namespace

const state::Provider<std::shared_ptr<OfflineMediaCacheLookup>> offlineMediaCacheLookupProvider(
    [](state::Ref& ref) {
      // The cache is read once, when the adapter is built, and the adapter's shared pointer keeps
      // it alive from then on.
      return std::shared_ptr<OfflineMediaCacheLookup>(
          std::make_shared<MediaCacheLookup>(ref.read(offline_media::offlineMediaCacheProvider)));
    },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<SessionEnder>> sessionEnderProvider(
    [](state::Ref& ref) { return std::shared_ptr<SessionEnder>(std::make_shared<AuthSessionEnder>(&ref.container())); },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<MinimumDurationSource>> minimumDurationSourceProvider(
    [](state::Ref& ref) {
      return std::shared_ptr<MinimumDurationSource>(std::make_shared<PreferenceMinimumDuration>(&ref.container()));
    },
    state::Lifetime::keepAlive);

const state::Provider<std::shared_ptr<DiscoveryChatsSaver>> discoveryChatsSaverProvider(
    [](state::Ref& ref) { return home::homeLayoutDiscoverySaver(&ref.container()); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::library
