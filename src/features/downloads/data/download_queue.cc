/*
 * Expresses each queue change as a small function over the list of requests, which mutate() runs
 * as one read, change and write on the user's chain. Because the list is read inside that step, a
 * change builds on the result of the one before it, not on a copy its caller saw earlier. Plain
 * reads stay off the chain and instead compare a process-wide counter of finished changes to
 * notice that their answer may be out of date.
 */
#include "features/downloads/data/download_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

#include "core/async/clock.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/domain/safe_id.h"
#include "core/storage/user_write_chains.h"

namespace corvanta::downloads {
namespace {

using Requests = std::vector<DownloadRequest>;
using Change = std::function<int(Requests&)>;

// One instance for the whole process, so that two DownloadQueue objects changing the same user's
// file still take turns. Otherwise both could read the old list, and the later write would drop
// the other's change.
storage::UserWriteChains& chains() {
  // Each change runs whatever became of the one before.
  static storage::UserWriteChains instance(async::SerialChain::OnPreviousError::run);
  return instance;
}

async::Task<Requests> readQueue(std::string path) {
  std::optional<std::string> text;
  try {
    text = co_await storage::readFile(std::move(path));
  } catch (const std::exception&) {
    text.reset();
  }
  if (!text) co_return Requests{};
  co_return readDownloadQueueText(*text);
}

// Counts the changes that reached the file (or may have: a failed write still counts). Bumped on the
// main loop before the change's caller goes on.
std::uint64_t& changesLanded() {
  // Shared by all users: a change for one user also makes a read in progress for another start
  // over, which costs a second read but gives no wrong answer.
  static std::uint64_t count = 0;
  return count;
}

async::Task<int> mutateStep(std::string path, Change change) {
  Requests requests = co_await readQueue(path);
  const int result = change(requests);
  // The write error is held back so that the counter goes up on both paths before the caller hears
  // of it.
  std::exception_ptr failure;
  try {
    co_await storage::AtomicFileWriter::write(std::move(path), encodeDownloadQueue(requests));
  } catch (...) {
    failure = std::current_exception();
  }
  ++changesLanded();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

async::Task<int> mutate(std::string userId, Change change) {
  // Built before userId is moved into the chain call below. An unusable id throws here, before a
  // step is queued.
  std::string path = DownloadQueue::queueFile(userId);
  auto step = mutateStep(std::move(path), std::move(change));
  co_return co_await chains().run(std::move(userId), std::move(step));
}

time::DateTime localNow() {
  auto now = std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
  return time::DateTime::local(time::Instant(now.time_since_epoch()));
}

}  // namespace

std::string DownloadQueue::queueFile(const std::string& userId) {
  return storage::AppDirectories::current().userSupportDir(kFolder, userId) + "/" + kFileName;
}

// Seeded once, at first use; callers share one sequence and advance it together.
std::mt19937_64& DownloadQueue::random() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

async::Task<std::vector<DownloadRequest>> DownloadQueue::read(std::string userId) {
  // An id that cannot name a folder reads as an empty queue, while the changes fail for it in
  // queueFile().
  if (!storage::isSafePathId(userId)) co_return Requests{};
  const std::string path = queueFile(userId);
  // The pool can read the file before a change lands and answer only after it: that answer would
  // bring back a request its caller already removed, and the worker would download it again.
  while (true) {
    // With a count of 4 before the read and 5 after it, a change landed meanwhile and the file is
    // read again; with 4 both times the answer stands.
    const std::uint64_t before = changesLanded();
    Requests requests = co_await readQueue(path);
    if (changesLanded() == before) co_return requests;
  }
}

async::Task<int> DownloadQueue::add(std::string userId, std::vector<std::string> mediaIds,
                                    std::optional<std::string> playlistId,
                                    std::map<std::string, std::int64_t> sizes) {
  // Taken once, before the step waits its turn, so time spent behind other changes does not shift
  // requestedAt.
  const time::DateTime now = localNow();
  Change change = [mediaIds = std::move(mediaIds), playlistId = std::move(playlistId), sizes = std::move(sizes),
                   now](Requests& requests) {
    int added = 0;
    for (const auto& mediaId : mediaIds) {
      if (!storage::isSafePathId(mediaId)) continue;
      // The search also covers requests appended by this same loop: ids a, a, b on an empty queue
      // append two requests, the second a is merged into the first, and the result is 2.
      auto it = std::find_if(requests.begin(), requests.end(),
                             [&](const DownloadRequest& r) { return r.mediaId() == mediaId; });
      if (it == requests.end()) {
        DownloadRequest::Fields f;
        f.mediaId = mediaId;
        f.manual = !playlistId;
        if (playlistId) f.playlists.push_back(*playlistId);
        auto size = sizes.find(mediaId);
        if (size != sizes.end()) f.sizeBytes = size->second;
        f.requestedAt = now;
        requests.emplace_back(std::move(f));
        ++added;
        continue;
      }
      auto playlists = it->playlists();
      if (playlistId && !it->hasPlaylist(*playlistId)) playlists.push_back(*playlistId);
      DownloadRequest::Changes changes;
      // The manual wish is never taken back here: a request added by hand stays manual when a
      // playlist asks for it too, and a playlist's request becomes manual once it is added without
      // a playlist.
      changes.manual = it->manual() || !playlistId;
      changes.playlists = std::move(playlists);
      *it = it->copyWith(changes);
    }
    return added;
  };
  co_return co_await mutate(std::move(userId), std::move(change));
}

async::Task<void> DownloadQueue::remove(std::string userId, MediaIdSet mediaIds) {
  Change change = [mediaIds = std::move(mediaIds)](Requests& requests) {
    std::erase_if(requests, [&](const DownloadRequest& r) { return mediaIds.count(r.mediaId()) > 0; });
    return 0;
  };
  co_await mutate(std::move(userId), std::move(change));
}

async::Task<void> DownloadQueue::retry(std::string userId, MediaIdSet mediaIds) {
  Change change = [mediaIds = std::move(mediaIds)](Requests& requests) {
    for (auto& request : requests) {
      if (!mediaIds.count(request.mediaId())) continue;
      DownloadRequest::Changes changes;
      changes.state = DownloadQueueState::queued;
      changes.attempts = 0;
      request = request.copyWith(changes);
    }
    return 0;
  };
  co_await mutate(std::move(userId), std::move(change));
}

async::Task<void> DownloadQueue::stopPlaylist(std::string userId, std::string playlistId, MediaIdSet keep) {
  Change change = [playlistId = std::move(playlistId), keep = std::move(keep)](Requests& requests) {
    // Runs from the back because an erase shifts only the elements behind it, which are already
    // done. Going forward with the same index would skip the element after each erased one.
    for (auto i = requests.size(); i-- > 0;) {
      const auto& request = requests[i];
      if (!request.hasPlaylist(playlistId)) continue;
      auto playlists = request.playlists();
      std::erase(playlists, playlistId);
      // When playlist p stops, a request only for p goes, one for p and q stays with q, and a
      // manual one or one in keep stays even with no playlist left.
      if (!request.manual() && playlists.empty() && !keep.count(request.mediaId())) {
        // The reference named request points into the vector, so it must not be used after this
        // erase.
        requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      DownloadRequest::Changes changes;
      changes.playlists = std::move(playlists);
      requests[i] = request.copyWith(changes);
    }
    return 0;
  };
  co_await mutate(std::move(userId), std::move(change));
}

async::Task<void> DownloadQueue::clear(std::string userId) {
  // Writes an empty list through the same chain instead of deleting the file, so changes issued
  // earlier cannot bring requests back afterwards.
  Change change = [](Requests& requests) {
    requests.clear();
    return 0;
  };
  co_await mutate(std::move(userId), std::move(change));
}

async::Task<void> DownloadQueue::recordFailure(std::string userId, std::string mediaId) {
  Change change = [mediaId = std::move(mediaId)](Requests& requests) {
    for (auto& request : requests) {
      if (request.mediaId() != mediaId) continue;
      const std::int64_t attempts = request.attempts() + 1;
      DownloadRequest::Changes changes;
      changes.attempts = attempts;
      // Starting from 0, attempts 1 and 2 leave the request queued and attempt 3 makes it failed;
      // retry() starts the count over.
      changes.state = attempts < 3 ? DownloadQueueState::queued : DownloadQueueState::failed;
      request = request.copyWith(changes);
      // add() appends no second request for an id already queued, so the search stops at the first
      // match.
      break;
    }
    return 0;
  };
  co_await mutate(std::move(userId), std::move(change));
}

const state::Provider<std::shared_ptr<DownloadQueue>> downloadQueueProvider(
    [](state::Ref&) { return std::make_shared<DownloadQueue>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::downloads
