/*
 * Drives a PlaybackController joined to a CorvantaAudioHandler, with fakes behind them for the
 * player, session store, access tokens and media source. Commands are coroutine tasks: the fixture
 * spawns one, pumps the main loop until it ends, then feeds the fake player positions, lengths or
 * completions and compares the controller's state with what reached the handler and player. Time
 * comes from a fake clock that tests move with advance(), so timers, fades and undo limits run
 * without real waiting. Preferences, saved positions and the handler belong to the fixture and
 * outlive a controller, so replacing only the controller stands for a restart that reads back what
 * was stored.
 */
#include "features/playback/application/playback_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/async/task_scope.h"
#include "core/async/waiter_list.h"
#include "core/storage/preferences.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/media_transfer_errors.h"
#include "features/playback/data/playback_preferences.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using library::MediaItem;
using library::MediaKind;
using std::chrono::microseconds;

// Passing nullopt gives an item of unknown length, which differs from leaving the argument out:
// that gives 240 seconds. Tests of start positions and of the shown length depend on the
// difference.
MediaItem audio(const std::string& id, std::optional<std::int64_t> seconds = 240) {
  return MediaItem({.id = id, .title = "Song " + id, .kind = MediaKind::audio, .durationSeconds = seconds});
}

MediaItem video(const std::string& id) {
  return MediaItem({.id = id, .title = "Clip " + id, .kind = MediaKind::video, .durationSeconds = 600});
}

// Ids follow the position, so items[6] is "s6" and a queue's order can be checked from its ids
// alone.
std::vector<MediaItem> songs(int count) {
  std::vector<MediaItem> items;
  for (int i = 0; i < count; ++i) items.push_back(audio("s" + std::to_string(i)));
  return items;
}

// Answers the account lookup without suspending, so preferences are read and written for one fixed
// user. A test that needs the lookup to be slow builds its own preferences instead.
async::Task<std::optional<std::string>> userU1() { co_return std::string("u1"); }

class PlaybackControllerTest : public ::testing::Test {
 protected:
  // The order matters: the preferences need the store, and the controller's services reach for
  // both the preferences and the handler. makeController() waits for the restore, so a test body
  // starts with a controller that has finished reading the still empty store.
  PlaybackControllerTest() {
    store_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    preferences_ = std::make_shared<SharedPlaybackPreferences>([] { return userU1(); }, store_);
    handler_ = std::make_unique<CorvantaAudioHandler>(
        session_, CorvantaAudioHandler::Dependencies{.player = player_,
                                                     .store = std::make_shared<test::FakeSessionStore>(),
                                                     .tokens = tokens_,
                                                     .media = media_,
                                                     .serviceBaseUrl = "http://service.test/api/v1"});
    makeController();
  }

  // The scope goes first because its tasks run the controller's coroutines, and the controller
  // goes before the handler because its services hand out a plain pointer to it. The last settle()
  // runs whatever these left on the main loop while the fixture's members still exist.
  ~PlaybackControllerTest() override {
    scope_ = nullptr;
    controller_ = nullptr;
    handler_ = nullptr;
    settle();
  }

  // Acts as an app restart. The old controller's pending saves are flushed first so that the new
  // one can read them, and this must come before the scope is dropped because run() spawns into
  // it. On the first call there is no controller yet and the flush is skipped.
  void makeController(bool withHandler = true) {
    if (controller_) run(controller_->flushSaves());
    scope_ = nullptr;
    // Cleared on its own line so that the old controller is destroyed before the new one is
    // constructed. Assigning directly would build the new one first and leave both attached to the
    // same handler for a moment.
    controller_ = nullptr;
    controller_ = std::make_unique<PlaybackController>(servicesFor(withHandler));
    scope_ = std::make_unique<async::TaskScope>();
    run(controller_->restored());
  }

  PlaybackControllerServices servicesFor(bool withHandler) {
    PlaybackControllerServices services;
    if (withHandler) {
      // The flag is looked up on each call, not when the services are built, so a test can make
      // the handler appear to a controller that already exists.
      services.handler = [this] { return handlerLate_ ? nullptr : handler_.get(); };
      services.handlerStarted = [this] { return handlerStarted_.wait(); };
    }
    services.preferences = preferences_;
    services.positionFor = [this](const std::string& id) -> std::optional<std::chrono::milliseconds> {
      auto it = positions_.find(id);
      if (it == positions_.end()) return std::nullopt;
      return it->second;
    };
    services.rememberPosition = [this](const MediaItem& item, microseconds at) {
      // Cuts to whole milliseconds, the unit the lookup above returns: 42'500'001 us is kept as
      // 42'500 ms.
      positions_[item.id()] = std::chrono::duration_cast<std::chrono::milliseconds>(at);
    };
    services.forgetPosition = [this](const std::string& id) {
      // The id is recorded even when no position was stored for it, so forgotten_ shows the calls
      // made and not just the entries removed.
      positions_.erase(id);
      forgotten_.push_back(id);
    };
    services.trackPlaybackStarted = [this](const PlaybackStartedEvent& e) { events_.push_back(e); };
    // Handed over as a callback so that a test can change the generation while an attempt is
    // running.
    services.telemetryGeneration = [this] { return consentGeneration_; };
    services.skipDuplicates = skipDuplicates_;
    return services;
  }

  static void settle() {
    // One drained task can post another, for instance when a coroutine resumes, so a single pass
    // isn't enough. The thirty passes are a fixed bound and don't wait for the thread pool; work
    // that goes there needs runUntil() with a condition.
    for (int i = 0; i < 30; ++i) corvanta::test::drainMainLoop();
  }

  // Runs a command to its end (stores write on the thread pool) and lets what it started settle.
  void run(async::Task<void> task) {
    // Cleared before the spawn, so that error_ afterwards speaks of this command and not of an
    // earlier one.
    error_ = nullptr;
    bool done = false;
    async::spawn(*scope_, std::move(task), [this, &done](async::Outcome<void> outcome) {
      error_ = outcome.error;
      done = true;
    });
    corvanta::test::runUntil([&done] { return done; }, std::chrono::seconds(5));
    settle();
  }

  // Moves in steps of at most 100 ms, the last one shorter: 250 ms becomes 100, 100 and 50.
  // Settling after each step lets a coroutine woken by one timer set its next before the clock
  // goes on, so ticking timers and fades run in sequence, which one large jump would not allow.
  void advance(std::chrono::milliseconds by) {
    for (auto done = 0ms; done < by; done += 100ms) {
      clock_.advance(std::min(100ms, by - done));
      settle();
    }
  }

  // Reads through controller_, so it must not be called while a test has set that to null.
  const PlaybackState& state() const { return controller_->state(); }
  std::vector<std::string> queueIds() const {
    std::vector<std::string> ids;
    for (const auto& item : state().queue()) ids.push_back(item.id());
    return ids;
  }
  template <typename T>
  T read(async::Task<T> task) {
    // Works in a scope of its own and leaves error_ alone, unlike run() and outcome().
    std::optional<T> value;
    async::TaskScope scope;
    async::spawn(scope, std::move(task), [&](async::Outcome<T> o) { value = std::move(o.get()); });
    corvanta::test::runUntil([&] { return value.has_value(); });
    return std::move(*value);
  }

  // A command's result, or none when it threw (the error is kept in error_).
  template <typename T>
  std::optional<T> outcome(async::Task<T> task) {
    // For a command whose own result is optional the two levels mean different things: an empty
    // outer value says that it threw, an empty inner one that it ended normally without a result.
    // appendToQueue() is such a command.
    std::optional<async::Outcome<T>> result;
    async::spawn(*scope_, std::move(task), [&](async::Outcome<T> o) { result = std::move(o); });
    corvanta::test::runUntil([&] { return result.has_value(); });
    settle();
    error_ = result->error;
    return result->ok() ? result->value : std::nullopt;
  }
  std::vector<std::string> idsOf(const std::vector<MediaItem>& items) const {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id());
    return ids;
  }
  std::vector<std::string> handlerIds() const { return idsOf(handler_->queue()); }

  // Flushes first, so that a save still waiting for its timer is part of the answer. The flush
  // goes through run() and therefore replaces error_. A failed read gives none, just as an empty
  // store does.
  std::optional<std::string> stored() {
    if (controller_) run(controller_->flushSaves());
    std::optional<std::string> text;
    async::TaskScope scope;
    bool done = false;
    async::spawn(scope, preferences_->readQueue(), [&](async::Outcome<std::optional<std::string>> o) {
      text = o.ok() ? *o.value : std::nullopt;
      done = true;
    });
    corvanta::test::runUntil([&] { return done; });
    return text;
  }

  // The clock and its override come before the members that may ask for the time. They are thus in
  // place when the session, player and handler are built and, as members are destroyed in reverse
  // order, are still there when those go away.
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> store_;
  std::shared_ptr<SharedPlaybackPreferences> preferences_;
  SystemMediaSession session_{AudioServiceConfig{}};
  std::shared_ptr<test::FakePlayer> player_ = std::make_shared<test::FakePlayer>();
  std::shared_ptr<telegram_sources::test::FakeAccessTokenResolver> tokens_ =
      std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"t1"});
  std::shared_ptr<test::FakeMediaSource> media_ = std::make_shared<test::FakeMediaSource>();
  std::unique_ptr<CorvantaAudioHandler> handler_;
  // A media session still on its way: the controller sees no handler until it has started.
  bool handlerLate_ = false;
  async::WaiterList handlerStarted_;
  // Stands in for the store of positions. It belongs to the fixture, so entries survive
  // makeController() as they would survive a restart.
  std::map<std::string, std::chrono::milliseconds> positions_;
  std::vector<PlaybackStartedEvent> events_;
  std::vector<std::string> forgotten_;
  std::uint64_t consentGeneration_ = 1;
  std::optional<bool> skipDuplicates_ = false;
  // The error of the last command given through run() or outcome(), null when it succeeded. Tasks
  // spawned directly by a test don't touch it.
  std::exception_ptr error_;
  std::unique_ptr<PlaybackController> controller_;
  std::unique_ptr<async::TaskScope> scope_;
};

TEST_F(PlaybackControllerTest, PlayBuildsTheQueueWithItsOptions) {
  // The chosen item missing from the list goes first.
  run(controller_->play(audio("x"), {audio("a"), audio("b")}, {.sourceLabel = "Chat"}));
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"x", "a", "b"}));
  EXPECT_EQ(state().queueIndex(), 0);
  EXPECT_EQ(state().sourceLabel(), "Chat");
  EXPECT_EQ(state().queueKind(), MediaKind::audio);
  EXPECT_EQ(player_->opens.back().location, "http://127.0.0.1:9/stream/x");

  // A mixed list is refused before anything changes.
  const auto revision = controller_->queueRevision();
  run(controller_->play(audio("a"), {audio("a"), video("v")}));
  EXPECT_TRUE(error_ != nullptr);
  EXPECT_EQ(controller_->queueRevision(), revision);
  EXPECT_EQ(queueIds().front(), "x");

  // Start positions are clamped to the item's length (seven days without one).
  struct Case {
    MediaItem item;
    microseconds start;
    // None means that the player was opened without a start position, not that it was opened at
    // zero.
    std::optional<microseconds> opened;
  };
  // 10 h is 36'000 s. With a length of 240 s it is clamped to the very end and therefore opens
  // from the beginning; without a length it lies below the seven-day limit and passes unchanged.
  // 200 h is 720'000 s, over the limit, and becomes 604'800 s.
  const std::vector<Case> cases = {
      {audio("n"), -5s, std::nullopt},  // zero: the handler starts from the beginning
      {audio("p", 240), 10h, std::nullopt},  // clamped to 240 s: within the last 3 s
      {audio("q", 240), 100s, 100s},
      {audio("u", std::nullopt), 10h, 10h},
      {audio("w", std::nullopt), 200h, microseconds(std::chrono::seconds(604800))},
  };
  for (const auto& c : cases) {
    // Each row has its own id, so no position remembered for an earlier row can be found for a
    // later one.
    run(controller_->play(c.item, {c.item}, {.startPosition = c.start}));
    EXPECT_EQ(player_->opens.back().start, c.opened) << c.item.id();
  }

  // Offline-only and windowed reach the handler and the hand-off check.
  media_->cached["c1"] = "/cache/c1";
  run(controller_->play(audio("c1"), {audio("c1"), audio("c2")}, {.offlineOnly = true, .windowed = true}));
  // Only c1 is in the cache, so offlineOnly leaves c2 out of the handler's queue, and c1 opens
  // from its cached path instead of a stream.
  EXPECT_EQ(handler_->queue().size(), 1u);
  EXPECT_EQ(player_->opens.back().location, "/cache/c1");
  EXPECT_FALSE(controller_->canReplaceQueueForHandoff(MediaKind::audio));
}

TEST_F(PlaybackControllerTest, ShuffleStartsFromTheChosenItemAndOffRestoresTheOrder) {
  run(controller_->toggleShuffle());
  EXPECT_TRUE(state().shuffle());
  const auto items = songs(10);
  run(controller_->play(items[6], items));
  EXPECT_EQ(state().queueIndex(), 0);
  EXPECT_EQ(queueIds().front(), "s6");
  // The order behind the chosen item is random, so only the front and the size can be checked
  // while shuffle is on.
  EXPECT_EQ(queueIds().size(), 10u);
  run(controller_->toggleShuffle());
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}));
  // The current item stays s6. Its index moves from 0 to 6 because the queue around it is put back
  // in order.
  EXPECT_EQ(state().queueIndex(), 6);
  // Two items keep their order.
  run(controller_->toggleShuffle());
  // Shuffle is on again here, yet b, the chosen item, isn't moved to the front as s6 was above.
  run(controller_->play(audio("b"), {audio("a"), audio("b")}));
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PlaybackControllerTest, DuplicatesAreDroppedWhenThePreferenceIsOn) {
  // The two titles differ only by "(Official)" and the lengths are equal, which is enough for them
  // to count as the same song despite different ids.
  const MediaItem first({.id = "d1", .title = "Night Song", .kind = MediaKind::audio, .durationSeconds = 200});
  const MediaItem copy({.id = "d2", .title = "Night Song (Official)", .kind = MediaKind::audio, .durationSeconds = 200});
  run(controller_->play(copy, {first, copy, audio("z")}));
  EXPECT_EQ(queueIds().size(), 3u);
  controller_->setSkipDuplicates(true);
  // Turning the preference on edits the queue already in place. d1 is the one dropped although it
  // comes first, because d2 is the current item and has to stay.
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"d2", "z"}));
  run(controller_->play(copy, {first, copy, audio("z")}));
  EXPECT_EQ(controller_->skippedDuplicates(), 1);
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"d2", "z"}));
}

TEST_F(PlaybackControllerTest, QueueingAddsAfterTheCurrentItemOrAtTheEnd) {
  using Ids = std::vector<std::string>;
  // Nothing playing: nothing to queue behind, even for items of the active kind.
  EXPECT_EQ(outcome(controller_->queueAll({audio("a")}, true)), 0);

  // Starting at b leaves one item on each side of the current one, so insertion after it and
  // insertion at the end give different results.
  run(controller_->play(audio("b"), {audio("a"), audio("b"), audio("c")}));
  const auto revision = controller_->queueRevision();
  struct Case {
    const char* name;
    std::vector<MediaItem> items;
    bool afterCurrent;
    int added;
    Ids queue;
  };
  // The rows build on one another, so their order matters. Row two offers a, z and z: a is queued
  // already and z counts once, so one item is added. Row three adds nothing, and x isn't moved up
  // behind b although afterCurrent is set.
  const std::vector<Case> cases = {
      {"after current", {audio("x"), audio("y")}, true, 2, {"a", "b", "x", "y", "c"}},
      {"at the end, queued ones skipped", {audio("a"), audio("z"), audio("z")}, false, 1, {"a", "b", "x", "y", "c", "z"}},
      {"all queued already", {audio("c"), audio("x")}, true, 0, {"a", "b", "x", "y", "c", "z"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(controller_->queueAll(c.items, c.afterCurrent)), c.added) << c.name;
    EXPECT_EQ(queueIds(), c.queue) << c.name;
    // The handler keeps a queue of its own, and each edit has to arrive there in the same order,
    // or playback would move on to another item than the one shown.
    EXPECT_EQ(handlerIds(), c.queue) << c.name;
    EXPECT_EQ(state().queueIndex(), 1) << c.name;
  }
  // Edits keep the queue's revision; a mixed list changes nothing.
  EXPECT_EQ(controller_->queueRevision(), revision);
  // No value at all means that the call threw. Zero, as in the last row above, would mean that it
  // ran and found nothing to add.
  EXPECT_FALSE(outcome(controller_->queueAll({audio("m"), video("v")}, true)).has_value());
  EXPECT_TRUE(error_ != nullptr);
  EXPECT_EQ(queueIds().size(), 6u);

  // Turning shuffle off afterwards puts the queued items where they were added to the source order.
  run(controller_->toggleShuffle());
  run(controller_->toggleShuffle());
  // x and y stood right behind b in playing order but joined the source order at its end. The
  // queue therefore goes from a, b, x, y, c, z to a, b, c, x, y, z.
  EXPECT_EQ(queueIds(), (Ids{"a", "b", "c", "x", "y", "z"}));
}

TEST_F(PlaybackControllerTest, ItemsOfTheOtherKindGoToItsSavedQueue) {
  using Ids = std::vector<std::string>;
  run(controller_->play(video("v2"), {video("v1"), video("v2"), video("v3")}));
  // Playing audio puts the video queue aside with v2 as its current item. The video additions
  // below are placed relative to v2, while a goes on as the active item.
  run(controller_->play(audio("a"), {audio("a"), audio("b")}));
  const auto revision = controller_->queueRevision();
  // v1 is in the saved queue already, so one of the two items counts. n1 lands behind v2, the
  // saved queue's current item.
  EXPECT_EQ(outcome(controller_->queueAll({video("n1"), video("v1")}, true)), 1);
  EXPECT_EQ(idsOf(controller_->queueFor(MediaKind::video)), (Ids{"v1", "v2", "n1", "v3"}));
  // Play next goes directly behind v2 too, so n2 comes before the n1 queued earlier.
  controller_->playNext(video("n2"));
  EXPECT_EQ(idsOf(controller_->queueFor(MediaKind::video)), (Ids{"v1", "v2", "n2", "n1", "v3"}));
  EXPECT_EQ(outcome(controller_->appendToQueue({video("n3")})), std::optional<int>(1));
  EXPECT_EQ(idsOf(controller_->queueFor(MediaKind::video)), (Ids{"v1", "v2", "n2", "n1", "v3", "n3"}));
  // With the queue's revision the append is a page of the active queue: mixing is refused.
  EXPECT_FALSE(outcome(controller_->appendToQueue({video("n4")}, revision)).has_value());
  EXPECT_TRUE(error_ != nullptr);
  // Neither the additions to the saved queue nor the refused page touch the active queue, so its
  // revision and its items are the same as before.
  EXPECT_EQ(controller_->queueRevision(), revision);
  EXPECT_EQ(queueIds(), (Ids{"a", "b"}));
  // The saved queue comes back with its additions, still at its item.
  run(controller_->activateQueue(MediaKind::video));
  EXPECT_EQ(queueIds(), (Ids{"v1", "v2", "n2", "n1", "v3", "n3"}));
  EXPECT_EQ(state().queueIndex(), 1);
}

TEST_F(PlaybackControllerTest, EditsOfTheUpcomingItems) {
  using Ids = std::vector<std::string>;
  run(controller_->play(audio("b"), {audio("a"), audio("b"), audio("c"), audio("d")}));
  // Play next moves a queued item, and one from before the current item moves the index down.
  controller_->playNext(audio("d"));
  EXPECT_EQ(queueIds(), (Ids{"a", "b", "d", "c"}));
  controller_->playNext(audio("a"));
  // Taking a out from before b moves b from index 1 to 0, and a then goes in behind it at 1.
  // Without correcting the index, the state would name a as the current item while b plays.
  EXPECT_EQ(queueIds(), (Ids{"b", "a", "d", "c"}));
  EXPECT_EQ(state().queueIndex(), 0);
  EXPECT_EQ(handlerIds(), queueIds());

  // Insertion is the undo of a removal: only after the current item, never twice.
  EXPECT_EQ(controller_->removeFromQueue("d"), 2);
  // removeFromQueue() returned the place d had, and passing the same number back restores the
  // order.
  controller_->insertIntoQueue(audio("d"), 2);
  EXPECT_EQ(queueIds(), (Ids{"b", "a", "d", "c"}));
  controller_->insertIntoQueue(audio("e"), 0);   // before the current item
  controller_->insertIntoQueue(audio("a"), 3);   // queued already
  controller_->insertIntoQueue(video("v"), 1);   // another kind
  controller_->insertIntoQueue(audio("e"), 9);   // beyond the end
  EXPECT_EQ(queueIds(), (Ids{"b", "a", "d", "c"}));
  // The queue has four items, so 4 is the highest place accepted and means appending. The 9 tried
  // above lay beyond it and was ignored without an error.
  controller_->insertIntoQueue(audio("e"), 4);
  EXPECT_EQ(queueIds(), (Ids{"b", "a", "d", "c", "e"}));

  // Replacing the upcoming items keeps the current one, takes the rest as given.
  EXPECT_EQ(controller_->replaceUpcoming({audio("b")}), 0);
  // The count covers the items put behind the current one: b is playing, so its entry in the list
  // is left out and two remain.
  EXPECT_EQ(controller_->replaceUpcoming({audio("y"), audio("b"), audio("x")}), 2);
  EXPECT_EQ(queueIds(), (Ids{"b", "y", "x"}));
  EXPECT_EQ(state().queueIndex(), 0);
  // This is a plain call and not a task, so its exception reaches the caller directly instead of
  // ending up in error_.
  EXPECT_THROW(controller_->replaceUpcoming({video("v")}), MixedPlaybackQueueException);
  EXPECT_EQ(queueIds(), (Ids{"b", "y", "x"}));
  // Its order is the new source order, so shuffle off restores it.
  run(controller_->toggleShuffle());
  run(controller_->toggleShuffle());
  EXPECT_EQ(queueIds(), (Ids{"b", "y", "x"}));
  controller_->clearUpcoming();
  EXPECT_EQ(queueIds(), (Ids{"b"}));
  EXPECT_EQ(handlerIds(), (Ids{"b"}));
}

TEST_F(PlaybackControllerTest, QueueingSkipsCopiesWhenThePreferenceIsOn) {
  const MediaItem song({.id = "d1", .title = "Night Song", .kind = MediaKind::audio, .durationSeconds = 200});
  // Differs from the song in upper and lower case and by the file ending, but has the same length.
  const MediaItem copy({.id = "d2", .title = "night song.mp3", .kind = MediaKind::audio, .durationSeconds = 200});
  run(controller_->play(song, {song}));
  EXPECT_EQ(outcome(controller_->queueAll({copy}, false)), 1);  // preference off
  // The copy has to leave the queue first. Were it still queued, its id alone would keep it from
  // being added again, and the zero below would say nothing about the preference.
  controller_->removeFromQueue("d2");
  controller_->setSkipDuplicates(true);
  EXPECT_EQ(outcome(controller_->queueAll({copy}, true)), 0);
  EXPECT_EQ(outcome(controller_->appendToQueue({copy, audio("z")})), std::optional<int>(1));
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"d1", "z"}));
  // A stale page is refused.
  auto stale = outcome(controller_->appendToQueue({audio("w")}, controller_->queueRevision() - 1));
  ASSERT_TRUE(stale.has_value()) << "refused without an error";
  // The inner value is empty because the page belongs to an older revision of the queue. Callers
  // can tell this from 0, which means that the page was accepted but held nothing new.
  EXPECT_EQ(*stale, std::nullopt);
}

TEST_F(PlaybackControllerTest, StartOverForgetsThePositionAndRestartsTheCurrentItem) {
  positions_["b"] = 500s;
  run(controller_->play(audio("a", 900), {audio("a", 900), audio("b", 900)}));
  player_->reportPosition(300s);
  advance(1s);
  player_->reportPosition(301s);
  const auto commands = controller_->commandCount();
  run(controller_->startOver(audio("b", 900)));  // not playing: only forgotten
  EXPECT_EQ(forgotten_, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(player_->seeks.empty());
  run(controller_->startOver(audio("a", 900)));
  EXPECT_EQ(player_->seeks, (std::vector<microseconds>{0s}));
  EXPECT_EQ(state().position(), 0s);
  // Both calls count as commands, including the one that only dropped a stored position.
  EXPECT_EQ(controller_->commandCount(), commands + 2);
  run(controller_->next());
  // The first startOver() erased the 500 s set for b at the top, so next() finds no position to
  // resume from.
  EXPECT_EQ(player_->opens.back().start, std::nullopt);  // b starts from the beginning

  // After a restart the stored position of the current item is dropped too.
  player_->reportPosition(200s);
  advance(1s);
  player_->reportPosition(201s);
  advance(30s);
  makeController();
  EXPECT_EQ(state().position(), 201s);
  // The restored queue is paused at 201 s. Starting over resets the position shown, and the toggle
  // below must then open b without a start.
  run(controller_->startOver(audio("b", 900)));
  EXPECT_EQ(state().position(), 0s);
  run(controller_->toggle());
  EXPECT_EQ(player_->opens.back().start, std::nullopt);
}

TEST_F(PlaybackControllerTest, APlayerWithoutAudioFiltersSaysSoUntilTheNextOpen) {
  controller_->setAudioFilters(EqualiserPreset::bass, true);
  // setAudioFilters() isn't awaited here, so the player's answer gets into the state only by
  // draining the loop.
  settle();
  EXPECT_FALSE(state().audioFiltersSupported());
  run(controller_->play(audio("a"), {audio("a")}));
  EXPECT_TRUE(state().audioFiltersSupported());
  EXPECT_EQ(controller_->player(), player_);
  EXPECT_EQ(controller_->videoController(), nullptr);  // only libmpv draws video
}

TEST_F(PlaybackControllerTest, EachKindKeepsItsQueue) {
  run(controller_->play(audio("b"), {audio("a"), audio("b"), audio("c")}));
  player_->reportPosition(50s);
  advance(1s);
  player_->reportPosition(51s);
  run(controller_->play(video("v1"), {video("v1"), video("v2")}));
  EXPECT_EQ(state().queueKind(), MediaKind::video);
  // The audio queue isn't active any more; queueFor() answers from the saved one.
  EXPECT_EQ(controller_->queueFor(MediaKind::audio).size(), 3u);
  run(controller_->activateQueue(MediaKind::audio));
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(state().queueIndex(), 1);
  // 51 s was the last position reported before the video took over. Coming back to the audio queue
  // resumes there, at b, and doesn't restart the item.
  EXPECT_EQ(player_->opens.back().start, 51s);
  EXPECT_EQ(controller_->queueFor(MediaKind::video).size(), 2u);
}

TEST_F(PlaybackControllerTest, RepeatModesDecideNextAndPrevious) {
  run(controller_->play(audio("c"), {audio("a"), audio("b"), audio("c")}));
  run(controller_->next());
  // With repeat off, next() on the last item has nowhere to go and the index stays at 2.
  EXPECT_EQ(state().queueIndex(), 2);
  run(controller_->cycleRepeat());
  EXPECT_EQ(state().repeat(), PlaybackRepeatMode::all);
  EXPECT_EQ(handler_->repeatMode, PlaybackRepeatMode::all);
  run(controller_->next());
  // Repeat all joins the ends: next() goes from 2 to 0, and previous() below goes from 0 back to
  // 2. No position was reported, so previous() changes the item instead of restarting it.
  EXPECT_EQ(state().queueIndex(), 0);
  run(controller_->previous());
  EXPECT_EQ(state().queueIndex(), 2);
  run(controller_->cycleRepeat());
  EXPECT_EQ(state().repeat(), PlaybackRepeatMode::one);
  run(controller_->cycleRepeat());
  EXPECT_EQ(state().repeat(), PlaybackRepeatMode::off);
  EXPECT_EQ(read(preferences_->readRepeatMode()), std::optional<std::string>("off"));
}

TEST_F(PlaybackControllerTest, TheLastOfTwoQuickOpensWins) {
  run(controller_->play(audio("a"), {audio("a"), audio("b"), audio("c")}));
  // From here on the fake player keeps the callback of an open in heldOpen until the test calls
  // it, so the second next() arrives while the first open is still unfinished.
  player_->holdOpens = true;
  int finished = 0;
  async::spawn(*scope_, controller_->next(), [&](async::Outcome<void>) { ++finished; });
  async::spawn(*scope_, controller_->next(), [&](async::Outcome<void>) { ++finished; });
  settle();
  // Finishing one open can let the other begin and fill heldOpen again, so the slot is emptied in
  // rounds. std::exchange clears it before the call, so a callback runs once and a new one set
  // during the call isn't lost. The bound of five ends the loop if a command never finishes.
  for (int i = 0; i < 5 && finished < 2; ++i) {
    if (auto done = std::exchange(player_->heldOpen, nullptr)) done(std::nullopt);
    settle();
  }
  ASSERT_EQ(finished, 2);
  // The second next() counts on from b although b never finished opening: a, then b, then c.
  // State, handler and stored text must all agree on c.
  EXPECT_EQ(state().current()->id(), "c");
  EXPECT_EQ(state().queueIndex(), 2);
  EXPECT_EQ(handler_->currentItem()->id(), "c");
  auto text = stored();
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("\"index\":2"), std::string::npos) << *text;
}

TEST_F(PlaybackControllerTest, PreviousRestartsTheItemAfterFourSeconds) {
  run(controller_->play(audio("a"), {audio("a"), audio("b")}));
  advance(1s);
  player_->reportPosition(3'900'000us);
  // 3.9 s is below the four-second limit, and the first item has none before it with repeat off,
  // so there is nothing to go back to. At 4.1 s, further down, the same item can be restarted,
  // which makes previous() possible.
  EXPECT_FALSE(controller_->canGoPrevious());
  run(controller_->previous());
  EXPECT_TRUE(player_->seeks.empty());
  EXPECT_EQ(state().queueIndex(), 0);
  advance(1s);
  player_->reportPosition(4'100'000us);
  EXPECT_TRUE(controller_->canGoPrevious());
  run(controller_->previous());
  EXPECT_EQ(player_->seeks, (std::vector<microseconds>{0s}));
  EXPECT_EQ(state().queueIndex(), 0);
}

TEST_F(PlaybackControllerTest, AReplacedQueueCanBeUndoneForEightSeconds) {
  run(controller_->play(audio("b"), {audio("a"), audio("b")}));
  run(controller_->cycleRepeat());
  run(controller_->play(audio("x"), {audio("x"), audio("y")}));
  const auto revision = controller_->queueRevision();
  EXPECT_TRUE(controller_->canUndoQueue(revision));
  // An undo belongs to the exact queue that did the replacing, so any other revision is refused.
  EXPECT_FALSE(controller_->canUndoQueue(revision - 1));
  // Repeat goes from all to one here. The undo has to bring back all, the value it had when the
  // queue was replaced.
  run(controller_->cycleRepeat());  // the user changes repeat meanwhile
  bool undone = false;
  async::spawn(*scope_, controller_->undoQueue(revision), [&](async::Outcome<bool> o) { undone = o.get(); });
  settle();
  EXPECT_TRUE(undone);
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state().queueIndex(), 1);
  EXPECT_EQ(state().repeat(), PlaybackRepeatMode::all);  // as it was when the snapshot was taken

  run(controller_->play(audio("x"), {audio("x")}));
  advance(8s);
  EXPECT_FALSE(controller_->canUndoQueue(controller_->queueRevision()));

  // A queue over 200 entries keeps no undo.
  auto many = songs(201);
  run(controller_->play(many[0], many));
  // The limit applies to the queue being replaced, 201 entries, and not to the single item that
  // takes its place.
  run(controller_->play(audio("x"), {audio("x")}));
  EXPECT_FALSE(controller_->canUndoQueue(controller_->queueRevision()));

  // An append without a revision drops the snapshot; a paged append with it keeps it.
  run(controller_->play(audio("p"), {audio("p")}));
  // The page below carries this revision, which marks it as more of the same queue, so the undo
  // made by playing p survives it.
  const auto paged = controller_->queueRevision();
  std::optional<int> added;
  async::spawn(*scope_, controller_->appendToQueue({audio("q")}, paged), [&](async::Outcome<std::optional<int>> o) { added = *o.value; });
  settle();
  EXPECT_EQ(added, 1);
  EXPECT_TRUE(controller_->canUndoQueue(paged));
  async::spawn(*scope_, controller_->appendToQueue({audio("r")}), [&](async::Outcome<std::optional<int>> o) { added = *o.value; });
  settle();
  EXPECT_FALSE(controller_->canUndoQueue(paged));
}

TEST_F(PlaybackControllerTest, AHandOffKeepsItsUndoLongerAndCanBeTakenBack) {
  run(controller_->play(audio("a"), {audio("a"), audio("b")}));
  run(controller_->playContinuation(video("v"), 30s));
  EXPECT_EQ(state().queueKind(), MediaKind::video);
  EXPECT_EQ(player_->opens.back().start, 30s);
  const auto revision = controller_->queueRevision();
  bool undone = false;
  // The second argument names the kind that was playing before the hand-off, which is the queue to
  // go back to.
  async::spawn(*scope_, controller_->undoContinuation(revision, MediaKind::audio),
               [&](async::Outcome<bool> o) { undone = o.get(); });
  settle();
  EXPECT_TRUE(undone);
  EXPECT_EQ(state().queueKind(), MediaKind::audio);
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"a", "b"}));

  run(controller_->playContinuation(audio("h"), 0s));
  // Thirty seconds is well past the eight of an ordinary replacement, and the undo is still there.
  // After 45 s in all it has expired.
  advance(30s);
  EXPECT_TRUE(controller_->canUndoQueue(controller_->queueRevision()));
  advance(15s);
  EXPECT_FALSE(controller_->canUndoQueue(controller_->queueRevision()));
}

TEST_F(PlaybackControllerTest, ModesChangedWhileTheStoredOnesAreReadAreKept) {
  // Nothing is stored, so the restore reads shuffle off and repeat off; the account lookup before
  // each read waits until the test lets it go, as a slow keyring would.
  std::vector<async::Completion<void>> waiting;
  auto slowUser = [&waiting]() -> async::Task<std::optional<std::string>> {
    auto start = [&waiting](async::Completion<void> completion) { waiting.push_back(completion); };
    co_await async::fromCallback<void>(start);
    co_return std::string("u1");
  };
  // Uses the same store as before; only the account lookup in front of it has become slow.
  preferences_ = std::make_shared<SharedPlaybackPreferences>(slowUser, store_);
  scope_ = nullptr;
  // makeController() can't be used here, as it waits for restored(), and that would hang on
  // lookups which nothing lets go until the loop below.
  controller_ = std::make_unique<PlaybackController>(servicesFor(true));
  scope_ = std::make_unique<async::TaskScope>();
  async::spawn(*scope_, controller_->toggleShuffle(), [](async::Outcome<void>) {});
  async::spawn(*scope_, controller_->cycleRepeat(), [](async::Outcome<void>) {});
  bool restored = false;
  async::spawn(*scope_, controller_->restored(), [&restored](async::Outcome<void>) { restored = true; });
  corvanta::test::runUntil(
      [&] {
        // The batch is taken out before it is resolved, because a resumed lookup can lead to the
        // next one, which adds to waiting and would invalidate a loop over the vector itself.
        // Resolving on each pass lets the reads finish one after another.
        for (auto& completion : std::exchange(waiting, {})) completion.resolve();
        return restored;
      },
      std::chrono::seconds(5));
  settle();
  // The values read late are off and off. Had the restore applied them over the user's changes,
  // both checks would fail.
  EXPECT_TRUE(state().shuffle());
  EXPECT_EQ(state().repeat(), PlaybackRepeatMode::all);
}

TEST_F(PlaybackControllerTest, QueuesAndPositionsSurviveARestart) {
  run(controller_->play(video("v1"), {video("v1"), video("v2")}));
  run(controller_->play(audio("b"), {audio("a"), audio("b"), audio("c")}, {.sourceLabel = "Mix"}));
  player_->reportPosition(42'500'000us);
  advance(1s);
  player_->reportPosition(42'500'000us + 1us);
  // Playing saves every 30 s; the save holds the position.
  advance(30s);
  auto text = stored();
  ASSERT_TRUE(text.has_value());
  // Both queues share one text, and the active kind says which of them comes back as current. The
  // search depends on the exact order of the keys.
  EXPECT_NE(text->find("\"version\":2,\"activeKind\":\"audio\",\"video\":"), std::string::npos) << *text;

  makeController();  // a new start: the queue comes back paused where it was
  EXPECT_EQ(queueIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(state().queueIndex(), 1);
  EXPECT_EQ(state().sourceLabel(), "Mix");
  EXPECT_FALSE(state().playing());
  EXPECT_EQ(state().position(), 42'500ms);
  EXPECT_EQ(controller_->queueFor(MediaKind::video).size(), 2u);
  // The first toggle opens the stored item at its position.
  const auto opens = player_->opens.size();
  run(controller_->toggle());
  ASSERT_EQ(player_->opens.size(), opens + 1);
  EXPECT_EQ(player_->opens.back().start, 42'500ms);

  // Reset without forgetting keeps the stored queue for the stop's undo; with it, it is gone.
  run(controller_->reset(false));
  EXPECT_TRUE(state().queue().empty());
  // stored() flushes before it reads, so this also shows that the emptied queue isn't written over
  // the one kept for the undo.
  EXPECT_TRUE(stored().has_value());
  run(controller_->restoreStoppedQueue());
  EXPECT_EQ(queueIds().size(), 3u);
  run(controller_->reset(true));
  EXPECT_FALSE(stored().has_value());
}

// The start-up starts the media session once the player library is in, after the first screens: a
// press before that waits for it and then plays, whichever command it was.
TEST_F(PlaybackControllerTest, ACommandBeforeTheMediaSessionStartedWaitsForItAndPlays) {
  run(controller_->play(audio("b"), {audio("a"), audio("b")}));
  player_->reportPosition(12'000'000us);
  advance(1s);
  run(controller_->flushSaves());
  struct Case {
    const char* command;
    std::function<async::Task<void>(PlaybackController&)> give;
    std::string opened;
  };
  // The rows share the stored queue, so toggle has to come first: it opens the stored current
  // item, which is b only until select and play have changed it.
  const std::vector<Case> cases = {
      {"toggle", [](PlaybackController& c) { return c.toggle(); }, "b"},
      {"select", [](PlaybackController& c) { return c.select(audio("a")); }, "a"},
      {"play", [](PlaybackController& c) { return c.play(audio("c"), {audio("c")}); }, "c"},
  };
  for (const auto& c : cases) {
    // Set before the restart, so that the new controller finds no handler from its first lookup
    // on.
    handlerLate_ = true;
    makeController();  // a new start: the stored queue comes back, the handler not yet
    const auto opens = player_->opens.size();
    bool done = false;
    async::spawn(*scope_, c.give(*controller_), [&done](async::Outcome<void>) { done = true; });
    settle();
    EXPECT_FALSE(done) << c.command;
    EXPECT_EQ(player_->opens.size(), opens) << c.command;

    // The flag is cleared before the waiters are resumed. In the other order a resumed command
    // could ask for the handler and still get null.
    handlerLate_ = false;
    handlerStarted_.resumeAll();
    ASSERT_TRUE(corvanta::test::runUntil([&done] { return done; })) << c.command;
    settle();
    ASSERT_GT(player_->opens.size(), opens) << c.command;
    EXPECT_EQ(player_->opens.back().location, "http://127.0.0.1:9/stream/" + c.opened) << c.command;
    EXPECT_EQ(state().current()->id(), c.opened) << c.command;
  }
}

TEST_F(PlaybackControllerTest, LongQueuesAreStoredFromTheCurrentItemAndBadTextsAreIgnored) {
  auto many = songs(250);
  run(controller_->play(many[240], many));
  auto text = stored();
  ASSERT_TRUE(text.has_value());
  makeController();
  // Only the current item and those after it are stored: s240 to s249 are ten, and the current one
  // becomes index 0.
  EXPECT_EQ(queueIds().size(), 10u);
  EXPECT_EQ(queueIds().front(), "s240");
  EXPECT_EQ(state().queueIndex(), 0);

  // In order: the active kind has no queue in the text, the index 5 lies outside a list of one
  // item, the kind is unknown, and the text isn't JSON.
  const std::vector<std::string> unreadable = {
      R"({"version":2,"activeKind":"video","audio":{"items":[],"index":0}})",
      R"({"items":[{"id":"a","chat_id":1,"title":"A","kind":"audio"}],"index":5})",
      R"({"version":2,"activeKind":"radio"})",
      "not json",
  };
  for (const auto& bad : unreadable) {
    // Written past the controller. makeController() flushes the old controller first, so the text
    // is read only if that one has nothing left to save.
    run(preferences_->writeQueue(bad));
    makeController();
    EXPECT_TRUE(state().queue().empty()) << bad;
    // The text that couldn't be read is still there after the restart, as an empty queue isn't
    // saved over it.
    EXPECT_EQ(stored(), bad);
  }
}

TEST_F(PlaybackControllerTest, TheSleepTimerFadesPausesAndRestoresTheVolume) {
  run(controller_->play(audio("a"), {audio("a")}));
  player_->setVolume(80, nullptr);
  controller_->startSleepTimer(10min);
  ASSERT_TRUE(state().sleepTimerEndsAt().has_value());
  advance(9min + 29s);
  EXPECT_EQ(player_->state().volume, 80);
  // 15 s are left now. The expected 40 fits an even fade over the last 30 s: 80 × 15 / 30. At 31 s
  // left, just above, the volume was still untouched.
  advance(16s);
  EXPECT_NEAR(player_->state().volume, 40, 0.01);
  advance(15s);
  EXPECT_FALSE(handler_->wantsPlay());
  EXPECT_FALSE(state().sleepTimerEndsAt().has_value());
  EXPECT_EQ(player_->state().volume, 80);

  // Disposing during the fade gives the volume back.
  run(controller_->toggle());
  controller_->startSleepTimer(20s);
  advance(10s);
  // A timer shorter than the usual fade spreads it over its own length: 10 of 20 s are left, so 80
  // × 10 / 20 = 40.
  EXPECT_NEAR(player_->state().volume, 40, 0.01);
  controller_ = nullptr;
  // Read from the player, since there is no controller left to ask. Its destruction alone has to
  // undo the fade, or the next item would start too quiet.
  EXPECT_EQ(player_->state().volume, 80);
}

TEST_F(PlaybackControllerTest, ExtendingAndSwitchingSleepModes) {
  run(controller_->play(audio("a"), {audio("a")}));
  player_->setVolume(90, nullptr);
  const auto start = clock_.now();
  controller_->startSleepTimer(5min + 20s);
  advance(5min);  // 20 s left: the fade runs
  EXPECT_LT(player_->state().volume, 90);
  controller_->extendSleepTimer();
  EXPECT_EQ(player_->state().volume, 90);
  ASSERT_TRUE(state().sleepTimerEndsAt().has_value());
  // The extra 15 minutes are added to the old end and not to the present moment: 20 min 20 s after
  // the start, although 5 min have passed already.
  EXPECT_EQ(state().sleepTimerEndsAt()->instant().time_since_epoch(),
            std::chrono::duration_cast<microseconds>((start + 5min + 20s + 15min).time_since_epoch()));
  // Sleep after the item cancels the timer and its fade; a timer clears that mode again.
  controller_->startSleepTimer(0ms, true);
  EXPECT_FALSE(state().sleepTimerEndsAt().has_value());
  EXPECT_TRUE(handler_->sleepAfterCurrent);
  controller_->startSleepTimer(20min);
  EXPECT_FALSE(state().sleepAfterCurrentTrack());
  EXPECT_FALSE(handler_->sleepAfterCurrent);
  advance(20min);
  EXPECT_FALSE(handler_->wantsPlay());
  EXPECT_EQ(player_->state().volume, 90);
  controller_->extendSleepTimer();  // no timer: nothing
  EXPECT_FALSE(state().sleepTimerEndsAt().has_value());
}

TEST_F(PlaybackControllerTest, SleepAfterTheCurrentItemPausesAtItsEnd) {
  run(controller_->play(audio("a", 100), {audio("a", 100), audio("b", 100)}));
  controller_->startSleepTimer(20min);
  controller_->startSleepTimer(0ms, true);
  EXPECT_FALSE(state().sleepTimerEndsAt().has_value());
  EXPECT_TRUE(state().sleepAfterCurrentTrack());
  EXPECT_TRUE(handler_->sleepAfterCurrent);
  player_->reportDuration(100s);
  player_->reportPosition(99s);
  player_->reportCompleted();
  settle();
  EXPECT_FALSE(handler_->wantsPlay());
  // The index stays at 0 because the pause takes the place of moving on to b. The mode is used up
  // by this, as the next check shows.
  EXPECT_EQ(state().queueIndex(), 0);
  EXPECT_FALSE(state().sleepAfterCurrentTrack());
}

TEST_F(PlaybackControllerTest, AnAttemptWithoutFirstSoundTimesOutAfterThirtySeconds) {
  run(controller_->play(audio("a"), {audio("a")}));
  player_->reportPosition(1s);  // a single report never counts
  // run() never moves the clock, so these 29 s count from the play itself and the next second
  // reaches the limit exactly.
  advance(29s);
  EXPECT_TRUE(events_.empty());
  advance(1s);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].outcome, "timeout");
  EXPECT_EQ(events_[0].trigger, "explicit");
  EXPECT_EQ(events_[0].kind, "audio");
  // Starts with a value so that the empty result below has to come from firstSound() and can't be
  // left over from the declaration.
  std::optional<std::int64_t> ms = 1;
  async::spawn(*scope_, controller_->firstSound(), [&](async::Outcome<std::optional<std::int64_t>> o) { ms = *o.value; });
  settle();
  EXPECT_FALSE(ms.has_value());

  // Moving forward reports "started" once, with the time it took.
  run(controller_->play(audio("b"), {audio("b")}));
  advance(2s);
  player_->reportPosition(2s);
  // The second report moves past the first, and that is what counts as sound. The 2000 ms are the
  // time on the clock since play(), not the position of 2 or 3 s.
  player_->reportPosition(3s);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].outcome, "started");
  EXPECT_EQ(events_[1].ttfsMs, 2000);
  advance(40s);
  EXPECT_EQ(events_.size(), 2u);
}

TEST_F(PlaybackControllerTest, EachAttemptReportsOnceHowItEnded) {
  // A new item while the first one still buffers: the first is cancelled before the second begins.
  run(controller_->play(audio("a"), {audio("a"), audio("b")}));
  run(controller_->next());
  // One event only: the cancelled first attempt. The one for b has begun but not ended.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].outcome, "cancelled");
  EXPECT_EQ(events_[0].queue, 2);

  // A failure after 2 s reports "failed" once; the 30 s timer then reports nothing.
  advance(2s);
  media_->streams.back().failed(std::make_exception_ptr(OfflineMediaGoneException()));
  settle();
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].outcome, "failed");
  EXPECT_FALSE(events_[1].ttfsMs.has_value());
  advance(30s);
  EXPECT_EQ(events_.size(), 2u);

  // The analytics consent changed while the attempt ran: it sends nothing, yet firstSound answers.
  run(controller_->play(audio("c"), {audio("c")}));
  // Changed after the attempt began under generation 1, so its result no longer matches the
  // consent it started with.
  consentGeneration_ = 2;
  player_->reportPosition(1s);
  player_->reportPosition(2s);
  EXPECT_EQ(events_.size(), 2u);  // started, but not sent
  std::optional<std::int64_t> ms;
  async::spawn(*scope_, controller_->firstSound(), [&](async::Outcome<std::optional<std::int64_t>> o) { ms = *o.value; });
  settle();
  // The clock didn't move between play() and the reports, so the time is 0. It is a real answer
  // even though no event was sent.
  EXPECT_EQ(ms, 0);
}

// The length shown is the item's until the player reads a better one: a file not yet loaded (a
// reopen after a failure) and a stream cut short are no lengths; a file read whole is.
TEST_F(PlaybackControllerTest, TheItemsLengthStaysUntilABetterOneIsRead) {
  struct Read {
    microseconds length;
    // True when the length comes from a file read to its end, false when the stream may have been
    // cut.
    bool whole = false;
  };
  struct Case {
    const char* what;
    std::optional<std::int64_t> itemSeconds;
    std::vector<Read> reads;
    microseconds shown;
  };
  // 8 s and 200 s from a partial read are both refused against the item's 180 s, while 180.4 s is
  // close enough to be taken as more exact. A whole read wins whether longer or shorter, and later
  // partial reads don't replace it. Without a length from the item, 95 s is accepted and the zero
  // after it ignored.
  const std::vector<Case> cases = {
      {"before any read", 180, {}, 180s},
      {"a file still loading", 180, {{0us}}, 180s},
      {"a stream cut after 8 s", 180, {{180s}, {8s}, {0us}}, 180s},
      {"the same length, exactly", 180, {{180'400'000us}}, 180'400'000us},
      {"longer than the item said, read whole", 180, {{200s, true}}, 200s},
      {"longer, from a stream cut short", 180, {{200s}}, 180s},
      {"no length from the item", std::nullopt, {{95s}, {0us}}, 95s},
      {"a file shorter than the item said, read whole", 180, {{120'030'000us, true}}, 120'030'000us},
      {"its length, then a reopen cut short", 180, {{120s, true}, {0us}, {8s}}, 120s},
  };
  for (const auto& c : cases) {
    run(controller_->play(audio(c.what, c.itemSeconds), {audio(c.what, c.itemSeconds)}));
    for (const Read& read : c.reads) player_->reportDuration(read.length, read.whole);
    EXPECT_EQ(state().duration(), c.shown) << c.what;
  }

  // Retried after the cut, the item reopens at its own length, not at zero, and the file, cut
  // again, does not shorten it.
  run(controller_->play(audio("r", 180), {audio("r", 180)}));
  player_->reportDuration(8s);
  media_->streams.back().failed(std::make_exception_ptr(std::runtime_error("connection reset")));
  settle();
  // The fake reports 8 s for files opened from now on, so the reopened file looks cut as well.
  player_->durationOfEveryFile = 8s;
  run(controller_->retry());
  EXPECT_EQ(state().duration(), 180s);
}

TEST_F(PlaybackControllerTest, TheMinutesLeftOfAThrottledItemAreRepublishedAsTheyChange) {
  // Watched through a registry, so that every publication is seen.
  controller_ = nullptr;
  const state::ControllerProvider<PlaybackController> provider(
      [this](state::Ref&) { return std::make_unique<PlaybackController>(servicesFor(true)); });
  state::ProviderContainer container;
  int publications = 0;
  // Counts publications rather than reading the state, since a tick that publishes an unchanged
  // minute would leave no trace in the state.
  auto watch = container.listen(provider, [&](const PlaybackState&) { ++publications; });
  auto& controller = container.controller(provider);
  run(controller.play(audio("a"), {audio("a")}));
  media_->streams.back().failed(std::make_exception_ptr(MediaRateLimitedException(180s)));
  settle();
  ASSERT_TRUE(controller.state().failure().has_value());
  advance(2s);  // the first tick publishes 3 minutes
  std::vector<int> counts;
  for (auto at : {50s, 20s, 60s}) {  // 52 s, 72 s (2 minutes left), 132 s (1 minute left)
    const int before = publications;
    advance(at);
    counts.push_back(publications - before);
  }
  // The minutes are rounded up. After 52 s, 128 s are left, still 3 minutes, so nothing is
  // published; after 72 s, 108 s make 2; after 132 s, 48 s make 1. Ticks within the same minute
  // must stay silent.
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1}));
}

TEST_F(PlaybackControllerTest, FailuresByKindAndTheNetworkStatus) {
  run(controller_->play(audio("a"), {audio("a"), audio("b")}));
  // A skipped item is remembered as unplayable; nothing shows an error.
  handler_->failures.emit(PlaybackFailure({.kind = PlaybackFailureKind::skipped, .item = audio("b")}));
  EXPECT_FALSE(state().hasError());
  EXPECT_FALSE(state().failure().has_value());
  EXPECT_TRUE(state().unplayable().contains("b"));
  ASSERT_TRUE(state().lastSkipped().has_value());
  EXPECT_EQ(state().lastSkipped()->id(), "b");

  // A failed open names the failure after the network status.
  for (bool online : {false, true}) {
    controller_->setNetworkOnline(online);
    EXPECT_EQ(handler_->online, online);
    // c isn't in the cache, so an offline-only play has nothing to open and fails in both rounds.
    // Only the network status decides which kind is shown.
    run(controller_->play(audio("c"), {audio("c")}, {.offlineOnly = true}));
    ASSERT_TRUE(state().failure().has_value());
    EXPECT_TRUE(state().hasError());
    EXPECT_EQ(state().failure()->kind(), online ? PlaybackFailureKind::unavailable : PlaybackFailureKind::offline);
  }
}

TEST_F(PlaybackControllerTest, AThrottledFailureCountsDownItsMinutes) {
  run(controller_->play(audio("a"), {audio("a")}));
  media_->streams.back().failed(std::make_exception_ptr(MediaRateLimitedException(180s)));
  settle();
  ASSERT_TRUE(state().failure().has_value());
  // The rate limit gets a kind of its own, apart from a broken stream, so that the remaining wait
  // can be shown.
  EXPECT_EQ(state().failure()->kind(), PlaybackFailureKind::throttled);
  EXPECT_TRUE(state().hasError());
  run(controller_->retry());
  // Retrying clears the error at once, although the 180 s of waiting haven't passed on the clock.
  EXPECT_FALSE(state().hasError());
}

}  // namespace
}  // namespace corvanta::playback
