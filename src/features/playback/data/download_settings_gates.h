#pragma once

// Whether a download may run now, and whether an automatic one fits.
//
// With the Wi-Fi-only switch on, downloads run only on a link that is not metered (neither Wi-Fi nor
// Ethernet among the link's transports, or no link at all). A link check that does not answer within
// 2 s counts as metered; every failure answers no. Automatic downloads also need room: the offline
// cache's budget and 32 MiB of free space beyond the bytes still to fetch.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"

namespace corvanta::network {
class ConnectivitySource;
}

namespace corvanta::playback {

class DownloadSettings;

inline constexpr std::chrono::seconds kLinkCheckTimeout{2};
inline constexpr std::int64_t kFreeSpaceMargin = 32LL * 1024 * 1024;

// Asks the connectivity source once whether the link is metered (waiting for its first report when it
// has none yet); true when neither Wi-Fi nor Ethernet is up.
async::Task<bool> deviceLinkIsMeteredNow(std::shared_ptr<network::ConnectivitySource> connectivity);

// A one-shot check for callers outside the provider registry: true when the switch is stored as off,
// else true exactly when the link is not metered (a check over 2 s counts as metered). Never fails.
async::Task<bool> downloadsAllowedOn(std::shared_ptr<DownloadSettings> settings,
                                     std::shared_ptr<network::ConnectivitySource> connectivity);

// Downloads may run now; worked out again when the switch or the link changes. A link without a report
// within 2 s answers false until the first report comes.
class DownloadsAllowedNowController : public state::Controller<state::AsyncValue<bool>> {
 public:
  DownloadsAllowedNowController(state::Ref& ref, const state::AsyncValue<bool>& wifiOnly,
                                std::shared_ptr<network::ConnectivitySource> connectivity);
  ~DownloadsAllowedNowController() override;

 private:
  void answerFromLink();

  std::shared_ptr<network::ConnectivitySource> connectivity_;
  int listener_ = 0;
  std::unique_ptr<async::Timer> timeout_;
};

extern const state::ControllerProvider<DownloadsAllowedNowController> downloadsAllowedNowProvider;
// The same answer, for automatic downloads; disposed when nobody watches it.
extern const state::Provider<state::AsyncValue<bool>> automaticDownloadsAllowedNowProvider;

// The bytes an unprivileged user may still write on the file system of `directory`; nothing when it
// cannot be told. Never fails.
async::Task<std::optional<std::int64_t>> downloadFreeBytes(std::string directory);

// What the fit check needs of the offline media cache.
class OfflineCacheFigures {
 public:
  virtual ~OfflineCacheFigures() = default;
  // The budget in bytes; 0: no budget.
  virtual async::Task<std::int64_t> maxBytes() = 0;
  virtual async::Task<std::int64_t> usedBytes(std::string userId) = 0;
  // The file a finished download of the media lands in (its partial file has ".part" appended).
  virtual std::string targetFile(const std::string& userId, const std::string& mediaId) = 0;
};

using FreeBytesProbe = std::function<async::Task<std::optional<std::int64_t>>(std::string directory)>;

// Whether an automatic download of `sizeBytes` fits: within the cache's budget (when there is one) and
// leaving 32 MiB free on the disk of `directory`, counting only the bytes its partial file still
// lacks. No size, or a size of 0 or less, never fits. `freeBytes` defaults to downloadFreeBytes.
async::Task<bool> automaticDownloadFits(std::shared_ptr<OfflineCacheFigures> cache, std::string userId,
                                        std::optional<std::int64_t> sizeBytes, std::string directory,
                                        std::string mediaId, FreeBytesProbe freeBytes = {});

// The download worker's hook for a system foreground service; the desktop has none, so it does
// nothing and the worker may always keep running.
class DownloadForegroundService {
 public:
  void start() {}
  void update() {}
  void stop() {}
  void dispose() {}
  bool mayKeepRunning() const { return true; }
};

}  // namespace corvanta::playback
