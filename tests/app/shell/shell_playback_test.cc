// The shell's play callbacks, queue paging and play recording against a fake playback controller,
// library and screen, with the fake clock driving every wait.

#include "app/shell/shell_playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/async/fake_clock.h"
#include "core/async/shared_result.h"
#include "core/state/provider.h"
#include "core/storage/preferences.h"
#include "features/playback/data/corvanta_audio_handler.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/playback_preferences.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/playback/data/audio_handler_fakes.h"
#include "tests/features/playback/data/media_fixtures.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::shell {
namespace {

using library::MediaItem;
using library::MediaKind;
using std::chrono::microseconds;
using std::chrono::seconds;

// The id doubles as the title, and no duration is set, so a test that needs one gives it through
// FakePlaybackPort::at instead.
MediaItem shellPlayItem(const std::string& id, MediaKind kind = MediaKind::audio) {
  MediaItem::Fields fields;
  fields.id = id;
  fields.title = id;
  fields.kind = kind;
  return MediaItem(fields);
}

// Ids run from prefix0 to prefix(count-1). Two calls with the same prefix therefore make items
// with equal ids, which is how a test builds a page of entries the queue already holds.
std::vector<MediaItem> shellPlayItems(const std::string& prefix, int count, MediaKind kind = MediaKind::audio) {
  std::vector<MediaItem> items;
  for (int i = 0; i < count; ++i) items.push_back(shellPlayItem(prefix + std::to_string(i), kind));
  return items;
}

// The controller as far as the shell commands it: a play replaces the queue with its list (or with
// `queueAfterPlay` when set), a newer revision refuses appends.
class FakePlaybackPort final : public ShellPlaybackPort {
 public:
  playback::PlaybackState state_;
  // Moved by play and undoQueue but not by appendToQueue, so a queue that only grew by a page
  // still matches the revision its paging was made for. Tests also move it by hand to act as
  // another play.
  std::int64_t revision = 1;
  int plays = 0;
  std::vector<playback::PlayOptions> playOptions;
  std::exception_ptr playFailure;
  // Replaces the list a play was given, for a controller that could queue only part of it. It
  // stays set for later plays until a test changes it.
  std::optional<std::vector<MediaItem>> queueAfterPlay;
  int skipped = 0;
  std::function<void()> duringPlay;  // runs after the revision moved, before the play ends
  std::shared_ptr<async::SharedResult<void>> playGate;  // set: the play waits for it
  // One entry for each accepted append, holding how many items were really added. A refused append
  // leaves no entry, while a page of duplicates leaves a 0.
  std::vector<int> appended;
  int trims = 0;
  // Revisions for which canUndoQueue says yes. The fake adds none itself, so a test puts in the
  // revision the coming play will reach before starting that play.
  std::set<std::int64_t> undoable;
  std::vector<microseconds> seeks;
  // There is one slot: a second listen replaces the first callback, and the function listen
  // returns empties the slot whichever callback is in it.
  std::function<void()> listener;

  const playback::PlaybackState& state() const override { return state_; }
  std::int64_t queueRevision() const override { return revision; }
  // The new queue is published before the gate is waited for, so a play held by playGate already
  // shows its queue and its new revision. The queue index is set to 0 wherever the item stands in
  // the list, so tests that care about the position call moveTo afterwards.
  async::Task<void> play(MediaItem item, std::vector<MediaItem> items, playback::PlayOptions options) override {
    ++revision;
    ++plays;
    playOptions.push_back(options);
    // Thrown after the revision and the count have moved: a refused play still counts in `plays`,
    // while the old queue stays as it was.
    if (playFailure) std::rethrow_exception(playFailure);
    auto queue = queueAfterPlay ? *queueAfterPlay : items;
    setQueue(queue, 0, item.kind());
    if (playGate) co_await async::SharedResult<void>::wait(playGate);
    if (duringPlay) duringPlay();
  }
  int skippedDuplicateCount() const override { return skipped; }
  // An outdated revision answers nullopt, which a caller can tell from 0, the answer when the
  // append was accepted but each item was a duplicate.
  async::Task<std::optional<int>> appendToQueue(std::vector<MediaItem> items, std::int64_t expected) override {
    if (expected != revision) co_return std::nullopt;
    std::vector<MediaItem> queue = state_.queue().items();
    int added = 0;
    for (auto& item : items) {
      // The check runs against the queue as it grows, so an id that comes twice within one page is
      // added once as well.
      if (std::any_of(queue.begin(), queue.end(), [&](const MediaItem& q) { return q.id() == item.id(); })) continue;
      queue.push_back(item);
      ++added;
    }
    appended.push_back(added);
    // This publishes even when nothing was added, so the listener runs inside the append, before
    // the caller has its answer.
    setQueue(queue, state_.queueIndex(), state_.queueKind().value_or(MediaKind::audio));
    co_return added;
  }
  void trimQueueHistory() override { ++trims; }
  bool canUndoQueue(std::int64_t r) const override { return undoable.count(r) > 0; }
  // An undo moves the revision forward, not back to the old number, so a paging kept for the old
  // queue has to take the new revision before its appends are accepted. Without undoQueueTo the
  // queue stays as it is and the answer is still true.
  async::Task<bool> undoQueue(std::int64_t) override {
    ++revision;
    if (undoQueueTo) setQueue(*undoQueueTo, 0, MediaKind::audio);
    co_return true;
  }
  std::optional<std::vector<MediaItem>> undoQueueTo;
  async::Task<void> seek(microseconds position) override {
    seeks.push_back(position);
    co_return;
  }
  async::Task<void> toggle() override { co_return; }
  std::function<void()> listen(std::function<void()> changed) override {
    listener = std::move(changed);
    return [this] { listener = nullptr; };
  }

  // An index below 0 is stored as given but reads the first item as current. For a queue that is
  // not empty the index must be below its size, as nothing checks it.
  void setQueue(std::vector<MediaItem> queue, int index, MediaKind kind) {
    auto fields = state_.fields();
    // Read before the next line moves `queue` away; in the other order the list would already be
    // given up and the current item lost.
    fields.current = queue.empty() ? std::nullopt : std::optional<MediaItem>(queue[std::max(0, index)]);
    fields.queue = playback::MediaQueue(std::move(queue));
    fields.queueIndex = index;
    fields.queueKind = kind;
    publish(playback::PlaybackState(fields));
  }
  // Changes the place in the queue and nothing else, which is how tests make the queue run low:
  // index 44 of 50 leaves five items to come. The index must lie inside the queue.
  void moveTo(int index) {
    auto fields = state_.fields();
    fields.queueIndex = index;
    fields.current = state_.queue()[index];
    publish(playback::PlaybackState(fields));
  }
  // Sets what plays without touching the queue or its index, so the recording and notice tests
  // need no queue at all.
  void at(std::optional<MediaItem> current, seconds position, seconds duration, bool playing) {
    auto fields = state_.fields();
    fields.current = std::move(current);
    fields.position = position;
    fields.duration = duration;
    fields.playing = playing;
    publish(playback::PlaybackState(fields));
  }
  // The state is stored first, so a listener that reads state() sees the new one. The call is
  // direct: whatever the listener does at once has happened when publish returns.
  void publish(playback::PlaybackState next) {
    state_ = std::move(next);
    if (listener) listener();
  }
};

class FakeLibraryPort final : public ShellLibraryPort {
 public:
  // Three answers: true and false come from a library state, nullopt says there is none. It is
  // kept apart from `offline`, because some plays look at one and not at the other.
  std::optional<bool> unavailable = false;
  bool offline = false;
  std::vector<std::string> calls;
  std::deque<std::vector<MediaItem>> queueLoads;  // answers of loadQueue, the last repeats
  std::exception_ptr prepareFailure;
  std::map<MediaKind, std::vector<MediaItem>> searchResults;
  std::vector<library::MediaQuery> searches;
  std::exception_ptr recordFailure;

  std::optional<bool> connectionUnavailable() const override { return unavailable; }
  bool networkOffline() const override { return offline; }
  async::Task<std::optional<std::int64_t>> minimumDuration() override { co_return std::optional<std::int64_t>(30); }
  async::Task<std::vector<MediaItem>> searchMedia(library::MediaQuery query) override {
    searches.push_back(query);
    co_return searchResults[query.kind.value_or(MediaKind::audio)];
  }
  // The call is logged before it fails, so failed attempts show in `calls` too. The co_return
  // makes this a coroutine, so the exception goes into the task instead of leaving the call
  // itself.
  async::Task<void> prepareFolderMedia(std::vector<std::int64_t>) override {
    calls.push_back("prepare");
    if (prepareFailure) std::rethrow_exception(prepareFailure);
    co_return;
  }
  async::Task<std::vector<MediaItem>> loadQueue(std::vector<std::int64_t>, MediaKind,
                                                std::optional<std::int64_t>) override {
    calls.push_back("load");
    // With no answers set, each load finds an empty folder. Otherwise answers are taken from the
    // front until one is left: {{}, three items} gives nothing on the first load and three items
    // on each later one.
    if (queueLoads.empty()) co_return std::vector<MediaItem>{};
    auto answer = queueLoads.front();
    if (queueLoads.size() > 1) queueLoads.pop_front();
    co_return answer;
  }
  async::Task<std::vector<MediaItem>> loadQueuePage(std::vector<std::int64_t>, MediaKind, std::optional<std::int64_t>,
                                                    std::int64_t offset) override {
    calls.push_back("page " + std::to_string(offset));
    co_return std::vector<MediaItem>{};
  }
  async::Task<void> refresh() override {
    calls.push_back("refresh");
    co_return;
  }
  // Logged before a set failure is thrown, so `calls` shows that the service was tried, not that
  // it took the play.
  async::Task<void> recordPlay(std::string mediaId) override {
    calls.push_back("recordPlay " + mediaId);
    if (recordFailure) std::rethrow_exception(recordFailure);
    co_return;
  }
  async::Task<telegram_sources::ChannelRadioPage> channelRadioPage(std::optional<std::string>, std::int64_t,
                                                                   std::int64_t) override {
    co_return telegram_sources::ChannelRadioPage{};
  }
  async::Task<std::vector<MediaItem>> playlistQueue(const playlists::Playlist&, MediaKind) override {
    co_return std::vector<MediaItem>{};
  }
};

class FakeScreen final : public ShellPlaybackScreen {
 public:
  // The real English texts are loaded, so tests compare against texts() and need no copies of the
  // wording.
  FakeScreen() : texts_(l10n::lookupAppLocalizations("en")) {}
  bool isMounted = true;
  bool wide = false;
  std::vector<std::string> snacks;
  int preparing = 0;
  int hides = 0;
  std::vector<std::pair<std::string, std::function<void()>>> undos;
  int pushes = 0;
  // Stands for the player page being open: pushPlayerRoute waits on it, and so does the shell's
  // callback that pushed the page, until closeRoute settles it.
  std::shared_ptr<async::SharedResult<void>> routeClosed = std::make_shared<async::SharedResult<void>>();
  std::vector<std::pair<std::string, telemetry::Properties>> events;
  std::vector<std::string> chatsOpened;
  int pagingChanges = 0;

  bool mounted() const override { return isMounted; }
  bool wideLayout() const override { return wide; }
  const l10n::AppLocalizations& texts() const override { return *texts_; }
  // The exception is ignored and the answer fixed, so a test sees which of the two error texts the
  // shell asked for, not how an error is worded.
  std::string errorMessage(std::exception_ptr) const override { return "library error"; }
  std::string playlistErrorMessage(std::exception_ptr) const override { return "playlist error"; }
  void showSnackBar(const std::string& text) override { snacks.push_back(text); }
  void showPreparingQueue(const std::string&) override { ++preparing; }
  void hideCurrentSnackBar() override { ++hides; }
  // The undo is kept, not run; a test calls it later in place of a press on the snack bar's
  // button.
  void showUndoSnackBar(const std::string& text, std::function<void()> undo) override {
    undos.emplace_back(text, std::move(undo));
  }
  async::Task<void> pushPlayerRoute(bool) override {
    ++pushes;
    co_await async::SharedResult<void>::wait(routeClosed);
  }
  async::Task<void> openChatMedia(telegram_sources::TelegramChatSummary chat, bool) override {
    chatsOpened.push_back(chat.title());
    co_return;
  }
  void track(const std::string& name, const telemetry::Properties& properties) override {
    events.emplace_back(name, properties);
  }
  void activePagingChanged() override { ++pagingChanges; }
  void watchSearchKeyboard() override {}
  // The waiting push ends, and a fresh result takes the place of the settled one. Without it the
  // next pushed page would count as closed the moment it opened.
  void closeRoute() {
    routeClosed->settle({});
    routeClosed = std::make_shared<async::SharedResult<void>>();
  }

 private:
  std::unique_ptr<l10n::AppLocalizations> texts_;
};

class ShellPlaybackTest : public ::testing::Test {
 protected:
  ShellPlaybackTest() { makeShell(); }
  void makeShell() {
    // Assigning alone would build the new shell while the old one still exists. Resetting first
    // means two shells never share the fakes and their single listener slot.
    shell.reset();
    shell = std::make_unique<ShellPlayback>(playback, library, screen, history, metered);
  }
  // Runs a callback to its end (or to its first wait that nothing answers yet).
  void run(async::Task<void> task) {
    // Only a task that has ended with an exception adds to `failures`. One still waiting adds
    // nothing, so a 0 does not prove that the callback has finished.
    async::spawn(scope, std::move(task), [this](async::Outcome<void> outcome) { failures += outcome.ok() ? 0 : 1; });
    corvanta::test::drainMainLoop();
  }
  void advance(seconds by) {
    // Time moves in one step and the loop is drained after it, so code woken by the clock has run
    // as far as it can when advance returns.
    clock.advance(std::chrono::duration_cast<async::Duration>(by));
    corvanta::test::drainMainLoop();
  }
  const l10n::AppLocalizations& texts() { return screen.texts(); }
  // A shelf of `first` paged by `loader`.
  void playPagedShelf(QueuePageLoader loader, const std::vector<MediaItem>& first) {
    ShelfPlayOptions options;
    options.loadMore = std::move(loader);
    run(shell->playShelfQueue(first[0], first, options));
  }
  // Gives what the shell answered, or -1 if the task failed or has not ended by the time run has
  // drained the loop; 0 is a real answer, meaning nothing was loaded. The load has to end within
  // that drain, as the result is written to a local.
  int loadMoreNow() {
    int got = -1;
    // The lambda captures nothing and takes its pointers as parameters: those are copied into the
    // coroutine, while captures would die with the temporary lambda at the end of this statement.
    run([](ShellPlayback* s, int* out) -> async::Task<void> { *out = co_await s->loadMoreActiveQueue(); }(shell.get(),
                                                                                                          &got));
    return got;
  }

  // Members are destroyed from last to first, and the order here depends on it: the task scope
  // goes before the shell, the shell before the fakes it refers to, and the clock after the
  // override that puts it in use.
  async::FakeClock clock;
  async::ScopedClockOverride useClock{clock};
  FakePlaybackPort playback;
  FakeLibraryPort library;
  FakeScreen screen;
  PlayHistorySinks history;
  MeteredLinkPort metered;
  std::unique_ptr<ShellPlayback> shell;
  async::TaskScope scope;
  int failures = 0;
};

// ---- play callbacks ----

TEST_F(ShellPlaybackTest, AShelfOfMixedKindsPlaysTheItemsKindAndPagesFromTheWholeList) {
  auto items = shellPlayItems("a", 40);
  // Each video goes in at position 5, so the list is 40 audio items with 10 videos among them and
  // items[0] is still the audio item a0.
  for (auto& video : shellPlayItems("v", 10, MediaKind::video)) items.insert(items.begin() + 5, video);
  std::vector<std::int64_t> asked;
  ShelfPlayOptions options;
  options.loadMore = [&asked](std::int64_t offset) -> async::Task<std::vector<MediaItem>> {
    asked.push_back(offset);
    co_return std::vector<MediaItem>{};
  };
  run(shell->playShelfQueue(items[0], items, options));
  EXPECT_EQ(playback.state().queue().size(), 40u);
  ASSERT_NE(shell->activeQueuePaging(), nullptr);
  // The offset counts entries of the source, not of the queue: 40 audio items were queued out of
  // 50 read, and asking from 40 would fetch ten entries a second time.
  EXPECT_EQ(shell->activeQueuePaging()->offset, 50);
  EXPECT_EQ(shell->activeQueuePaging()->pageSize, 50);
  EXPECT_TRUE(asked.empty());  // 39 still to come: no page yet
  EXPECT_EQ(screen.pagingChanges, 1);
}

TEST_F(ShellPlaybackTest, ARefusedShelfPlaySaysWhyAndArmsNothing) {
  playback.playFailure = std::make_exception_ptr(playback::MixedPlaybackQueueException());
  ShelfPlayOptions options;
  options.loadMore = [](std::int64_t) -> async::Task<std::vector<MediaItem>> { co_return std::vector<MediaItem>{}; };
  run(shell->playShelfQueue(shellPlayItem("a"), shellPlayItems("a", 3), options));
  EXPECT_EQ(screen.snacks, std::vector<std::string>{"library error"});
  EXPECT_EQ(shell->activeQueuePaging(), nullptr);
  // The shelf play turned the refusal into a snack bar, so its task ended without an exception.
  EXPECT_EQ(failures, 0);
}

TEST_F(ShellPlaybackTest, ThePlayerOpensAfterAPlayOnlyOnACompactLayoutForVideoOrWhenAsked) {
  // A page is pushed when the layout is not wide and the item is a video or the caller asked for
  // the player; the five rows cover both sides of each condition.
  const struct {
    bool wide;
    MediaKind kind;
    bool openPlayer;
    int pushes;
  } cases[] = {{false, MediaKind::audio, false, 0}, {false, MediaKind::video, false, 1},
               {false, MediaKind::audio, true, 1},  {true, MediaKind::video, false, 0},
               {true, MediaKind::audio, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wide << " " << static_cast<int>(c.kind) << " " << c.openPlayer);
    screen.pushes = 0;
    screen.wide = c.wide;
    ShelfPlayOptions options;
    options.openPlayer = c.openPlayer;
    auto item = shellPlayItem("x", c.kind);
    run(shell->playShelfQueue(item, {item}, options));
    EXPECT_EQ(screen.pushes, c.pushes);
    // The callback is still waiting on the open page. Unless the page closes here, playerRouteOpen
    // would stay true and the next row could push nothing.
    screen.closeRoute();
    corvanta::test::drainMainLoop();
    EXPECT_FALSE(shell->playerRouteOpen());
  }
}

TEST_F(ShellPlaybackTest, TwoQuickOpeningsPushOnePlayerPageAndReportEachOpening) {
  run(shell->openPlayer());
  // The first opening is still waiting for its page to close, so this one finds the route open: it
  // adds an event but no push.
  run(shell->openPlayer());
  EXPECT_EQ(screen.pushes, 1);
  EXPECT_TRUE(shell->playerRouteOpen());
  EXPECT_EQ(screen.events.size(), 2u);
  EXPECT_EQ(screen.events[0].first, "player_opened");
  screen.closeRoute();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(shell->playerRouteOpen());
  run(shell->openPlayer());
  EXPECT_EQ(screen.pushes, 2);
}

TEST_F(ShellPlaybackTest, OfflineTheShellSaysHowMuchOfTheShelfCouldBeQueued) {
  // The notice is due when offline and the queue holds some of the shelf but not all of it. Of 20
  // items, 8 queued is told; 0 and 20 are not, and neither is 8 when online.
  const struct {
    bool offline;
    int queued;
    bool told;
  } cases[] = {{true, 8, true}, {true, 0, false}, {true, 20, false}, {false, 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offline << " " << c.queued);
    screen.snacks.clear();
    library.offline = c.offline;
    playback.queueAfterPlay = shellPlayItems("q", c.queued);
    auto items = shellPlayItems("s", 20);
    run(shell->playShelfQueue(items[0], items));
    const std::vector<std::string> expected =
        c.told ? std::vector<std::string>{texts().offlinePartialQueue(8)} : std::vector<std::string>{};
    EXPECT_EQ(screen.snacks, expected);
    EXPECT_EQ(playback.playOptions.back().offlineOnly, c.offline);
  }
}

TEST_F(ShellPlaybackTest, TheOfflineDecisionTakesTheLibraryHalfOnlyWhereTheCallbackSaysSo) {
  // Network offline, library online: the shelf plays offline-only, the library queue does not.
  library.offline = true;
  library.unavailable = false;
  run(shell->playShelfQueue(shellPlayItem("a"), {shellPlayItem("a")}));
  EXPECT_TRUE(playback.playOptions.back().offlineOnly);
  run(shell->playQueue(shellPlayItem("a"), {shellPlayItem("a")}));
  EXPECT_FALSE(playback.playOptions.back().offlineOnly);
  EXPECT_EQ(playback.playOptions.back().sourceLabel, std::optional<std::string>("library"));
  // Without a library state neither half of the library says offline.
  library.offline = false;
  library.unavailable = std::nullopt;
  run(shell->playShelfQueue(shellPlayItem("a"), {shellPlayItem("a")}));
  EXPECT_FALSE(playback.playOptions.back().offlineOnly);
  // Neither flag says offline here, yet a play from the downloads asks for offline-only by itself.
  run(shell->playDownloadedQueue(shellPlayItem("a"), {shellPlayItem("a")}));
  EXPECT_TRUE(playback.playOptions.back().offlineOnly);
  EXPECT_EQ(playback.playOptions.back().sourceLabel, std::optional<std::string>("downloads"));
}

TEST_F(ShellPlaybackTest, TheDuplicatesNoticeComesOncePerShell) {
  playback.skipped = 3;
  run(shell->playShelfQueue(shellPlayItem("a"), {shellPlayItem("a")}));
  // `skipped` is still 3, so this play has duplicates to report too; the silence comes from the
  // shell having told once, whichever callback told it.
  run(shell->playQueue(shellPlayItem("a"), {shellPlayItem("a")}));
  EXPECT_EQ(screen.snacks, std::vector<std::string>{texts().duplicatesSkipped(3)});
  makeShell();
  run(shell->playShelfQueue(shellPlayItem("a"), {shellPlayItem("a")}));
  EXPECT_EQ(screen.snacks.size(), 2u);
}

TEST_F(ShellPlaybackTest, ANewerPlayEndsAnOlderCallbackSilently) {
  playback.skipped = 1;
  playback.playGate = std::make_shared<async::SharedResult<void>>();
  // The play itself takes the revision from 1 to 2 and this hook takes it to 3, so the callback
  // wakes to a queue that is no longer its own. `plays` stays 1 because the other play is only
  // this change of number.
  playback.duringPlay = [this] { ++playback.revision; };  // another play started meanwhile
  ShelfPlayOptions options;
  // Opening the player and a loader are both asked for, so that a callback which wrongly went on
  // would show as a push or an armed paging.
  options.openPlayer = true;
  options.loadMore = [](std::int64_t) -> async::Task<std::vector<MediaItem>> { co_return std::vector<MediaItem>{}; };
  run(shell->playShelfQueue(shellPlayItem("a"), {shellPlayItem("a")}, options));
  playback.playGate->settle({});
  corvanta::test::drainMainLoop();
  EXPECT_EQ(playback.plays, 1);
  EXPECT_TRUE(screen.snacks.empty());
  EXPECT_EQ(screen.pushes, 0);
  EXPECT_TRUE(shell->queuePagings().empty());
}

TEST_F(ShellPlaybackTest, SearchResultsThatCannotPlaySayWhyAndOpenNothing) {
  playback.playFailure = std::make_exception_ptr(playback::MixedPlaybackQueueException());
  auto video = shellPlayItem("v", MediaKind::video);
  run(shell->playSearchResults(video, {video, shellPlayItem("a")}));
  EXPECT_EQ(screen.snacks, std::vector<std::string>{"library error"});
  EXPECT_EQ(screen.pushes, 0);
  EXPECT_EQ(failures, 0);
  // The library's and the downloads' plays pass the refusal on.
  run(shell->playQueue(video, {video, shellPlayItem("a")}));
  EXPECT_EQ(failures, 1);
}

TEST_F(ShellPlaybackTest, SeekingByArrowsStaysInsideTheItem) {
  // The target is held between 0 and the duration: 295 + 10 stops at 300, and 5 - 10 at 0. A
  // duration of 0 means it is not known and sets no upper end, so 50 + 10 gives 60.
  const struct {
    int position, duration, delta, target;
  } cases[] = {{295, 300, 10, 300}, {5, 300, -10, 0}, {50, 0, 10, 60}, {50, 300, -10, 40}};
  for (const auto& c : cases) {
    playback.at(shellPlayItem("a"), seconds(c.position), seconds(c.duration), true);
    shell->seekBy(seconds(c.delta));
    corvanta::test::drainMainLoop();
    ASSERT_FALSE(playback.seeks.empty());
    EXPECT_EQ(playback.seeks.back(), seconds(c.target)) << c.position << " " << c.delta;
  }
  playback.seeks.clear();
  playback.at(std::nullopt, seconds(0), seconds(0), false);
  // With no current item there is nothing to seek in, and the controller is not called at all.
  shell->seekBy(seconds(10));
  EXPECT_TRUE(playback.seeks.empty());
}

// ---- folders ----

TEST_F(ShellPlaybackTest, AnUnindexedFolderWaitsAtMostSixLoadsThenOpensTheChat) {
  telegram_sources::TelegramChatSummary::Fields fields;
  fields.id = 7;
  fields.title = "Chat";
  run(shell->playChat(telegram_sources::TelegramChatSummary(fields)));
  EXPECT_EQ(screen.preparing, 1);
  // The first load runs at once and each two-second step brings one more, 1 + 5 = 6. The last one
  // is still empty, so the shell gives up and opens the chat.
  for (int i = 0; i < 5; ++i) advance(seconds(2));
  EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "load"), 6);
  EXPECT_EQ(library.calls.front(), "prepare");
  EXPECT_EQ(screen.chatsOpened, std::vector<std::string>{"Chat"});
  // A minute more shows that no retry was left running after the chat opened.
  advance(seconds(60));
  EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "load"), 6);
  EXPECT_EQ(playback.plays, 0);
}

TEST_F(ShellPlaybackTest, AnEmptyFolderWithoutAChatSaysTheServiceIsPreparingAndRefreshes) {
  run(shell->playFolder({1, 2}, MediaKind::audio));
  for (int i = 0; i < 5; ++i) advance(seconds(2));
  EXPECT_EQ(screen.snacks, std::vector<std::string>{texts().preparingPlaybackQueue()});
  EXPECT_EQ(library.calls.back(), "refresh");
  // Nothing to ask for: nothing playable, no waiting.
  screen.snacks.clear();
  library.calls.clear();
  // An empty list of folders has nothing to prepare, so there is one load, no waiting and no
  // refresh, and the kind picks the text about video.
  run(shell->playFolder({}, MediaKind::video));
  EXPECT_EQ(screen.snacks, std::vector<std::string>{texts().noPlayableVideo()});
  EXPECT_EQ(library.calls, std::vector<std::string>{"load"});
}

TEST_F(ShellPlaybackTest, AFolderThatTurnsUpPlaysAndReportsTheQueueItPrepared) {
  // The first load finds nothing and the second, after one wait, finds three items.
  library.queueLoads = {{}, shellPlayItems("f", 3)};
  run(shell->playFolder({1}, MediaKind::audio));
  advance(seconds(2));
  ASSERT_EQ(playback.plays, 1);
  EXPECT_EQ(playback.playOptions.back().sourceLabel, std::optional<std::string>("library"));
  ASSERT_EQ(screen.events.size(), 1u);
  EXPECT_EQ(screen.events[0].first, "queue_prepared");
  const auto& properties = screen.events[0].second;
  EXPECT_EQ(std::get<std::int64_t>(properties.at("count")), 3);
  EXPECT_EQ(std::get<std::string>(properties.at("kind")), "audio");
  // Measured on the fake clock: the single wait of two seconds is all the time that passed, so the
  // number is exact.
  EXPECT_EQ(std::get<std::int64_t>(properties.at("ms")), 2000);
  ASSERT_NE(shell->activeQueuePaging(), nullptr);
  EXPECT_EQ(shell->activeQueuePaging()->pageSize, 200);
  EXPECT_EQ(shell->activeQueuePaging()->offset, 3);
  // Three left: the next page is asked for at once.
  EXPECT_EQ(library.calls.back(), "page 3");
}

TEST_F(ShellPlaybackTest, AFailedFolderTakesThePreparingNoticeDownAndSaysWhyOnce) {
  library.prepareFailure = std::make_exception_ptr(std::runtime_error("down"));
  run(shell->playFolder({1}, MediaKind::audio));
  EXPECT_EQ(screen.preparing, 1);
  EXPECT_EQ(screen.hides, 2);  // before the notice, and the notice itself
  EXPECT_EQ(screen.snacks, std::vector<std::string>{"library error"});
  EXPECT_EQ(failures, 0);
}

// ---- paging ----

class PagedSource {
 public:
  explicit PagedSource(int size, MediaKind kind = MediaKind::audio) : items_(shellPlayItems("p", size, kind)) {}
  // Noted at the start of each load, failed ones included, so its size is the number of attempts.
  std::vector<std::int64_t> asked;
  // Each load takes one failure from the front and throws it; once the list is empty, loads
  // succeed.
  std::vector<std::exception_ptr> failuresAhead;
  std::function<void()> whileLoading;
  // The loader keeps a pointer to this source, so the source must still exist whenever the shell
  // asks for a page.
  QueuePageLoader loader() {
    return [this](std::int64_t offset) { return page(this, offset); };
  }
  std::vector<MediaItem> first(int count) { return {items_.begin(), items_.begin() + count}; }
  std::vector<MediaItem> items_;

 private:
  static async::Task<std::vector<MediaItem>> page(PagedSource* self, std::int64_t offset) {
    self->asked.push_back(offset);
    // One-shot: taken out before it runs.
    if (auto hook = std::exchange(self->whileLoading, nullptr)) hook();
    if (!self->failuresAhead.empty()) {
      auto failure = self->failuresAhead.front();
      self->failuresAhead.erase(self->failuresAhead.begin());
      std::rethrow_exception(failure);
    }
    // Pages hold up to 50 entries and the last is cut at the end of the source: with 120 entries,
    // offset 100 gives 20 and offset 120 gives none.
    const auto end = std::min<std::int64_t>(offset + 50, static_cast<std::int64_t>(self->items_.size()));
    if (offset >= end) co_return std::vector<MediaItem>{};
    co_return std::vector<MediaItem>(self->items_.begin() + offset, self->items_.begin() + end);
  }
};

TEST_F(ShellPlaybackTest, AShelfSourceOf120IsFetchedAsTheQueueRunsLow) {
  PagedSource source(120);
  shell->watchQueuePaging();
  auto first = source.first(50);
  playPagedShelf(source.loader(), first);
  EXPECT_TRUE(source.asked.empty());
  // Nothing drains the loop after this: moveTo publishes, the shell asks for the page and appends
  // it, all before the call returns.
  playback.moveTo(44);  // five left
  EXPECT_EQ(source.asked, std::vector<std::int64_t>{50});
  EXPECT_EQ(playback.state().queue().size(), 100u);
  playback.moveTo(94);
  EXPECT_EQ(source.asked, (std::vector<std::int64_t>{50, 100}));
  EXPECT_EQ(playback.state().queue().size(), 120u);
  // The second page brought 20 entries where a full one has 50, so the source has ended. That is
  // why the move to 118, with one item left, asks for nothing.
  EXPECT_FALSE(shell->activeQueuePaging()->hasMore);
  playback.moveTo(118);
  EXPECT_EQ(loadMoreNow(), 0);
  EXPECT_EQ(source.asked.size(), 2u);
}

TEST_F(ShellPlaybackTest, APageOfOtherKindsAndDuplicatesStillMovesTheOffsetOn) {
  PagedSource source(100);
  // Of entries 50 to 99 only those divisible by five stay audio: 50, 55 and so on to 95, ten in
  // all.
  for (int i = 50; i < 100; ++i)
    if (i % 5 != 0) source.items_[i] = shellPlayItem("v" + std::to_string(i), MediaKind::video);
  auto first = source.first(50);
  playPagedShelf(source.loader(), first);
  // The answer counts what the source gave, 50, not the ten that fitted the queue. The offset
  // moves by the same 50, or the skipped videos would be fetched again.
  EXPECT_EQ(loadMoreNow(), 50);
  EXPECT_EQ(playback.appended, std::vector<int>{10});
  EXPECT_EQ(shell->activeQueuePaging()->offset, 100);
  // A page of entries the queue holds already: nothing appended, still a success.
  auto again = shellPlayItems("p", 50);
  source.items_.insert(source.items_.end(), again.begin(), again.end());
  // Set by hand to show that a page which adds nothing still clears the failures; otherwise a run
  // of duplicates would look like a source that keeps failing.
  shell->activeQueuePaging()->failures = 2;
  loadMoreNow();
  EXPECT_EQ(playback.appended.back(), 0);
  EXPECT_EQ(shell->activeQueuePaging()->failures, 0);
  EXPECT_EQ(shell->activeQueuePaging()->offset, 150);
}

TEST_F(ShellPlaybackTest, ASecondTriggerWhileAPageLoadsGetsNothing) {
  PagedSource source(200);
  auto first = source.first(50);
  playPagedShelf(source.loader(), first);
  int second = -1;
  // The hook runs in the middle of the first load, so the second trigger meets a page under way.
  // It gets 0 and the source sees a single request.
  source.whileLoading = [&] { second = loadMoreNow(); };
  loadMoreNow();
  EXPECT_EQ(second, 0);
  EXPECT_EQ(source.asked, std::vector<std::int64_t>{50});
}

TEST_F(ShellPlaybackTest, FailedPagesAreRetriedAfterGrowingPausesUntilOneSucceeds) {
  PagedSource source(200);
  // Attempts one to three fail and the fourth gets its page. The pause grows by five seconds with
  // each failure: 5, 10, then 15.
  for (int i = 0; i < 3; ++i) source.failuresAhead.push_back(std::make_exception_ptr(std::runtime_error("down")));
  shell->watchQueuePaging();
  auto first = source.first(50);
  playPagedShelf(source.loader(), first);
  playback.moveTo(45);  // four left: the first attempt fails
  ASSERT_EQ(source.asked.size(), 1u);
  EXPECT_EQ(shell->activeQueuePaging()->failures, 1);
  // One second short of the first pause, so there is no second attempt yet.
  advance(seconds(4));
  EXPECT_EQ(source.asked.size(), 1u);
  advance(seconds(1));  // 5 s
  EXPECT_EQ(source.asked.size(), 2u);
  advance(seconds(10));  // 10 s
  EXPECT_EQ(source.asked.size(), 3u);
  EXPECT_EQ(shell->activeQueuePaging()->failures, 3);
  advance(seconds(15));  // 15 s: this one succeeds
  EXPECT_EQ(source.asked.size(), 4u);
  EXPECT_EQ(shell->activeQueuePaging()->failures, 0);
  EXPECT_EQ(playback.state().queue().size(), 100u);
  // No retry is left after the success, and with 100 items queued at index 45 the queue is far
  // from running low.
  advance(seconds(100));
  EXPECT_EQ(source.asked.size(), 4u);
}

TEST_F(ShellPlaybackTest, APageThatComesAfterAnotherPlayIsDropped) {
  PagedSource source(200);
  auto first = source.first(50);
  playPagedShelf(source.loader(), first);
  // The other play moves the revision while the page is on its way, so the page belongs to a queue
  // that is gone. Its items must not land in the new queue of one.
  source.whileLoading = [&] { run(shell->playShelfQueue(shellPlayItem("other"), {shellPlayItem("other")})); };
  EXPECT_EQ(loadMoreNow(), 0);
  EXPECT_TRUE(playback.appended.empty());
  EXPECT_EQ(playback.state().queue().size(), 1u);
}

TEST_F(ShellPlaybackTest, UndoingAReplacedPagedQueueRestoresItsPaging) {
  shell->watchPlaybackHistory();
  shell->watchQueuePaging();
  PagedSource source(200);
  auto first = source.first(30);
  playPagedShelf(source.loader(), first);
  EXPECT_EQ(shell->activeQueuePaging()->offset, 30);
  source.asked.clear();
  // Another play replaces it; the controller keeps an undo of the old queue.
  playback.undoable.insert(playback.revision + 1);
  run(shell->playShelfQueue(shellPlayItem("other"), {shellPlayItem("other")}));
  ASSERT_EQ(screen.undos.size(), 1u);
  EXPECT_EQ(screen.undos[0].first, texts().queueReplaced());
  // The other play came without a loader, so no paging belongs to its queue; the old one is only
  // set aside for the undo.
  EXPECT_EQ(shell->activeQueuePaging(), nullptr);
  playback.undoQueueTo = first;
  screen.undos[0].second();
  corvanta::test::drainMainLoop();
  ASSERT_NE(shell->activeQueuePaging(), nullptr);
  // The undo moved the revision from 3 to 4. A paging still holding the old number would have its
  // pages refused by appendToQueue.
  EXPECT_EQ(shell->activeQueuePaging()->revision, playback.revision);
  // Restored with its offset; thirty queued, so the next page starts where it stopped.
  playback.moveTo(25);
  EXPECT_EQ(source.asked, std::vector<std::int64_t>{30});
}

// ---- play counting and recording ----

class PlayRecordingTest : public ShellPlaybackTest {
 protected:
  // All sinks write to the one list `steps`, so a test checks their order as well as their calls.
  // The call to the service is logged apart, in library.calls.
  PlayRecordingTest() {
    history.recordWeekly = [this]() -> async::Task<void> { return note("weekly"); };
    history.recordRecent = [this](MediaItem item) { return note("record " + item.id()); };
    history.markPending = [this](std::string id) { return note("pending " + id); };
    history.markSynced = [this](std::string id) { return note("synced " + id); };
    history.invalidateRecentPlays = [this] { steps.push_back("invalidate"); };
    // The base class already built a shell while the sinks were empty; this one is made after they
    // are filled.
    makeShell();
    shell->watchPlaybackHistory();
  }
  async::Task<void> note(std::string step) {
    steps.push_back(step);
    co_return;
  }
  // Plays `item` from `from` to `to` seconds in one-second steps.
  void listen(const MediaItem& item, int from, int to, int duration) {
    // Both ends are included, and what counts is the time between positions: 0 to 19 is twenty
    // positions but nineteen seconds listened.
    for (int s = from; s <= to; ++s) playback.at(item, seconds(s), seconds(duration), true);
    corvanta::test::drainMainLoop();
  }
  std::vector<std::string> steps;
};

TEST_F(PlayRecordingTest, APlayCountsAfterHalfOfAShortItemOrThirtySecondsAndIsRecordedInOrder) {
  // Half of 40 seconds is 20, so 19 seconds are not enough and position 20 is. For the item of 300
  // seconds half would be 150, and the limit of 30 seconds comes first.
  listen(shellPlayItem("short"), 0, 19, 40);
  EXPECT_TRUE(steps.empty());
  listen(shellPlayItem("short"), 20, 20, 40);
  // The play is marked pending before the service is told and synced after it, so a service that
  // fails in between leaves it pending.
  EXPECT_EQ(steps, (std::vector<std::string>{"weekly", "record short", "pending short", "synced short", "invalidate"}));
  EXPECT_EQ(library.calls, std::vector<std::string>{"recordPlay short"});
  steps.clear();
  listen(shellPlayItem("long"), 0, 29, 300);
  EXPECT_TRUE(steps.empty());
  listen(shellPlayItem("long"), 30, 30, 300);
  EXPECT_EQ(steps.size(), 5u);
}

TEST_F(PlayRecordingTest, SeeksAddNothingPausesKeepTheCountAndANewItemStartsOver) {
  const auto item = shellPlayItem("a");
  listen(item, 0, 10, 300);
  playback.at(item, seconds(70), seconds(300), true);  // a seek forward
  listen(item, 71, 80, 300);
  EXPECT_TRUE(steps.empty());  // 20 s listened
  // The pause publishes the same position and adds nothing. The count goes on from 20: at 89 it is
  // 29 seconds, and 90 makes the thirty.
  playback.at(item, seconds(80), seconds(300), false);
  listen(item, 80, 89, 300);
  EXPECT_TRUE(steps.empty());
  listen(item, 90, 90, 300);
  EXPECT_FALSE(steps.empty());
  steps.clear();
  // Twenty seconds of a new item stay under thirty; had the count of the item before been carried
  // over, this one would have been recorded.
  listen(shellPlayItem("b"), 0, 20, 300);
  EXPECT_TRUE(steps.empty());
}

TEST_F(PlayRecordingTest, WithTheServiceUnreachableThePlayStaysPendingAndHomeStillReorders) {
  library.recordFailure = std::make_exception_ptr(std::runtime_error("unreachable"));
  listen(shellPlayItem("a"), 0, 20, 40);
  // "synced" is missing because the service refused, while "invalidate" still comes: the local
  // record has changed and the recent plays must be read again.
  EXPECT_EQ(steps, (std::vector<std::string>{"weekly", "record a", "pending a", "invalidate"}));
}

TEST_F(PlayRecordingTest, AFailedLocalRecordEndsTheRunBeforeTheService) {
  // Without a co_return this is a plain function, so the exception leaves the call itself and not
  // a returned task; the run has to end in the same way for both.
  history.recordRecent = [](MediaItem) -> async::Task<void> { throw std::runtime_error("disk"); };
  makeShell();
  // A new shell follows nothing until it is told to, so each makeShell needs its own watch call.
  shell->watchPlaybackHistory();
  listen(shellPlayItem("a"), 0, 20, 40);
  EXPECT_EQ(steps, std::vector<std::string>{"weekly"});
  EXPECT_TRUE(library.calls.empty());
}

// ---- metered-link notices ----

class MeteredNoticeTest : public ShellPlaybackTest {
 protected:
  MeteredNoticeTest() {
    metered.isMeteredNow = [this]() -> async::Task<bool> { return meteredNow(this); };
    // The answer the shell can have at once, beside isMeteredNow, which it has to wait for.
    metered.latestMetered = [this] { return std::optional<bool>(linkMetered); };
    metered.readWarned = [this] { return warned; };
    metered.storeWarned = [this] { warned = true; };
    makeShell();
    shell->watchPlaybackHistory();
  }
  // Static with the fixture as a parameter, so the coroutine keeps its own copy of the pointer.
  // The count goes up when the task runs.
  static async::Task<bool> meteredNow(MeteredNoticeTest* self) {
    ++self->linkChecks;
    co_return self->linkMetered;
  }
  bool linkMetered = true;
  // Stands in for the stored mark: nullopt means nothing was ever stored. It belongs to the
  // fixture, so it outlives a shell made anew.
  std::optional<bool> warned;
  int linkChecks = 0;
};

TEST_F(MeteredNoticeTest, TheFirstVideoEverOnAMeteredLinkIsExplainedOnce) {
  playback.at(shellPlayItem("a"), seconds(0), seconds(100), true);
  EXPECT_TRUE(screen.snacks.empty());  // audio: nothing
  playback.at(shellPlayItem("v1", MediaKind::video), seconds(0), seconds(100), true);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(screen.snacks, std::vector<std::string>{texts().videoMobileDataWarning()});
  EXPECT_EQ(warned, std::optional<bool>(true));
  playback.at(shellPlayItem("v2", MediaKind::video), seconds(0), seconds(100), true);
  makeShell();  // a restart keeps the mark
  shell->watchPlaybackHistory();
  playback.at(shellPlayItem("v3", MediaKind::video), seconds(0), seconds(100), true);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(screen.snacks.size(), 1u);
}

TEST_F(MeteredNoticeTest, OnWifiOrEthernetNothingIsShownAndTheMarkStaysUnset) {
  linkMetered = false;
  playback.at(shellPlayItem("v1", MediaKind::video), seconds(0), seconds(100), true);
  corvanta::test::drainMainLoop();
  shell->onPlayingVideoChanged(std::nullopt, "v1");
  EXPECT_TRUE(screen.snacks.empty());
  EXPECT_EQ(warned, std::nullopt);
  // One check for both calls together; latestMetered answers without adding to the count.
  EXPECT_EQ(linkChecks, 1);
}

TEST_F(MeteredNoticeTest, ThePlayingVideoNoticeComesOncePerShell) {
  warned = true;  // the explanation was given long ago
  shell->onPlayingVideoChanged(std::nullopt, "v1");
  shell->onPlayingVideoChanged("v1", std::nullopt);  // paused
  shell->onPlayingVideoChanged(std::nullopt, "v1");  // resumed
  // By the rule alone a change from one video to another is due for a notice; only the shell's own
  // mark, set by the first one, keeps it silent.
  shell->onPlayingVideoChanged("v1", "v2");
  EXPECT_EQ(screen.snacks, std::vector<std::string>{texts().videoOnMobileData()});
  EXPECT_TRUE(shell->meteredVideoWarned());
}

TEST(MeteredVideoRules, TheNoticeIsDueForANewVideoOnAMeteredLinkOnly) {
  // Due when there is a next video, it differs from the previous one, no notice was given yet and
  // the link is metered. Each row that is not due breaks exactly one of these.
  const struct {
    std::optional<std::string> previous, next;
    bool warned, metered, due;
  } cases[] = {{std::nullopt, "v", false, true, true},  {"v", "v", false, true, false},
               {"v", std::nullopt, false, true, false}, {std::nullopt, "v", true, true, false},
               {std::nullopt, "v", false, false, false}, {"a", "b", false, true, true}};
  for (const auto& c : cases)
    EXPECT_EQ(warnsAboutMeteredVideo(c.previous, c.next, c.warned, c.metered), c.due)
        << c.previous.value_or("-") << " " << c.next.value_or("-");
  playback::PlaybackState::Fields fields;
  fields.current = shellPlayItem("v", MediaKind::video);
  fields.playing = true;
  EXPECT_EQ(playingVideoId(playback::PlaybackState(fields)), std::optional<std::string>("v"));
  // The id is given only while a video plays: the same video paused gives nothing, and so does a
  // playing audio item.
  fields.playing = false;
  EXPECT_EQ(playingVideoId(playback::PlaybackState(fields)), std::nullopt);
  fields.playing = true;
  fields.current = shellPlayItem("a");
  EXPECT_EQ(playingVideoId(playback::PlaybackState(fields)), std::nullopt);
}

// ---- with the real controller on libmpv ----

// The playback controller behind the port, as the shell wires it.
class ControllerPort final : public ShellPlaybackPort {
 public:
  // Only a reference is kept, so the container must outlive the port.
  explicit ControllerPort(state::ProviderContainer& container) : container_(container) {}
  const playback::PlaybackState& state() const override { return container_.read(playback::playbackControllerProvider); }
  std::int64_t queueRevision() const override { return controller().queueRevision(); }
  async::Task<void> play(MediaItem item, std::vector<MediaItem> items, playback::PlayOptions options) override {
    return controller().play(std::move(item), std::move(items), std::move(options));
  }
  int skippedDuplicateCount() const override { return controller().skippedDuplicates(); }
  async::Task<std::optional<int>> appendToQueue(std::vector<MediaItem> items, std::int64_t expected) override {
    return controller().appendToQueue(std::move(items), expected);
  }
  void trimQueueHistory() override { controller().trimQueueHistory(); }
  bool canUndoQueue(std::int64_t revision) const override { return controller().canUndoQueue(revision); }
  async::Task<bool> undoQueue(std::int64_t revision) override { return controller().undoQueue(revision); }
  async::Task<void> seek(microseconds position) override { return controller().seek(position); }
  async::Task<void> toggle() override { return controller().toggle(); }
  std::function<void()> listen(std::function<void()> changed) override {
    // A std::function needs a closure that can be copied; with the subscription behind a
    // shared_ptr, the copies share one subscription and cancel the same one.
    auto subscription = std::make_shared<state::Subscription>(
        container_.listen(playback::playbackControllerProvider, [changed](const auto&) { changed(); }));
    return [subscription] { subscription->cancel(); };
  }
  playback::PlaybackController& controller() const { return container_.controller(playback::playbackControllerProvider); }

 private:
  state::ProviderContainer& container_;
};

async::Task<std::optional<std::string>> noUserForShellPaging() { co_return std::nullopt; }

TEST(ShellPlaybackWithMpvTest, APagedShelfPlayKeepsTheRealQueueFedAsItRunsLow) {
  ASSERT_NE(playback::test::testPlayerLibrary(), nullptr);
  corvanta::test::TempDir dir;
  std::string error;
  // "null" is mpv's output that throws everything away, so the real player runs without a sound
  // device or a window.
  auto player = playback::MpvPlayer::create(playback::test::testPlayerLibrary(), {"null", "null"}, &error);
  ASSERT_NE(player, nullptr) << error;
  playback::SystemMediaSession session{playback::AudioServiceConfig{}};
  auto handler = std::make_unique<playback::CorvantaAudioHandler>(
      session, playback::CorvantaAudioHandler::Dependencies{
                   .player = player,
                   .store = std::make_shared<playback::test::FakeSessionStore>(),
                   .tokens = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(
                       std::vector<std::string>{"token"}),
                   .media = std::make_shared<playback::test::FakeMediaSource>(),
                   .serviceBaseUrl = "http://127.0.0.1:9/api/v1",
               });
  auto preferences = storage::Preferences::openSync(dir.file("preferences.json"));
  playback::PlaybackController* made = nullptr;
  state::ProviderContainer container({playback::playbackControllerProvider.overrideWith([&](state::Ref&) {
    playback::PlaybackControllerServices services;
    services.handler = [&handler] { return handler.get(); };
    services.preferences =
        std::make_shared<playback::SharedPlaybackPreferences>([] { return noUserForShellPaging(); }, preferences);
    auto controller = std::make_unique<playback::PlaybackController>(std::move(services));
    // The container owns the controller; this pointer only proves, at the end, that the override
    // was really used.
    made = controller.get();
    return controller;
  })});
  {
    // The block ends the task scope, the shell and the port before the container gives up the
    // controller and the handler goes, as all of them lead back to those two.
    ControllerPort port(container);
    FakeLibraryPort library;
    FakeScreen screen;
    ShellPlayback shell(port, library, screen, {}, {});
    shell.watchQueuePaging();
    PagedSource source(120);
    ShelfPlayOptions options;
    options.loadMore = source.loader();
    auto first = source.first(50);
    async::TaskScope scope;
    async::spawn(scope, shell.playShelfQueue(first[0], first, options), [](async::Outcome<void>) {});
    // The real player finishes its work over several turns of the loop, so the test waits for the
    // queue to reach a size instead of draining once.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return port.state().queue().size() == 50; }));
    EXPECT_TRUE(source.asked.empty());
    // Entry 45 of 50 leaves four to come, which asks for the page at 50. Further down, entry 96 of
    // 100 leaves three and brings the last 20.
    async::spawn(scope, port.controller().select(first[45]), [](async::Outcome<void>) {});
    ASSERT_TRUE(corvanta::test::runUntil([&] { return port.state().queue().size() == 100; }));
    EXPECT_EQ(source.asked, std::vector<std::int64_t>{50});
    async::spawn(scope, port.controller().select(port.state().queue()[96]), [](async::Outcome<void>) {});
    ASSERT_TRUE(corvanta::test::runUntil([&] { return port.state().queue().size() == 120; }));
    EXPECT_EQ(source.asked, (std::vector<std::int64_t>{50, 100}));
    EXPECT_FALSE(shell.activeQueuePaging()->hasMore);
    // Playback is reset while the shell and the port still exist, and the drain lets what the
    // reset set going run before they are destroyed.
    async::spawn(scope, port.controller().reset(true), [](async::Outcome<void>) {});
    corvanta::test::drainMainLoop();
  }
  ASSERT_NE(made, nullptr);
  // The controller is given up before the handler, because its services hand out the handler's
  // bare pointer.
  container.invalidate(playback::playbackControllerProvider);
  handler.reset();
  corvanta::test::drainMainLoop();
}

}  // namespace
}  // namespace corvanta::shell
