/*
 * Downloads each media file with one HTTP request and keeps an abort signal for every running
 * download. download() registers the signal, run() does the request, the checks and the write, and
 * interruptDownloads() only fires signals, leaving download() to clear its entry and report the
 * interruption. The body stays in memory until its length and the job's write check have passed,
 * so a transfer refused by either writes no media bytes to disk. The figures measure the same
 * per-user folder the files go to.
 */
#include "features/downloads/data/http_media_downloader.h"

#include <sys/stat.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>

#include "core/async/awaiters.h"
#include "core/network/network_errors.h"
#include "core/network/network_providers.h"
#include "core/network/reachability_reporting_client.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/storage_error.h"
#include "core/time/secure_random.h"
#include "features/downloads/domain/download_errors.h"
#include "features/offline_library/domain/storage_id.h"
#include "features/playback/data/download_settings_gates.h"

namespace corvanta::downloads {
namespace {

class FolderFigures final : public playback::OfflineCacheFigures {
 public:
  explicit FolderFigures(std::int64_t maxBytes) : maxBytes_(maxBytes) {}
  async::Task<std::int64_t> maxBytes() override { co_return maxBytes_; }
  async::Task<std::int64_t> usedBytes(std::string userId) override {
    offline_library::requireSafeStorageId(userId);
    // The folder path is worked out before the hand-over; only the blocking directory walk runs in
    // the thread pool.
    auto sum = [folder = storage::AppDirectories::current().userSupportDir(HttpMediaDownloader::kFolder, userId)] {
      std::int64_t total = 0;
      DIR* dir = opendir(folder.c_str());
      // A folder that cannot be opened, such as one that does not exist yet, counts as 0 bytes.
      if (!dir) return total;
      while (dirent* entry = readdir(dir)) {
        struct stat info {};
        const std::string path = folder + "/" + entry->d_name;
        // The regular-file test leaves out the dot entries and subfolders. A ".part" file present
        // in the folder does count.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) total += info.st_size;
      }
      closedir(dir);
      return total;
    };
    co_return co_await async::runInThreadPool(sum);
  }
  std::string targetFile(const std::string& userId, const std::string& mediaId) override {
    return HttpMediaDownloader::targetFile(userId, mediaId);
  }

 private:
  std::int64_t maxBytes_;
};

std::string randomRequestId() {
  static const char* digits = "0123456789abcdef";
  std::string id;
  for (auto byte : time::secureRandomBytes(16)) {
    const auto value = static_cast<unsigned>(byte);
    // High half first: byte 0xA7 gives "a7", so 16 bytes give 32 digits.
    id += digits[value >> 4];
    id += digits[value & 0xF];
  }
  return id;
}

// Both names lie in one folder, so the rename stays within one file system and replaces an
// existing target in a single step.
void moveIntoPlace(const std::string& part, const std::string& target) {
  if (std::rename(part.c_str(), target.c_str()) != 0) throw storage::StorageError("Cannot rename " + part);
}

}  // namespace

HttpMediaDownloader::HttpMediaDownloader(std::shared_ptr<network::HttpClient> client, std::int64_t maxBytes)
    : client_(std::move(client)), figures_(std::make_shared<FolderFigures>(maxBytes)) {}

std::string HttpMediaDownloader::targetFile(const std::string& userId, const std::string& mediaId) {
  offline_library::requireSafeStorageId(userId);
  offline_library::requireSafeStorageId(mediaId);
  return storage::AppDirectories::current().userSupportDir(kFolder, userId) + "/" + mediaId;
}

async::Task<void> HttpMediaDownloader::download(MediaDownloadJob job) {
  // Both ids become parts of a path, so they are checked before the download is registered or a
  // request is sent.
  offline_library::requireSafeStorageId(job.userId);
  offline_library::requireSafeStorageId(job.mediaId);
  auto key = std::make_pair(job.userId, job.mediaId);
  auto abort = std::make_shared<network::AbortSignal>();
  // Registered before the transfer starts, so that an interruption can reach it from its first
  // step.
  running_[key] = abort;
  std::exception_ptr failure;
  try {
    co_await run(this, std::move(job), abort);
  } catch (...) {
    failure = std::current_exception();
  }
  auto it = running_.find(key);
  // A later download of the same media may have replaced the entry while this one ran. Erasing by
  // key alone would put that one out of reach of interruptDownloads().
  if (it != running_.end() && it->second == abort) running_.erase(it);
  // Tested before the stored failure: whatever error the transfer ended with once its signal
  // fired, the caller sees an interruption.
  if (abort->fired()) throw DownloadInterruptedException();
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> HttpMediaDownloader::run(HttpMediaDownloader* self, MediaDownloadJob job,
                                           network::AbortSignalPtr abort) {
  network::HttpRequest request;
  request.url = job.url;
  request.headers = network::clientBuildHeaders();
  request.headers.set("X-Request-Id", randomRequestId());
  request.headers.set("authorization", "Bearer " + job.accessToken);
  request.abort = abort;
  network::HttpResponse response = co_await self->client_->send(std::move(request));
  if (response.status == 404 || response.status == 410) throw OfflineMediaGoneException();
  if (response.status == 429) {
    // A header of "120" gives 120 seconds. A missing header, a date or a zero ends as the minimum
    // of 1, so the caller is never told to retry at once.
    std::int64_t seconds = 0;
    try {
      seconds = std::stoll(response.headers.getOr("retry-after", "0"));
    } catch (const std::exception&) {
      seconds = 0;
    }
    throw MediaRateLimitedException(std::chrono::seconds(std::max<std::int64_t>(seconds, 1)));
  }
  if (response.status < 200 || response.status >= 300) {
    throw MediaTransferException(response.status, "media transfer answered " + std::to_string(response.status));
  }
  std::string body = co_await response.text();
  // A wrong length is reported as a broken connection: 1000 bytes announced and 400 received
  // throw. A response that announces no length skips this test.
  if (response.contentLength && static_cast<std::int64_t>(body.size()) != *response.contentLength) {
    throw network::SocketException("media body ended early", job.url);
  }
  // The last point at which the job can refuse; an error here leaves a file from an earlier
  // download untouched.
  if (job.beforeWrite) co_await job.beforeWrite();
  const std::string target = targetFile(job.userId, job.mediaId);
  const std::string part = target + ".part";
  co_await storage::AtomicFileWriter::write(part, std::move(body));
  moveIntoPlace(part, target);
}

void HttpMediaDownloader::interruptDownloads(const std::string& userId, const std::set<std::string>& mediaIds,
                                             bool) {
  for (const auto& mediaId : mediaIds) {
    auto it = running_.find({userId, mediaId});
    // Media with no running download is skipped. The entry itself stays until download() removes
    // it.
    if (it != running_.end()) it->second->fire();
  }
}

const state::Provider<std::shared_ptr<MediaDownloader>> mediaDownloaderProvider(
    [](state::Ref& ref) -> std::shared_ptr<MediaDownloader> {
      // 2147483648 bytes is a budget of 2 GiB, where the constructor's default of 0 would mean
      // none.
      return std::make_shared<HttpMediaDownloader>(ref.watch(network::rawHttpClientProvider), 2147483648LL);
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::downloads
