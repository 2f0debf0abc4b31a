#include "features/offline_media/data/offline_media_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "core/async/awaiters.h"
#include "core/async/clock.h"
#include "core/async/main_context.h"
#include "core/async/task_scope.h"
#include "core/network/reachability_reporting_client.h"
#include "core/network/soup_http_client.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/domain/safe_id.h"
#include "core/storage/storage_error.h"
#include "features/offline_media/data/media_diagnostics.h"
#include "features/offline_media/data/media_http.h"
#include "features/offline_media/data/offline_library_port.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "features/playback/data/download_settings.h"

namespace corvanta::offline_media {

using Key = OfflineMediaKey;
using async::Task;

namespace {

// A completion that many callers can wait on; settled once.
class SharedOutcome {
 public:
  void settle(std::exception_ptr error) {
    if (settled_) return;
    settled_ = true;
    error_ = std::move(error);
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) deliver(waiter);
  }
  void notify(const async::Completion<void>& completion) {
    if (settled_) {
      deliver(completion);
    } else {
      waiters_.push_back(completion);
    }
  }
  bool settled() const { return settled_; }

 private:
  void deliver(const async::Completion<void>& completion) const {
    if (error_) {
      completion.reject(error_);
    } else {
      completion.resolve();
    }
  }

  bool settled_ = false;
  std::exception_ptr error_;
  std::vector<async::Completion<void>> waiters_;
};

using SharedPtr = std::shared_ptr<SharedOutcome>;

// Whichever of the two completes first (the second may be null).
Task<void> firstOf(SharedPtr a, SharedPtr b) {
  auto start = [a, b](async::Completion<void> completion) {
    a->notify(completion);
    if (b) b->notify(completion);
  };
  co_await async::fromCallback<void>(start);
}

// The process-wide table of running transfers and what goes with it.
struct Table {
  std::map<Key, SharedPtr> downloads;
  std::set<Key> implicit;
  std::set<Key> playbackTransfers;
  std::map<Key, WriteGuard> writeGuards;
  std::map<Key, std::int64_t> prefetchCaps;
  std::map<Key, network::AbortSignalPtr> clients;
  std::set<Key> cancellable;
  std::set<Key> interrupted;
  std::set<Key> cancelled;
  std::set<Key> discard;
  std::set<Key> retained;
  std::map<Key, SharedPtr> explicitWaiters;
  std::map<std::string, std::set<std::string>> downloaded;
  std::map<std::string, SharedPtr> pruning;
  std::map<std::uint64_t, std::function<void(const OfflineMediaEvent&)>> listeners;
  struct Reader {
    async::Completion<void> completion;
    std::function<void()> atOnce;
  };
  std::map<Key, std::vector<Reader>> readers;
  // What each running transfer has received: its chunks not yet on disk and its newest one.
  struct Received {
    std::deque<OfflineMediaCache::RecentBytes> chunks;
    std::int64_t end = 0;
  };
  std::map<Key, Received> received;
  std::uint64_t nextListener = 1;
  async::TaskScope scope;
};

Table& table() {
  static auto* instance = new Table();  // lives as long as the process
  return *instance;
}

// ---- files ----------------------------------------------------------------------------------------

std::string mediaPath(const Key& key) { return offlineMediaUserDir(key.userId) + "/" + key.mediaId + ".media"; }
std::string partialPath(const Key& key) { return mediaPath(key) + ".part"; }

struct FileStat {
  std::int64_t size = 0;
  async::WallTime modified;
};

FileStat fileStatOf(const struct stat& st) {
  FileStat result;
  result.size = st.st_size;
  result.modified = async::WallTime(std::chrono::duration_cast<async::WallTime::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return result;
}

std::optional<FileStat> statFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return fileStatOf(st);
}

std::int64_t fileLength(const std::string& path) {
  auto st = statFile(path);
  return st ? st->size : 0;
}

std::optional<std::int64_t> readLengthCompanion(const std::string& path) {
  try {
    auto text = storage::readFileIfExists(path);
    if (!text) return std::nullopt;
    return parseTrimmedInteger(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isComplete(const std::string& media) {
  auto st = statFile(media);
  if (!st || st->size <= 0) return false;
  auto length = readLengthCompanion(media + ".length");
  return !length || *length == st->size;
}

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

void touchFile(const std::string& path) {
  const auto now = async::currentClock().now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds.count());
  times[0].tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds).count());
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);  // a failure only leaves the eviction order as it was
}

[[noreturn]] void throwStorage(const std::string& what, const std::string& path) {
  throw storage::StorageError(what + " " + path + ": " + std::strerror(errno));
}

// Writes a decimal length and flushes it to disk, on the thread pool; then removes `obsolete` (when
// given) there too, quietly.
Task<void> writeLengthFile(std::string path, std::int64_t length, std::string obsolete = {}) {
  auto work = [path, length, obsolete] {
    const std::string text = std::to_string(length);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throwStorage("Cannot write", path);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (!ok) throwStorage("Cannot write", path);
    if (!obsolete.empty()) removeQuietly(obsolete);
  };
  co_await async::runInThreadPool(work);
}

// Received bytes that may wait for the disk before the transfer waits for it.
constexpr std::int64_t kMaxUnwrittenBytes = 8388608;
// A transfer's I/O comes after the loop's other work of the same turn: a player's new request, and
// the writes of bytes a player waits for, go before the transfer's next read of the service.
constexpr int kTransferIoPriority = G_PRIORITY_DEFAULT + 10;

// The partial file being written. The transfer only hands its chunks over: they are written on the
// thread pool one batch at a time, in order, so that a slow disk never holds up the loop that serves
// the player, and stay readable from memory (Table::received) until they are on disk. The file is
// closed when the writer goes, after its last batch.
class PartialWriter : public std::enable_shared_from_this<PartialWriter> {
 public:
  // With `openNow` the file is opened (and truncated unless appended to) before this returns;
  // otherwise with the first batch, on the thread pool: creating a file in a folder of many costs the
  // loop time that the player's first response waits for.
  PartialWriter(Key key, const std::string& path, bool append, bool openNow)
      : key_(std::move(key)), path_(path), append_(append) {
    if (openNow) openFile();
  }
  ~PartialWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  PartialWriter(const PartialWriter&) = delete;
  PartialWriter& operator=(const PartialWriter&) = delete;

  // Queues `bytes`, which start at file offset `offset`; the first write error is raised here or
  // by flush().
  void append(network::Bytes bytes, std::int64_t offset) {
    rethrowFailure();
    const auto length = static_cast<std::int64_t>(bytes.size());
    queued_.push_back({std::move(bytes), offset});
    queuedBytes_ += length;
    if (!pumping_) {
      pumping_ = true;
      async::spawn(table().scope, pump(shared_from_this()), [](async::Outcome<void>) {});
    }
  }
  // Raises the first write error, if any.
  void check() const { rethrowFailure(); }
  // Bytes handed over and not yet on disk.
  std::int64_t unwrittenBytes() const { return queuedBytes_; }
  // Waits until every queued chunk is on disk (or the first write failed); raises that failure. The
  // file exists afterwards, with no bytes written as well.
  Task<void> flush() {
    if (!pumping_ && !failure_ && fd_ < 0) openFile();
    if (pumping_) {
      auto idle = std::make_shared<SharedOutcome>();
      idle_.push_back(idle);
      co_await firstOf(idle, nullptr);
    }
    rethrowFailure();
  }

 private:
  struct Chunk {
    network::Bytes bytes;
    std::int64_t offset;
    std::int64_t end() const { return offset + static_cast<std::int64_t>(bytes.size()); }
  };

  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }
  void openFile() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC), 0600);
    if (fd_ < 0) throwStorage("Cannot open", path_);
  }

  static Task<void> pump(std::shared_ptr<PartialWriter> self) {
    while (!self->queued_.empty() && !self->failure_) {
      std::vector<Chunk> batch(std::make_move_iterator(self->queued_.begin()), std::make_move_iterator(self->queued_.end()));
      self->queued_.clear();
      // Only the pump and the destructor, which the pump's reference holds off, touch the file.
      PartialWriter* writer = self.get();
      const std::string path = self->path_;
      auto work = [writer, path, batch] {
        if (writer->fd_ < 0) writer->openFile();
        const int fd = writer->fd_;
        for (const auto& chunk : batch) {
          std::string_view rest = chunk.bytes.view();
          while (!rest.empty()) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throwStorage("Cannot write", path);
            rest.remove_prefix(static_cast<std::size_t>(n));
          }
        }
      };
      try {
        co_await async::runInThreadPool(work);
      } catch (...) {
        self->failure_ = std::current_exception();
      }
      std::int64_t size = 0;
      for (const auto& chunk : batch) size += static_cast<std::int64_t>(chunk.bytes.size());
      self->queuedBytes_ -= size;
      if (!self->failure_) self->onDisk(batch.back().end());
    }
    self->queued_.clear();
    self->queuedBytes_ = 0;
    self->pumping_ = false;
    auto idle = std::move(self->idle_);
    self->idle_.clear();
    for (auto& waiter : idle) waiter->settle(nullptr);
  }

  // The file holds every byte before `end`: readers find those there, so only the newest chunk stays
  // in memory besides the ones still queued.
  void onDisk(std::int64_t end) {
    auto& received = table().received;
    auto it = received.find(key_);
    if (it == received.end()) return;
    auto& chunks = it->second.chunks;
    while (chunks.size() > 1 && chunks.front().end() <= end) chunks.pop_front();
  }

  Key key_;
  std::string path_;
  bool append_ = false;
  int fd_ = -1;
  std::deque<Chunk> queued_;
  std::int64_t queuedBytes_ = 0;
  bool pumping_ = false;
  std::exception_ptr failure_;
  std::vector<SharedPtr> idle_;
};

// Wakes the readers waiting for more bytes of the key; whether there were any.
bool wakeReaders(const Key& key) {
  auto& readers = table().readers;
  auto it = readers.find(key);
  if (it == readers.end()) return false;
  auto waiting = std::move(it->second);
  readers.erase(it);
  for (const auto& reader : waiting) {
    if (reader.atOnce) reader.atOnce();
    reader.completion.resolve();
  }
  return true;
}

// Resumes once the loop has nothing more urgent to do. libsoup sends a chunk queued for the player
// two turns of the loop later; a wait for the next turn only would let the transfer's next read come
// first.
Task<void> afterPendingWork() {
  auto start = [](async::Completion<void> completion) {
    async::postToMain([completion] { completion.resolve(); }, G_PRIORITY_DEFAULT_IDLE);
  };
  co_await async::fromCallback<void>(start);
}

// ---- status reporting -------------------------------------------------------------------------------

void report(const Key& key, OfflineMediaStatusInfo info) {
  auto& t = table();
  if (t.implicit.count(key) && info.status != OfflineMediaStatus::downloaded && info.status != OfflineMediaStatus::gone)
    return;
  if (auto it = t.downloaded.find(key.userId); it != t.downloaded.end()) {
    if (info.status == OfflineMediaStatus::downloaded) {
      it->second.insert(key.mediaId);
    } else if (info.status != OfflineMediaStatus::downloading) {
      it->second.erase(key.mediaId);
    }
  }
  const OfflineMediaEvent event{key, info};
  // A listener may unsubscribe (or subscribe) while the event goes round.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, listener] : t.listeners) ids.push_back(id);
  for (auto id : ids) {
    auto it = t.listeners.find(id);
    if (it == t.listeners.end()) continue;
    auto listener = it->second;
    listener(event);
  }
}

void reportStatus(const Key& key, OfflineMediaStatus status) { report(key, OfflineMediaStatusInfo{status, 0, std::nullopt}); }

template <typename E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool retryableSendError(const std::exception_ptr& error) {
  return holds<network::SocketException>(error) || holds<network::TlsException>(error);
}

// ---- one transfer ----------------------------------------------------------------------------------

struct TransferContext {
  OfflineMediaCache::Options options;
  std::string token;
  Key key;
  std::string address;
};

Task<void> pruneAfterDownload(OfflineMediaCache::Options options, std::string userId) {
  OfflineMediaCache cache(std::move(options));
  std::exception_ptr error;
  try {
    co_await cache.prune(userId);
  } catch (...) {
    error = std::current_exception();
  }
  // The download itself is verified and in place: a prune that fails is only logged.
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      g_warning("Offline media: pruning after a download failed: %s", e.what());
    } catch (...) {
      g_warning("Offline media: pruning after a download failed");
    }
  }
}

// Renames the partial to its final name and records the length; then reports and prunes.
Task<void> completeTransfer(TransferContext ctx) {
  const std::string media = mediaPath(ctx.key);
  const std::string partial = media + ".part";
  if (::rename(partial.c_str(), media.c_str()) != 0) throwStorage("Cannot rename", partial);
  wakeReaders(ctx.key);
  // The partial's companion goes with the flush of the final one: removed on the loop it waited for
  // the file system's journal that the flush has just filled, and the player's requests behind it.
  co_await writeLengthFile(media + ".length", fileLength(media), partial + ".length");
  reportStatus(ctx.key, OfflineMediaStatus::downloaded);
  co_await pruneAfterDownload(ctx.options, ctx.key.userId);
}

// The partial's writer of a transfer, shared by the transfer's steps.
struct WriterSlot {
  std::shared_ptr<PartialWriter> writer;
};

// The transfer proper after its client exists (steps 3 to 17). `slot`'s writer is flushed and
// closed by the caller when this fails.
Task<void> transferBody(TransferContext ctx, std::shared_ptr<WriterSlot> slot) {
  auto& t = table();
  const Key key = ctx.key;
  const std::string partial = partialPath(key);
  const std::string partialLength = partial + ".length";

  if (t.interrupted.count(key)) throw DownloadInterruptedException();
  std::int64_t offset = fileLength(partial);
  // A prefetch whose partial already holds its cap has nothing to ask for: it would only throw the
  // answer away. The partial stays retained for the player, whose own transfer goes beyond it.
  if (auto c = t.prefetchCaps.find(key); c != t.prefetchCaps.end() && offset >= c->second) {
    t.prefetchCaps.erase(c);
    t.retained.insert(key);
    co_return;
  }
  const auto savedTotal = readLengthCompanion(partialLength);
  report(key, OfflineMediaStatusInfo{OfflineMediaStatus::downloading, 0, std::nullopt});

  // Attempts: socket and TLS errors are tried again twice, after 150 ms and 300 ms.
  network::HttpResponse response;
  std::string requestId;
  // The client lives as long as the body is read from it.
  std::shared_ptr<network::SoupHttpClient> client;
  const bool rangeSent = offset >= 1;
  for (int retries = 0;; ++retries) {
    if (t.interrupted.count(key)) throw DownloadInterruptedException();
    requestId = newMediaRequestId();
    network::HttpRequest request;
    request.url = ctx.address;
    request.headers = network::clientBuildHeaders();
    request.headers.set("X-Request-Id", requestId);
    request.headers.set("authorization", "Bearer " + ctx.token);
    if (rangeSent) request.headers.set("range", "bytes=" + std::to_string(offset) + "-");
    // Never follow a redirect: the bearer token must not travel to another host.
    request.followRedirects = false;
    request.abort = t.clients.at(key);
    request.ioPriority = kTransferIoPriority;
    // A retry follows a socket or TLS error: it starts on a connection of its own.
    client = retries == 0 ? takeMediaClient() : std::make_shared<network::SoupHttpClient>();
    std::exception_ptr error;
    try {
      response = co_await sendMediaRequest(client, request);
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) break;
    mediaDiagnostics().record({MediaDiagnosticsEvent::Kind::failed, MediaDiagnosticsSource::transfer, requestId,
                               std::nullopt, mediaFaultOf(error)});
    const bool retry = retryableSendError(error) && !t.interrupted.count(key) && !t.cancelled.count(key) && retries < 2;
    if (!retry) std::rethrow_exception(error);
    t.clients[key] = std::make_shared<network::AbortSignal>();
    co_await async::delay(std::chrono::milliseconds(150 * (retries + 1)));
  }

  const std::string answeredId = response.headers.get("x-request-id").value_or(requestId);
  mediaDiagnostics().record(
      {MediaDiagnosticsEvent::Kind::response, MediaDiagnosticsSource::transfer, answeredId, response.status, std::nullopt});
  if (auto failure = mediaResponseFailure(response.status, response.headers)) std::rethrow_exception(failure);

  const network::AbortSignalPtr signal = t.clients.at(key);
  if (response.status == 416 && rangeSent) {
    auto total = parseUnsatisfiedRangeTotal(response.headers.getOr("content-range"));
    if (total && offset >= *total) {
      co_await network::readAll(response.body);
      if (offset == *total) {
        co_await completeTransfer(ctx);
        co_return;
      }
      removeQuietly(partial);
      removeQuietly(partialLength);
      throw MediaHttpException("Saved partial is longer than the current media", 416);
    }
  }
  if (response.status != 200 && response.status != 206)
    throw MediaHttpException("Download failed with " + std::to_string(response.status), response.status);

  std::optional<ContentRange> range;
  if (rangeSent && response.status == 206) {
    range = parseContentRange(response.headers.getOr("content-range"));
    if (!range || range->start != offset || range->end < range->start || (range->total && range->end >= *range->total))
      throw MediaHttpException("Download resumed with an invalid Content-Range", 206);
  }
  const bool resumed = range.has_value();
  if (rangeSent && response.status == 200) offset = 0;
  if (resumed) {
    if (savedTotal && range->total && *savedTotal != *range->total) {
      removeQuietly(partial);
      removeQuietly(partialLength);
      throw MediaHttpException("Media length changed while downloading", 206);
    }
    if (response.contentLength && *response.contentLength != range->end - range->start + 1)
      throw MediaHttpException("Content-Length disagrees with Content-Range", 206);
  }

  std::optional<std::int64_t> expected;
  if (resumed && range->total) {
    expected = range->total;
  } else if (!resumed && response.contentLength) {
    expected = offset + *response.contentLength;
  }
  // The expected length goes to disk while the body already streams (the player waits for the first
  // bytes, not for the flush); it is awaited before the transfer ends either way, so its errors still
  // fail the transfer and it never lands after a failure step has deleted the partial.
  auto companion = std::make_shared<SharedOutcome>();
  bool companionStarted = false;
  auto startCompanion = [&] {
    if (std::exchange(companionStarted, true)) return;
    if (expected) {
      async::spawn(t.scope, writeLengthFile(partialLength, *expected),
                   [companion](async::Outcome<void> outcome) { companion->settle(outcome.error); });
    } else {
      companion->settle(nullptr);
    }
  };
  bool partialOpened = false;
  auto writer = [&](bool openNow) -> PartialWriter& {
    if (!slot->writer) {
      slot->writer = std::make_shared<PartialWriter>(key, partial, resumed, openNow);
      partialOpened = true;
    }
    return *slot->writer;
  };

  std::int64_t written = offset;
  std::exception_ptr bodyError;
  try {
    // A new partial is created, and its length companion started, once the first bytes have reached
    // the readers waiting for them: that work is not on the way to the player's first byte. A
    // transfer that resumes or replaces a partial takes it over at once, so that no reader finds the
    // old bytes there.
    if (rangeSent) {
      startCompanion();
      writer(true);
    }
    // Readers waiting for the file are woken by its first bytes: an empty file gives them nothing.
    // Chunks of at most the progress step, so that progress and the write guard keep their pace.
    // Larger reads (1 MiB) did not start playback any sooner.
    MediaBodyReader body(response.body, signal, OfflineMediaCache::kReportStep);
    bool firstRead = true;
    std::int64_t lastProgress = offset;
    std::optional<std::int64_t> lastGuard;
    for (;;) {
      // The first read takes at most one response chunk of the proxy: a player waiting for the
      // item's first bytes has them before a whole progress step is copied out of the socket.
      const std::size_t limit = std::exchange(firstRead, false) ? OfflineMediaCache::kChunkBytes : 0;
      network::Bytes chunk = co_await body.next(limit);
      if (chunk.empty()) {
        giveBackMediaClient(client);
        break;
      }
      if (!t.implicit.count(key) && ctx.options.gate) {
        const bool allowed = co_await ctx.options.gate();
        if (!allowed) {
          if (!t.playbackTransfers.count(key)) throw MeteredNetworkException();
          if (auto w = t.explicitWaiters.find(key); w != t.explicitWaiters.end()) {
            w->second->settle(std::make_exception_ptr(MeteredNetworkException()));
            t.explicitWaiters.erase(w);
          }
          t.implicit.insert(key);
          t.discard.insert(key);
          t.cancellable.insert(key);
        }
      }
      if (t.interrupted.count(key)) throw DownloadInterruptedException();
      if (!lastGuard || written - *lastGuard >= OfflineMediaCache::kReportStep) {
        lastGuard = written;
        if (auto g = t.writeGuards.find(key); g != t.writeGuards.end() && g->second) {
          WriteGuard guard = g->second;
          // The guard judges the disk as the transfer has written it so far.
          if (slot->writer) co_await slot->writer->flush();
          co_await guard();
        }
      }
      std::optional<std::int64_t> cap;
      if (auto c = t.prefetchCaps.find(key); c != t.prefetchCaps.end()) cap = c->second;
      network::Bytes piece = std::move(chunk);
      if (cap && *cap - written < static_cast<std::int64_t>(piece.size()))
        piece = piece.slice(0, static_cast<std::size_t>(std::max<std::int64_t>(*cap - written, 0)));
      if (!piece.empty()) {
        const auto length = static_cast<std::int64_t>(piece.size());
        // An earlier write that failed ends the transfer before these bytes are offered to anyone.
        if (slot->writer) slot->writer->check();
        // The readers have the bytes before the disk does: handing them to the writer wakes a
        // thread of the pool, which the player's next bytes need not wait for.
        auto& received = t.received[key];
        received.chunks.push_back(OfflineMediaCache::RecentBytes{written, piece});
        received.end = written + length;
        // A player that waited for these bytes has them queued now: they leave before the transfer
        // hands them to the disk writer and reads on, which would hold the loop for as long as it
        // takes to receive a whole chunk.
        if (wakeReaders(key)) co_await afterPendingWork();
        startCompanion();
        writer(false).append(std::move(piece), written);
        written += length;
        // A disk slower than the link: the transfer waits rather than hold the whole item in memory.
        if (slot->writer->unwrittenBytes() > kMaxUnwrittenBytes) co_await slot->writer->flush();
      }
      if (written - lastProgress >= OfflineMediaCache::kReportStep || (expected && written == *expected)) {
        lastProgress = written;
        report(key, OfflineMediaStatusInfo{OfflineMediaStatus::downloading, written, expected});
      }
      if (cap && written >= *cap) break;
    }
    // A body with no bytes still leaves its (empty) partial behind.
    co_await writer(false).flush();
    slot->writer.reset();
    // Every byte received is in the file, in order: nothing short goes on to the complete name.
    if (fileLength(partial) != written) {
      errno = EIO;
      throwStorage("Cannot write", partial);
    }
  } catch (...) {
    bodyError = std::current_exception();
  }
  // A body that failed before its first bytes still leaves its partial and companion, as a resumed
  // transfer expects to find them.
  if (bodyError && !partialOpened) {
    try {
      writer(true);
    } catch (...) {
    }
  }
  startCompanion();
  std::exception_ptr companionError;
  try {
    co_await firstOf(companion, nullptr);
  } catch (...) {
    companionError = std::current_exception();
  }
  // Stopped because the player moved on: the next item's transfer is on its way.
  if (bodyError && (t.cancelled.count(key) || t.interrupted.count(key))) giveBackStoppedMediaClient(client, ctx.address);
  if (bodyError) std::rethrow_exception(bodyError);
  if (companionError) std::rethrow_exception(companionError);
  if (t.interrupted.count(key)) throw DownloadInterruptedException();

  std::optional<std::int64_t> cap;
  if (auto c = t.prefetchCaps.find(key); c != t.prefetchCaps.end()) {
    cap = c->second;
    t.prefetchCaps.erase(c);
  }
  if (cap && written >= *cap) {
    t.retained.insert(key);
    co_return;
  }
  const bool short_ = !expected || *expected != written;
  if (short_ && t.discard.count(key)) {
    t.discard.erase(key);
    t.retained.insert(key);
    co_return;
  }
  t.discard.erase(key);
  if (expected && *expected != written)
    throw MediaTimeoutException(OfflineMediaCache::kTransferTimeout, "Download ended before the advertised length");
  co_await completeTransfer(ctx);
}

Task<void> transferProper(TransferContext ctx) {
  auto& t = table();
  const Key key = ctx.key;
  const std::string media = mediaPath(key);
  storage::ensureDirectory(offlineMediaUserDir(key.userId));
  {
    OfflineMediaCache cache(ctx.options);
    if (cache.cachedFile(key.userId, key.mediaId, false)) {
      reportStatus(key, OfflineMediaStatus::downloaded);
      co_return;
    }
  }
  t.clients[key] = std::make_shared<network::AbortSignal>();

  auto slot = std::make_shared<WriterSlot>();
  std::exception_ptr error;
  try {
    co_await transferBody(ctx, slot);
  } catch (...) {
    error = std::current_exception();
  }
  // What was received goes to disk before the transfer ends: a resumed transfer starts from the
  // partial's length, and the cleanup below must not race with a write.
  if (auto writer = std::move(slot->writer)) {
    try {
      co_await writer->flush();
    } catch (...) {
    }
  }
  if (error) {
    const bool gone = holds<OfflineMediaGoneException>(error);
    const bool interrupted = t.interrupted.count(key) != 0;
    const bool cancelled = t.cancelled.count(key) != 0;
    if (gone || t.discard.count(key) || cancelled) {
      removeQuietly(partialPath(key));
      removeQuietly(partialPath(key) + ".length");
    }
    OfflineMediaStatus status = OfflineMediaStatus::failed;
    if (interrupted || cancelled) {
      status = OfflineMediaStatus::notDownloaded;
    } else if (gone) {
      status = OfflineMediaStatus::gone;
    } else if (holds<MeteredNetworkException>(error)) {
      status = OfflineMediaStatus::waitingForWifi;
    }
    reportStatus(key, status);
    if (interrupted) error = std::make_exception_ptr(DownloadInterruptedException());
  }
  t.cancellable.erase(key);
  if (auto c = t.clients.find(key); c != t.clients.end()) {
    c->second->fire();
    t.clients.erase(c);
  }
  t.cancelled.erase(key);
  if (error) std::rethrow_exception(error);
}

Task<void> guardedTransfer(TransferContext ctx) {
  auto& t = table();
  if (ctx.options.gate) {
    DownloadGate gate = ctx.options.gate;
    const bool allowed = co_await gate();
    if (!allowed) {
      if (t.implicit.count(ctx.key)) {
        t.discard.insert(ctx.key);
      } else {
        reportStatus(ctx.key, OfflineMediaStatus::waitingForWifi);
        throw MeteredNetworkException();
      }
    }
  }
  co_await transferProper(std::move(ctx));
}

void clearTransfer(const Key& key, const SharedPtr& transfer) {
  auto& t = table();
  if (auto it = t.downloads.find(key); it == t.downloads.end() || it->second != transfer) return;
  t.downloads.erase(key);
  t.writeGuards.erase(key);
  t.explicitWaiters.erase(key);
  t.playbackTransfers.erase(key);
  t.interrupted.erase(key);
  t.implicit.erase(key);
  t.discard.erase(key);
  t.prefetchCaps.erase(key);
  t.cancellable.erase(key);
  t.clients.erase(key);
  t.cancelled.erase(key);
  t.received.erase(key);
}

// ---- budget and sweep -------------------------------------------------------------------------------

struct SweptFile {
  std::string file;
  std::string mediaId;
  FileStat stat;
};

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct ListedFile {
  std::string name;
  FileStat stat;
};

// The plain media files and partials of `dir` with their sizes and times (none when it does not
// exist); blocking.
std::vector<ListedFile> listPlainFiles(const std::string& dir) {
  std::vector<ListedFile> files;
  DIR* handle = ::opendir(dir.c_str());
  if (!handle) {
    if (errno == ENOENT) return files;
    throwStorage("Cannot list", dir);
  }
  // Only media files and partials count: the length companions, half of a full folder, are not
  // looked at, and the rest are looked up from the open folder rather than by whole path.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (endsWith(name, ".media") || endsWith(name, ".part")) names.emplace_back(name);
  }
  const int folder = ::dirfd(handle);
  for (auto& name : names) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the listing
      const int saved = errno;
      ::closedir(handle);
      errno = saved;
      throwStorage("Cannot read", dir + "/" + name);
    }
    if (!S_ISREG(st.st_mode)) continue;
    files.push_back({std::move(name), fileStatOf(st)});
  }
  ::closedir(handle);
  return files;
}

// Runs `work` on a thread of its own at the lowest scheduling priority and waits for it; blocking,
// for the thread pool. The prune after a completed transfer lists the folder while the player
// decodes its first frames: its thousand calls at the usual priority took the cores the player's
// threads wanted and delayed audio by about a millisecond on a busy machine. A thread of its own,
// as a pool thread's priority cannot be raised back without privileges.
template <typename Work>
auto atLowestPriority(Work& work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  std::exception_ptr error;
  auto run = [&] {
    try {
      result.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
  };
  try {
    std::thread worker([&run] {
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);  // a failure only keeps the priority
      run();
    });
    worker.join();
  } catch (const std::system_error&) {
    run();  // no thread to be had: the work still gets done, at the usual priority
  }
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

// A complete partial that no transfer uses lost its rename to its media file (the folder could not
// be written then, or the program ended in between): no transfer will finish it and no list shows
// it. It becomes the media file when the user's offline items list the media, and goes otherwise or
// when it still cannot be renamed; it is never counted as a partial.
Task<void> sealCompletePartials(std::shared_ptr<OfflineLibraryPort> store, std::string userId,
                                std::vector<ListedFile> complete, std::vector<SweptFile>& files) {
  std::set<std::string> listed;
  try {
    auto reading = store->readItems(userId);
    const std::vector<library::MediaItem> items = co_await std::move(reading);
    for (const auto& item : items) listed.insert(item.id());
  } catch (...) {
    // Unreadable items list none: the partials go.
  }
  auto& t = table();
  const std::string dir = offlineMediaUserDir(userId);
  for (const auto& [name, info] : complete) {
    const Key key{userId, name.substr(0, name.size() - 11)};
    // A transfer that started meanwhile owns its partial again.
    if (t.downloads.count(key) || t.retained.count(key)) continue;
    const std::string partial = dir + "/" + name;
    const std::string media = mediaPath(key);
    const bool present = std::any_of(files.begin(), files.end(),
                                     [&](const SweptFile& f) { return f.mediaId == key.mediaId; });
    if (!present && listed.count(key.mediaId) && ::rename(partial.c_str(), media.c_str()) == 0) {
      try {
        co_await writeLengthFile(media + ".length", info.size, partial + ".length");
      } catch (...) {
        // Without its companion the file is complete as it is.
        removeQuietly(partial + ".length");
      }
      files.push_back({media, key.mediaId, info});
      reportStatus(key, OfflineMediaStatus::downloaded);
      continue;
    }
    removeQuietly(partial);
    removeQuietly(partial + ".length");
  }
}

}  // namespace

struct OfflineMediaCache::Sweep {
  std::vector<SweptFile> files;
  std::int64_t partialBytes = 0;
};

std::string offlineMediaUserDir(const std::string& userId) {
  requireSafeId(userId);
  return storage::AppDirectories::current().userSupportDir("offline-media", userId);
}

OfflineMediaEventSubscription& OfflineMediaEventSubscription::operator=(OfflineMediaEventSubscription&& other) noexcept {
  if (this != &other) {
    cancel();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void OfflineMediaEventSubscription::cancel() {
  if (id_) table().listeners.erase(id_);
  id_ = 0;
}

OfflineMediaCache::OfflineMediaCache() : OfflineMediaCache(Options{}) {}

OfflineMediaCache::OfflineMediaCache(Options options) : options_(std::move(options)) {
  if (!options_.library) options_.library = defaultOfflineLibraryPort();
}

OfflineMediaCache::~OfflineMediaCache() = default;

Task<void> OfflineMediaCache::download(std::string accessToken, OfflineMediaKey key, std::string address,
                                       DownloadOptions options) {
  requireSafeKey(key);
  auto& t = table();
  if (options.beforeWrite) {
    t.writeGuards[key] = options.beforeWrite;
  } else if (!options.implicit) {
    t.writeGuards.erase(key);
  }
  if (options.implicit) t.playbackTransfers.insert(key);
  if (options.maxBytes) {
    t.prefetchCaps[key] = *options.maxBytes;
  } else {
    t.prefetchCaps.erase(key);
  }

  SharedPtr waiter;
  if (!options.implicit) {
    auto& slot = t.explicitWaiters[key];
    if (!slot) slot = std::make_shared<SharedOutcome>();
    waiter = slot;
  }
  SharedPtr transfer;
  if (auto running = t.downloads.find(key); running != t.downloads.end()) {
    transfer = running->second;
    if (!options.cancellable) t.cancellable.erase(key);
    if (!options.implicit) {
      t.implicit.erase(key);
      t.discard.erase(key);
    }
  } else {
    if (options.implicit) t.implicit.insert(key);
    if (options.cancellable) t.cancellable.insert(key);
    t.retained.erase(key);  // this transfer resumes the retained partial
    transfer = std::make_shared<SharedOutcome>();
    t.downloads[key] = transfer;
    TransferContext ctx{options_, std::move(accessToken), key, std::move(address)};
    async::spawn(t.scope, guardedTransfer(std::move(ctx)), [key, transfer](async::Outcome<void> outcome) {
      clearTransfer(key, transfer);
      transfer->settle(outcome.error);
      wakeReaders(key);
    });
  }
  co_await firstOf(transfer, waiter);
}

std::optional<std::string> OfflineMediaCache::cachedFile(const std::string& userId, const std::string& mediaId,
                                                          bool touch) {
  const Key key{userId, mediaId};
  requireSafeKey(key);
  const std::string media = mediaPath(key);
  if (isComplete(media)) {
    if (touch) touchFile(media);
    return media;
  }
  auto& t = table();
  if (auto it = t.downloaded.find(userId); it != t.downloaded.end() && it->second.count(mediaId)) {
    it->second.erase(mediaId);
    reportStatus(key, OfflineMediaStatus::notDownloaded);
  }
  return std::nullopt;
}

std::string OfflineMediaCache::targetFile(const std::string& userId, const std::string& mediaId) {
  const Key key{userId, mediaId};
  requireSafeKey(key);
  storage::ensureDirectory(offlineMediaUserDir(userId));
  return mediaPath(key);
}

std::string OfflineMediaCache::transferFile(const OfflineMediaKey& key) {
  if (auto complete = cachedFile(key.userId, key.mediaId, true)) return *complete;
  return partialPath(key);
}

void OfflineMediaCache::interruptDownloads(const std::string& userId, const std::set<std::string>& mediaIds,
                                           bool includePlayback) {
  auto& t = table();
  for (const auto& mediaId : mediaIds) {
    const Key key{userId, mediaId};
    if (!t.downloads.count(key)) continue;
    if (includePlayback || !t.playbackTransfers.count(key)) {
      t.interrupted.insert(key);
      if (auto c = t.clients.find(key); c != t.clients.end()) c->second->fire();
    } else {
      // The player still needs the bytes: only the explicit side stops. A later explicit caller
      // gets a fresh waiter rather than this failed one.
      if (auto w = t.explicitWaiters.find(key); w != t.explicitWaiters.end()) {
        auto waiter = w->second;
        t.explicitWaiters.erase(w);
        waiter->settle(std::make_exception_ptr(DownloadInterruptedException()));
      }
      t.implicit.insert(key);
      t.cancellable.insert(key);
    }
  }
}

void OfflineMediaCache::cancelPrefetchesExcept(const std::string& userId, const std::set<std::string>& keep) {
  auto& t = table();
  std::vector<Key> closing;
  for (const auto& key : t.cancellable)
    if (key.userId == userId && !keep.count(key.mediaId)) closing.push_back(key);
  for (const auto& key : closing) {
    t.cancellable.erase(key);
    t.cancelled.insert(key);
    if (auto c = t.clients.find(key); c != t.clients.end()) c->second->fire();
  }
}

void OfflineMediaCache::releaseStreamedExcept(const std::string& userId, const std::set<std::string>& keep) {
  auto& t = table();
  std::vector<Key> released;
  for (const auto& key : t.retained)
    if (key.userId == userId && !keep.count(key.mediaId)) released.push_back(key);
  for (const auto& key : released) {
    t.retained.erase(key);
    removeQuietly(partialPath(key));
    removeQuietly(partialPath(key) + ".length");
  }
}

OfflineMediaEventSubscription OfflineMediaCache::events(std::function<void(const OfflineMediaEvent&)> listener) {
  auto& t = table();
  const std::uint64_t id = t.nextListener++;
  t.listeners[id] = std::move(listener);
  return OfflineMediaEventSubscription(id);
}

bool OfflineMediaCache::transferRunning(const OfflineMediaKey& key) { return table().downloads.count(key) != 0; }

Task<void> OfflineMediaCache::waitForBytes(OfflineMediaKey key, std::chrono::milliseconds limit,
                                           std::function<void()> atOnce) {
  std::unique_ptr<async::Timer> timer;
  auto start = [&key, &timer, &atOnce, limit](async::Completion<void> completion) {
    table().readers[key].push_back({completion, std::move(atOnce)});
    timer = async::currentClock().startTimer(limit, [completion] { completion.resolve(); });
  };
  co_await async::fromCallback<void>(start);
}

std::optional<OfflineMediaCache::RecentBytes> OfflineMediaCache::recentBytes(const OfflineMediaKey& key,
                                                                             std::int64_t position) {
  auto& received = table().received;
  auto it = received.find(key);
  if (it == received.end()) return std::nullopt;
  // Readers are mostly level with the transfer: the newest chunk is looked at first.
  for (auto chunk = it->second.chunks.rbegin(); chunk != it->second.chunks.rend(); ++chunk)
    if (chunk->offset <= position && position < chunk->end()) return *chunk;
  return std::nullopt;
}

std::optional<std::int64_t> OfflineMediaCache::receivedEnd(const OfflineMediaKey& key) {
  auto& received = table().received;
  auto it = received.find(key);
  if (it == received.end()) return std::nullopt;
  return it->second.end;
}

void OfflineMediaCache::resetForTests() {
  auto& t = table();
  std::vector<network::AbortSignalPtr> signals;
  for (const auto& [key, transfer] : t.downloads) {
    t.interrupted.insert(key);
    if (auto c = t.clients.find(key); c != t.clients.end()) signals.push_back(c->second);
  }
  for (const auto& signal : signals) signal->fire();
  t.downloaded.clear();
  t.retained.clear();
  forgetIdleMediaClients();
}

bool OfflineMediaCache::busyForTests() {
  const auto& t = table();
  return !t.downloads.empty() || !t.pruning.empty();
}

// ---- budget, eviction and queries ----------------------------------------------------------------

Task<std::int64_t> OfflineMediaCache::maxBytes() {
  if (!options_.budget) co_return kDefaultBudgetBytes;
  auto limit = co_await options_.budget->readLimitBytes();
  co_return limit.value_or(kDefaultBudgetBytes);
}

Task<OfflineMediaCache::Sweep> OfflineMediaCache::sweep(std::string userId, bool background) {
  const std::string dir = offlineMediaUserDir(userId);
  // Listing a full folder takes thousands of calls: they run on the thread pool so that the
  // proxy's responses do not wait behind the prune that follows each completed transfer, and so does
  // making the media files' entries, hundreds of them in a full folder. What the partials mean is
  // decided here, against the table as it is now.
  struct Listing {
    std::vector<SweptFile> files;
    std::vector<ListedFile> partials;
    // The expected lengths of the media partials, by name: a partial that has them all is complete.
    std::map<std::string, std::int64_t> expected;
  };
  auto listNow = [dir] {
    Listing listing;
    for (auto& entry : listPlainFiles(dir)) {
      if (endsWith(entry.name, ".part")) {
        if (endsWith(entry.name, ".media.part") && entry.stat.size > 0) {
          if (auto length = readLengthCompanion(dir + "/" + entry.name + ".length")) listing.expected[entry.name] = *length;
        }
        listing.partials.push_back(std::move(entry));
      } else if (endsWith(entry.name, ".media")) {
        std::string mediaId = entry.name.substr(0, entry.name.size() - 6);
        listing.files.push_back({dir + "/" + entry.name, std::move(mediaId), entry.stat});
      }
    }
    return listing;
  };
  auto list = [listNow, background]() mutable { return background ? atLowestPriority(listNow) : listNow(); };
  Listing listed = co_await async::runInThreadPool(list);
  auto& t = table();
  Sweep result;
  result.files = std::move(listed.files);
  const auto now = async::currentClock().now();
  std::vector<ListedFile> complete;
  for (const auto& [name, info] : listed.partials) {
    const std::string path = dir + "/" + name;
    if (!endsWith(name, ".media.part")) {
      removeQuietly(path);
      removeQuietly(path + ".length");
      continue;
    }
    const Key key{userId, name.substr(0, name.size() - 11)};
    if (t.downloads.count(key) || t.retained.count(key)) continue;
    if (auto e = listed.expected.find(name); e != listed.expected.end() && e->second == info.size) {
      complete.push_back({name, info});
    } else if (now - info.modified > kPartialMaxAge) {
      removeQuietly(path);
    } else {
      result.partialBytes += info.size;
    }
  }
  if (!complete.empty()) co_await sealCompletePartials(options_.library, userId, std::move(complete), result.files);
  co_return result;
}

Task<std::set<std::string>> OfflineMediaCache::downloadedIds(std::string userId) {
  auto& t = table();
  if (auto it = t.downloaded.find(userId); it != t.downloaded.end()) co_return it->second;
  Sweep swept = co_await sweep(userId);
  std::set<std::string> ids;
  for (const auto& f : swept.files) ids.insert(f.mediaId);
  t.downloaded[userId] = ids;
  co_return ids;
}

Task<std::int64_t> OfflineMediaCache::usedBytes(std::string userId) {
  Sweep swept = co_await sweep(userId);
  std::int64_t total = swept.partialBytes;
  for (const auto& f : swept.files) total += f.stat.size;
  co_return total;
}

Task<OfflineMediaStatusInfo> OfflineMediaCache::status(OfflineMediaKey key) {
  requireSafeKey(key);
  auto& t = table();
  if (t.downloads.count(key)) {
    co_return OfflineMediaStatusInfo{
        t.implicit.count(key) ? OfflineMediaStatus::notDownloaded : OfflineMediaStatus::downloading, 0, std::nullopt};
  }
  auto ids = co_await downloadedIds(key.userId);
  co_return OfflineMediaStatusInfo{
      ids.count(key.mediaId) ? OfflineMediaStatus::downloaded : OfflineMediaStatus::notDownloaded, 0, std::nullopt};
}

Task<std::vector<library::MediaItem>> OfflineMediaCache::verifiedDownloads(std::string userId) {
  requireSafeId(userId);
  auto pins = co_await options_.library->readPins(userId);
  auto items = co_await options_.library->readItems(userId);
  std::vector<library::MediaItem> verified;
  if (!pins) co_return verified;
  for (auto& item : items)
    if (pins->count(item.id()) && storage::isSafePathId(item.id()) && cachedFile(userId, item.id(), false)) verified.push_back(item);
  co_return verified;
}

Task<void> OfflineMediaCache::deleteMedia(OfflineMediaKey key) {
  std::set<std::string> ids{key.mediaId};
  co_await deleteAll(key.userId, std::move(ids));
}

namespace {

Task<void> forgetStored(std::shared_ptr<OfflineLibraryPort> library, std::string userId,
                        std::set<std::string> mediaIds, SharedPtr done) {
  std::exception_ptr error;
  try {
    co_await library->removeItems(userId, mediaIds);
    co_await library->unpin(userId, mediaIds);
  } catch (...) {
    error = std::current_exception();
  }
  done->settle(error);
}

}  // namespace

Task<void> OfflineMediaCache::deleteAll(std::string userId, std::set<std::string> mediaIds) {
  requireSafeId(userId);
  for (const auto& id : mediaIds) requireSafeId(id);
  auto& t = table();
  for (const auto& mediaId : mediaIds) {
    const Key key{userId, mediaId};
    // Only a running transfer is marked: the mark ends with it, so a later download is not taken
    // for a cancelled one.
    if (t.downloads.count(key)) t.cancelled.insert(key);
    if (t.cancellable.erase(key)) {
      if (auto c = t.clients.find(key); c != t.clients.end()) c->second->fire();
    }
    const std::string media = mediaPath(key);
    if (::unlink(media.c_str()) != 0 && errno != ENOENT) throwStorage("Cannot delete", media);
    removeQuietly(media + ".length");
    removeQuietly(media + ".part");
    removeQuietly(media + ".part.length");
    reportStatus(key, OfflineMediaStatus::notDownloaded);
  }
  // The files are gone: their records and pins go too, on the table's scope, even when the caller
  // (a screen deleting a selection or everything) goes and stops waiting.
  auto forgotten = std::make_shared<SharedOutcome>();
  async::spawn(t.scope, forgetStored(options_.library, userId, std::move(mediaIds), forgotten),
               [](async::Outcome<void>) {});
  co_await firstOf(forgotten, nullptr);
}

Task<void> OfflineMediaCache::eraseExcept(storage::KeptUsers kept) {
  auto& t = table();
  std::vector<SharedPtr> running;
  std::vector<Key> stopping;
  for (const auto& [key, transfer] : t.downloads) {
    if (kept.count(key.userId)) continue;
    running.push_back(transfer);
    stopping.push_back(key);
  }
  // The users who go lose their transfers at once: waiting for a long one to finish would spend the
  // wipe's time before a single file is erased. Each ends promptly, its partial file flushed and closed.
  for (const auto& key : stopping) {
    t.interrupted.insert(key);
    if (auto c = t.clients.find(key); c != t.clients.end()) c->second->fire();
  }
  for (const auto& transfer : running) {
    try {
      co_await firstOf(transfer, nullptr);
    } catch (...) {
    }
  }
  co_await storage::eraseUserDirectories(storage::AppDirectories::current().supportDir(), "offline-media", kept);
  for (auto it = t.downloaded.begin(); it != t.downloaded.end();) {
    if (kept.count(it->first)) {
      ++it;
    } else {
      it = t.downloaded.erase(it);
    }
  }
}

// Runs one prune after the user's previous one; a prune that failed does not hold back the next.
struct PruneChain {
  static Task<void> run(OfflineMediaCache::Options options, std::string userId, SharedPtr previous, SharedPtr mine) {
    if (previous) {
      try {
        co_await firstOf(previous, nullptr);
      } catch (...) {
      }
    }
    OfflineMediaCache cache(std::move(options));
    std::exception_ptr error;
    try {
      co_await cache.pruneOnce(userId);
    } catch (...) {
      error = std::current_exception();
    }
    mine->settle(error);
  }
};

Task<void> OfflineMediaCache::prune(std::string userId) {
  requireSafeId(userId);
  auto& t = table();
  SharedPtr previous;
  if (auto it = t.pruning.find(userId); it != t.pruning.end()) previous = it->second;
  auto mine = std::make_shared<SharedOutcome>();
  t.pruning[userId] = mine;
  async::spawn(t.scope, PruneChain::run(options_, userId, previous, mine), [userId, mine](async::Outcome<void>) {
    auto& chains = table().pruning;
    if (auto it = chains.find(userId); it != chains.end() && it->second == mine) chains.erase(it);
  });
  co_await firstOf(mine, nullptr);
}

Task<void> OfflineMediaCache::pruneOnce(std::string userId) {
  const std::int64_t budget = co_await maxBytes();
  if (budget == 0) co_return;
  // A prune is housekeeping that no one looks at, and it follows a completed transfer, often while
  // that item's player starts: its listing gives the processors to the player.
  Sweep swept = co_await sweep(userId, true);
  std::int64_t total = swept.partialBytes;
  for (const auto& f : swept.files) total += f.stat.size;
  if (total <= budget) co_return;

  auto pins = co_await options_.library->readPins(userId);
  if (!pins) {
    // Without the pins nothing can be told safe to delete.
    g_warning("Offline media: the pins cannot be read; nothing is evicted");
    co_return;
  }
  std::stable_sort(swept.files.begin(), swept.files.end(),
                   [](const SweptFile& a, const SweptFile& b) { return a.stat.modified < b.stat.modified; });
  std::set<std::string> evicted;
  for (const auto& f : swept.files) {
    if (total <= budget) break;
    if (pins->count(f.mediaId)) continue;
    if (::unlink(f.file.c_str()) != 0) continue;
    removeQuietly(f.file + ".length");
    evicted.insert(f.mediaId);
    reportStatus(Key{userId, f.mediaId}, OfflineMediaStatus::notDownloaded);
    total -= f.stat.size;
  }
  if (evicted.empty()) co_return;
  co_await options_.library->removeItems(userId, evicted);
  if (options_.budget) co_await options_.budget->writeEvictionUnread(true);
}

}  // namespace corvanta::offline_media
