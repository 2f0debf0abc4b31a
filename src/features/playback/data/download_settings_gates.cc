/*
 * Decides whether downloads may run on the current link and whether an automatic one has room. The
 * link question is answered in two ways: linkIsMetered gives one answer to a caller that awaits
 * it, while the controller keeps listening and publishes a new answer with each report. Both take
 * the source's current transports when there are any and otherwise wait for a report, with a timer
 * to end the wait where a limit applies. The room check is separate and compares the missing bytes
 * first with the cache budget, then with the free disk space.
 */
#include "features/playback/data/download_settings_gates.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "core/async/awaiters.h"
#include "core/network/connectivity.h"
#include "core/network/link_transports.h"
#include "core/network/network_providers.h"
#include "features/playback/data/download_settings.h"

namespace corvanta::playback {
namespace {

// The first answer of a link check: a report of the source, or nothing when the limit passed first.
// Going away (answered or cancelled) removes the listener and stops the timer.
struct LinkRace {
  std::shared_ptr<network::ConnectivitySource> source;
  int listener = 0;
  std::unique_ptr<async::Timer> timer;
  ~LinkRace() {
    if (listener) source->unlisten(listener);
  }
};

async::Task<std::optional<bool>> linkIsMetered(std::shared_ptr<network::ConnectivitySource> connectivity,
                                               std::optional<async::Duration> limit) {
  // A known state answers at once, without a listener or a timer.
  if (auto now = connectivity->current()) co_return network::isMeteredTransport(*now);
  auto race = std::make_shared<LinkRace>();
  race->source = connectivity;
  // The listener and the timer share one completion. The race object is owned by this lambda,
  // which lives in the coroutine frame, so both stay in place until the wait is over.
  auto start = [race, limit](async::Completion<std::optional<bool>> done) {
    race->listener = race->source->listen([done](const std::vector<network::LinkTransport>& transports) {
      done.resolve(network::isMeteredTransport(transports));
    });
    if (limit) race->timer = async::currentClock().startTimer(*limit, [done] { done.resolve(std::nullopt); });
  };
  co_return co_await async::fromCallback<std::optional<bool>>(start);
}

}  // namespace

async::Task<bool> deviceLinkIsMeteredNow(std::shared_ptr<network::ConnectivitySource> connectivity) {
  // Without a limit this waits as long as the source takes to report; an empty answer would count
  // as metered.
  auto metered = co_await linkIsMetered(std::move(connectivity), std::nullopt);
  co_return metered.value_or(true);
}

async::Task<bool> downloadsAllowedOn(std::shared_ptr<DownloadSettings> settings,
                                     std::shared_ptr<network::ConnectivitySource> connectivity) {
  try {
    auto stored = co_await settings->readWifiOnly();
    // An empty optional does not equal false, so a setting that was never stored goes on to the
    // link check.
    if (stored == false) co_return true;
    auto metered = co_await linkIsMetered(std::move(connectivity), async::Duration(kLinkCheckTimeout));
    // True only for a definite "not metered"; a timeout leaves the optional empty and so gives
    // false.
    co_return metered == false;
  } catch (...) {
    co_return false;
  }
}

// ---- the provider gate ---------------------------------------------------------------------------

DownloadsAllowedNowController::DownloadsAllowedNowController(state::Ref&, const state::AsyncValue<bool>& wifiOnly,
                                                             std::shared_ptr<network::ConnectivitySource> connectivity)
    : Controller(state::AsyncValue<bool>::loading()), connectivity_(std::move(connectivity)) {
  // An unreadable switch closes the gate rather than risking a metered link.
  if (wifiOnly.hasError()) {
    setState(state::AsyncValue<bool>::data(false));
    return;
  }
  const bool* on = wifiOnly.valueOrNull();
  if (!on) return;  // built again once the switch is read
  if (!*on) {
    setState(state::AsyncValue<bool>::data(true));
    return;
  }
  // Registered only while the switch is on, and kept after the first answer so that later link
  // changes are published too.
  listener_ = connectivity_->listen([this](const std::vector<network::LinkTransport>& transports) {
    // Drops the pending timeout, which would otherwise publish false over the answer just
    // received.
    timeout_.reset();
    setState(state::AsyncValue<bool>::data(!network::isMeteredTransport(transports)));
  });
  answerFromLink();
}

DownloadsAllowedNowController::~DownloadsAllowedNowController() {
  if (listener_) connectivity_->unlisten(listener_);
}

void DownloadsAllowedNowController::answerFromLink() {
  if (auto now = connectivity_->current()) {
    setState(state::AsyncValue<bool>::data(!network::isMeteredTransport(*now)));
    return;
  }
  // Closed until the source reports; its first report (the listener above) opens it again.
  timeout_ = async::currentClock().startTimer(kLinkCheckTimeout, [this] {
    setState(state::AsyncValue<bool>::data(false));
  });
}

const state::ControllerProvider<DownloadsAllowedNowController> downloadsAllowedNowProvider(
    [](state::Ref& ref) {
      const state::AsyncValue<bool>& wifiOnly = ref.watch(downloadsWifiOnlyControllerProvider);
      return std::make_unique<DownloadsAllowedNowController>(ref, wifiOnly,
                                                             ref.watch(network::connectivitySourceProvider));
    },
    state::Lifetime::keepAlive);

const state::Provider<state::AsyncValue<bool>> automaticDownloadsAllowedNowProvider(
    [](state::Ref& ref) { return ref.watch(downloadsAllowedNowProvider); });

// ---- room for automatic downloads ----------------------------------------------------------------

async::Task<std::optional<std::int64_t>> downloadFreeBytes(std::string directory) {
  // statvfs can block on a slow or remote file system, so the probe runs in the thread pool and
  // carries its own copy of the path.
  auto probe = [directory]() -> std::optional<std::int64_t> {
    struct statvfs figures {};
    if (::statvfs(directory.c_str(), &figures) != 0) return std::nullopt;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // f_bavail is counted in units of f_frsize; f_bsize stands in when that is reported as 0.
    const std::uint64_t unit = figures.f_frsize ? figures.f_frsize : figures.f_bsize;
    // Dividing first avoids a wrapped product: 1000 blocks of 4096 bytes give 4096000, while a
    // total beyond the signed range is capped at its maximum.
    if (unit != 0 && figures.f_bavail > most / unit) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(figures.f_bavail * unit);
  };
  try {
    co_return co_await async::runInThreadPool(probe);
  } catch (...) {
    co_return std::nullopt;
  }
}

async::Task<bool> automaticDownloadFits(std::shared_ptr<OfflineCacheFigures> cache, std::string userId,
                                        std::optional<std::int64_t> sizeBytes, std::string directory,
                                        std::string mediaId, FreeBytesProbe freeBytes) {
  if (!sizeBytes || *sizeBytes <= 0) co_return false;
  const std::int64_t size = *sizeBytes;
  std::int64_t needed = size;
  std::error_code error;
  const std::string partial = cache->targetFile(userId, mediaId) + ".part";
  if (std::filesystem::is_regular_file(partial, error)) {
    const auto received = std::filesystem::file_size(partial, error);
    // The comparison is made unsigned before narrowing, so the difference cannot go negative. With
    // a size of 100 MiB and 40 MiB received, 60 MiB are needed; a partial file of 100 MiB or more
    // needs 0. If the file size cannot be read, the full size stands.
    if (!error) needed = received >= static_cast<std::uintmax_t>(size) ? 0 : size - static_cast<std::int64_t>(received);
  }
  const std::int64_t budget = co_await cache->maxBytes();
  const std::int64_t used = co_await cache->usedBytes(userId);
  // With a budget of 500 MiB, 450 MiB used and 60 MiB needed, the sum of 510 MiB is refused;
  // exactly 500 MiB would pass.
  if (budget != 0 && used + needed > budget) co_return false;
  FreeBytesProbe probe = freeBytes ? std::move(freeBytes) : FreeBytesProbe(downloadFreeBytes);
  const auto free = co_await probe(std::move(directory));
  if (!free) co_return false;
  // The margin applies even when nothing is left to fetch: 60 MiB needed asks for 92 MiB free, 0
  // needed still asks for 32 MiB.
  co_return *free >= needed + kFreeSpaceMargin;
}

}  // namespace corvanta::playback
