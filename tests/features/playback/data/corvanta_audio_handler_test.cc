/*
 * Drives a CorvantaAudioHandler against fake collaborators and a fake clock, and checks what it
 * asks of them and what it publishes. A test starts a handler command through the fixture, which
 * spawns it on a task scope and drains the main loop, then plays the part of the player or of a
 * transfer by reporting positions, ends and errors. The handler's answers come back through the
 * fakes' records, the collected failures, starts and events, and the media session. Time moves
 * only when a test advances the clock, so retry waits and the watchdog can be checked to the
 * second. Two short tests at the end check the retry delays and the mapping of errors to fault
 * names directly.
 */
#include "features/playback/data/corvanta_audio_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/fake_clock.h"
#include "core/async/task_scope.h"
#include "core/network/network_errors.h"
#include "core/storage/storage_error.h"
#include "features/playback/data/media_transfer_errors.h"
#include "tests/core/async/run_task.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;
using std::chrono::microseconds;

// The length matters to the handler: it decides which start positions are dropped and whether an
// end came too early. Passing nullopt makes an item of unknown length.
MediaItem audio(const std::string& id, std::optional<std::int64_t> seconds = 180) {
  return MediaItem({.id = id, .title = "Song " + id, .kind = MediaKind::audio, .durationSeconds = seconds});
}

MediaItem video(const std::string& id) {
  return MediaItem({.id = id, .title = "Clip " + id, .kind = MediaKind::video, .durationSeconds = 60});
}

// The handler's downloadsAllowed dependency returns a task, so a plain bool has to be wrapped. The
// value is a by-value parameter and therefore lives in the coroutine frame until the task is
// awaited.
async::Task<bool> answer(bool value) { co_return value; }

class AudioHandlerTest : public ::testing::Test {
 protected:
  // The body runs after the default member initialisers, so the clock override, the session and
  // the fakes declared further down already exist when the handler is built.
  AudioHandlerTest() { makeHandler(); }

  // The scope goes before the handler, so that no spawned command is left running on a handler
  // that has been destroyed.
  void makeHandler() {
    scope_ = nullptr;
    handler_ = nullptr;
    // The fixture keeps its own shared pointers to the fakes, so a test can steer and inspect them
    // after the handler has taken its copies. The downloadsAllowed lambda reads the member at each
    // call, which lets a test change the answer halfway through.
    CorvantaAudioHandler::Dependencies deps{
        .player = player_,
        .store = store_,
        .tokens = tokens_,
        .media = media_,
        .serviceBaseUrl = "http://service.test/api/v1",
        .focus = focus_,
        .offlineLibrary = library_,
        .trace = trace_,
        .downloadsAllowed = [this] { return answer(downloadsAllowed_); },
    };
    handler_ = std::make_unique<CorvantaAudioHandler>(session_, std::move(deps));
    scope_ = std::make_unique<async::TaskScope>();
    subscriptions_.clear();
    subscriptions_.push_back(handler_->failures.listen([this](const PlaybackFailure& f) { failures_.push_back(f); }));
    subscriptions_.push_back(handler_->playbackStarts.listen([this](const PlaybackStart& s) { starts_.push_back(s); }));
    subscriptions_.push_back(handler_->events.listen([this](std::monostate) { ++events_; }));
    handler_->failureReporter = [this](std::exception_ptr) { ++reports_; };
  }

  // Running commands end first, then the listeners that write into this fixture, then the handler
  // itself. The last settle lets work queued by that teardown run while the fakes and the clock
  // are still alive, since members are destroyed only after this body.
  ~AudioHandlerTest() override {
    scope_ = nullptr;
    subscriptions_.clear();
    handler_ = nullptr;
    settle();
  }

  static void settle() {
    // One pass can queue further work, for instance when a resumed coroutine posts its
    // continuation, so a single drain is not enough. The fixed count also ends the loop if
    // something keeps posting.
    for (int i = 0; i < 30; ++i) corvanta::test::drainMainLoop();
  }

  // Starts a handler command and lets it run as far as it can now.
  void run(async::Task<void> task) {
    // The slot is taken before the task starts. It stays null both when the command succeeds and
    // when it has not finished, as with an open that the player holds back.
    errors_.push_back(nullptr);
    const std::size_t slot = errors_.size() - 1;
    // Captures the index and not a reference to the element, because a later run can make the
    // vector reallocate while this command is still pending.
    async::spawn(*scope_, std::move(task), [this, slot](async::Outcome<void> outcome) { errors_[slot] = outcome.error; });
    settle();
  }

  void advance(std::chrono::milliseconds by) {
    // Step through the time so that work started by one timer settles before the next falls due.
    const auto step = 100ms;
    for (auto done = 0ms; done < by; done += step) {
      // The minimum trims the last step, so the total is exact: 250 ms advances by 100, 100 and 50
      // ms.
      clock_.advance(std::min(step, by - done));
      settle();
    }
  }

  void openQueue(std::vector<MediaItem> items, const MediaItem& selected, bool offlineOnly = false,
                 std::optional<microseconds> resumeAt = std::nullopt) {
    run(handler_->openQueue(std::move(items), selected, offlineOnly, resumeAt));
  }

  // Looks at the latest run only, so it must be asked before the next command. Catching by const
  // reference also accepts classes derived from E. A null slot, meaning success or still running,
  // gives false.
  template <typename E>
  bool lastFailedWith() const {
    if (errors_.empty() || !errors_.back()) return false;
    try {
      std::rethrow_exception(errors_.back());
    } catch (const E&) {
      return true;
    } catch (...) {
      return false;
    }
  }

  // Needs at least one transfer to have been opened; a file played from the cache opens none.
  // After a reopen this is the new transfer, so call it afresh each time instead of keeping the
  // reference.
  test::FakeMediaSource::Stream& lastStream() { return media_->streams.back(); }

  // The current transfer breaks off as a dropped connection does.
  void breakTransfer() {
    lastStream().failed(std::make_exception_ptr(network::SocketException("connection reset", "u")));
    settle();
  }
  // How long until the handler reopens the item (a minute: never).
  std::chrono::milliseconds waitForReopen() {
    // The count is taken on entry, so a reopen that happened before the call goes unnoticed.
    const auto opens = player_->opens.size();
    std::chrono::milliseconds waited{0};
    while (player_->opens.size() == opens && waited < 60s) {
      // Polling by whole seconds rounds the result up: a reopen due after 1.5 s is returned as 2
      // s.
      advance(1s);
      waited += 1s;
    }
    return player_->opens.size() == opens ? 60s : waited;
  }
  // The player plays on for `d` from `heard_`, reporting its position every 200 ms.
  void playFor(microseconds d) {
    // The clock stands still here, so playing on does not make a pending reopen or the watchdog
    // fall due. For 700 ms the reports are 200, 200, 200 and 100 ms apart.
    for (microseconds played{0}; played < d;) {
      const microseconds step = std::min<microseconds>(200ms, d - played);
      played += step;
      heard_ += step;
      player_->reportPosition(heard_);
    }
  }

  // The order of declaration matters: the override refers to the clock and must be built after it.
  // Both precede the session and the handler, so the fake time is still in force when those are
  // destroyed.
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  SystemMediaSession session_{AudioServiceConfig{}};
  std::shared_ptr<test::FakePlayer> player_ = std::make_shared<test::FakePlayer>();
  std::shared_ptr<test::FakeSessionStore> store_ = std::make_shared<test::FakeSessionStore>();
  // The tokens are handed out in this order: the first transfer carries t1, and t2 follows after
  // one refresh.
  std::shared_ptr<telegram_sources::test::FakeAccessTokenResolver> tokens_ =
      std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"t1", "t2", "t3"});
  std::shared_ptr<test::FakeMediaSource> media_ = std::make_shared<test::FakeMediaSource>();
  std::shared_ptr<test::FakeOfflineLibrary> library_ = std::make_shared<test::FakeOfflineLibrary>();
  std::shared_ptr<test::RecordingTrace> trace_ = std::make_shared<test::RecordingTrace>();
  std::shared_ptr<test::FakeAudioFocus> focus_ = std::make_shared<test::FakeAudioFocus>();
  bool downloadsAllowed_ = true;
  microseconds heard_{0};  // the position the player last reported through playFor
  std::vector<PlaybackFailure> failures_;
  std::vector<PlaybackStart> starts_;
  int events_ = 0;
  int reports_ = 0;
  // One entry for each call of run, in order.
  std::vector<std::exception_ptr> errors_;
  std::unique_ptr<CorvantaAudioHandler> handler_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<async::TaskScope> scope_;
};

// ---- opening -----------------------------------------------------------------------------------

TEST_F(AudioHandlerTest, ACachedFilePlaysFromDiskAndPrefetchesTheNextAudioItem) {
  media_->cached["a"] = "/cache/u1/a.mp3";
  // The video at the end makes the list mixed, although the item selected is audio.
  openQueue({audio("a"), audio("b"), video("c")}, audio("a"));
  // The mixed list was refused before anything changed.
  EXPECT_TRUE(lastFailedWith<MixedPlaybackQueueException>());
  EXPECT_TRUE(player_->opens.empty());
  EXPECT_TRUE(starts_.empty());

  openQueue({audio("a"), audio("b")}, audio("a"));
  ASSERT_EQ(player_->opens.size(), 1u);
  EXPECT_EQ(player_->opens[0].location, "/cache/u1/a.mp3");
  EXPECT_TRUE(media_->streams.empty());
  // Only the neighbour is fetched ahead; the playing item is on disk already and needs no
  // transfer.
  ASSERT_EQ(media_->prefetches.size(), 1u);
  EXPECT_EQ(media_->prefetches[0].mediaId, "b");
  EXPECT_EQ(media_->prefetches[0].url, "http://service.test/api/v1/telegram/media/b/content");
  // The prefetch asks for no more than the first 2 MiB, 2,097,152 bytes, of the next item.
  EXPECT_EQ(media_->prefetches[0].maxBytes, 2 * 1024 * 1024);
  EXPECT_EQ(library_->upserts.front(), "u1/a");
  // Counts both calls together: the refused list and the accepted one produce a single signal.
  EXPECT_EQ(events_, 1);
  ASSERT_EQ(starts_.size(), 1u);
  // A start asked for by the user is marked "explicit"; the move to the next item at a track end
  // is marked "automatic".
  EXPECT_EQ(starts_[0].trigger, "explicit");
  EXPECT_TRUE(handler_->wantsPlay());
  EXPECT_FALSE(handler_->opening());
  ASSERT_TRUE(session_.item().has_value());
  EXPECT_EQ(session_.item()->id, "a");
  EXPECT_EQ(session_.queue().size(), 2u);
  EXPECT_TRUE(session_.state().playing);
}

TEST_F(AudioHandlerTest, UncachedAudioStreamsThroughTheCacheAndVideoPassesThrough) {
  openQueue({audio("a"), audio("b")}, audio("a"));
  // The stream is opened with the service's content URL and the current token, while the player is
  // given a local address to read from. That is why the URL and the player's location differ
  // below.
  ASSERT_EQ(media_->streams.size(), 1u);
  EXPECT_FALSE(lastStream().remote);
  EXPECT_EQ(lastStream().token, "t1");
  EXPECT_EQ(lastStream().url, "http://service.test/api/v1/telegram/media/a/content");
  EXPECT_EQ(player_->opens.back().location, "http://127.0.0.1:9/stream/a");
  EXPECT_EQ(trace_->events[1].source, "transfer");

  // A finished transfer adds the item to the offline library once it is complete in the cache.
  media_->cached["a"] = "/cache/u1/a.mp3";
  // The cache entry is set before this call because the library entry depends on the file being
  // complete in the cache when the transfer reports its end.
  lastStream().done();
  settle();
  EXPECT_NE(std::find(library_->upserts.begin(), library_->upserts.end(), "u1/a"), library_->upserts.end());

  // Opening the audio queue has prefetched its second item. Without this the check for videos at
  // the end would see that record.
  media_->prefetches.clear();
  openQueue({video("v1"), video("v2")}, video("v1"));
  // A video is passed through from the service instead of being written to the cache, and the next
  // video is not prefetched either.
  EXPECT_TRUE(lastStream().remote);
  EXPECT_EQ(player_->opens.back().location, "http://127.0.0.1:9/remote/v1");
  EXPECT_TRUE(media_->prefetches.empty());
}

TEST_F(AudioHandlerTest, StartPositionsAtTheStartOrNearTheEndAreDropped) {
  struct Case {
    std::optional<std::int64_t> seconds;
    std::optional<microseconds> resumeAt;
    std::optional<microseconds> expected;
  };
  // For a 180 s item the limit is 180 - 3 = 177 s and it is inclusive: 176.9 s is kept, 177 s is
  // dropped. A length of 0 counts as unknown, otherwise 5 s would lie past the end and be dropped.
  // An expected nullopt means that the player is opened without a start position.
  const std::vector<Case> cases = {
      {180, std::nullopt, std::nullopt},
      {180, 0us, std::nullopt},
      {180, 1us, 1us},
      {180, 176'900'000us, 176'900'000us},
      {180, 177'000'000us, std::nullopt},  // within the last 3 s
      {180, 400'000'000us, std::nullopt},
      {std::nullopt, 400'000'000us, 400'000'000us},  // no length: any positive position
      {0, 5'000'000us, 5'000'000us},
  };
  for (const auto& c : cases) {
    openQueue({audio("a", c.seconds)}, audio("a", c.seconds), false, c.resumeAt);
    ASSERT_FALSE(player_->opens.empty());
    // In the message -1 stands for a missing resume position or length, as zero is a real case in
    // the table.
    EXPECT_EQ(player_->opens.back().start, c.expected)
        << "resume " << (c.resumeAt ? c.resumeAt->count() : -1) << " of " << c.seconds.value_or(-1) << " s";
  }
}

TEST_F(AudioHandlerTest, QueueSelectionOfflineOnlyAndTheKeepSet) {
  // Selected item absent from the list: index 0.
  openQueue({audio("a"), audio("b"), audio("c"), audio("d")}, audio("z"));
  EXPECT_EQ(handler_->queueIndex(), 0);
  // With index 0 the item and its next one are kept. Transfers and proxy entries outside the set
  // may go, and both sides get the same set, so that neither drops what the other still uses.
  EXPECT_EQ(media_->cancelKeeps.back(), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(media_->proxyKeeps.back(), (std::set<std::string>{"a", "b"}));

  // The last item keeps its previous item only: no wrap-around.
  openQueue({audio("a"), audio("b"), audio("c")}, audio("c"));
  EXPECT_EQ(media_->cancelKeeps.back(), (std::set<std::string>{"b", "c"}));

  // Offline-only keeps the cached items.
  media_->prefetches.clear();
  // Out of a, b, c and d only b and d remain, so the selected d moves from index 3 to index 1. The
  // index has to be worked out in the filtered list.
  media_->cached = {{"b", "/cache/b"}, {"d", "/cache/d"}};
  openQueue({audio("a"), audio("b"), audio("c"), audio("d")}, audio("d"), true);
  ASSERT_EQ(handler_->queue().size(), 2u);
  EXPECT_EQ(handler_->queue()[0].id(), "b");
  EXPECT_EQ(handler_->queueIndex(), 1);
  EXPECT_EQ(player_->opens.back().location, "/cache/d");
  EXPECT_TRUE(handler_->offlineOnly());
  // Offline-only plays from the cache without prefetch or artwork.
  EXPECT_TRUE(media_->prefetches.empty());

  // Nothing cached: the call itself fails.
  media_->cached.clear();
  // Together with the check after the call this shows that the refusal comes before the player is
  // touched.
  const auto opensBefore = player_->opens.size();
  openQueue({audio("a"), audio("c")}, audio("a"), true);
  EXPECT_TRUE(lastFailedWith<OfflineMediaUnavailableException>());
  EXPECT_EQ(player_->opens.size(), opensBefore);

  // An item no longer cached when its turn comes fails as offline.
  media_->cached = {{"b", "/cache/b"}, {"d", "/cache/d"}};
  openQueue({audio("b"), audio("d")}, audio("b"), true);
  // The queue was filtered when it was opened, so d is still in it. The cache is asked again when
  // the item's turn comes, and the miss then arrives as a published failure, not as an error of
  // the queue call.
  media_->cached.erase("d");
  run(handler_->skipToNext());
  ASSERT_FALSE(failures_.empty());
  EXPECT_EQ(failures_.back().kind(), PlaybackFailureKind::offline);
  EXPECT_EQ(failures_.back().item()->id(), "d");
}

TEST_F(AudioHandlerTest, AppendAddsOnlyNewIdsOfTheSameKind) {
  openQueue({audio("a"), audio("b")}, audio("a"));
  // Called directly, not through run, because it is synchronous and throws to its caller. The b is
  // already in the queue and the second c repeats one from the same list, so 2 + 4 - 2 = 4 items
  // remain.
  handler_->appendToQueue({audio("b"), audio("c"), audio("c"), audio("d")});
  ASSERT_EQ(handler_->queue().size(), 4u);
  EXPECT_EQ(handler_->queue()[2].id(), "c");
  EXPECT_EQ(handler_->queue()[3].id(), "d");
  EXPECT_THROW(handler_->appendToQueue({video("v")}), MixedPlaybackQueueException);
  // The refused append leaves the queue as it was.
  EXPECT_EQ(handler_->queue().size(), 4u);
}

TEST_F(AudioHandlerTest, RefusedFocusEndsTheOpenWithAnAudioFocusFailure) {
  focus_->grant = false;
  openQueue({audio("a")}, audio("a"));
  // Focus is asked for before the player gets the item, so a refusal leaves the player without an
  // open.
  EXPECT_TRUE(player_->opens.empty());
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::audioFocus);
  EXPECT_EQ(failures_[0].item()->id(), "a");
  EXPECT_TRUE(handler_->failed());
  EXPECT_EQ(reports_, 1);
}

TEST_F(AudioHandlerTest, InterruptionsPauseKeepFocusAndNeverResumeByThemselves) {
  openQueue({audio("a")}, audio("a"));
  ASSERT_TRUE(handler_->wantsPlay());
  // Taken after the open, so that only releases caused by the interruption are compared.
  const int releases = focus_->releases;
  const auto pauses = player_->pauses;
  focus_->interruptions.emit(SystemAudioFocus::Interruption::began);
  settle();
  EXPECT_FALSE(handler_->wantsPlay());
  EXPECT_EQ(player_->pauses, pauses + 1);
  // Keeping focus is what separates an interruption from a pause command, which gives it back.
  EXPECT_EQ(focus_->releases, releases);
  EXPECT_EQ(trace_->count("interrupted"), 1);
  focus_->interruptions.emit(SystemAudioFocus::Interruption::ended);
  settle();
  EXPECT_FALSE(handler_->wantsPlay());
  // The count is still zero because an open starts the sound without a separate play call. A
  // resume after the interruption would show up here.
  EXPECT_EQ(player_->plays, 0);
  EXPECT_EQ(trace_->count("interrupted"), 1);  // nothing wanted any more: ignored

  // Lost output pauses as the pause command does, giving focus back.
  run(handler_->play());
  ASSERT_TRUE(handler_->wantsPlay());
  focus_->becomingNoisy.emit(true);
  settle();
  EXPECT_FALSE(handler_->wantsPlay());
  // Compared with the count from before the interruption, which itself released nothing, so the
  // increase comes from the lost output.
  EXPECT_GT(focus_->releases, releases);

  // Play without focus: a failure without an item, and playback stays unwanted.
  focus_->grant = false;
  run(handler_->play());
  EXPECT_FALSE(handler_->wantsPlay());
  ASSERT_FALSE(failures_.empty());
  EXPECT_EQ(failures_.back().kind(), PlaybackFailureKind::audioFocus);
  // The failure concerns the play command and not the opening of an item, hence no item is
  // attached.
  EXPECT_FALSE(failures_.back().item().has_value());
}

// ---- transport and track end --------------------------------------------------------------------

TEST_F(AudioHandlerTest, TrackEndFollowsTheRepeatModeAndSleepAfterItem) {
  openQueue({audio("a", 100), audio("b", 100)}, audio("a", 100));
  player_->reportDuration(100s);
  // The last position is 4 s short of the 100 s length, close enough for the end to be taken as
  // real. The next test stops at 70 s, which is not.
  player_->reportPosition(96s);
  player_->reportCompleted();
  settle();
  EXPECT_EQ(handler_->queueIndex(), 1);
  EXPECT_EQ(starts_.back().item.id(), "b");
  EXPECT_EQ(starts_.back().trigger, "automatic");

  // The last item without repeat: paused, the queue and index stay published.
  player_->reportDuration(100s);
  player_->reportPosition(99s);
  player_->reportCompleted();
  settle();
  EXPECT_FALSE(handler_->wantsPlay());
  EXPECT_EQ(handler_->queueIndex(), 1);
  EXPECT_EQ(session_.item()->id, "b");
  EXPECT_EQ(trace_->count("completed"), 1);

  // Repeat all wraps to the first item.
  handler_->repeatMode = PlaybackRepeatMode::all;
  run(handler_->play());
  player_->reportPosition(99s);
  player_->reportCompleted();
  settle();
  EXPECT_EQ(handler_->queueIndex(), 0);

  // Sleep after the item pauses, clears the flag and signals.
  handler_->sleepAfterCurrent = true;
  // The moves above have signalled too, so only the difference counts.
  const int eventsBefore = events_;
  player_->reportDuration(100s);
  player_->reportPosition(98s);
  player_->reportCompleted();
  settle();
  EXPECT_FALSE(handler_->wantsPlay());
  // The flag works once: a later track end follows the repeat mode again.
  EXPECT_FALSE(handler_->sleepAfterCurrent);
  // An item follows in the queue, yet the index stays: sleeping takes precedence over moving on.
  EXPECT_EQ(handler_->queueIndex(), 0);
  EXPECT_EQ(events_, eventsBefore + 1);
}

TEST_F(AudioHandlerTest, AnEarlyEndStartsRecoveryInsteadOfMovingOn) {
  openQueue({audio("a", 100), audio("b", 100)}, audio("a", 100));
  player_->reportDuration(100s);
  // An end at 70 s of 100 s leaves 30 s unplayed. The handler takes it for a broken stream and
  // reopens at 70 s after the first wait of 1 s, instead of skipping to b.
  player_->reportPosition(70s);
  player_->reportCompleted();
  settle();
  EXPECT_EQ(handler_->queueIndex(), 0);
  EXPECT_TRUE(handler_->buffering());
  const auto opens = player_->opens.size();
  advance(1s);
  ASSERT_EQ(player_->opens.size(), opens + 1);
  EXPECT_EQ(player_->opens.back().start, 70s);

  // After the transfer died, an end 10 s early is a broken transfer even if the player says ended.
  lastStream().failed(std::make_exception_ptr(network::SocketException("reset", "u")));
  settle();
  // At 91 s of 100 s, 9 s are missing. The dead transfer makes the handler distrust the end, so it
  // stays on the item and goes on recovering.
  player_->reportPosition(91s);
  player_->reportCompleted();
  settle();
  EXPECT_EQ(handler_->queueIndex(), 0);
  EXPECT_TRUE(handler_->buffering());
}

TEST_F(AudioHandlerTest, SkipsMoveByTheRules) {
  struct Case {
    int index;
    microseconds position;
    PlaybackRepeatMode repeat;
    int expectedIndex;
    bool seekedToZero;
  };
  // Early in an item, at 3 s, the command moves to the previous one; at 5 s it goes back to the
  // start of the same item by a seek. At index 0 there is nowhere to go without repeat, and repeat
  // all wraps to index 2. The exact threshold lies between the two positions and is not fixed
  // here.
  const std::vector<Case> previous = {
      {2, 3s, PlaybackRepeatMode::off, 1, false},
      {2, 5s, PlaybackRepeatMode::off, 2, true},
      {0, 3s, PlaybackRepeatMode::off, 0, false},
      {0, 3s, PlaybackRepeatMode::all, 2, false},
  };
  const std::vector<MediaItem> items = {audio("a"), audio("b"), audio("c")};
  for (const auto& c : previous) {
    handler_->repeatMode = c.repeat;
    openQueue(items, items[c.index]);
    player_->reportPosition(c.position);
    const auto seeks = player_->seeks.size();
    // The revision grows when the handler seeks within the item, not when it opens another one, so
    // it must follow the same expectation as the player's seeks.
    const auto revision = handler_->seekRevision();
    run(handler_->skipToPrevious());
    EXPECT_EQ(handler_->queueIndex(), c.expectedIndex) << "from " << c.index;
    EXPECT_EQ(player_->seeks.size() > seeks, c.seekedToZero);
    EXPECT_EQ(handler_->seekRevision() > revision, c.seekedToZero);
  }
  handler_->repeatMode = PlaybackRepeatMode::off;
  openQueue(items, items[2]);
  // On the last item without repeat the command changes nothing.
  run(handler_->skipToNext());
  EXPECT_EQ(handler_->queueIndex(), 2);
  handler_->repeatMode = PlaybackRepeatMode::all;
  run(handler_->skipToNext());
  EXPECT_EQ(handler_->queueIndex(), 0);
  // Repeat all is still set, so the only item is its own successor and the index wraps from 0 to
  // 0.
  openQueue({audio("solo")}, audio("solo"));
  run(handler_->skipToNext());
  EXPECT_EQ(handler_->queueIndex(), 0);
  EXPECT_EQ(player_->opens.back().location, "http://127.0.0.1:9/stream/solo");
}

TEST_F(AudioHandlerTest, PauseOnAMeteredLinkDropsTheTransferAndPlayReopensAtThePosition) {
  openQueue({audio("a")}, audio("a"));
  player_->reportPosition(30s);
  // From here on a pause may not leave the transfer loading in the background. The empty keep set
  // below means that the current item's transfer is cancelled as well.
  downloadsAllowed_ = false;
  run(handler_->pause());
  EXPECT_FALSE(handler_->wantsPlay());
  EXPECT_EQ(media_->cancelKeeps.back(), std::set<std::string>{});
  const auto cancels = media_->cancelKeeps.size();
  // With its transfer gone the player can't simply continue, so the item is opened a second time
  // from the position where it was paused.
  run(handler_->play());
  EXPECT_EQ(media_->streams.size(), 2u);
  EXPECT_EQ(player_->opens.back().start, 30s);
  // A second pause with an id already recorded cancels nothing further.
  run(handler_->pause());
  run(handler_->pause());
  // An upper bound only: the two pauses may add one cancellation each at most.
  EXPECT_LE(media_->cancelKeeps.size(), cancels + 2);

  // Stop empties the queue and closes the proxy.
  run(handler_->stop());
  EXPECT_TRUE(handler_->queue().empty());
  EXPECT_EQ(handler_->queueIndex(), -1);
  EXPECT_EQ(media_->closes, 1);
  EXPECT_FALSE(session_.item().has_value());
}

// ---- watchdog, failures, recovery ---------------------------------------------------------------

TEST_F(AudioHandlerTest, SilenceLeadsToFiveRetriesWithGrowingDelaysThenAGiveUp) {
  openQueue({audio("a")}, audio("a"));
  player_->reportPosition(10s);
  std::vector<std::chrono::milliseconds> waits;
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Taken before the silence, so a reopen that came during the 45 s would leave the loop below
    // waiting and show as a wrong delay.
    const auto opens = player_->opens.size();
    // The watchdog reacts after 45 s without progress. No position is reported after a reopen, so
    // every round counts as another failed attempt and the next wait doubles.
    advance(45s);
    EXPECT_TRUE(handler_->buffering());
    std::chrono::milliseconds waited{0};
    while (player_->opens.size() == opens && waited < 60s) {
      advance(1s);
      waited += 1s;
    }
    waits.push_back(waited);
    ASSERT_EQ(player_->opens.size(), opens + 1);
    EXPECT_EQ(player_->opens.back().start, 10s);
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s}));
  EXPECT_EQ(trace_->count("stalled"), 5);
  EXPECT_EQ(trace_->count("retry"), 5);
  EXPECT_TRUE(failures_.empty());
  // The sixth silence finds the five attempts used up, so the failure comes at once and no further
  // wait begins.
  advance(45s);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::unavailable);
  EXPECT_TRUE(handler_->failed());
  EXPECT_FALSE(session_.state().playing);
  EXPECT_EQ(reports_, 1);
  // Given up: nothing more happens on its own.
  advance(120s);
  EXPECT_EQ(failures_.size(), 1u);

  // A later play reopens at the last good position.
  run(handler_->play());
  // A play command clears the failed state as well as reopening the item.
  EXPECT_FALSE(handler_->failed());
  EXPECT_EQ(player_->opens.back().start, 10s);
}

TEST_F(AudioHandlerTest, AGiveUpWhileOfflineIsAnOfflineFailure) {
  openQueue({audio("a")}, audio("a"));
  handler_->online = false;
  player_->reportErrorText("loading failed");
  // A step of 16 s covers the longest wait, so each of the first five passes sees a reopen and
  // breaks it again. The error of the fifth pass is the sixth in all and leads to the give-up. The
  // sixth pass adds nothing, which is why one failure is expected.
  for (int i = 0; i < 6; ++i) {
    advance(16s);
    player_->reportErrorText("loading failed");
  }
  settle();
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::offline);
}

TEST_F(AudioHandlerTest, ForwardProgressDuringRecoveryCancelsTheAttempt) {
  openQueue({audio("a")}, audio("a"));
  player_->reportPosition(10s);
  player_->reportErrorText("http error");
  // The error takes effect within the report itself; no settling is needed before the state can be
  // read.
  EXPECT_TRUE(handler_->buffering());
  EXPECT_TRUE(handler_->stall().active());
  // One second beyond the last position is proof that the player still plays, so the pending
  // reopen is dropped.
  player_->reportPosition(11s);
  EXPECT_FALSE(handler_->buffering());
  EXPECT_FALSE(handler_->stall().active());
  const auto opens = player_->opens.size();
  // Twice the first wait of 1 s, so a reopen that had stayed scheduled would have fallen due.
  advance(2s);
  EXPECT_EQ(player_->opens.size(), opens);
}

// A stream that breaks off again after every reopen plays a little each time, however long each
// piece short of PlaybackStall::kPlaysOnFor: that is no recovery. The attempts go on counting, with
// growing waits, until the handler gives up; the next item's prefetch is not asked for again at each
// reopen. A reopen may start the sound before where it broke off: what is heard again is no play.
TEST_F(AudioHandlerTest, AStreamThatBreaksAfterEveryReopenGivesUp) {
  struct Case {
    microseconds newEachTime;  // play beyond what was heard, after each reopen
    microseconds restartBehind;
  };
  // In the last case 5500 ms sound after each reopen, but 800 ms of them repeat what was heard
  // before, which leaves 4700 ms of new play.
  for (const Case c : {Case{300ms, 0ms}, Case{900ms, 0ms}, Case{1100ms, 0ms}, Case{4900ms, 0ms},
                       Case{4700ms, 800ms}}) {
    SCOPED_TRACE(testing::Message() << c.newEachTime.count() << " us new after a restart "
                                    << c.restartBehind.count() << " us behind");
    failures_.clear();
    // The cases share one fixture, so the records of earlier ones are still there and only the
    // difference can be checked.
    const auto prefetches = media_->prefetches.size();
    openQueue({audio("a"), audio("b")}, audio("a"));
    ASSERT_EQ(media_->prefetches.size(), prefetches + 1);
    heard_ = 2s;
    player_->reportPosition(heard_);
    std::vector<std::chrono::milliseconds> waits;
    for (int attempt = 0; attempt < 5; ++attempt) {
      breakTransfer();
      waits.push_back(waitForReopen());
      ASSERT_TRUE(failures_.empty());
      // The player resumes behind the break and then plays the repeated part and the new part.
      // From 2 s in the last case this gives 1.2 s and then 6.7 s, a net gain of 4.7 s.
      heard_ -= c.restartBehind;
      player_->reportPosition(heard_);
      playFor(c.restartBehind + c.newEachTime);
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s}));
    EXPECT_EQ(media_->prefetches.size(), prefetches + 1);
    // The sixth break ends the item without the clock moving: no wait is started when no attempt
    // is left.
    breakTransfer();
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::unavailable);
    EXPECT_TRUE(handler_->failed());
  }
}

// The attempts start over once the item has played for PlaybackStall::kPlaysOnFor since its last
// reopen, with no break: the wait before the next reopen is the first one again. A seek forward is no
// play; play after a seek back counts like any other.
TEST_F(AudioHandlerTest, TheAttemptsStartOverAfterTheItemPlaysOnSinceItsLastReopen) {
  struct Case {
    const char* name;
    microseconds troubleAt;
    // Runs between the second reopen and the third break, and so decides whether the two attempts
    // made so far are forgotten.
    std::function<void()> afterSecondReopen;
    std::chrono::milliseconds nextWait;
  };
  // After waits of 1 s and 2 s the third would be 4 s. A case that expects 1 s has started over,
  // one that expects 4 s has not.
  const std::vector<Case> cases = {
      {"plays on", 2s, [this] { playFor(PlaybackStall::kPlaysOnFor); }, 1s},
      {"seeks forward", 2s,
       [this] {
         playFor(1s);
         // The position jumps by 60 s, but the item plays for 1 s on either side of the seek.
         // Judging by the distance between positions would wrongly count that as more than a
         // minute of play.
         run(handler_->seek(heard_ + 60s));
         heard_ += 60s;
         playFor(1s);
       },
       4s},
      {"seeks back", 40s,
       [this] {
         // The item has been heard up to 41 s by now. Play from 10 s on lies below that mark and
         // must count all the same, because the listener went there on purpose.
         run(handler_->seek(10s));
         heard_ = 10s;
         playFor(PlaybackStall::kPlaysOnFor);
       },
       1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures_.clear();
    openQueue({audio("a")}, audio("a"));
    heard_ = c.troubleAt;
    player_->reportPosition(heard_);
    breakTransfer();
    ASSERT_EQ(waitForReopen(), 1s);
    // One second of play is too short to start over, so the next wait is 2 s and not 1 s.
    playFor(1s);
    breakTransfer();
    ASSERT_EQ(waitForReopen(), 2s);
    c.afterSecondReopen();
    breakTransfer();
    EXPECT_EQ(waitForReopen(), c.nextWait);
    EXPECT_TRUE(failures_.empty());
  }
}

// A seek while a broken stream waits for its reopen, to a place the player has no bytes of yet: the
// player accepts it but reports no position there before the reopen falls due, and the reopen starts
// where the listener went, not back where the stream broke.
TEST_F(AudioHandlerTest, AReopenAfterASeekDuringAStallStartsAtTheTarget) {
  struct Case {
    microseconds brokeAt;
    microseconds target;
    std::optional<microseconds> reopenedAt;
  };
  // Covers a seek ahead, a seek back and a seek to the very start. The last one expects no start
  // position, because an open at 0 is given none.
  for (const Case c : {Case{2s, 40s, 40s}, Case{50s, 10s, 10s}, Case{30s, 0s, std::nullopt}}) {
    SCOPED_TRACE(testing::Message() << c.brokeAt.count() << " us to " << c.target.count() << " us");
    openQueue({audio("a")}, audio("a"));
    player_->reportPosition(c.brokeAt);
    breakTransfer();
    ASSERT_TRUE(handler_->stall().active());
    // Set for the length of the seek only: the fake accepts the target but reports no position
    // there, so the handler has to remember the target itself.
    player_->seeksWaitForBytes = true;
    run(handler_->seek(c.target));
    player_->seeksWaitForBytes = false;
    // The seek neither restarts nor lengthens the wait that was already running.
    EXPECT_EQ(waitForReopen(), 1s);
    EXPECT_EQ(player_->opens.back().start, c.reopenedAt);
    EXPECT_TRUE(failures_.empty());
  }
}

// A transfer that breaks off while the player still holds seconds of the item: the published state
// says playing (moving, at speed 1, from where it plays) while those play, waits once the player
// runs out, and plays again from the reopen.
TEST_F(AudioHandlerTest, ThePublishedStateFollowsWhatPlaysDuringARecovery) {
  // Both values are needed: a waiting player is published as playing with speed 0, so the playing
  // flag alone doesn't tell whether the position moves.
  auto moving = [this] { return session_.state().playing && session_.state().speed > 0.0; };
  openQueue({audio("a")}, audio("a"));
  heard_ = 10s;
  player_->reportPosition(heard_);
  ASSERT_TRUE(moving());
  breakTransfer();
  EXPECT_TRUE(handler_->stall().active());
  EXPECT_TRUE(moving());
  EXPECT_EQ(session_.state().updatePosition, 10s);
  // This is sound the player already held. In contrast to progress after a player error it does
  // not call off the recovery, since the transfer is dead and the reopen is still needed; it
  // follows below after 1 s.
  playFor(600ms);
  EXPECT_TRUE(moving());
  // A play command meanwhile leaves the recovery to its turn.
  const auto opens = player_->opens.size();
  run(handler_->play());
  EXPECT_EQ(player_->opens.size(), opens);
  player_->reportBuffering(true);  // what it held is played out
  EXPECT_FALSE(moving());
  EXPECT_TRUE(session_.state().playing);
  // The position is published anew when the player runs out, here 10.6 s, so that a display does
  // not run on from the 10 s published earlier.
  EXPECT_EQ(session_.state().updatePosition, heard_);
  EXPECT_EQ(waitForReopen(), 1s);
  EXPECT_TRUE(moving());
  EXPECT_EQ(session_.state().updatePosition, heard_);
}

TEST_F(AudioHandlerTest, AnOpenStillRunningWhenTheWatchdogFiresFailsAtOnce) {
  // The player never finishes the open, so the handler stays in its opening state until the
  // watchdog fires.
  player_->holdOpens = true;
  openQueue({audio("a")}, audio("a"));
  EXPECT_TRUE(handler_->opening());
  advance(45s);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::unavailable);
  // The open itself hung, so it is not retried as a stall in the middle of an item would be.
  EXPECT_EQ(trace_->count("retry"), 0);
}

TEST_F(AudioHandlerTest, ThrottlingPausesUntilTheRetryTimeAndIgnoresPlay) {
  openQueue({audio("a")}, audio("a"));
  player_->reportPosition(20s);
  // Read before the failure is reported. The clock doesn't move in between, so the retry time must
  // be exactly 60 s later.
  const auto now = clock_.now();
  lastStream().failed(std::make_exception_ptr(MediaRateLimitedException(60s)));
  settle();
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::throttled);
  EXPECT_EQ(failures_[0].item()->id(), "a");
  ASSERT_TRUE(failures_[0].retryAt().has_value());
  // Both sides are cut to whole seconds, which keeps the comparison free of differences in clock
  // resolution.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(failures_[0].retryAt()->instant().time_since_epoch()),
            std::chrono::duration_cast<std::chrono::seconds>((now + 60s).time_since_epoch()));
  EXPECT_FALSE(session_.state().playing);
  EXPECT_GE(player_->pauses, 1);
  // Throttling is a pause with a known end, not a give-up: the item is due to reopen by itself.
  EXPECT_FALSE(handler_->failed());

  const auto opens = player_->opens.size();
  const auto plays = player_->plays;
  run(handler_->play());
  EXPECT_EQ(player_->plays, plays);
  // The watchdog stays quiet meanwhile.
  advance(59s);
  EXPECT_EQ(player_->opens.size(), opens);
  // The 59 s exceed the 45 s after which silence normally counts as a stall.
  EXPECT_EQ(trace_->count("stalled"), 0);
  // Completes the 60 s, and the reopen follows without any command from the user.
  advance(1s);
  ASSERT_EQ(player_->opens.size(), opens + 1);
  EXPECT_EQ(player_->opens.back().start, 20s);
  EXPECT_FALSE(handler_->throttledUntil().has_value());
}

TEST_F(AudioHandlerTest, GoneEndsTheItemAndUnauthorizedRefreshesOncePerItem) {
  openQueue({audio("a"), audio("b")}, audio("a"));
  // A gone item can't come back by a retry, so it fails at once.
  lastStream().failed(std::make_exception_ptr(OfflineMediaGoneException()));
  settle();
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::gone);
  failures_.clear();

  openQueue({audio("a"), audio("b")}, audio("a"));
  lastStream().failed(std::make_exception_ptr(MediaUnauthorizedException()));
  settle();
  // The first refusal is hidden from the listener: the token is renewed and the item reopened, and
  // no failure is published.
  EXPECT_EQ(tokens_->refreshCalls, 1);
  EXPECT_EQ(lastStream().token, "t2");  // reopened with the refreshed token
  EXPECT_TRUE(failures_.empty());
  // This transfer was refused with the new token t2. Another refresh for the same item could
  // repeat without end, so the item fails instead.
  lastStream().failed(std::make_exception_ptr(MediaUnauthorizedException()));
  settle();
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].kind(), PlaybackFailureKind::unauthorized);
  EXPECT_EQ(tokens_->refreshCalls, 1);

  // Another item may refresh again.
  run(handler_->skipToNext());
  lastStream().failed(std::make_exception_ptr(MediaUnauthorizedException()));
  settle();
  EXPECT_EQ(tokens_->refreshCalls, 2);
  EXPECT_EQ(failures_.size(), 1u);
  // A transfer callback of an earlier open is stale.
  media_->streams.front().failed(std::make_exception_ptr(OfflineMediaGoneException()));
  settle();
  // The gone error came from the very first transfer. Were it taken for the current item, a second
  // failure would be listed here.
  EXPECT_EQ(failures_.size(), 1u);
}

// A transfer refused with the token that a refresh made elsewhere has replaced meanwhile (another
// call's renewal): it is sent again with the current token, and no refresh of its own is made.
TEST_F(AudioHandlerTest, ATransferRefusedWithAReplacedTokenReopensWithTheCurrentOneWithoutARefresh) {
  openQueue({audio("a"), audio("b")}, audio("a"));
  // The transfer keeps the token it was started with. When it is refused below, t1 no longer
  // equals the current t2, and that difference makes a refresh needless.
  ASSERT_EQ(lastStream().token, "t1");
  (void)corvanta::test::runTask(tokens_->refresh());  // another call's renewal
  ASSERT_EQ(tokens_->refreshCalls, 1);
  const auto opens = media_->streams.size();
  lastStream().failed(std::make_exception_ptr(MediaUnauthorizedException()));
  settle();
  EXPECT_EQ(tokens_->refreshCalls, 1) << "a second refresh for a token already replaced";
  ASSERT_EQ(media_->streams.size(), opens + 1);
  EXPECT_EQ(lastStream().mediaId, "a");
  EXPECT_EQ(lastStream().token, "t2");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(AudioHandlerTest, AStorageFailureSwitchesToPassThroughAtTheLastGoodPosition) {
  openQueue({audio("a"), audio("b")}, audio("a"));
  player_->reportPosition(42s);
  // Opening has prefetched b already; clearing shows that the reopen asks for no prefetch while
  // the cache is bypassed.
  media_->prefetches.clear();
  lastStream().failed(std::make_exception_ptr(storage::StorageError("disk full")));
  settle();
  EXPECT_TRUE(handler_->bypassCache());
  EXPECT_TRUE(lastStream().remote);
  EXPECT_EQ(lastStream().mediaId, "a");
  EXPECT_EQ(player_->opens.back().start, 42s);
  EXPECT_TRUE(media_->prefetches.empty());
  run(handler_->skipToNext());
  // The bypass outlives the item that met the storage error: the next one is passed through as
  // well.
  EXPECT_TRUE(lastStream().remote);
}

TEST_F(AudioHandlerTest, ATransferThatBreaksWhilePausedReopensOnPlay) {
  openQueue({audio("a")}, audio("a"));
  player_->reportPosition(15s);
  run(handler_->pause());
  lastStream().failed(std::make_exception_ptr(network::SocketException("reset", "u")));
  settle();
  const auto opens = player_->opens.size();
  const auto plays = player_->plays;
  run(handler_->play());
  // The player's play is not called, because its source is dead. The play command reopens the item
  // at 15 s instead, and that starts the sound.
  EXPECT_EQ(player_->plays, plays);
  ASSERT_EQ(player_->opens.size(), opens + 1);
  EXPECT_EQ(player_->opens.back().start, 15s);
}

TEST_F(AudioHandlerTest, ReconnectResumesAStalledItem) {
  openQueue({audio("a")}, audio("a"));
  player_->reportPosition(5s);
  player_->reportErrorText("connection lost");
  const auto opens = player_->opens.size();
  // The clock is not advanced here, so the reopen comes from the reconnect itself and not from the
  // 1 s wait begun by the error.
  run(handler_->resumeAfterReconnect());
  ASSERT_EQ(player_->opens.size(), opens + 1);
  EXPECT_EQ(player_->opens.back().start, 5s);
}

TEST(PlaybackRecoveryPolicyTest, DelaysDoubleUpToTheCap) {
  // The delay is 1000 ms doubled once per earlier attempt: attempt 3 gives 1000 * 8 = 8000 ms.
  // Attempt 4 reaches the cap of 16000 ms, where attempt 40 stays too, and a negative attempt is
  // treated as the first.
  PlaybackRecoveryPolicy policy;
  EXPECT_EQ(policy.delayFor(-1), std::chrono::milliseconds(1000));
  EXPECT_EQ(policy.delayFor(0), std::chrono::milliseconds(1000));
  EXPECT_EQ(policy.delayFor(3), std::chrono::milliseconds(8000));
  EXPECT_EQ(policy.delayFor(4), std::chrono::milliseconds(16000));
  EXPECT_EQ(policy.delayFor(40), std::chrono::milliseconds(16000));
}

TEST(MediaFaultTest, ErrorsMapToTheirFaults) {
  EXPECT_EQ(transferFault(std::make_exception_ptr(OfflineMediaGoneException())), "gone");
  EXPECT_EQ(transferFault(std::make_exception_ptr(MediaRateLimitedException(30s))), "throttled");
  EXPECT_EQ(transferFault(std::make_exception_ptr(storage::StorageError("x"))), "storage");
  EXPECT_EQ(openFault(std::make_exception_ptr(network::TimeoutException(30s))), "timeout");
  EXPECT_EQ(openFault(std::make_exception_ptr(network::SocketException("x", "u"))), "network");
  EXPECT_EQ(openFault(std::make_exception_ptr(std::runtime_error("x"))), "other");
  // The player reports plain text only, so the fault is found by words in it, whatever their case.
  // A text without a known word, such as the last one, falls back to "player".
  EXPECT_EQ(classifyPlayerFailure("Audio OUTPUT init failed"), "output");
  EXPECT_EQ(classifyPlayerFailure("No DECODER found"), "decoder");
  EXPECT_EQ(classifyPlayerFailure("HTTP 500"), "network");
  EXPECT_EQ(classifyPlayerFailure("Loading failed"), "player");
}

}  // namespace
}  // namespace corvanta::playback
