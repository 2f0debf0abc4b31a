/*
 * Turns a key and URL into a picture file on disk. join hands callers the request already running
 * for the same user and key, or spawns fetch, which looks on disk, waits for a download slot, asks
 * for the token, downloads and writes. Callers wait on the shared request state until complete
 * wakes them. Work in the user folders runs on the thread pool under a DiskWork count; eraseExcept
 * marks running loads as erased and waits for that count to reach zero before it deletes folders.
 */
#include "core/artwork/artwork_cache.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task_scope.h"
#include "core/network/domain/uri_escape.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"
#include "core/network/soup_http_client.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/domain/safe_id.h"

namespace corvanta::artwork {

namespace fs = std::filesystem;

namespace {

constexpr char kFolder[] = "artwork";

// Takes the "<user id>/<key>" form that join builds: "u1/media-7" gives "u1". Without a slash the
// whole string comes back.
std::string userOf(const std::string& fullKey) { return fullKey.substr(0, fullKey.find('/')); }

// absent means a 404 marker that is still fresh; missing means nothing usable is on disk and a
// download is needed.
enum class OnDisk { picture, absent, missing };

}  // namespace

ArtworkRequest mediaArtworkRequest(const std::string& serviceBaseUrl, const std::string& mediaId) {
  // Only the URL gets the encoded id. The key keeps it raw, so an id that isSafePathId rejects
  // ends in fetchOnce without a picture.
  return {"media-" + mediaId, serviceBaseUrl + "/telegram/media/" + network::encodePathSegment(mediaId) + "/artwork"};
}

ArtworkRequest chatPhotoRequest(const std::string& serviceBaseUrl, std::int64_t chatId) {
  std::string id = std::to_string(chatId);
  return {"chat-" + id, serviceBaseUrl + "/telegram/chats/" + id + "/photo"};
}

// ---- one shared load -----------------------------------------------------------------------------

struct ArtworkRequestState {
  std::string fullKey;
  std::string userId;
  std::string key;
  std::string url;
  network::AccessTokenSource token;
  std::optional<ArtworkFile> result;
  std::vector<async::Completion<ArtworkFile>> waiters;
  // Cancellable loads that still want the picture; ArtworkLoad::cancel lowers it.
  int subscribers = 0;
  // Raised by load and lowered nowhere, so one such use keeps wanted() true.
  int persistentUsers = 0;
  // join does not hand out an abandoned request; the next load of its key replaces it in inFlight.
  bool abandoned = false;
  // Set just before the download begins. From then on abandon does nothing, so a download that was
  // paid for can still fill the cache.
  bool started = false;
  // The user's artwork was erased while this load ran: nothing more of it reaches the disk.
  bool erased = false;
  // Set while the request waits for a slot: takes it out of the queue and wakes it with false.
  std::function<void()> waitingCancellation;

  bool wanted() const { return subscribers > 0 || persistentUsers > 0; }

  // The first outcome wins. It is stored before the waiters wake, so anyone who asks later gets it
  // without waiting.
  void complete(ArtworkFile file) {
    if (result) return;
    result = file;
    std::vector<async::Completion<ArtworkFile>> waiting;
    waiting.swap(waiters);
    for (auto& waiter : waiting) waiter.resolve(file);
  }

  // A queued request leaves the queue at once. One still in its disk check or token wait stops at
  // its next test of wanted() or erased.
  void abandon() {
    if (started || abandoned) return;
    abandoned = true;
    if (auto cancelWaiting = std::move(waitingCancellation)) cancelWaiting();
  }
};

namespace {

async::Task<ArtworkFile> awaitResult(std::shared_ptr<ArtworkRequestState> request) {
  if (request->result) co_return *request->result;
  auto start = [request](async::Completion<ArtworkFile> completion) {
    if (request->result) {
      completion.resolve(*request->result);
    } else {
      request->waiters.push_back(std::move(completion));
    }
  };
  co_return co_await async::fromCallback<ArtworkFile>(start);
}

}  // namespace

ArtworkLoad::ArtworkLoad(std::shared_ptr<ArtworkRequestState> request, std::shared_ptr<bool> cacheAlive)
    : request_(std::move(request)), cacheAlive_(cacheAlive) {}

async::Task<ArtworkFile> ArtworkLoad::file() const { return awaitResult(request_); }

void ArtworkLoad::cancel() {
  if (cancelled_ || !request_) return;
  cancelled_ = true;
  // The cache's destructor completes its in-flight requests with nothing, so there is no interest
  // left to withdraw.
  if (cacheAlive_.expired()) return;
  if (request_->subscribers > 0) --request_->subscribers;
  if (!request_->wanted()) request_->abandon();
}

// ---- the cache -----------------------------------------------------------------------------------

struct ArtworkCache::Shared {
  // The id lets a cancellation find its own entry again; wake resolves with true for a granted
  // slot and false for a withdrawn wait.
  struct Waiter {
    std::uint64_t id;
    async::Completion<bool> wake;
  };

  std::shared_ptr<network::HttpClient> client;
  std::map<std::string, std::shared_ptr<ArtworkRequestState>> inFlight;
  // Every load whose task still runs, also one a later load of its key replaced in inFlight.
  std::set<std::shared_ptr<ArtworkRequestState>> loads;
  // After an erase, the users it kept: nobody else's artwork is loaded or written any more (a screen
  // of a user who signed out, still going away). Before the first erase, anyone's.
  std::optional<storage::KeptUsers> admitted;
  // The file work on the thread pool, and the erases waiting for it to end.
  int diskWork = 0;
  std::vector<async::Completion<void>> diskIdle;
  // Full keys known to have no picture; join answers them without touching the disk.
  std::set<std::string> absent;
  // Pictures written per user, which sets the rhythm of pruning.
  std::map<std::string, std::int64_t> downloads;
  int running = 0;
  std::deque<Waiter> queue;
  std::uint64_t nextWaiter = 0;
  bool swept = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  async::TaskScope scope;  // last: cancelled first

  // With 8 running and 2 queued, a release wakes the front waiter: 8 still count as running and 1
  // stays queued. Only an empty queue lowers the count.
  void release() {
    if (!queue.empty()) {
      Waiter next = std::move(queue.front());
      queue.pop_front();
      next.wake.resolve(true);  // the slot passes on; the running count stays
    } else if (running > 0) {
      --running;
    }
  }
};

namespace {

using Shared = ArtworkCache::Shared;

// Held by a frame whose file work runs on the thread pool: the frame goes only once its worker is
// done, so an erase that waits for the count to fall never races a write into a folder it deletes.
class DiskWork {
 public:
  explicit DiskWork(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { ++shared_->diskWork; }
  ~DiskWork() {
    // Only the last piece of file work to end wakes the waiting erases.
    if (--shared_->diskWork > 0) return;
    auto waiting = std::move(shared_->diskIdle);
    shared_->diskIdle.clear();
    for (auto& waiter : waiting) waiter.resolve();
  }
  DiskWork(const DiskWork&) = delete;
  DiskWork& operator=(const DiskWork&) = delete;

 private:
  std::shared_ptr<Shared> shared_;
};

async::Task<void> diskSettled(std::shared_ptr<Shared> shared) {
  if (shared->diskWork == 0) co_return;
  auto wait = [shared](async::Completion<void> done) { shared->diskIdle.push_back(std::move(done)); };
  co_await async::fromCallback<void>(wait);
}

// True means the caller holds a slot and must release it; false means it holds none.
async::Task<bool> acquireSlot(std::shared_ptr<Shared> shared, std::shared_ptr<ArtworkRequestState> request) {
  if (!request->wanted()) co_return false;
  if (shared->running < ArtworkCache::kDownloadSlots) {
    ++shared->running;
    co_return true;
  }
  std::uint64_t id = ++shared->nextWaiter;
  // Weak, because the cancellation below is stored in the request, which Shared holds in turn; a
  // strong pointer would keep both alive in a cycle.
  std::weak_ptr<Shared> weak = shared;
  auto enqueue = [weak, request, id](async::Completion<bool> completion) {
    auto s = weak.lock();
    if (!s) {
      completion.resolve(false);
      return;
    }
    s->queue.push_back({id, completion});
    request->waitingCancellation = [weak, id, completion] {
      if (auto s = weak.lock()) {
        auto& q = s->queue;
        q.erase(std::remove_if(q.begin(), q.end(), [id](const Shared::Waiter& w) { return w.id == id; }), q.end());
      }
      // If release has already granted the slot, its true came first and this false is ignored.
      completion.resolve(false);
    };
  };
  bool granted = co_await async::fromCallback<bool>(enqueue);
  request->waitingCancellation = nullptr;
  // The grant reaches this frame through the main loop, so the last interest may have gone in
  // between. The slot then passes to the next waiter instead of being lost.
  if (granted && !request->wanted()) {
    shared->release();
    co_return false;
  }
  co_return granted;
}

// Runs on a pool thread. A picture wins over a marker, and a marker's age is its modification
// time: one 6 days old gives absent, one 8 days old is removed and gives missing.
OnDisk inspect(const std::string& folder, const std::string& key, async::WallTime now) {
  std::error_code ec;
  // Also prepares the folder for the later picture or marker write. A failure throws, which fetch
  // turns into "no picture".
  fs::create_directories(folder, ec);
  if (ec) throw fs::filesystem_error("artwork folder", folder, ec);
  std::string picture = folder + "/" + key + ".jpg";
  if (fs::is_regular_file(picture, ec)) {
    ::utime(picture.c_str(), nullptr);  // a hit is a use: least recently used goes first
    return OnDisk::picture;
  }
  std::string marker = folder + "/" + key + ".none";
  struct stat info {};
  if (::stat(marker.c_str(), &info) == 0) {
    auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
    if (now - modified < ArtworkCache::kMarkerLifetime) return OnDisk::absent;
    fs::remove(marker, ec);
  }
  return OnDisk::missing;
}

// Writes beside the target and renames, so that a picture path never shows a half-written file. A
// failed write may leave the .part file, which the next write of the same key truncates.
void writePicture(const std::string& path, const std::string& bytes) {
  std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes the buffered bytes out before the test, so that a full disk shows up in the stream
    // state.
    out.flush();
    if (!out) throw std::runtime_error("artwork write failed");
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) throw std::runtime_error("artwork rename failed");
}

// inspect looks only at the marker's name and time, so the file stays empty. A failed write goes
// unreported; the absent set already holds the key.
void writeMarker(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.flush();
}

// Deletes the least recently used pictures until the folder is within the budget. Silent.
void pruneFolder(const std::string& folder) {
  struct Picture {
    std::string path;
    fs::file_time_type modified;
    std::int64_t size;
  };
  try {
    std::vector<Picture> pictures;
    std::int64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string path = entry.path().string();
      // Markers and .part files neither count toward the total nor get deleted.
      if (path.size() < 4 || path.compare(path.size() - 4, 4, ".jpg") != 0) continue;
      auto size = static_cast<std::int64_t>(entry.file_size());
      pictures.push_back({path, entry.last_write_time(), size});
      total += size;
    }
    if (total <= ArtworkCache::kBudgetBytes) return;
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.modified < b.modified; });
    // At 203 MiB with the oldest pictures at 2 MiB each, two go: 203, 201, 199.
    for (const auto& picture : pictures) {
      if (total <= ArtworkCache::kBudgetBytes) break;
      fs::remove(picture.path);
      total -= picture.size;
    }
  } catch (const std::exception&) {
  }
}

async::Task<void> pruneLater(std::shared_ptr<Shared> shared, std::string folder) {
  // Makes an erase wait until the folder is no longer being walked.
  DiskWork working(shared);
  auto job = [folder] { pruneFolder(folder); };
  co_await async::runInThreadPool(job);
}

async::Task<void> legacySweep(std::string supportDir) {
  auto job = [supportDir] {
    std::error_code ec;
    fs::remove_all(fs::path(supportDir) / kFolder, ec);
  };
  co_await async::runInThreadPool(job);
}

// Reads the whole answer; gives up when the head or a piece of the body is 30 s late.
async::Task<network::HttpResponse> download(std::shared_ptr<network::HttpClient> client, std::string url,
                                            std::string token, std::string* body) {
  auto scope = std::make_shared<network::HttpRequestScope>();
  std::unique_ptr<async::Timer> watchdog;
  bool stalled = false;
  // Each call replaces the timer, so the limit applies to one wait and not to the whole download:
  // a body with a piece every 20 s may take minutes.
  auto arm = [&watchdog, &stalled, scope] {
    watchdog = async::currentClock().startTimer(ArtworkCache::kStallTimeout, [&stalled, scope] {
      stalled = true;
      scope->cancel();
    });
  };
  network::HttpRequest request;
  request.url = std::move(url);
  request.headers.set("authorization", "Bearer " + token);
  request.followRedirects = false;  // the bearer token goes to the service's host only
  request.scope = scope;
  arm();
  network::HttpResponse response = co_await client->send(std::move(request));
  if (stalled) throw network::TimeoutException(ArtworkCache::kStallTimeout);
  // Other answers are judged by their status alone, so their bodies are not read.
  if (response.status == 200 && response.body) {
    while (true) {
      arm();
      std::string piece = co_await response.body->read(64 * 1024);
      // Tested before an empty piece is taken as the end, so that a body cut off by a stall is not
      // kept as a whole picture.
      if (stalled) throw network::TimeoutException(ArtworkCache::kStallTimeout);
      if (piece.empty()) break;
      body->append(piece);
    }
  }
  co_return response;
}

// Once a slot is granted, each way on releases it exactly once: before the early return after the
// token, or right after the download, failed or not.
async::Task<ArtworkFile> fetchOnce(std::shared_ptr<Shared> shared, std::shared_ptr<ArtworkRequestState> request) {
  // Both ids become parts of a path, so they are checked before any path is built.
  if (!storage::isSafePathId(request->key) || !storage::isSafePathId(request->userId)) co_return std::nullopt;
  storage::AppDirectories dirs = storage::AppDirectories::current();
  const std::string folder = dirs.userCacheDir(kFolder, request->userId);
  if (!shared->swept) {
    shared->swept = true;
    async::spawn(shared->scope, legacySweep(dirs.supportDir()));
  }
  const std::string picture = folder + "/" + request->key + ".jpg";
  const std::string key = request->key;
  const async::WallTime now = async::currentClock().now();
  auto look = [folder, key, now] { return inspect(folder, key, now); };
  OnDisk found = OnDisk::missing;
  {
    // The inner block lowers the count before the waits for a slot, the token and the network, so
    // an erase is not held up by them.
    DiskWork working(shared);
    found = co_await async::runInThreadPool(look);
  }
  if (request->erased) co_return std::nullopt;
  if (found == OnDisk::picture) co_return picture;
  if (found == OnDisk::absent) {
    shared->absent.insert(request->fullKey);
    co_return std::nullopt;
  }
  shared->absent.erase(request->fullKey);
  if (!request->wanted()) co_return std::nullopt;

  bool granted = co_await acquireSlot(shared, request);
  if (!granted) co_return std::nullopt;
  std::string token;
  std::exception_ptr tokenError;
  // The error is kept rather than passed on, because the slot has to be released first.
  try {
    token = co_await request->token();
  } catch (...) {
    tokenError = std::current_exception();
  }
  if (tokenError || !request->wanted() || request->erased) {
    shared->release();
    co_return std::nullopt;
  }
  request->started = true;
  std::string body;
  network::HttpResponse response;
  std::exception_ptr sendError;
  try {
    response = co_await download(shared->client, request->url, token, &body);
  } catch (...) {
    sendError = std::current_exception();
  }
  // Released before the file is written: slots limit downloads, not disk work.
  shared->release();
  // A download for a user whose artwork was erased meanwhile (signed out) is dropped.
  if (sendError || request->erased) co_return std::nullopt;

  // Nothing suspends between the erased test and this count. Either an erase came first and the
  // load was dropped above, or the erase finds the count raised and waits for the write.
  DiskWork working(shared);
  if (response.status == 200 && !body.empty()) {
    auto write = [picture, body] { writePicture(picture, body); };
    co_await async::runInThreadPool(write);
    std::int64_t count = ++shared->downloads[request->userId];
    // Prunes after the 1st, 21st, 41st picture and so on, so that even a short run with a single
    // download prunes once.
    if (count % ArtworkCache::kPruneEvery == 1) async::spawn(shared->scope, pruneLater(shared, folder));
    co_return picture;
  }
  // Only a 404 is remembered. Other failures and an empty 200 leave no trace, so a later load
  // tries again.
  if (response.status == 404) {
    shared->absent.insert(request->fullKey);
    const std::string marker = folder + "/" + request->key + ".none";
    auto mark = [marker] { writeMarker(marker); };
    co_await async::runInThreadPool(mark);
  }
  co_return std::nullopt;
}

async::Task<void> fetch(std::shared_ptr<Shared> shared, std::shared_ptr<ArtworkRequestState> request) {
  ArtworkFile result;
  try {
    result = co_await fetchOnce(shared, request);
  } catch (...) {
    result = std::nullopt;  // file system, network and token failures all mean "no picture"
  }
  request->complete(result);
  shared->loads.erase(request);
  auto it = shared->inFlight.find(request->fullKey);
  // A newer load may have replaced an abandoned one under the same key; comparing the pointers
  // keeps the newer one listed.
  if (it != shared->inFlight.end() && it->second == request) shared->inFlight.erase(it);
}

}  // namespace

ArtworkCache::ArtworkCache(std::shared_ptr<network::HttpClient> client) : shared_(std::make_shared<Shared>()) {
  shared_->client = client ? std::move(client) : std::make_shared<network::SoupHttpClient>();
}

ArtworkCache::~ArtworkCache() {
  // Nobody waits forever on a cache that went away.
  auto inFlight = std::move(shared_->inFlight);
  shared_->alive.reset();
  // Cancelled tasks are not resumed and so never reach complete in fetch; the loop below wakes the
  // callers instead.
  shared_->scope.cancelAll();
  for (auto& [key, request] : inFlight) request->complete(std::nullopt);
}

// Gives a finished empty request for an absent key or a user not admitted, else the running one,
// else a new one with its own task.
std::shared_ptr<ArtworkRequestState> ArtworkCache::join(const std::string& key, network::AccessTokenSource token,
                                                        const std::string& url, const std::string& userId) {
  std::string fullKey = userId + "/" + key;
  if (shared_->absent.count(fullKey) || (shared_->admitted && !shared_->admitted->count(userId))) {
    auto done = std::make_shared<ArtworkRequestState>();
    done->result = ArtworkFile{};
    return done;
  }
  auto it = shared_->inFlight.find(fullKey);
  // The request keeps the token source and URL of its first caller; those of a caller who joins
  // are dropped.
  if (it != shared_->inFlight.end() && !it->second->abandoned) return it->second;
  auto request = std::make_shared<ArtworkRequestState>();
  request->fullKey = fullKey;
  request->userId = userId;
  request->key = key;
  request->url = url;
  request->token = std::move(token);
  shared_->inFlight[fullKey] = request;
  shared_->loads.insert(request);
  async::spawn(shared_->scope, fetch(shared_, request));
  return request;
}

async::Task<ArtworkFile> ArtworkCache::load(std::string key, network::AccessTokenSource token, std::string url,
                                            std::string userId) {
  auto request = join(key, std::move(token), url, userId);
  // load is no coroutine, so joining and counting happen at the call, before the returned task is
  // awaited.
  ++request->persistentUsers;
  return awaitResult(request);
}

ArtworkLoad ArtworkCache::loadCancellable(std::string key, network::AccessTokenSource token, std::string url,
                                          std::string userId) {
  auto request = join(key, std::move(token), url, userId);
  ++request->subscribers;
  return ArtworkLoad(request, shared_->alive);
}

async::Task<void> ArtworkCache::eraseExcept(storage::KeptUsers kept) {
  // Set first, so that join turns the other users away while the erase still waits.
  shared_->admitted = kept;
  auto& absent = shared_->absent;
  for (auto it = absent.begin(); it != absent.end();) {
    it = kept.count(userOf(*it)) ? std::next(it) : absent.erase(it);
  }
  auto& inFlight = shared_->inFlight;
  for (auto it = inFlight.begin(); it != inFlight.end();) {
    if (kept.count(it->second->userId)) {
      ++it;
    } else {
      // Stops a load that waits for a slot. One that is downloading goes on, and its callers still
      // get an answer from fetch.
      it->second->abandon();
      it = inFlight.erase(it);
    }
  }
  // Loads already under way (their download running, or their file work on the thread pool) write
  // nothing more for these users; the erase starts once no file work is left that could.
  for (const auto& request : shared_->loads)
    if (!kept.count(request->userId)) request->erased = true;
  auto& downloads = shared_->downloads;
  for (auto it = downloads.begin(); it != downloads.end();) it = kept.count(it->first) ? std::next(it) : downloads.erase(it);
  // Keeps the shared state alive across the waits below.
  auto shared = shared_;
  co_await diskSettled(shared);
  co_await storage::eraseUserDirectories(storage::AppDirectories::current().cacheDir(), kFolder, std::move(kept));
}

int ArtworkCache::runningDownloads() const { return shared_->running; }
int ArtworkCache::waitingDownloads() const { return static_cast<int>(shared_->queue.size()); }

const state::Provider<std::shared_ptr<ArtworkCache>> artworkCacheProvider(
    [](state::Ref& ref) { return std::make_shared<ArtworkCache>(ref.watch(network::rawHttpClientProvider)); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::artwork
