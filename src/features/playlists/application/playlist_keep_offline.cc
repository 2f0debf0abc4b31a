/*
 * Sorts a playlist's media into offline states and carries out the keep-offline command. The
 * counting helpers are pure: they take the entries and sets of media ids and count a repeated
 * media once. The command has two layers: run() refuses a second start and reports through the
 * hooks, while steps() loads the entries, finds what has no cached file, asks when the cost calls
 * for it, then records, pins and queues. Until the first write, steps() gives up when the screen
 * is gone; from there on it finishes the work regardless.
 */
#include "features/playlists/application/playlist_keep_offline.h"

#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/state/controller_future.h"
#include "features/home/application/home_radar.h"
#include "features/playback/data/download_settings.h"
#include "features/playlists/application/playlist_download_updates.h"
#include "features/playlists/application/playlist_items_providers.h"

namespace corvanta::playlists {

namespace {

// Counts the distinct media of (available, media id) pairs; the last pair of a media id decides its
// availability. The ids are viewed, not copied: a long playlist is counted on every header refresh.
template <typename Pairs>
PlaylistOfflineReadiness countReadiness(const Pairs& pairs, std::size_t size, const std::set<std::string>& readyIds,
                                        const std::set<std::string>& waitingIds,
                                        const std::set<std::string>& failedIds) {
  std::unordered_map<std::string_view, bool> available;
  available.reserve(size);
  // A repeated id overwrites the flag but adds no element: (true, a), (false, a) gives a total of
  // 1, with a unavailable unless its file is ready.
  pairs([&](bool isAvailable, std::string_view mediaId) { available.insert_or_assign(mediaId, isAvailable); });
  PlaylistOfflineReadiness counts;
  counts.total = static_cast<std::int64_t>(available.size());
  for (const auto& [view, isAvailable] : available) {
    const std::string mediaId(view);
    // The order of the tests sets the priority, and each media lands in exactly one count, so the
    // five add up to the total. An id that is both waiting and failed counts as waiting.
    if (readyIds.count(mediaId)) {
      ++counts.ready;
    } else if (!isAvailable) {
      ++counts.unavailable;
    } else if (waitingIds.count(mediaId)) {
      ++counts.waiting;
    } else if (failedIds.count(mediaId)) {
      ++counts.failed;
    } else {
      ++counts.notRequested;
    }
  }
  return counts;
}

}  // namespace

PlaylistOfflineReadiness PlaylistOfflineReadiness::of(const std::vector<std::pair<bool, std::string>>& entries,
                                                      const std::set<std::string>& readyIds,
                                                      const std::set<std::string>& waitingIds,
                                                      const std::set<std::string>& failedIds) {
  auto pairs = [&](const auto& visit) {
    for (const auto& [isAvailable, mediaId] : entries) visit(isAvailable, mediaId);
  };
  return countReadiness(pairs, entries.size(), readyIds, waitingIds, failedIds);
}

PlaylistOfflineReadiness PlaylistOfflineReadiness::of(const std::vector<PlaylistItem>& items,
                                                      const std::set<std::string>& readyIds,
                                                      const std::set<std::string>& waitingIds,
                                                      const std::set<std::string>& failedIds) {
  auto pairs = [&](const auto& visit) {
    for (const auto& item : items) visit(item.isAvailable(), item.media().id());
  };
  return countReadiness(pairs, items.size(), readyIds, waitingIds, failedIds);
}

ReadyDuration readyDurationOf(const std::vector<PlaylistItem>& items, const std::set<std::string>& readyIds) {
  std::set<std::string> seen;
  std::int64_t seconds = 0;
  ReadyDuration duration;
  for (const auto& item : items) {
    const auto& media = item.media();
    // An id enters `seen` only when it is ready, and its repeats are skipped, so a track listed
    // twice adds its length once.
    if (!readyIds.count(media.id()) || !seen.insert(media.id()).second) continue;
    if (media.durationSeconds()) {
      seconds += *media.durationSeconds();
    } else {
      ++duration.unknown;
    }
  }
  // Divided once after summing: 90 s and 45 s make 135 s and 2 minutes, where dividing each would
  // give 1.
  duration.minutes = seconds / 60;
  return duration;
}

std::vector<std::string> failedMediaToRetry(const std::vector<PlaylistItem>& items,
                                            const std::set<std::string>& failedIds) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& item : items) {
    const std::string& id = item.media().id();
    if (failedIds.count(id) && seen.insert(id).second) ids.push_back(id);
  }
  return ids;
}

PlaylistKeepOffline::PlaylistKeepOffline(state::ProviderContainer& container, std::string userId,
                                         std::string playlistId, Hooks hooks)
    : container_(container), userId_(std::move(userId)), playlistId_(std::move(playlistId)), hooks_(std::move(hooks)) {}

async::Task<void> PlaylistKeepOffline::run() {
  // Nothing suspends between this test and setting the flag, so a second call finds it set.
  if (*keeping_) co_return;
  // The flag and the hooks are copied into the coroutine because this object may be gone after the
  // await; the code below it uses only these copies.
  auto keeping = keeping_;
  Hooks hooks = hooks_;
  *keeping = true;
  if (hooks.changed) hooks.changed();
  std::exception_ptr failure;
  try {
    co_await steps(&container_, userId_, playlistId_, hooks);
  } catch (...) {
    failure = std::current_exception();
  }
  // With the screen gone no further hook is called and the flag stays true, so another run() on
  // this object would return at once.
  if (!hooks.shown()) co_return;  // the flag dies with the screen's state
  if (failure && hooks.failed) hooks.failed(failure);
  *keeping = false;
  if (hooks.changed) hooks.changed();
}

async::Task<void> PlaylistKeepOffline::steps(state::ProviderContainer* container, std::string userId,
                                             std::string playlistId, Hooks hooks) {
  auto services = container->read(playlistDownloadServicesProvider);
  std::vector<PlaylistItem> items = co_await state::futureOf(container, &playlistItemsProvider(playlistId));

  // Distinct available media, in the order ids first appear; a later entry replaces the item.
  std::vector<std::string> order;
  std::map<std::string, library::MediaItem> media;
  for (const auto& item : items) {
    // Unavailable entries drop out here, so they are neither recorded, pinned nor queued.
    if (!item.isAvailable()) continue;
    const std::string& id = item.media().id();
    if (!media.count(id)) order.push_back(id);
    media.insert_or_assign(id, item.media());
  }
  std::vector<std::string> missing;
  for (const auto& id : order) {
    if (!services->cachedFile(userId, id)) missing.push_back(id);
  }
  if (!hooks.shown()) co_return;

  KeepOfflineCost cost;
  for (const auto& id : missing) {
    // An absent, zero or negative size counts as unknown, and a single unknown is enough to ask.
    // Known sizes of 40 and 50 MiB pass without a question; 60 and 50 MiB exceed the 100 MiB
    // limit.
    const auto& size = media.at(id).sizeBytes();
    if (size && *size > 0) {
      cost.knownBytes += *size;
    } else {
      ++cost.unknownCount;
    }
  }
  const bool wifiOnly = co_await state::controllerFutureOf(container, &playback::downloadsWifiOnlyControllerProvider);
  if (!hooks.shown()) co_return;
  // With nothing missing the cost is zero, so no question is asked, yet the media are still
  // recorded and pinned below.
  if (cost.needsConfirmation()) {
    const bool yes = co_await hooks.confirm(cost, wifiOnly);
    if (!yes || !hooks.shown()) co_return;
  }

  // Covers all available media, including those already on disk; only `missing` is downloaded.
  std::vector<library::MediaItem> records;
  std::set<std::string> ids;
  for (const auto& id : order) {
    records.push_back(media.at(id));
    ids.insert(id);
  }
  // Records and pins are in place before the downloads are queued. If one of these awaits throws,
  // the later ones do not run and run() reports the failure.
  co_await services->upsertAll(userId, std::move(records));
  co_await services->pin(userId, std::move(ids));
  container->invalidate(home::offlineReadyControllerProvider(userId));
  const int count = co_await services->enqueue(userId, std::move(missing), std::nullopt, {});
  if (hooks.shown() && hooks.queued) hooks.queued(count);
}

}  // namespace corvanta::playlists
