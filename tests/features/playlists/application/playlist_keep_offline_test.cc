// "Keep offline" over fakes of the stores, the queue and the worker, and the readiness counts.

#include "features/playlists/application/playlist_keep_offline.h"

#include <gtest/gtest.h>

#include "core/storage/user_id_resolver.h"
#include "tests/features/playlists/application/playlist_download_test_support.h"

namespace corvanta::playlists::test {
namespace {

using Log = std::vector<std::string>;
constexpr std::int64_t kMiB = 1048576;

// The settings take a coroutine for the user, so this one finishes at its first await with a fixed
// id, the same "u1" that command() passes on.
async::Task<std::optional<std::string>> keepOfflineUser() { co_return std::optional<std::string>("u1"); }

class KeepOfflineTest : public PlaylistDownloadFixture {
 public:
  // Puts the entries of "p1" in place before the container is built, and gives it real download
  // settings backed by prefs_, so the Wi-Fi-only default is the one the settings supply.
  void startWith(std::vector<PlaylistItem> entries) {
    items_["p1"] = std::move(entries);
    auto settings = std::make_shared<playback::SharedDownloadSettings>([] { return keepOfflineUser(); }, prefs_);
    start({playback::downloadSettingsProvider.overrideWithValue(std::shared_ptr<playback::DownloadSettings>(settings))});
  }
  // Builds the command with hooks that record into the fields below. Call it after startWith(),
  // since it dereferences container_, and do not let the command outlive that container.
  PlaylistKeepOffline command() {
    PlaylistKeepOffline::Hooks hooks;
    hooks.shown = [this] { return shown_; };
    hooks.changed = [this] { ++changes_; };
    hooks.confirm = [this](KeepOfflineCost cost, bool wifiOnly) { return answer(this, cost, wifiOnly); };
    hooks.queued = [this](int count) { queued_ = count; };
    hooks.failed = [this](std::exception_ptr) { ++failures_; };
    return PlaylistKeepOffline(*container_, "u1", "p1", hooks);
  }
  // Plays the confirmation dialog. As a static coroutine with parameters it keeps its own copies
  // of self, the cost and the flag across the co_await, which a coroutine lambda would not do for
  // its captures.
  static async::Task<bool> answer(KeepOfflineTest* self, KeepOfflineCost cost, bool wifiOnly) {
    // Recorded before the wait, so a test can see that the question is open while the gate still
    // holds back the answer.
    self->asked_ = cost;
    self->askedWifiOnly_ = wifiOnly;
    co_await authentication::authtest::pass(self->dialogGate_);
    co_return self->yes_;
  }

  bool shown_ = true;
  bool yes_ = true;
  // Calls of the changed hook: a run that goes through to its end adds two, one when it becomes
  // busy and one when it stops.
  int changes_ = 0;
  int failures_ = 0;
  // Empty means that the queued hook was not called, which differs from a call with 0.
  std::optional<int> queued_;
  std::optional<KeepOfflineCost> asked_;
  bool askedWifiOnly_ = false;
  std::shared_ptr<authentication::authtest::Gate> dialogGate_;
};

TEST_F(KeepOfflineTest, RecordsPinsAndQueuesAfterAskingWhenTheCostIsHighOrUnknown) {
  struct Case {
    const char* name;
    std::vector<PlaylistItem> entries;
    std::set<std::string> cached;
    bool asks;
    std::int64_t megabytes;
    std::int64_t unknown;
    // The expected calls in order: all records, then all pins, then the queue entries for media
    // that are not cached yet.
    Log log;
    int queued;
  };
  // The cost is the sum of the sizes still to be fetched. 60 + 40 MiB reaches the limit of 100 and
  // asks, while 100 MiB less one byte does not. A missing size and a size of 0 both count as
  // unknown and ask by themselves, giving 2, and the cached 500 MiB add nothing. 150 MiB less one
  // byte is reported as 149.
  const std::vector<Case> cases{
      {"all cached: no question, nothing new",
       {downloadEntry("m1", 5), downloadEntry("m2", 5)}, {"m1", "m2"}, false, 0, 0,
       {"upsert m1", "upsert m2", "pin m1", "pin m2"}, 0},
      {"exactly 100 MiB asks",
       {downloadEntry("m1", 60 * kMiB), downloadEntry("m2", 40 * kMiB)}, {}, true, 100, 0,
       {"upsert m1", "upsert m2", "pin m1", "pin m2", "enqueue m1", "enqueue m2"}, 2},
      {"one byte less does not",
       {downloadEntry("m1", 100 * kMiB - 1)}, {}, false, 0, 0, {"upsert m1", "pin m1", "enqueue m1"}, 1},
      {"an unknown and a zero size ask, cached media cost nothing",
       {downloadEntry("m1", std::nullopt), downloadEntry("m2", 0), downloadEntry("m3", 500 * kMiB)}, {"m3"}, true, 0, 2,
       {"upsert m1", "upsert m2", "upsert m3", "pin m1", "pin m2", "pin m3", "enqueue m1", "enqueue m2"}, 2},
      {"whole megabytes, remainder dropped",
       {downloadEntry("m1", 150 * kMiB - 1)}, {}, true, 149, 0, {"upsert m1", "pin m1", "enqueue m1"}, 1},
      {"unavailable entries are left alone, repeated media count once",
       {downloadEntry("m1", 5), downloadEntry("m2", 5, false), downloadEntry("m1", 5)}, {}, false, 0, 0,
       {"upsert m1", "pin m1", "enqueue m1"}, 1},
  };
  for (const auto& c : cases) {
    // Each case gets a new fake with an empty log. The old container goes as well, so startWith()
    // builds one that uses the new fake.
    services_ = std::make_shared<FakeDownloadServices>();
    services_->cached = c.cached;
    subscriptions_.clear();
    container_.reset();
    asked_.reset();
    queued_.reset();
    startWith(c.entries);
    auto keep = command();
    corvanta::test::runTask(keep.run());
    EXPECT_EQ(asked_.has_value(), c.asks) << c.name;
    // For cases that do not ask, the megabytes and unknown columns are not compared.
    if (asked_ && c.asks) {
      EXPECT_EQ(asked_->megabytes(), c.megabytes) << c.name;
      EXPECT_EQ(asked_->unknownCount, c.unknown) << c.name;
      EXPECT_TRUE(askedWifiOnly_) << c.name << ": Wi-Fi only unless stored as off";
    }
    EXPECT_EQ(services_->log, c.log) << c.name;
    // With everything cached the hook is still called, with 0; a cancelled run leaves queued_
    // empty instead.
    EXPECT_EQ(queued_, c.queued) << c.name;
    EXPECT_FALSE(keep.keepingOffline()) << c.name;
  }
}

TEST_F(KeepOfflineTest, ASecondPressWaitsForNothingAndCancellingChangesNothing) {
  // The unknown size makes sure that the dialog is asked for.
  startWith({downloadEntry("m1", std::nullopt)});
  dialogGate_ = std::make_shared<authentication::authtest::Gate>();
  yes_ = false;
  auto keep = command();
  async::TaskScope scope;
  async::spawn(scope, keep.run());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return asked_.has_value(); }));
  EXPECT_TRUE(keep.keepingOffline());
  EXPECT_EQ(changes_, 1);
  // Cleared so that a second question from the next press would show up.
  asked_.reset();
  corvanta::test::runTask(keep.run());  // ignored while the first runs
  EXPECT_FALSE(asked_.has_value());
  dialogGate_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !keep.keepingOffline(); }));
  // Two in total, both from the first run: the ignored press reported no change of its own.
  EXPECT_EQ(changes_, 2);
  EXPECT_TRUE(services_->log.empty());
  EXPECT_FALSE(queued_.has_value());
}

TEST_F(KeepOfflineTest, AFailureIsShownAndKeepsWhatWasAlreadyRecorded) {
  startWith({downloadEntry("m1", 5)});
  services_->failing = "enqueue";
  auto keep = command();
  corvanta::test::runTask(keep.run());
  EXPECT_EQ(failures_, 1);
  // Queueing comes last, so the record and the pin are already made when it fails, and they are
  // not rolled back.
  EXPECT_EQ(services_->log, (Log{"upsert m1", "pin m1"}));
  EXPECT_FALSE(keep.keepingOffline());

  // Entries that cannot load are a failure too.
  items_.erase("p1");
  // Without this the provider would go on giving out the entries it has already loaded, and the
  // missing ones would go unnoticed. The same command runs again, which shows that the first
  // failure left it usable.
  container_->invalidate(playlistItemsProvider("p1"));
  corvanta::test::runTask(keep.run());
  EXPECT_EQ(failures_, 2);
}

// ---- readiness ----

TEST(PlaylistOfflineReadinessTest, CountsEachMediaOnceByItsOfflineState) {
  struct Case {
    const char* name;
    // Each pair holds whether the entry is available and the id of its media.
    std::vector<std::pair<bool, std::string>> entries;
    std::set<std::string> ready, waiting, failed;
    PlaylistOfflineReadiness expected;
  };
  // The states exclude each other and are tried in this order: ready, unavailable, waiting,
  // failed, not requested. In the repeated case "a" ends as available and so is not requested,
  // while "b" ends as unavailable; the total is 2 media, not 4 entries.
  const std::vector<Case> cases{
      {"one of each", {{true, "r"}, {true, "w"}, {true, "f"}, {false, "u"}, {true, "n"}}, {"r"}, {"w"}, {"f"},
       {.total = 5, .ready = 1, .waiting = 1, .failed = 1, .unavailable = 1, .notRequested = 1}},
      {"ready wins over unavailable, unavailable over waiting", {{false, "a"}, {false, "b"}}, {"a"}, {"b"}, {},
       {.total = 2, .ready = 1, .unavailable = 1}},
      {"repeated media: once, the last entry decides", {{false, "a"}, {true, "a"}, {true, "b"}, {false, "b"}}, {}, {},
       {}, {.total = 2, .unavailable = 1, .notRequested = 1}},
      {"waiting wins over failed", {{true, "a"}}, {}, {"a"}, {"a"}, {.total = 1, .waiting = 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaylistOfflineReadiness::of(c.entries, c.ready, c.waiting, c.failed), c.expected) << c.name;
  }
}

TEST(PlaylistOfflineReadinessTest, ReadyDurationAndTheMediaToRetry) {
  const std::vector<PlaylistItem> items{
      downloadEntry("a", 1, true, 100), downloadEntry("b", 1, false, 50), downloadEntry("a", 1, true, 100),
      downloadEntry("c", 1, true, std::nullopt), downloadEntry("d", 1, true, 600)};
  // "a" counts once, so 100 + 50 = 150 seconds make 2 whole minutes; counting it twice would give
  // 4. "b" counts although it is unavailable, because it is ready, "c" has no length and becomes
  // the one unknown, and "d" is not ready.
  EXPECT_EQ(readyDurationOf(items, {"a", "b", "c"}), (ReadyDuration{.minutes = 2, .unknown = 1}));
  // The result follows the playlist's order, names "a" once and drops "x", which no entry holds.
  EXPECT_EQ(failedMediaToRetry(items, {"d", "a", "x"}), (std::vector<std::string>{"a", "d"}));
}

}  // namespace
}  // namespace corvanta::playlists::test
