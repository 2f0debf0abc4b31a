/*
 * Builds a provider container in which the playlist items, the link and, unless switched off, the
 * download services come from the test, then waits until the signed-in session exists. A test
 * first fills items_ and services_, then calls start(), then holds the providers it will look at
 * with keepUpdates() and keepWait(). Calls made through updates() end in FakeDownloadServices,
 * which answers from plain fields and appends lines to one log, so a test can compare the exact
 * order of steps. The fields are read when a call arrives and can change after start(), but the
 * services_ pointer itself is copied by start() and has to be replaced before it.
 */
#pragma once

// The automatic downloads and "keep offline" over fakes of the offline media, the offline library,
// the queue, the worker and the stored playlists, in a real container with a real sign-in of "u1".
// The test drives the entries of each playlist, whether automatic downloads are allowed, and the link.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "core/storage/preferences.h"
#include "features/authentication/application/auth_controller.h"
#include "features/downloads/application/download_telemetry.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/download_settings_gates.h"
#include "features/playlists/application/playlist_download_updates.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playlists/application/playlists_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playlists::test {

// The entry id is derived from the media id, so "m1" gives entry "e-m1" titled "Song m1", and two
// calls with the same media id give the same entry id. A size of nullopt means that the size is
// not known, which is a different input from a size of 0.
inline PlaylistItem downloadEntry(const std::string& mediaId, std::optional<std::int64_t> size, bool available = true,
                                  std::optional<std::int64_t> duration = std::nullopt) {
  return PlaylistItem({.id = "e-" + mediaId,
                       .media = library::MediaItem({.id = mediaId, .chatId = 1, .title = "Song " + mediaId,
                                                    .sizeBytes = size, .durationSeconds = duration}),
                       .isAvailable = available});
}

// Being queued by hand and being queued for playlists are set independently, because a run has to
// tell the two apart from a request that belongs to some other playlist.
inline downloads::DownloadRequest queuedRequest(const std::string& mediaId, bool manual,
                                               std::vector<std::string> playlists = {},
                                               downloads::DownloadQueueState state = downloads::DownloadQueueState::queued) {
  return downloads::DownloadRequest({.mediaId = mediaId, .manual = manual, .playlists = std::move(playlists),
                                     .state = state});
}

// Records every step in `log` ("fits m1", "upsert m1", "pin m1", "enqueue m1 for p1 size 100", ...).
class FakeDownloadServices final : public PlaylistDownloadServices {
 public:
  // The user id is ignored here and in the other methods, so the notifier of another user reads
  // the same set.
  async::Task<std::set<std::string>> readPlaylists(std::string) override { co_return stored; }
  async::Task<void> writePlaylists(std::string, std::set<std::string> ids) override {
    // Thrown before anything changes, so a failed write leaves both the stored set and the log as
    // they were.
    if (failWrites) throw std::runtime_error("disk full");
    stored = ids;
    log.push_back("write " + std::to_string(ids.size()));
    co_return;
  }
  async::Task<std::vector<downloads::DownloadRequest>> readQueue(std::string) override {
    // Counted before the gate, so a read that is still being held already shows up in the count.
    ++queueReads;
    // With a gate set, a test can hold a run at this point and act while it is under way. The
    // queue is copied after the gate, so changes made during the wait are part of the answer.
    co_await authentication::authtest::pass(queueGate);
    co_return queue;
  }
  std::optional<std::string> cachedFile(const std::string&, const std::string& mediaId) override {
    // The path is made up and no file is created for it; what matters to a run is that there is a
    // value.
    if (cached.count(mediaId)) return "/cache/" + mediaId + ".media";
    return std::nullopt;
  }
  async::Task<bool> fits(std::string, std::string mediaId, std::int64_t) override {
    // Logged before the answer, so a medium that is refused for lack of room still leaves its
    // "fits" line.
    log.push_back("fits " + mediaId);
    co_return !noRoom.count(mediaId);
  }
  async::Task<void> upsertAll(std::string, std::vector<library::MediaItem> items) override {
    // Fails ahead of the logging, so the failing step itself is absent from the log.
    if (failing == "upsert") throw std::runtime_error("store broken");
    for (const auto& item : items) log.push_back("upsert " + item.id());
    co_return;
  }
  async::Task<void> pin(std::string, std::set<std::string> ids) override {
    for (const auto& id : ids) log.push_back("pin " + id);
    co_return;
  }
  // Logs one line per id, with the playlist and the size added when they are given. With ids {m1},
  // playlist p1 and sizes {m1: 100} the line is "enqueue m1 for p1 size 100" and the result is 1.
  // Nothing is added to `queue`, so a later readQueue() still answers with what the test put
  // there.
  async::Task<int> enqueue(std::string, std::vector<std::string> ids, std::optional<std::string> playlistId,
                           std::map<std::string, std::int64_t> sizes) override {
    if (failing == "enqueue") throw std::runtime_error("queue refused");
    int added = 0;
    for (const auto& id : ids) {
      std::string line = "enqueue " + id;
      if (playlistId) line += " for " + *playlistId;
      if (sizes.count(id)) line += " size " + std::to_string(sizes.at(id));
      log.push_back(line);
      ++added;
    }
    co_return added;
  }
  async::Task<void> stopPlaylist(std::string, std::string playlistId) override {
    log.push_back("stop " + playlistId);
    co_return;
  }

  // Serves as the disk: readPlaylists() answers from it and writePlaylists() replaces it.
  std::set<std::string> stored;
  std::vector<downloads::DownloadRequest> queue;
  std::set<std::string> cached;
  // Media ids for which fits() answers false.
  std::set<std::string> noRoom;
  // Names the step that throws, "upsert" or "enqueue"; the other steps do not look at it.
  std::string failing;
  bool failWrites = false;
  int queueReads = 0;
  std::shared_ptr<authentication::authtest::Gate> queueGate;
  std::vector<std::string> log;
};

// Whether automatic downloads may run, as the test sets it.
class AllowedFlag final : public state::Controller<bool> {
 public:
  // Starts as allowed, so a test that does not care about the gate needs no setup.
  AllowedFlag() : Controller(true) {}
  void set(bool allowed) { setState(allowed); }
};
inline const state::ControllerProvider<AllowedFlag> testAutomaticAllowedProvider(
    [](state::Ref&) { return std::make_unique<AllowedFlag>(); });

// Gives the same fixed token for current and refresh, so the real download code can run without a
// token exchange.
class DownloadTestTokens final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { co_return "tok"; }
  async::Task<std::string> refresh() override { co_return "tok"; }
};

// Drops each event, so downloads in a test report nothing.
class SilentPlaylistDownloadTelemetry final : public downloads::DownloadTelemetry {
 public:
  void track(const std::string&, const downloads::TelemetryProperties&) override {}
};

class PlaylistDownloadFixture : public testing::Test {
 public:  // the cases of a table arrange through it
  // dir_ is declared before prefs_, so the directory exists when the file is opened and outlives
  // the preferences.
  PlaylistDownloadFixture() { prefs_ = storage::Preferences::openSync(dir_.file("prefs.json")); }
  ~PlaylistDownloadFixture() override {
    // Subscriptions go before the container they point into. The loop is drained last but still
    // inside the destructor body, so that callbacks already posted run while items_, services_ and
    // the other fields exist.
    subscriptions_.clear();
    container_.reset();
    corvanta::test::drainMainLoop();
  }

  // Can be called again within one test once subscriptions_ and container_ have been cleared.
  // Whatever the overrides capture, such as services_ and link_, is taken at this moment.
  void start(std::vector<state::Override> extra = {}) {
    authentication::AuthServices services = signedInAuthServices("u1", prefs_);
    auto connectivity = link_;
    std::vector<state::Override> overrides{
        authentication::authControllerProvider.overrideWith(
            [services](state::Ref&) { return std::make_unique<authentication::AuthController>(services); }),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(connectivity, playlistsNoProbe);
        }),
        playlistItemsProvider.overrideWith([this](state::Ref&, const std::string& id) { return itemsOf(this, id); }),
    };
    // With fakeServices_ off neither override is added, and the real services and the real gate
    // are used.
    if (fakeServices_) {
      overrides.push_back(
          playlistDownloadServicesProvider.overrideWithValue(std::shared_ptr<PlaylistDownloadServices>(services_)));
      // Watching the flag, instead of reading it once, is what makes a later set() on the flag
      // reach everyone who listens to this gate.
      overrides.push_back(playback::automaticDownloadsAllowedNowProvider.overrideWith([](state::Ref& ref) {
        return state::AsyncValue<bool>::data(ref.watch(testAutomaticAllowedProvider));
      }));
    }
    overrides.insert(overrides.end(), extra.begin(), extra.end());
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    subscriptions_.push_back(container_->listen(authentication::authControllerProvider, [](const auto&) {}));
    // Sign-in finishes asynchronously, and a notifier asked earlier would find no session. A
    // failed assertion here returns from start() alone, so the calling test still goes on.
    ASSERT_TRUE(corvanta::test::runUntil([this] {
      const auto* auth = container_->read(authentication::authControllerProvider).valueOrNull();
      return auth && auth->session;
    }));
  }

  // The entries the items provider gives for `id` (a failure when none are set).
  static async::Task<std::vector<PlaylistItem>> itemsOf(PlaylistDownloadFixture* self, std::string id) {
    // Counted before the lookup, so failed loads count as well. An id that is absent from items_
    // fails, while an id with an empty list loads as a playlist without entries.
    ++self->itemLoads_[id];
    auto found = self->items_.find(id);
    if (found == self->items_.end()) throw std::runtime_error("playlist gone");
    co_return found->second;
  }

  // The container owns the notifier, so the reference must not be kept past a reset of the
  // container or a disposal of the provider.
  PlaylistDownloadUpdates& updates(const std::string& user = "u1") {
    return container_->controller(playlistDownloadUpdatesProvider(user));
  }
  // Keeps the user's notifier alive and waits for its set.
  void keepUpdates(const std::string& user = "u1") {
    // The subscription is kept in the fixture so that the notifier is not dropped between two
    // calls; the wait then covers the first load of the stored set.
    subscriptions_.push_back(container_->listen(playlistDownloadUpdatesProvider(user), [](const auto&) {}));
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !container_->read(playlistDownloadUpdatesProvider(user)).isLoading(); }));
  }
  void keepWait(const std::string& playlistId) {
    subscriptions_.push_back(container_->listen(playlistDownloadWaitStatusProvider(playlistId), [](const auto&) {}));
  }
  std::optional<PlaylistDownloadWait> waitOf(const std::string& playlistId) {
    return container_->read(playlistDownloadWaitStatusProvider(playlistId));
  }
  void syncNow(const std::string& playlistId) {
    // Indexing items_ creates an empty list for an id that has none, after which itemsOf() no
    // longer fails for that id. The outcome of the run is not checked here; tests look at the log
    // and the wait instead.
    corvanta::test::runTask(updates().sync(playlistId, items_[playlistId]));
  }
  void goOffline() {
    // The drain lets the container take in the lost link before the test's next step.
    link_->report({network::LinkTransport::none});
    corvanta::test::drainMainLoop();
  }

  // Off: the real stores, queue, worker and gates behind the automatic downloads.
  bool fakeServices_ = true;
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_;
  std::shared_ptr<FakeDownloadServices> services_ = std::make_shared<FakeDownloadServices>();
  std::shared_ptr<network::ManualConnectivitySource> link_ = std::make_shared<network::ManualConnectivitySource>(
      std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::map<std::string, std::vector<PlaylistItem>> items_;
  std::map<std::string, int> itemLoads_;
  std::unique_ptr<state::ProviderContainer> container_;
  // Declared after container_, so the subscriptions would also be destroyed first without the
  // explicit order in the destructor.
  std::vector<state::Subscription> subscriptions_;
};

}  // namespace corvanta::playlists::test
