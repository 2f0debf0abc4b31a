/*
 * Puts missing media of a user's marked playlists into the download queue and keeps the set of
 * marks. The watcher listens to each marked playlist's items; loaded items go through onItems to
 * sync, failed ones withdraw the playlist's requests. Changes of marks and syncs run one at a time
 * on a serial chain, over state in a shared Core that can outlive the controller. A run checks
 * between its waits that user, mark, generation and ticket still hold, and stops quietly once one
 * does not. What holds a playlist back is published as its wait status.
 */
#include "features/playlists/application/playlist_download_updates.h"

#include <utility>

#include "core/async/shared_result.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "features/authentication/application/auth_controller.h"
#include "features/downloads/application/download_worker.h"
#include "features/downloads/data/download_queue.h"
#include "features/downloads/data/media_downloader.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/download_settings_gates.h"
#include "features/playlists/application/playlist_items_providers.h"

namespace corvanta::playlists {
namespace {

std::string folderOfFile(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Holds the container rather than the services, so each call reaches the instance its provider
// gives at that moment. The container must outlive this object.
class ProvidedDownloadServices final : public PlaylistDownloadServices {
 public:
  explicit ProvidedDownloadServices(state::ProviderContainer& container) : container_(container) {}

  async::Task<std::set<std::string>> readPlaylists(std::string userId) override {
    return container_.read(playback::downloadSettingsProvider)->readPlaylists(std::move(userId));
  }
  async::Task<void> writePlaylists(std::string userId, std::set<std::string> playlistIds) override {
    return container_.read(playback::downloadSettingsProvider)->writePlaylists(std::move(userId), std::move(playlistIds));
  }
  async::Task<std::vector<downloads::DownloadRequest>> readQueue(std::string userId) override {
    return container_.read(downloads::downloadQueueProvider)->read(std::move(userId));
  }
  std::optional<std::string> cachedFile(const std::string& userId, const std::string& mediaId) override {
    return container_.read(offline_media::offlineMediaCacheProvider)->cachedFile(userId, mediaId, false);
  }
  async::Task<bool> fits(std::string userId, std::string mediaId, std::int64_t sizeBytes) override {
    auto cache = container_.read(offline_media::offlineMediaCacheProvider);
    const std::string folder = folderOfFile(cache->targetFile(userId, mediaId));  // creates the user's folder
    auto figures = container_.read(downloads::mediaDownloaderProvider)->figures();
    return playback::automaticDownloadFits(std::move(figures), std::move(userId), sizeBytes, folder,
                                           std::move(mediaId));
  }
  async::Task<void> upsertAll(std::string userId, std::vector<library::MediaItem> items) override {
    return container_.read(offline_library::offlineLibraryStoreProvider)->upsertAll(std::move(userId), std::move(items));
  }
  async::Task<void> pin(std::string userId, std::set<std::string> mediaIds) override {
    return container_.read(offline_library::offlineLibraryStoreProvider)->pin(std::move(userId), std::move(mediaIds));
  }
  async::Task<int> enqueue(std::string userId, std::vector<std::string> mediaIds, std::optional<std::string> playlistId,
                           std::map<std::string, std::int64_t> sizes) override {
    return container_.controller(downloads::downloadWorkerProvider)
        .enqueue(std::move(userId), std::move(mediaIds), std::move(playlistId), std::move(sizes));
  }
  async::Task<void> stopPlaylist(std::string userId, std::string playlistId) override {
    return container_.controller(downloads::downloadWorkerProvider).stopPlaylist(std::move(userId), std::move(playlistId));
  }

 private:
  state::ProviderContainer& container_;
};

// False as well while no sign-in state has loaded. Work for a user stops at its next check once
// the session is another's.
bool signedInAs(state::ProviderContainer& container, const std::string& userId) {
  const auto* auth = container.read(authentication::authControllerProvider).valueOrNull();
  return auth && auth->step == authentication::AuthStep::authenticated && auth->session &&
         auth->session->userId == userId;
}

}  // namespace

// The state that coroutines and callbacks share. They hold it by shared_ptr and not the
// controller, so after a wait they can still read `owner` and learn that the controller is gone.
struct PlaylistDownloadUpdates::Core {
  state::ProviderContainer* container = nullptr;
  std::string userId;
  std::shared_ptr<PlaylistDownloadServices> services;
  PlaylistDownloadUpdates* owner = nullptr;  // null once disposed
  async::Generation generation;
  std::map<std::string, std::uint64_t> tickets;
  async::SerialChain chain;
  // Settled once the stored marks were read, or failed to be, so that a change never starts from a
  // set not yet loaded.
  std::shared_ptr<async::SharedResult<void>> loaded = std::make_shared<async::SharedResult<void>>();
  // Results callers wait for; settled when the notifier goes first.
  std::set<std::shared_ptr<async::SharedResult<void>>> pending;

  // Whether results may still be published. The null check comes first, so the container is not
  // touched once the controller is gone.
  bool active() const { return owner != nullptr && signedInAs(*container, userId); }
  // Whether a run may go on. Besides the live user it needs the generation it started with, the
  // playlist's latest ticket and the mark itself; marks that have not loaded count as no mark.
  bool current(const std::string& playlistId, std::uint64_t generationValue, std::uint64_t ticket) const {
    if (!active() || generation.value() != generationValue) return false;
    auto found = tickets.find(playlistId);
    if (found == tickets.end() || found->second != ticket) return false;
    const auto* marked = owner->state().valueOrNull();
    return marked && marked->count(playlistId) > 0;
  }
  void setWait(const std::string& playlistId, std::optional<PlaylistDownloadWait> wait) {
    container->controller(playlistDownloadWaitStatusProvider(playlistId)).set(wait);
  }
  void publish(std::set<std::string> marked) {
    owner->setState(state::AsyncValue<std::set<std::string>>::data(std::move(marked)));
  }
};

PlaylistDownloadUpdates::PlaylistDownloadUpdates(state::Ref& ref, std::string userId)
    : Controller(state::AsyncValue<std::set<std::string>>::loading()), core_(std::make_shared<Core>()) {
  core_->container = &ref.container();
  core_->userId = std::move(userId);
  core_->services = ref.read(playlistDownloadServicesProvider);
  core_->owner = this;
  async::spawn(scope_, load(core_));
}

PlaylistDownloadUpdates::~PlaylistDownloadUpdates() {
  core_->owner = nullptr;
  core_->generation.invalidate();
  // Whoever waits for a step hears that it was skipped: the notifier is no longer live.
  auto pending = std::move(core_->pending);
  for (const auto& result : pending) result->settle({});
  core_->loaded->settle({});
}

async::Task<void> PlaylistDownloadUpdates::load(std::shared_ptr<Core> core) {
  try {
    std::set<std::string> marked = co_await core->services->readPlaylists(core->userId);
    if (core->owner) core->publish(std::move(marked));
  } catch (...) {
    if (core->owner) core->owner->setState(core->owner->state().withError(std::current_exception()));
  }
  // Settled after a failure too; otherwise every later change would wait forever.
  core->loaded->settle({});
}

// Queues the change behind the steps already on the chain. The returned task ends with the
// change's outcome, so a failed write reaches the caller, unlike a failed sync.
async::Task<void> PlaylistDownloadUpdates::setEnabled(std::string playlistId, bool enabled) {
  core_->generation.invalidate();  // every run in flight stops at its next check
  auto result = std::make_shared<async::SharedResult<void>>();
  core_->pending.insert(result);
  auto core = core_;
  async::spawn(scope_, core_->chain.run(change(core_, std::move(playlistId), enabled)),
               [core, result](async::Outcome<void> outcome) {
                 core->pending.erase(result);
                 result->settle(std::move(outcome));
               });
  return async::SharedResult<void>::wait(result);
}

async::Task<void> PlaylistDownloadUpdates::change(std::shared_ptr<Core> core, std::string playlistId, bool enabled) {
  co_await async::SharedResult<void>::wait(core->loaded);
  if (!core->owner) co_return;
  // Read only now, in the change's turn, so it builds on the result of the changes before it.
  std::set<std::string> marked = core->owner->state().requireValue();
  if (!core->active()) co_return;
  if (enabled) {
    marked.insert(playlistId);
  } else {
    marked.erase(playlistId);
  }
  // Written before it is published: when the write fails, the shown marks stay as they were.
  co_await core->services->writePlaylists(core->userId, marked);
  if (!core->active()) co_return;
  // Ends syncs asked for since setEnabled, while this change waited or wrote. It must precede
  // publish, so that syncs started by the new marks take the new value.
  core->generation.invalidate();
  core->publish(std::move(marked));
  // Last, when the mark is gone and no run for this playlist counts as current, so its requests
  // are not added again.
  if (!enabled) co_await core->services->stopPlaylist(core->userId, playlistId);
}

async::Task<void> PlaylistDownloadUpdates::sync(std::string playlistId, std::vector<PlaylistItem> items) {
  const std::uint64_t generation = core_->generation.value();
  // Taken at the call, not when the run starts: of three quick syncs, the waiting runs with
  // tickets 1 and 2 find 3 and end at once, and only the last list is worked through.
  const std::uint64_t ticket = ++core_->tickets[playlistId];
  auto result = std::make_shared<async::SharedResult<void>>();
  core_->pending.insert(result);
  auto core = core_;
  async::spawn(scope_, core_->chain.run(runGuarded(core_, std::move(playlistId), std::move(items), generation, ticket)),
               [core, result](async::Outcome<void>) {
                 core->pending.erase(result);
                 result->settle({});
               });
  return async::SharedResult<void>::wait(result);
}

// Bypasses the chain and leaves the mark in place, so the playlist syncs again when its items
// load.
void PlaylistDownloadUpdates::withdraw(std::string playlistId) {
  // Best effort: a queue that cannot be changed now keeps the requests until the next change.
  async::spawn(scope_, core_->services->stopPlaylist(core_->userId, std::move(playlistId)),
               [](async::Outcome<void>) {});
}

async::Task<void> PlaylistDownloadUpdates::idle() {
  auto result = std::make_shared<async::SharedResult<void>>();
  core_->pending.insert(result);
  auto core = core_;
  async::spawn(scope_, core_->chain.flush(), [core, result](async::Outcome<void>) {
    core->pending.erase(result);
    result->settle({});
  });
  return async::SharedResult<void>::wait(result);
}

// Turns a failure into the error wait status, so the chain's step itself ends normally and the
// caller of sync is not told.
async::Task<void> PlaylistDownloadUpdates::runGuarded(std::shared_ptr<Core> core, std::string playlistId,
                                                      std::vector<PlaylistItem> items, std::uint64_t generation,
                                                      std::uint64_t ticket) {
  bool failed = false;
  try {
    co_await run(core, playlistId, std::move(items), generation, ticket);
  } catch (...) {
    failed = true;
  }
  if (failed && core->active()) core->setWait(playlistId, PlaylistDownloadWait::error);
}

// Works through the items in list order and queues what is neither cached nor queued. A missing
// size skips one item, while a closed network or a lack of space ends the run.
async::Task<void> PlaylistDownloadUpdates::run(std::shared_ptr<Core> core, std::string playlistId,
                                               std::vector<PlaylistItem> items, std::uint64_t generation,
                                               std::uint64_t ticket) {
  auto current = [&] { return core->current(playlistId, generation, ticket); };
  auto setWaitIfCurrent = [&](PlaylistDownloadWait wait) {
    if (current()) core->setWait(playlistId, wait);
  };
  if (!current()) co_return;
  const std::string& userId = core->userId;

  std::set<std::string> queued;
  const std::vector<downloads::DownloadRequest> requests = co_await core->services->readQueue(userId);
  for (const auto& request : requests) {
    // A request made only for another playlist does not count, so the media still reaches enqueue
    // with this playlist's id.
    if (request.manual() || request.hasPlaylist(playlistId)) queued.insert(request.mediaId());
  }

  std::vector<library::MediaItem> candidates;
  std::set<std::string> seen;
  bool anyUnavailable = false;
  for (const auto& item : items) {
    if (!item.isAvailable()) {
      anyUnavailable = true;
      continue;
    }
    if (seen.insert(item.media().id()).second) candidates.push_back(item.media());
  }
  // Set before the loop, so a later reason replaces it: one unavailable entry and one uncached
  // entry of unknown size end as unknownSize.
  if (anyUnavailable) setWaitIfCurrent(PlaylistDownloadWait::unavailable);

  for (const auto& media : candidates) {
    if (!current()) co_return;
    const std::string& mediaId = media.id();
    if (core->services->cachedFile(userId, mediaId)) continue;
    if (queued.count(mediaId) > 0) continue;
    const std::optional<std::int64_t> size = media.sizeBytes();
    if (!size || *size <= 0) {
      setWaitIfCurrent(PlaylistDownloadWait::unknownSize);
      continue;
    }
    // Read anew for each media, since settings and network may change during the waits. A value
    // that has not loaded counts as not allowed.
    const auto& allowed = core->container->read(playback::automaticDownloadsAllowedNowProvider);
    if (!allowed.valueOrNull() || !*allowed.valueOrNull()) {
      setWaitIfCurrent(PlaylistDownloadWait::network);
      co_return;
    }
    if (core->container->read(network::networkStatusControllerProvider) == network::NetworkStatus::offline) {
      setWaitIfCurrent(PlaylistDownloadWait::network);
      co_return;
    }
    // The run ends here even if a smaller item would fit: when 900 bytes are refused, a following
    // one of 50 is not tried.
    if (!co_await core->services->fits(userId, mediaId, *size)) {
      setWaitIfCurrent(PlaylistDownloadWait::space);
      co_return;
    }
    // Checked again because the wait above may have outlived the mark or the user.
    if (!current()) co_return;
    std::vector<library::MediaItem> record(1, media);
    co_await core->services->upsertAll(userId, std::move(record));
    std::set<std::string> pinned;
    pinned.insert(mediaId);
    co_await core->services->pin(userId, std::move(pinned));
    if (!current()) co_return;
    std::vector<std::string> ids(1, mediaId);
    std::map<std::string, std::int64_t> sizes;
    sizes.emplace(mediaId, *size);
    co_await core->services->enqueue(userId, std::move(ids), playlistId, std::move(sizes));
    queued.insert(mediaId);
  }
}

const state::Provider<std::shared_ptr<PlaylistDownloadServices>> playlistDownloadServicesProvider(
    [](state::Ref& ref) -> std::shared_ptr<PlaylistDownloadServices> {
      return std::make_shared<ProvidedDownloadServices>(ref.container());
    });

const state::Family<state::ControllerProvider<PlaylistDownloadWaitStatus>, std::string>
    playlistDownloadWaitStatusProvider(
        [](state::Ref&, const std::string&) { return std::make_unique<PlaylistDownloadWaitStatus>(); });

const state::Family<state::ControllerProvider<PlaylistDownloadUpdates>, std::string> playlistDownloadUpdatesProvider(
    [](state::Ref& ref, const std::string& userId) { return std::make_unique<PlaylistDownloadUpdates>(ref, userId); });

namespace {

void onItems(state::ProviderContainer& container, const std::string& userId, const std::string& playlistId,
             const state::AsyncValue<std::vector<PlaylistItem>>& items) {
  if (items.isLoading()) return;  // a reload that keeps the old items waits too
  auto& updates = container.controller(playlistDownloadUpdatesProvider(userId));
  auto& wait = container.controller(playlistDownloadWaitStatusProvider(playlistId));
  if (items.hasError()) {
    wait.set(PlaylistDownloadWait::unavailable);
    updates.withdraw(playlistId);
    return;
  }
  // Cleared before the run, which sets again only the reasons that still hold.
  wait.set(std::nullopt);
  // Dropping the task loses nothing: sync is no coroutine, so the run is already spawned on the
  // controller's scope when it returns.
  static_cast<void>(updates.sync(playlistId, items.requireValue()));
}

}  // namespace

const state::Family<state::Provider<PlaylistDownloadWatcher>, std::string> playlistDownloadWatcherProvider(
    [](state::Ref& ref, const std::string& userId) {
      // Watching rebuilds this when the marks change, and the listeners are then made for the new
      // set.
      const auto& value = ref.watch(playlistDownloadUpdatesProvider(userId));
      const std::set<std::string> marked = value.valueOrNull() ? *value.valueOrNull() : std::set<std::string>{};
      if (marked.empty()) return PlaylistDownloadWatcher{};
      state::ProviderContainer& container = ref.container();
      ref.listen(playback::automaticDownloadsAllowedNowProvider,
                 [&container, marked](const state::AsyncValue<bool>& allowed) {
                   if (!allowed.valueOrNull() || !*allowed.valueOrNull()) return;
                   // Reloading the items leads to onItems and a new sync, so runs that ended for
                   // lack of a network start over.
                   for (const auto& id : marked) container.invalidate(playlistItemsProvider(id));
                 });
      for (const auto& id : marked) {
        ref.listen(playlistItemsProvider(id), [&container, userId, id](const auto& items) {
          onItems(container, userId, id, items);
        });
        onItems(container, userId, id, container.read(playlistItemsProvider(id)));
      }
      return PlaylistDownloadWatcher{};
    });

}  // namespace corvanta::playlists
