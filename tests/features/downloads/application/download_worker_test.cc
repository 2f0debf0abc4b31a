/*
 * Drives the download worker through a provider container with a fake clock, a settable network
 * link and a queue stored in a temporary directory. Most tests use FakeDownloader, whose transfers
 * end when the test says so; the cache tests leave it out and run real transfers against a local
 * server. A test calls start() once its preferences are set, enqueues requests, waits for the
 * worker to reach a known state and then moves the clock or the link. Results are read from three
 * places: the worker's view, the stored queue and the recorded telemetry.
 */
#include "features/downloads/application/download_worker.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/connectivity.h"
#include "core/network/network_errors.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/downloads/application/download_telemetry.h"
#include "features/downloads/application/download_worker_session.h"
#include "features/downloads/data/cache_media_downloader.h"
#include "features/downloads/domain/download_errors.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "features/playback/data/download_settings.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/features/offline_media/offline_media_reset.h"
#include "tests/core/async/run_task.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::downloads {
namespace {

using namespace std::chrono_literals;
using network::LinkTransport;
using Ids = std::vector<std::string>;

// The two tokens differ, so a job or request that carries "tok" shows that no refreshed token was
// used.
class FakeTokens final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { co_return "tok"; }
  async::Task<std::string> refresh() override { co_return "tok2"; }
};

// Flattens each event into one line, such as "download_run count=3", so tests can compare and
// count plain strings.
class RecordingTelemetry final : public DownloadTelemetry {
 public:
  void track(const std::string& event, const TelemetryProperties& properties) override {
    std::string line = event;
    for (const auto& [key, value] : properties) {
      line += " " + key + "=" +
              (std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                          : std::to_string(std::get<std::int64_t>(value)));
    }
    events.push_back(line);
  }
  std::vector<std::string> events;
};

class FakeFigures final : public playback::OfflineCacheFigures {
 public:
  explicit FakeFigures(std::string root) : root_(std::move(root)) {}
  async::Task<std::int64_t> maxBytes() override { co_return 0; }
  async::Task<std::int64_t> usedBytes(std::string) override { co_return 0; }
  std::string targetFile(const std::string& userId, const std::string& mediaId) override {
    return root_ + "/" + userId + "/" + mediaId;
  }

 private:
  std::string root_;
};

// Each download ends as scripted for its media id (one outcome per start, the last repeating);
// without a script it runs until the test finishes or interrupts it.
class FakeDownloader final : public MediaDownloader {
 public:
  explicit FakeDownloader(std::string root) : figures_(std::make_shared<FakeFigures>(std::move(root))) {}

  // Takes one step through the script for this media id. The start is recorded first, so it counts
  // even when the outcome is a failure.
  async::Task<void> download(MediaDownloadJob job) override {
    started.push_back(job.mediaId);
    jobs.push_back(job);
    // operator[] creates an empty script for an unknown id, and an empty script means that the
    // transfer is held open.
    auto& script = scripts[job.mediaId];
    if (!script.empty()) {
      std::exception_ptr outcome = script.front();
      // The last outcome stays in place and repeats. A null exception_ptr stands for success.
      if (script.size() > 1) script.pop_front();
      if (outcome) std::rethrow_exception(outcome);
    } else {
      // The completion is kept in held until finish(), fail() or interruptDownloads() settles it.
      // The id is captured by value because the entry is keyed by it.
      auto hold = [this, id = job.mediaId](async::Completion<void> done) { held.emplace(id, done); };
      co_await async::fromCallback<void>(hold);
    }
    // Runs after a held transfer has been let go, so a test can change the free space between the
    // start of a transfer and its check before writing.
    if (job.beforeWrite) co_await job.beforeWrite();
  }
  // Ids that are not held, such as ones already ended by their script, are skipped and do not show
  // up in interrupted. The user and the flag are ignored.
  void interruptDownloads(const std::string&, const std::set<std::string>& mediaIds, bool) override {
    for (const auto& id : mediaIds) {
      auto it = held.find(id);
      if (it == held.end()) continue;
      it->second.reject(std::make_exception_ptr(DownloadInterruptedException()));
      held.erase(it);
      interrupted.push_back(id);
    }
  }
  std::shared_ptr<playback::OfflineCacheFigures> figures() override { return figures_; }

  // A failed assertion here leaves this helper alone, and the test itself goes on.
  void finish(const std::string& id) {
    auto it = held.find(id);
    ASSERT_NE(it, held.end()) << id;
    it->second.resolve();
    held.erase(it);
  }
  void fail(const std::string& id, std::exception_ptr error) {
    auto it = held.find(id);
    ASSERT_NE(it, held.end()) << id;
    it->second.reject(error);
    held.erase(it);
  }
  // Each call appends one outcome, so three calls script three starts.
  template <typename E, typename... A>
  void script(const std::string& id, A... args) {
    scripts[id].push_back(std::make_exception_ptr(E(args...)));
  }
  void succeed(const std::string& id) { scripts[id].push_back(nullptr); }

  // In order of starting, with a retried id appearing again. Nothing clears the list, so a test
  // that needs a fresh count makes a new FakeDownloader.
  std::vector<std::string> started;
  std::vector<MediaDownloadJob> jobs;
  std::vector<std::string> interrupted;
  std::map<std::string, async::Completion<void>> held;
  std::map<std::string, std::deque<std::exception_ptr>> scripts;

 private:
  std::shared_ptr<playback::OfflineCacheFigures> figures_;
};

// The same user id that ends the preference keys used below, such as downloads.wifi_only.u1.
async::Task<std::optional<std::string>> signedIn() { co_return std::optional<std::string>("u1"); }

class DownloadWorkerTest : public ::testing::Test {
 protected:
  // The directories are replaced before the preferences are opened, so everything stored lands in
  // dir_. Wi-Fi-only is switched on for u1, which is what makes the mobile link in later tests
  // hold downloads back. The offline media state belongs to the process, so it is reset here and
  // again in the destructor.
  DownloadWorkerTest() {
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir_.file("support"), dir_.file("cache")));
    prefs_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    settings_ = std::make_shared<playback::SharedDownloadSettings>([] { return signedIn(); }, prefs_);
    prefs_->setBool("downloads.wifi_only.u1", true);
    server_.on("GET", "/api/v1/health", corvanta::test::ScriptedResponse::json(200, "{}"));
    fake_ = std::make_shared<FakeDownloader>(dir_.file("media"));
    downloader_ = fake_;
    offline_media::test::startOfflineMediaAfresh();
  }
  ~DownloadWorkerTest() override {
    // The container goes first and the loop is drained next, so work that the worker left behind
    // ends while the directories still point into dir_.
    container_.reset();
    corvanta::test::drainMainLoop();
    offline_media::test::startOfflineMediaAfresh();
    storage::AppDirectories::resetCurrent();
  }

  // Without a downloader of the test's own: the process's, over the offline media cache.
  DownloadWorker& start() {
    // A second call after container_.reset() plays a restarted program: new providers over the
    // same files, preferences and server. extraOverrides_ is copied rather than moved so that it
    // is still there for that call.
    std::vector<state::Override> overrides = extraOverrides_;
    std::vector<state::Override> own{
        downloadTelemetryProvider.overrideWithValue(std::shared_ptr<DownloadTelemetry>(telemetry_)),
        playback::downloadSettingsProvider.overrideWithValue(settings_),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(link_)),
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<FakeTokens>())),
        downloadWorkerProvider.overrideWith([this](state::Ref& ref) {
          // Both sources are looked up at each probe, so a test can change the free space after
          // start().
          playback::FreeBytesProbe probe = [this](std::string directory) {
            return freeBytes(freeBytesProbe_ ? freeBytesProbe_(directory) : freeBytes_);
          };
          return std::make_unique<DownloadWorker>(ref, probe);
        }),
    };
    overrides.insert(overrides.end(), own.begin(), own.end());
    // With downloader_ null the provider keeps its own downloader.
    if (downloader_) overrides.push_back(mediaDownloaderProvider.overrideWithValue(downloader_));
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    keep_ = container_->listen(downloadWorkerProvider, [](const DownloadQueueView&) {});
    gate_ = container_->listen(playback::downloadsAllowedNowProvider, [](const state::AsyncValue<bool>&) {});
    // Whether downloads are allowed is worked out asynchronously. Waiting for the first value lets
    // a test's first enqueue meet a gate that is already decided.
    corvanta::test::runUntil([&] { return container_->read(playback::downloadsAllowedNowProvider).hasValue(); });
    return worker();
  }
  static async::Task<std::optional<std::int64_t>> freeBytes(std::optional<std::int64_t> bytes) { co_return bytes; }

  // Looked up again on each call, because a reference kept across container_.reset() would dangle.
  DownloadWorker& worker() { return container_->controller(downloadWorkerProvider); }
  const DownloadQueueView& view() { return container_->read(downloadWorkerProvider); }
  network::NetworkStatus status() { return container_->read(network::networkStatusControllerProvider); }

  // Returns the worker's own count: 3 for three new ids.
  int enqueue(Ids ids, std::optional<std::string> playlist = std::nullopt,
              std::map<std::string, std::int64_t> sizes = {}) {
    return corvanta::test::runTask(worker().enqueue("u1", std::move(ids), std::move(playlist), std::move(sizes))).get();
  }
  // Reads the stored queue through a DownloadQueue of its own instead of the worker's view, so it
  // also works while there is no container.
  std::vector<DownloadRequest> queued() { return corvanta::test::runTask(DownloadQueue().read("u1")).get(); }
  // Idle means that no loop is draining, not that the queue is empty: a worker held by a full
  // disk, a metered link or a pause is idle with requests left.
  void idle() {
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !worker().draining(); }));
    corvanta::test::drainMainLoop();
  }
  // Waits for at least n starts. The drain afterwards gives a surplus start time to appear, so the
  // exact lists compared later mean something.
  void startedCount(std::size_t n) { ASSERT_TRUE(corvanta::test::runUntil([&] { return fake_->started.size() >= n; })); corvanta::test::drainMainLoop(); }

  // The clock and its override come before the other members, so the clock is in place when they
  // are built and goes away after them.
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  corvanta::test::TempDir dir_;
  corvanta::test::TestHttpServer server_;
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<playback::DownloadSettings> settings_;
  std::shared_ptr<network::ManualConnectivitySource> link_ =
      std::make_shared<network::ManualConnectivitySource>(std::vector<LinkTransport>{LinkTransport::wifi});
  std::shared_ptr<RecordingTelemetry> telemetry_ = std::make_shared<RecordingTelemetry>();
  std::shared_ptr<FakeDownloader> fake_;
  std::shared_ptr<MediaDownloader> downloader_;
  // 1 TiB, far more than any request here needs.
  std::optional<std::int64_t> freeBytes_ = 1LL << 40;
  std::vector<state::Override> extraOverrides_;
  // When set, answers in place of freeBytes_.
  std::function<std::optional<std::int64_t>(std::string)> freeBytesProbe_;
  std::unique_ptr<state::ProviderContainer> container_;
  state::Subscription keep_;
  state::Subscription gate_;
};

TEST_F(DownloadWorkerTest, TwoManualDownloadsRunAtOnceAndTheThirdWaitsForASlot) {
  start();
  // All three are accepted at once; the limit of two applies to running, not to queueing.
  EXPECT_EQ(enqueue({"a", "b", "c"}), 3);
  startedCount(2);
  EXPECT_EQ(fake_->started, (Ids{"a", "b"}));
  EXPECT_EQ(view().active, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(view().queued, (Ids{"c"}));
  EXPECT_EQ(fake_->jobs[0].url, server_.url("/api/v1/telegram/media/a/content"));
  EXPECT_EQ(fake_->jobs[0].accessToken, "tok");

  // Ending the second transfer rather than the first shows that whichever slot becomes free goes
  // to "c".
  fake_->finish("b");
  startedCount(3);
  EXPECT_EQ(fake_->started.back(), "c");
  fake_->finish("a");
  fake_->finish("c");
  idle();
  EXPECT_TRUE(view().isEmpty());
  EXPECT_TRUE(queued().empty());
  // One event covers the whole run, not one per download.
  EXPECT_EQ(telemetry_->events, (Ids{"download_run count=3"}));
}

TEST_F(DownloadWorkerTest, AnAutomaticDownloadRunsOnlyAlone) {
  // A request made for a playlist on this list is an automatic one; requests without a playlist
  // are manual.
  prefs_->setStringList("downloads.playlist_updates.u1", {"pl"});
  start();
  enqueue({"m"});
  startedCount(1);
  // The fake clock stands still by itself, so without this step both requests would be made at the
  // same instant.
  clock_.advance(1s);
  enqueue({"auto"}, std::string("pl"), {{"auto", 1000}});
  corvanta::test::drainMainLoop();
  EXPECT_EQ(fake_->started, (Ids{"m"}));  // waits while the manual one runs
  enqueue({"m2"});
  corvanta::test::drainMainLoop();
  EXPECT_EQ(fake_->started, (Ids{"m"}));  // and a manual one queued behind it waits for it
  fake_->finish("m");
  startedCount(2);
  EXPECT_EQ(fake_->started.back(), "auto");
  fake_->finish("auto");
  startedCount(3);
  EXPECT_EQ(fake_->started.back(), "m2");
  fake_->finish("m2");
  idle();
  EXPECT_TRUE(queued().empty());
}

TEST_F(DownloadWorkerTest, AFullDiskBlocksAutomaticDownloadsUntilResumed) {
  prefs_->setStringList("downloads.playlist_updates.u1", {"pl"});
  // The request needs 5,000,000 + 33,554,432 = 38,554,432 bytes, and 10,000,000 are free.
  freeBytes_ = 10'000'000;  // less than the size plus the 32 MiB margin
  start();
  enqueue({"auto"}, std::string("pl"), {{"auto", 5'000'000}});
  idle();
  EXPECT_TRUE(fake_->started.empty());
  EXPECT_TRUE(view().spaceBlocked);
  EXPECT_TRUE(worker().waiting());
  EXPECT_EQ(queued().size(), 1u);
  // Holding everything: a manual request waits as well, and time alone does not help.
  enqueue({"manual"});
  clock_.advance(10min);
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(fake_->started.empty());

  freeBytes_ = 1LL << 40;
  corvanta::test::runTask(worker().resume("u1")).get();
  // Nothing runs: one loop takes the automatic request, the other the manual one.
  startedCount(2);
  EXPECT_FALSE(view().spaceBlocked);
  EXPECT_EQ(fake_->started, (Ids{"auto", "manual"}));

  // Space running out while it writes: blocked again; both requests stay.
  freeBytes_ = 0;
  // The fake calls beforeWrite once it is let go, and the probe now answers 0. The block therefore
  // comes from the check during the transfer, not from the one before it.
  fake_->finish("auto");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().spaceBlocked; }));
  fake_->finish("manual");
  idle();
  EXPECT_EQ(queued().size(), 2u);

  // A request whose playlists all stopped downloading is dropped without a transfer.
  prefs_->setStringList("downloads.playlist_updates.u1", {});
  fake_->succeed("manual");
  corvanta::test::runTask(worker().resume("u1")).get();
  idle();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(fake_->started, (Ids{"auto", "manual", "manual"}));
}

TEST_F(DownloadWorkerTest, OtherFailuresRetryAfterFourAndEightSecondsThenFail) {
  start();
  // Three failures are as many as the worker allows before it gives up.
  for (int i = 0; i < 3; ++i) fake_->script<MediaTransferException>("x", 500, std::string("server error"));
  enqueue({"x"});
  // The loop sleeps once the failure is on record. The file can show the failure before the loop
  // has resumed from writing it, so wait for the sleep itself before moving the clock.
  auto recorded = [&](std::int64_t attempts) {
    ASSERT_TRUE(corvanta::test::runUntil([&] {
      return !queued().empty() && queued()[0].attempts() == attempts && clock_.pendingTimers() > 0;
    }));
    corvanta::test::drainMainLoop();
  };
  recorded(1);
  // One millisecond before the shortest possible delay nothing may start. The two steps add up to
  // 6 s, the longest delay after a first failure.
  clock_.advance(4s - 1ms);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(fake_->started.size(), 1u);
  clock_.advance(2s + 1ms);  // 4 s plus at most 2 s
  startedCount(2);
  recorded(2);
  clock_.advance(8s - 1ms);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(fake_->started.size(), 2u);
  // The second delay is 8 s plus at most 4 s: 7.999 s and 4.001 s make the full 12 s.
  clock_.advance(4s + 1ms);
  startedCount(3);
  idle();
  // A request that has used up its attempts stays in the queue, marked failed, so the user can
  // still see and retry it.
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].state(), DownloadQueueState::failed);
  EXPECT_EQ(queued()[0].attempts(), 3);
  EXPECT_EQ(view().failed, (Ids{"x"}));
  EXPECT_EQ(telemetry_->events, (Ids(3, "download_failed reason=error")));
  // No timer is left, so no further automatic retry is pending.
  EXPECT_EQ(clock_.pendingTimers(), 0u);

  // The user's retry starts it afresh.
  fake_->scripts["x"] = {nullptr};
  corvanta::test::runTask(worker().retry("u1", {"x"})).get();
  idle();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(telemetry_->events.back(), "download_run count=1");
}

TEST_F(DownloadWorkerTest, NetworkFailuresBackOffWithoutCountingAgainstTheRequest) {
  start();
  enqueue({"n"});
  std::size_t starts = 1;
  // The delay doubles from 2 s and stops growing at 32 s, which is why 32 appears twice. Unlike
  // the retry delays above, these have no random part, so each start is expected exactly on time.
  for (auto delay : {2s, 4s, 8s, 16s, 32s, 32s}) {
    startedCount(starts);
    fake_->fail("n", std::make_exception_ptr(network::SocketException("reset", "url")));
    ASSERT_TRUE(corvanta::test::runUntil([&] { return worker().waiting(); }));
    // Waiting until the status is online again leaves the delay as the one thing that holds the
    // download back.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return status() == network::NetworkStatus::online; }));
    corvanta::test::drainMainLoop();
    clock_.advance(delay - 1ms);
    corvanta::test::drainMainLoop();
    EXPECT_EQ(fake_->started.size(), starts) << delay.count();
    clock_.advance(1ms);
    ++starts;
  }
  startedCount(starts);
  ASSERT_EQ(queued().size(), 1u);
  // Six network failures and still no attempt counted, so a bad connection cannot push a request
  // into the failed state.
  EXPECT_EQ(queued()[0].attempts(), 0);
  // A completed download brings the next delay back to 2 s.
  fake_->finish("n");
  idle();
  // "k" fails once and then succeeds. Moving the clock by 2 s is enough to reach its second start,
  // although the delay before it had grown to 32 s.
  fake_->script<network::SocketException>("k", std::string("reset"), std::string("url"));
  fake_->succeed("k");
  enqueue({"k"});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return worker().waiting(); }));
  clock_.advance(2s);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return queued().empty(); }));
  // starts is 7 by now, and "k" adds a failed and a successful start, which makes 9.
  EXPECT_EQ(fake_->started.size(), starts + 2);
  // Six failures of "n" and one of "k".
  EXPECT_EQ(std::count(telemetry_->events.begin(), telemetry_->events.end(), "download_failed reason=offline"), 7);
}

TEST_F(DownloadWorkerTest, CancellingARunningDownloadRemovesItAndTheNextOneStarts) {
  start();
  enqueue({"a", "b", "c"});
  startedCount(2);
  // Cancelling interrupts the transfer and removes its request, and the freed slot goes to "c".
  corvanta::test::runTask(worker().cancel("u1", {"a"})).get();
  startedCount(3);
  EXPECT_EQ(fake_->interrupted, (Ids{"a"}));
  EXPECT_EQ(fake_->started.back(), "c");
  EXPECT_EQ(view().active, (std::set<std::string>{"b", "c"}));
  EXPECT_EQ(queued().size(), 2u);
  // The pause has to interrupt "b" and "c" itself: the test does not finish them, so idle() could
  // not succeed otherwise.
  worker().pause();
  idle();
  EXPECT_EQ(queued().size(), 2u);  // interrupted by the pause: still queued
  EXPECT_TRUE(worker().stopped());
}

TEST_F(DownloadWorkerTest, TheWifiOnlyGateHoldsDownloadsOnAMeteredLink) {
  start();
  enqueue({"a"});
  startedCount(1);
  // The link turns metered: the transfer is withdrawn and the request stays.
  link_->report({LinkTransport::mobile});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !fake_->interrupted.empty(); }));
  idle();
  EXPECT_TRUE(worker().waiting());
  EXPECT_EQ(queued().size(), 1u);
  // Being held back by the gate does not count as an attempt.
  EXPECT_EQ(queued()[0].attempts(), 0);
  // Scripted before the link changes, because the worker starts again by itself and an unscripted
  // transfer would stay open.
  fake_->succeed("a");
  // Ethernet passes the Wi-Fi-only setting as well. No resume() is needed; the change of link is
  // enough.
  link_->report({LinkTransport::ethernet});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return fake_->started.size() == 2; }));
  idle();
  EXPECT_TRUE(queued().empty());
}

TEST_F(DownloadWorkerTest, QueuedDownloadsResumeAfterARestart) {
  start();
  enqueue({"a", "b", "c"});
  startedCount(2);
  container_.reset();  // the process ends with transfers running
  corvanta::test::drainMainLoop();
  // Running requests stay in the stored queue until they complete, so all three are still there,
  // not just the waiting "c".
  EXPECT_EQ(queued().size(), 3u);

  // A new fake starts with an empty record, so the list below shows what the second run did and
  // nothing else.
  fake_ = std::make_shared<FakeDownloader>(dir_.file("media"));
  downloader_ = fake_;
  for (const char* id : {"a", "b", "c"}) fake_->succeed(id);
  start();
  // Starting alone does not bring the stored queue back. It is picked up once resume() names the
  // user.
  EXPECT_TRUE(view().isEmpty());
  corvanta::test::runTask(worker().resume("u1")).get();
  idle();
  EXPECT_EQ(fake_->started, (Ids{"a", "b", "c"}));
  EXPECT_TRUE(queued().empty());
}

// The running program's worker follows the signed-in user.
class DownloadWorkerSessionTest : public DownloadWorkerTest {
 protected:
  DownloadWorkerSessionTest() {
    // The session lasts one hour on the fake clock, so the restored sign-in counts as current for
    // the whole test.
    sessions_->session = authentication::authtest::sessionFor("u1");
    sessions_->session->expiresAt =
        time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(clock_.now() + 1h));
    authentication::AuthServices services;
    services.store = sessions_;
    services.repository = repo_;
    services.qr = repo_;
    services.coordinator = std::make_shared<authentication::SessionRefreshCoordinator>();
    services.deviceIds = std::make_shared<authentication::DeviceIdentityStore>(prefs_);
    services.wipe = std::make_shared<authentication::LocalDataWipe>(std::vector<authentication::LocalDataWipe::Entry>{});
    auto playback = std::make_shared<authentication::authtest::RecordingPlayback>();
    playback->log = &log_;
    repo_->log = &log_;
    services.playback = playback;
    // The services are captured by value because the controller is created later, in start(), when
    // this constructor's locals are gone. Adding the override here puts it in place before that
    // call.
    extraOverrides_.push_back(authentication::authControllerProvider.overrideWith(
        [services](state::Ref&) { return std::make_unique<authentication::AuthController>(services); }));
  }
  std::shared_ptr<authentication::authtest::MemoryStore> sessions_ =
      std::make_shared<authentication::authtest::MemoryStore>();
  std::shared_ptr<authentication::authtest::ScriptedRepository> repo_ =
      std::make_shared<authentication::authtest::ScriptedRepository>();
  std::vector<std::string> log_;
};

TEST_F(DownloadWorkerSessionTest, ResumesForTheRestoredUserAndStopsAtSignOut) {
  // Written straight to the stored queue before any worker exists, as an earlier run would have
  // left it.
  corvanta::test::runTask(DownloadQueue().add("u1", {"a"}, std::nullopt, {})).get();
  start();
  // Built after start(), since it works on the container, and destroyed at the end of the test,
  // before the fixture drops that container.
  DownloadWorkerSession session(*container_);
  startedCount(1);  // the queue left by the last run goes on without anyone asking
  EXPECT_EQ(session.userId(), std::optional<std::string>("u1"));
  EXPECT_EQ(fake_->started, (Ids{"a"}));

  auto& auth = container_->controller(authentication::authControllerProvider);
  corvanta::test::runTask(auth.signOut()).get();
  // Signing out reaches the session through its own subscription, so the test waits for the user
  // to be gone before it looks at the transfers.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !session.userId(); }));
  EXPECT_EQ(fake_->interrupted, (Ids{"a"}));  // the old account's transfer does not run on
  corvanta::test::drainMainLoop();
  EXPECT_EQ(queued().size(), 1u);  // and waits in its owner's queue for the next sign-in
}

TEST_F(DownloadWorkerSessionTest, ComingBackToTheForegroundResumesAStoppedQueue) {
  corvanta::test::runTask(DownloadQueue().add("u1", {"a"}, std::nullopt, {})).get();
  start();
  DownloadWorkerSession session(*container_);
  startedCount(1);
  worker().pause();
  idle();
  ASSERT_TRUE(worker().stopped());

  // Scripted before the return to the front, because that restarts the download and an unscripted
  // one would be held open.
  fake_->succeed("a");
  // Iconified and shown again: one return to the front.
  auto& lifecycle = container_->controller(platform::appLifecycleProvider);
  lifecycle.moveTo(platform::AppLifecycleState::paused);
  lifecycle.moveTo(platform::AppLifecycleState::resumed);
  // One start before the pause and one after it.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return fake_->started.size() == 2; }));
  idle();
  EXPECT_FALSE(worker().stopped());
  EXPECT_TRUE(queued().empty());
}

// The error mapping keeps what the worker tells apart.
TEST(CacheMediaDownloaderErrors, CacheErrorsBecomeDownloadErrors) {
  // Both namespaces have exceptions of the same names. Those qualified with offline_media go in,
  // and the unqualified ones expected below are this namespace's own. The generic parameter keeps
  // the concrete type, so nothing is sliced.
  auto mapped = [](auto error) { return toDownloadError(std::make_exception_ptr(error)); };
  auto throttled = mapped(offline_media::MediaRateLimitedException(120s));
  // An exception of another type passes the catch and fails the test.
  try {
    std::rethrow_exception(throttled);
  } catch (const MediaRateLimitedException& e) {
    EXPECT_EQ(e.retryAfter(), 120s);
  }
  EXPECT_THROW(std::rethrow_exception(mapped(offline_media::OfflineMediaGoneException())), OfflineMediaGoneException);
  EXPECT_THROW(std::rethrow_exception(mapped(offline_media::MeteredNetworkException())), MeteredNetworkException);
  EXPECT_THROW(std::rethrow_exception(mapped(offline_media::DownloadInterruptedException())),
               DownloadInterruptedException);
  try {
    // Status and text both survive the mapping, even for a 206 that went wrong after the headers
    // had arrived.
    std::rethrow_exception(mapped(offline_media::MediaHttpException("Media length changed while downloading", 206)));
  } catch (const MediaTransferException& e) {
    EXPECT_EQ(e.status(), 206);
    EXPECT_STREQ(e.what(), "Media length changed while downloading");
  }
  // An unauthorized reply has no type of its own on this side; it arrives as a plain transfer
  // failure.
  EXPECT_THROW(std::rethrow_exception(mapped(offline_media::MediaUnauthorizedException())), MediaTransferException);
  // Time-outs and socket errors stay network failures.
  EXPECT_TRUE(network::isNetworkFailure(
      mapped(offline_media::MediaTimeoutException(30s, "Download ended before the advertised length"))));
  EXPECT_TRUE(network::isNetworkFailure(mapped(network::SocketException("reset", "url"))));
}

// The same worker through the offline media cache's real transfers, against loopback HTTP.
class DownloadWorkerCacheTest : public DownloadWorkerTest {
 protected:
  // With the pointer null, start() leaves the downloader provider alone and the worker uses the
  // real cache.
  DownloadWorkerCacheTest() { downloader_ = nullptr; }

  static std::string path(const std::string& id) { return "/api/v1/telegram/media/" + id + "/content"; }
  // Relative to dir_. While a transfer is unfinished its bytes are in the same name with ".part"
  // added.
  std::string mediaFile(const std::string& id) { return "support/offline-media/u1/" + id + ".media"; }
  // The first answer is `first`; every later one serves the rest of `body` from the asked range.
  void serveResumable(const std::string& id, std::string body, corvanta::test::ScriptedResponse first) {
    // Shared, because the handler outlives this function and its copies must count together.
    auto calls = std::make_shared<int>(0);
    server_.onHandler("GET", path(id), [calls, body, first](const corvanta::test::RecordedRequest& request) {
      if ((*calls)++ == 0) return first;
      corvanta::test::ScriptedResponse r;
      r.contentType = "audio/mpeg";
      const std::string range = request.header("range");
      if (range.rfind("bytes=", 0) != 0) {
        r.body = body;
        return r;
      }
      // stoul stops at the dash, so "bytes=40000-" gives 40000. For a body of 100000 bytes the
      // reply then carries "bytes 40000-99999/100000".
      const std::size_t from = std::stoul(range.substr(6));
      r.status = 206;
      r.body = body.substr(from);
      r.headers["Content-Range"] =
          "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size());
      return r;
    });
  }
  // A repeating alphabet instead of a constant, so a partial file joined at the wrong offset
  // differs from the body, unless it is off by a multiple of 26.
  static std::string bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + i % 26);
    return out;
  }
};

TEST_F(DownloadWorkerCacheTest, GoneMediaLeaveTheQueueAndThrottlingHoldsEverything) {
  server_.on("GET", path("ok"), corvanta::test::ScriptedResponse::json(200, "bytes"));
  server_.on("GET", path("g404"), corvanta::test::ScriptedResponse::json(404, "{}"));
  server_.on("GET", path("g410"), corvanta::test::ScriptedResponse::json(410, "{}"));
  auto throttled = corvanta::test::ScriptedResponse::json(429, "{}");
  throttled.headers["Retry-After"] = "120";
  // The first request is throttled and the next one succeeds.
  server_.onSequence("GET", path("slow"), {throttled, corvanta::test::ScriptedResponse::json(200, "later")});
  start();
  enqueue({"ok", "g404", "g410"});
  idle();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(dir_.read(mediaFile("ok")), "bytes");
  // The partial file must be gone once the media is complete.
  EXPECT_FALSE(dir_.exists(mediaFile("ok") + ".part"));
  const auto& ok = server_.requests().front();
  EXPECT_EQ(ok.header("authorization"), "Bearer tok");
  EXPECT_EQ(ok.header("x-request-id").size(), 32u);
  // 404 and 410 are treated alike: each drops its request and reports it once as gone.
  EXPECT_EQ(std::count(telemetry_->events.begin(), telemetry_->events.end(), "download_failed reason=gone"), 2);

  enqueue({"slow"});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return worker().waiting(); }));
  idle();
  enqueue({"late"});  // nothing starts while throttled, whatever else happens
  server_.on("GET", path("late"), corvanta::test::ScriptedResponse::json(200, "late"));
  // A change of link restarts a worker held by the metered gate, so it is tried here to show that
  // it does not cut the throttling short.
  link_->report({LinkTransport::ethernet});
  clock_.advance(119s);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(server_.count("GET", path("slow")), 1u);
  EXPECT_EQ(server_.count("GET", path("late")), 0u);
  EXPECT_EQ(queued().size(), 2u);
  // 119 s and 1 s make the 120 s of Retry-After. Both requests then run without another call from
  // the test.
  clock_.advance(1s);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return queued().empty(); }));
  EXPECT_EQ(dir_.read(mediaFile("slow")), "later");
  EXPECT_EQ(dir_.read(mediaFile("late")), "late");
  // Throttling is not reported as an error.
  EXPECT_EQ(std::count(telemetry_->events.begin(), telemetry_->events.end(), "download_failed reason=error"), 0);
}

TEST_F(DownloadWorkerCacheTest, OnAMeteredLinkTheCachesGateHoldsDownloadsUntilWifi) {
  server_.on("GET", path("w"), corvanta::test::ScriptedResponse::json(200, "wifi"));
  // Metered before the worker starts, so the gate is closed from the beginning and there is no
  // running transfer to interrupt.
  link_->report({LinkTransport::mobile});
  start();
  enqueue({"w"});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return worker().waiting(); }));
  idle();
  // Nothing reached the server, no attempt was counted and no failure was reported: the request is
  // simply waiting.
  EXPECT_EQ(server_.count("GET", path("w")), 0u);
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].attempts(), 0);
  EXPECT_TRUE(telemetry_->events.empty());

  link_->report({LinkTransport::wifi});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return queued().empty(); }));
  EXPECT_EQ(dir_.read(mediaFile("w")), "wifi");
}

TEST_F(DownloadWorkerCacheTest, ALostConnectionBacksOffAndTheNextRunResumesThePartial) {
  const std::string body = bytes(100000);
  auto broken = corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::broken, body);
  // The connection breaks after 40,000 of the 100,000 bytes.
  broken.breakAfter = 40000;
  serveResumable("n", body, broken);
  start();
  enqueue({"n"});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return worker().waiting(); }));
  idle();
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].attempts(), 0);  // the network's fault, not the request's
  EXPECT_EQ(telemetry_->events, (Ids{"download_failed reason=offline"}));
  // Measured on disk instead of assumed to be 40000, because the part written before the break may
  // be shorter. The range asked for later has to start exactly here.
  const auto kept = dir_.read(mediaFile("n") + ".part").size();
  EXPECT_GT(kept, 0u);

  ASSERT_TRUE(corvanta::test::runUntil([&] { return status() == network::NetworkStatus::online; }));
  // 2 s is the first delay after a network failure.
  clock_.advance(2s);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return queued().empty(); }));
  EXPECT_EQ(server_.requests().back().header("range"), "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(dir_.read(mediaFile("n")), body);
}

TEST_F(DownloadWorkerCacheTest, ADownloadCutByARestartResumesWhereItStopped) {
  const std::string body = bytes(200000);
  auto slow = corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::slow, body);
  // 200,000 bytes in pieces of 2,000 make 100 chunks, 10 ms apart, so the body takes about a
  // second and the test can stop it midway.
  slow.chunkSize = 2000;
  slow.chunkDelay = 10ms;
  serveResumable("r", body, slow);
  start();
  enqueue({"r"});
  const std::string part = mediaFile("r") + ".part";
  // At least three chunks are on disk before the restart.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dir_.exists(part) && dir_.read(part).size() >= 6000; }));
  container_.reset();  // the process ends with the transfer running
  // The transfer belongs to the cache rather than to the container, so it may go on for a moment.
  // Until it has stopped, the partial file could still grow and the size read next would be wrong.
  ASSERT_TRUE(corvanta::test::runUntil([] { return !offline_media::OfflineMediaCache::transferRunning({"u1", "r"}); }));
  const auto kept = dir_.read(part).size();
  // Guards the test itself: a transfer that was already complete would leave nothing to resume.
  ASSERT_LT(kept, body.size());
  EXPECT_EQ(queued().size(), 1u);

  start();
  corvanta::test::runTask(worker().resume("u1")).get();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return queued().empty(); }));
  // One request before the restart and one after it.
  EXPECT_EQ(server_.count("GET", path("r")), 2u);
  EXPECT_EQ(server_.requests().back().header("range"), "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(dir_.read(mediaFile("r")), body);
  EXPECT_FALSE(dir_.exists(part));
}

TEST_F(DownloadWorkerCacheTest, AFullDiskStopsAnAutomaticDownloadWhileItWrites) {
  prefs_->setStringList("downloads.playlist_updates.u1", {"pl"});
  server_.on("GET", path("auto"), corvanta::test::ScriptedResponse::json(200, bytes(1000)));
  // The check before the transfer still finds room; the one the cache runs before writing does not.
  auto probes = std::make_shared<int>(0);
  start();
  freeBytesProbe_ = [probes](std::string) -> std::optional<std::int64_t> {
    // The first probe finds 1 TiB. Later ones find 1,000 bytes, too few for the 1,000 of the
    // request plus the 32 MiB margin.
    return (*probes)++ == 0 ? std::optional<std::int64_t>(1LL << 40) : std::optional<std::int64_t>(1000);
  };
  enqueue({"auto"}, std::string("pl"), {{"auto", 1000}});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().spaceBlocked; }));
  idle();
  // Exactly one check before the transfer and one before writing. Another probe added to the
  // worker would change this count.
  EXPECT_EQ(*probes, 2);
  // The server was asked, so the download had begun, but no media file may remain from it.
  EXPECT_EQ(server_.count("GET", path("auto")), 1u);
  EXPECT_TRUE(worker().waiting());
  EXPECT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].attempts(), 0);
  EXPECT_FALSE(dir_.exists(mediaFile("auto")));

  // Room alone is not relied on: resume() follows, as after any full disk in these tests.
  freeBytesProbe_ = [](std::string) -> std::optional<std::int64_t> { return 1LL << 40; };
  corvanta::test::runTask(worker().resume("u1")).get();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return queued().empty(); }));
  EXPECT_FALSE(view().spaceBlocked);
  EXPECT_EQ(dir_.read(mediaFile("auto")).size(), 1000u);
}

}  // namespace
}  // namespace corvanta::downloads
