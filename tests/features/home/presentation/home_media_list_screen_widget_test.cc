/*
 * Drives the media list screen in a GTK window and checks paging, filtering, playing, queueing,
 * favourites and its empty and error states. The fixture gives the screen scripted callbacks: the
 * page loader records each request and then answers, fails or waits, while the play and favourite
 * callbacks append to vectors the tests compare. Timers run on a fake clock, so the filter delay
 * passes when a test advances it. A test scripts `pages`, adjusts options(), calls open(), acts,
 * settles the main loop and reads the screen. The script comes before open(), because opening
 * already requests the first page.
 */
#include "features/home/presentation/home_media_list_screen.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <deque>

#include "app/widgets/insets.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "app/widgets/snack_bar.h"
#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/media_tile.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/domain/playback_state.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/playback/data/fake_playback_rig.h"
#include "tests/support/main_loop.h"
#include "tests/support/real_pointer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"
#include "tests/support/gallery.h"

namespace corvanta::home {
namespace {

using library::MediaItem;
using library::MediaKind;
using library::MediaSort;
using Ids = std::vector<std::string>;

MediaItem listAudio(const std::string& id, bool favorite = false) {
  return MediaItem({.id = id, .title = "Song " + id, .artist = "Artist " + id, .kind = MediaKind::audio,
                    .sourceTitle = std::string("Jazz room"), .durationSeconds = 200, .isFavorite = favorite});
}
MediaItem listVideo(const std::string& id) {
  return MediaItem({.id = id, .title = "Clip " + id, .kind = MediaKind::video, .durationSeconds = 600});
}
// `count` audio items "<prefix><first>" onwards.
std::vector<MediaItem> audioRun(const std::string& prefix, int first, int count) {
  std::vector<MediaItem> out;
  // audioRun("m", 50, 50) gives m50 to m99, so pages built with `first` set to the requested
  // offset do not overlap.
  for (int i = 0; i < count; ++i) out.push_back(listAudio(prefix + std::to_string(first + i)));
  return out;
}
// Keeps order and repeats, so comparing the result also checks the order of the items.
Ids idsOfItems(const std::vector<MediaItem>& items) {
  Ids ids;
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

// The arguments of one request to the loader. An absent `query` means the unfiltered list.
struct PageCall {
  MediaKind kind;
  int offset;
  std::optional<std::string> query;
  MediaSort sort;
};

// The page loader: answers from `answer` at once, or holds every call for the test to answer.
class ScriptedPages {
 public:
  // The returned loader holds a pointer to this object, not a copy of its script. Changing a
  // field, or assigning a fresh ScriptedPages over this one, therefore takes effect in screens
  // that are already open.
  MediaPageLoader loader() {
    return [this](MediaKind kind, int offset, std::optional<std::string> query, MediaSort sort) {
      return load(this, PageCall{kind, offset, std::move(query), sort});
    };
  }
  // A static coroutine with `self` and `call` as parameters: both are kept in the coroutine's own
  // frame, so a held call doesn't depend on the loader closure still existing. The object behind
  // `self` must outlive the call. `hold` is looked at first, then `failing`, then `answer`.
  static async::Task<std::vector<MediaItem>> load(ScriptedPages* self, PageCall call) {
    // Recorded before any branch, so held and failing requests are counted too.
    self->calls.push_back(call);
    if (self->hold) {
      // The coroutine stays suspended until the test resolves this completion. Nothing removes
      // entries from `pending`, so an index is simply the order in which calls were held.
      auto start = [self](async::Completion<std::vector<MediaItem>> done) { self->pending.push_back(done); };
      co_return co_await async::fromCallback<std::vector<MediaItem>>(start);
    }
    // Thrown inside the coroutine, so the failure reaches the screen through the task it awaits.
    // It repeats on each call until the test resets `failing`.
    if (self->failing) throw *self->failing;
    // Nothing suspends between recording the call and this line, so the last entry is this very
    // request. With no script the page is empty, which several tests use as their empty list.
    co_return self->answer ? self->answer(self->calls.back()) : std::vector<MediaItem>{};
  }
  std::vector<int> offsets() const {
    std::vector<int> out;
    for (const auto& call : calls) out.push_back(call.offset);
    return out;
  }

  // May itself throw, which is how a test produces a failure of a type other than
  // std::runtime_error.
  std::function<std::vector<MediaItem>(const PageCall&)> answer;
  std::optional<std::runtime_error> failing;
  // Read when a request arrives: setting it after open() lets the first page through and holds the
  // later ones.
  bool hold = false;
  std::vector<PageCall> calls;
  // Held requests in the order they came. Resolved ones stay in the queue, so later indexes do not
  // shift.
  std::deque<async::Completion<std::vector<MediaItem>>> pending;
};

// One call of the play callback: the item to start, the ids of the list given with it, and the
// filter in force.
struct PlayCall {
  std::string item;
  Ids list;
  std::optional<std::string> query;
};

// Takes its arguments by value, because a coroutine's reference parameters could dangle once it
// suspends. It completes at once, so settling the main loop is enough before `plays` is checked.
async::Task<void> listPlayRecorded(std::vector<PlayCall>* calls, MediaItem item, std::vector<MediaItem> list,
                                   std::optional<std::string> query) {
  calls->push_back({item.id(), idsOfItems(list), std::move(query)});
  co_return;
}
// Notes the id before it may throw, so a refused call can still be seen in `calls`.
async::Task<void> listFavoriteAnswered(std::vector<std::string>* calls, bool fail, MediaItem item) {
  calls->push_back(item.id());
  if (fail) throw std::runtime_error("refused");
  co_return;
}

// Builds the surroundings the screen needs: temporary directories, preferences, a fake playback
// rig, a local server and a provider container with overrides. The `screen`, `insets` and
// `navigator` pointers refer to managed widgets that belong to `window`, so they are valid only
// until window.reset().
class HomeMediaListScreenTest : public ::testing::Test {
 protected:
  HomeMediaListScreenTest() : english(l10n::lookupAppLocalizations("en")) {
    // The directories are set before the preferences open, the rig is built on those preferences,
    // and the container takes its playback override from the rig. Each step needs the one before
    // it.
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir.file("support"), dir.file("cache")));
    prefs = storage::Preferences::openSync(dir.file("support/preferences.json"));
    rig = std::make_unique<playback::test::FakePlaybackRig>(prefs);
    // The service base URL below points at this local server, so a request to the health route
    // gets a 200 with an empty JSON object.
    server.on("GET", "/api/v1/health", corvanta::test::ScriptedResponse::json(200, "{}"));
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(connectivity)),
        network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
          // The function given here completes at once without throwing, so the status controller
          // does no network work through it.
          return std::make_unique<network::NetworkStatusController>(
              connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
        rig->controllerOverride(),
    });
    // The callback ignores the states. The subscription is held until teardown, so the playback
    // provider has a listener for the whole test.
    keepPlayback = container->listen(playback::playbackControllerProvider, [](const playback::PlaybackState&) {});
    // Runs the restore to its end before the test body starts, so it can't overlap with what a
    // test then plays.
    corvanta::test::runTask(container->controller(playback::playbackControllerProvider).restored());
    // GTK's default direction is shared by the whole process, so it is set for each test. The
    // pointer tests aim near a row's right edge and count on the left-to-right layout.
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }
  ~HomeMediaListScreenTest() override {
    // The widgets go first because the screen was built with a reference to the container. The
    // subscription is released before the container, and the rig goes last of these.
    window.reset();
    keepPlayback = {};
    container.reset();
    rig.reset();
    // Lets work queued during the teardown run while the script, the clock and the server still
    // exist; as members they are destroyed after this body.
    for (int i = 0; i < 10; ++i) corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
  }

  // The baseline: a pushed, unfiltered list with working callbacks. Tests change the returned copy
  // before passing it to open(), since the screen receives its options at construction.
  HomeMediaListOptions options() {
    HomeMediaListOptions o;
    o.title = "Recently added";
    o.loadPage = pages.loader();
    o.userId = "u1";
    o.onPlay = [this](MediaItem item, std::vector<MediaItem> list, std::optional<std::string> query, MediaSort) {
      return listPlayRecorded(&plays, std::move(item), std::move(list), std::move(query));
    };
    // `favoriteFails` is read when the callback runs, not here, so a test can switch to failure
    // while the screen is open.
    o.onToggleFavorite = [this](MediaItem item) { return listFavoriteAnswered(&favoriteCalls, favoriteFails, item); };
    return o;
  }
  // The screen pushed above a first page, in a window 800 wide (inside an inset scope).
  HomeMediaListScreen& open(HomeMediaListOptions o) {
    // Opening again replaces this pointer. Tests that open twice call window.reset() first, which
    // destroys the earlier screen.
    screen = Gtk::make_managed<HomeMediaListScreen>(*container, std::move(o));
    insets = Gtk::make_managed<widgets::InsetScope>();
    insets->setChild(*screen);
    navigator = Gtk::make_managed<widgets::Navigator>();
    navigator->push(*Gtk::make_managed<Gtk::Label>("first"), "first");
    navigator->push(*insets, "media");
    window = corvanta::test::showInWindow(*navigator, 800, 700);
    // Unless `pages.hold` is set, the first page has been requested and answered by the time
    // open() returns.
    corvanta::test::settle();
    return *screen;
  }
  std::string snackText() { return corvanta::test::firstLabelText(navigator->messenger().currentView()); }
  // Searches below the screen and gives null when there is no such widget. The actions sheet is
  // looked up from the navigator instead.
  Gtk::Widget* named(const std::string& name) { return corvanta::test::findByName(*screen, name); }
  // A reference cast: a row of another type throws std::bad_cast and fails the test at this point,
  // rather than handing back a null tile.
  library::MediaTile& tileAt(std::size_t index) { return dynamic_cast<library::MediaTile&>(*screen->list().rowForIndex(index)); }
  // Reads the title of the block shown in place of the items. An error state wraps an empty-state
  // block, so it is unwrapped first. The result is empty when neither kind is shown, as with the
  // list itself or the loading skeleton.
  std::string blockTitle() {
    auto* block = dynamic_cast<library::ChatsEmptyState*>(screen->bodyBlock());
    if (!block) {
      if (auto* error = dynamic_cast<library::ChatsErrorState*>(screen->bodyBlock())) block = error->block();
    }
    return block ? block->content().title : std::string();
  }
  Ids shownIds() { return idsOfItems(screen->items()); }
  // Replaces the whole text instead of adding to it. The fake clock does not move here, so the
  // filter delay is still running on return; tests advance the clock themselves.
  void type(const std::string& text) {
    static_cast<Gtk::Entry*>(screen->filterField())->set_text(text);
    corvanta::test::settle();
  }

  // Declared first so the override is in place before the other members are built and is lifted
  // after they are destroyed.
  async::FakeClock clock;
  async::ScopedClockOverride useClock{clock};
  corvanta::test::TempDir dir;
  corvanta::test::TestHttpServer server;
  std::unique_ptr<l10n::AppLocalizations> english;
  std::shared_ptr<storage::Preferences> prefs;
  std::unique_ptr<playback::test::FakePlaybackRig> rig;
  std::shared_ptr<network::ManualConnectivitySource> connectivity = std::make_shared<network::ManualConnectivitySource>(
      std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::unique_ptr<state::ProviderContainer> container;
  state::Subscription keepPlayback;
  ScriptedPages pages;
  std::vector<PlayCall> plays;
  std::vector<std::string> favoriteCalls;
  bool favoriteFails = false;
  HomeMediaListScreen* screen = nullptr;
  widgets::InsetScope* insets = nullptr;
  widgets::Navigator* navigator = nullptr;
  // Declared last, so it would also be destroyed first if the destructor did not reset it.
  std::unique_ptr<Gtk::Window> window;
};

// A first page of 50 counts as full and leaves more to load; 49 is one short and ends the list.
TEST_F(HomeMediaListScreenTest, AFullFirstPageAllowsMoreAndAShortOneEndsTheList) {
  struct Case {
    int firstPage;
    bool more;
  };
  for (const Case& c : {Case{50, true}, Case{49, false}}) {
    SCOPED_TRACE(c.firstPage);
    // Both rounds share one script object, so without this the second would also see the first
    // round's requests.
    pages.calls.clear();
    // The second page holds m100 to m149, which shares no ids with the first.
    pages.answer = [&](const PageCall& call) { return call.offset == 0 ? audioRun("m", 0, c.firstPage) : audioRun("m", 100, 50); };
    open(options());
    EXPECT_EQ(screen->items().size(), static_cast<std::size_t>(c.firstPage));
    EXPECT_EQ(screen->offset(), c.firstPage);
    EXPECT_EQ(screen->canLoadMore(), c.more);
    EXPECT_EQ(screen->reachedEnd(), !c.more);
    // Called in both cases on purpose: after the short page it must send no request, which the
    // lone offset 0 below shows.
    screen->loadMore();
    corvanta::test::settle();
    EXPECT_EQ(pages.offsets(), c.more ? (std::vector<int>{0, 50}) : (std::vector<int>{0}));
    EXPECT_EQ(pages.calls.front().kind, MediaKind::audio);
    EXPECT_EQ(pages.calls.front().sort, MediaSort::newest);
    EXPECT_FALSE(pages.calls.front().query.has_value());
    // Destroys the screen before the next round replaces the script.
    window.reset();
  }
}

TEST_F(HomeMediaListScreenTest, ScrollingNearTheEndAsksForOnePageAtATime) {
  pages.answer = [](const PageCall& call) { return audioRun("m", call.offset, 50); };
  open(options());
  // Set after the first page arrived, so the request caused by scrolling stays pending while the
  // test scrolls again.
  pages.hold = true;
  auto adjustment = screen->list().get_vadjustment();
  // The largest value an adjustment can take is upper minus page size, so this is the very end of
  // the list.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  corvanta::test::settle();
  // Still within reach of the end, but a different value, so the adjustment reports a change. With
  // a page in flight this must not add a second request for offset 50.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size() - 10);
  corvanta::test::settle();
  EXPECT_EQ(pages.offsets(), (std::vector<int>{0, 50}));
  EXPECT_TRUE(screen->loadingMore());
  EXPECT_NE(named("home-media-list-loading-more"), nullptr);
  // The first page was never held, so the front entry is the request for offset 50.
  pages.pending.front().resolve(audioRun("m", 50, 50));
  corvanta::test::settle();
  EXPECT_EQ(screen->items().size(), 100u);
  EXPECT_EQ(named("home-media-list-loading-more"), nullptr);
}

TEST_F(HomeMediaListScreenTest, AWindowOfFiftyEndsAtTheFirstPageWithItsFooter) {
  pages.answer = [](const PageCall& call) { return audioRun("m", call.offset, 50); };
  auto o = options();
  // The window is exactly one page long, so the full first page, which would otherwise allow more,
  // already reaches its end.
  o.maxItems = 50;
  open(std::move(o));
  EXPECT_TRUE(screen->atWindowEnd());
  EXPECT_FALSE(screen->canLoadMore());
  auto* footer = dynamic_cast<Gtk::Label*>(named("home-media-list-window-end"));
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->get_text(), english->shelfWindowFooter(50));
  // Asking at the end of the window sends nothing, so the offsets stay at the single 0.
  screen->loadMore();
  corvanta::test::settle();
  EXPECT_EQ(pages.offsets(), (std::vector<int>{0}));
}

TEST_F(HomeMediaListScreenTest, AWindowOf120TakesOnlyTwentyOfTheThirdPageWhileTheOffsetMovesByFifty) {
  pages.answer = [](const PageCall& call) { return audioRun("m", call.offset, 50); };
  auto o = options();
  o.maxItems = 120;
  open(std::move(o));
  screen->loadMore();
  corvanta::test::settle();
  // The window has room for 120 - 100 = 20 more, less than a full page.
  EXPECT_EQ(screen->nextPageSize(), 20);
  screen->loadMore();
  corvanta::test::settle();
  // The loader is not told a page size and the script returns 50 items again, so the screen itself
  // cuts the third page to m100 to m119. The offset still moves by the 50 received, from 100 to
  // 150.
  EXPECT_EQ(pages.offsets(), (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(screen->items().size(), 120u);
  EXPECT_EQ(screen->items().back().id(), "m119");
  EXPECT_EQ(screen->offset(), 150);
  EXPECT_TRUE(screen->atWindowEnd());
  screen->loadMore();
  corvanta::test::settle();
  EXPECT_EQ(pages.calls.size(), 3u);
  EXPECT_EQ(static_cast<Gtk::Label*>(named("home-media-list-window-end"))->get_text(), english->shelfWindowFooter(120));
}

TEST_F(HomeMediaListScreenTest, PagesOfHeldOrRepeatedItemsAddOnlyWhatIsNewButMoveTheOffsetByTheWholePage) {
  pages.answer = [](const PageCall& call) {
    if (call.offset == 0) return audioRun("m", 0, 50);
    if (call.offset == 50) return audioRun("m", 0, 50);  // all already shown
    // Two new ones, one of them repeated, among items already shown.
    auto page = audioRun("m", 0, 46);
    // 46 + 4 items make a full page of 50. m0 to m45 and m3 are already shown and the second n1
    // repeats one in the same page, so just n1 and n2 are added: 50 + 2 = 52.
    for (const char* id : {"n1", "n2", "n1", "m3"}) page.push_back(listAudio(id));
    return page;
  };
  open(options());
  screen->loadMore();
  corvanta::test::settle();
  EXPECT_EQ(screen->items().size(), 50u);
  EXPECT_EQ(screen->offset(), 100);
  // A page that added nothing was still full, so the list has not ended. If the end were judged by
  // the items added, n1 and n2 could not be reached.
  EXPECT_TRUE(screen->canLoadMore());
  screen->loadMore();
  corvanta::test::settle();
  EXPECT_EQ(pages.offsets(), (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(screen->offset(), 150);
  const Ids ids = shownIds();
  EXPECT_EQ(Ids(ids.end() - 2, ids.end()), (Ids{"n1", "n2"}));
  EXPECT_EQ(ids.size(), 52u);
}

TEST_F(HomeMediaListScreenTest, TheFilterWaitsForTheLastKeystrokeAndIgnoresTrailingSpace) {
  // The answer depends on whether a filter was sent, so the ids shown tell which request the
  // screen used.
  pages.answer = [](const PageCall& call) { return call.query ? std::vector<MediaItem>{listAudio("q")} : audioRun("m", 0, 3); };
  auto o = options();
  o.searchable = true;
  open(std::move(o));
  ASSERT_NE(screen->filterField(), nullptr);
  type("ja");
  clock.advance(std::chrono::milliseconds(100));
  type("jazz");
  // The second keystroke came at 100 ms and restarted the 250 ms delay. At 349 ms nothing has been
  // sent; the next millisecond sends "jazz" alone, and "ja" is never requested.
  clock.advance(std::chrono::milliseconds(249));
  corvanta::test::settle();
  EXPECT_EQ(pages.calls.size(), 1u);
  clock.advance(std::chrono::milliseconds(1));
  corvanta::test::settle();
  ASSERT_EQ(pages.calls.size(), 2u);
  EXPECT_EQ(pages.calls.back().query, std::optional<std::string>("jazz"));
  EXPECT_EQ(pages.calls.back().offset, 0);
  EXPECT_EQ(shownIds(), (Ids{"q"}));

  type("jazz ");
  // 300 ms is past the delay, yet no request follows, because without its trailing space the text
  // is the filter already in force.
  clock.advance(std::chrono::milliseconds(300));
  corvanta::test::settle();
  EXPECT_EQ(pages.calls.size(), 2u);

  // Clearing reloads the unfiltered list at once.
  screen->clearQuery();
  corvanta::test::settle();
  ASSERT_EQ(pages.calls.size(), 3u);
  EXPECT_FALSE(pages.calls.back().query.has_value());
  // Past the delay again: clearing the field must not leave a timer that loads the same list a
  // second time.
  clock.advance(std::chrono::milliseconds(300));
  corvanta::test::settle();
  EXPECT_EQ(pages.calls.size(), 3u);
}

TEST_F(HomeMediaListScreenTest, PlayingARowQueuesOnlyItsKindAndFailuresShowTheLibraryText) {
  pages.answer = [](const PageCall&) {
    return std::vector<MediaItem>{listAudio("a"), listVideo("v1"), listAudio("b"), listVideo("v2")};
  };
  open(options());
  // The list mixes kinds: every row shows its own.
  EXPECT_TRUE(tileAt(0).text().showsBadge());
  // The index counts rows of the mixed list, so 1 is v1. The queue it starts then holds just the
  // videos, in list order.
  screen->list().signalActivated().emit(1);
  corvanta::test::settle();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].item, "v1");
  EXPECT_EQ(plays[0].list, (Ids{"v1", "v2"}));

  // The visible list plays the listed kind only.
  screen->playVisibleList();
  corvanta::test::settle();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[1].item, "a");
  EXPECT_EQ(plays[1].list, (Ids{"a", "b"}));

  // Callbacks are fixed when a screen is built, so trying a failing one takes a new screen.
  window.reset();
  auto failing = options();
  // Without co_return or co_await this lambda is not a coroutine: the exception leaves the call
  // itself instead of travelling in a task. The screen has to show the error in that case too.
  failing.onPlay = [](MediaItem, std::vector<MediaItem>, std::optional<std::string>, MediaSort) -> async::Task<void> {
    throw std::runtime_error("no");
  };
  open(std::move(failing));
  screen->play(screen->items().front());
  corvanta::test::settle();
  EXPECT_EQ(snackText(), english->mediaImportError());
}

TEST_F(HomeMediaListScreenTest, QueueingFollowsWhatPlays) {
  pages.answer = [](const PageCall&) { return std::vector<MediaItem>{listAudio("a"), listAudio("b")}; };
  open(options());
  // Nothing playing: play-next starts the list from its first item.
  screen->queueList(ListQueueAction::playNext);
  corvanta::test::settle();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].item, "a");
  EXPECT_EQ(plays[0].list, (Ids{"a", "b"}));

  // A video plays: audio is refused and nothing is queued.
  auto& controller = container->controller(playback::playbackControllerProvider);
  // The controller is driven directly, without the screen's callback, so `plays` keeps its single
  // entry.
  corvanta::test::runTask(controller.play(listVideo("v"), {listVideo("v")}));
  corvanta::test::settle();
  screen->queueList(ListQueueAction::addToQueue);
  corvanta::test::settle();
  EXPECT_EQ(snackText(), english->queueMediaTypeMismatch());
  EXPECT_EQ(controller.state().queue().size(), 1u);
  // Removes the refusal message, so the text read further down can't be this older one.
  navigator->messenger().hideCurrent();
  corvanta::test::settle();

  // Audio plays: the list goes behind it.
  corvanta::test::runTask(controller.play(listAudio("x"), {listAudio("x")}));
  screen->queueList(ListQueueAction::addToQueue);
  // x plus a and b makes 3. Adding isn't awaited here, so the test runs the main loop until the
  // queue has grown.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return controller.state().queue().size() == 3u; }));
  corvanta::test::settle();
  // The message counts the two items added, not the three now in the queue.
  EXPECT_EQ(snackText(), english->queueAddedCount(2));
  EXPECT_EQ(plays.size(), 1u);
}

TEST_F(HomeMediaListScreenTest, TheBodyShowsTheFirstStateThatApplies) {
  // One state of the body: how the loader is scripted, which options differ, and the title
  // expected. `name` also selects the extra steps in the loop below, so renaming a case means
  // changing those comparisons too.
  struct Case {
    const char* name;
    std::function<void(ScriptedPages&)> script;
    std::function<void(HomeMediaListOptions&)> configure;
    std::function<std::string(const l10n::AppLocalizations&)> title;  // empty: the list shows
  };
  const std::vector<Case> cases = {
      {"still indexing",
       [](ScriptedPages& p) {
         // This exception type gets a block of its own; the std::runtime_error in the next case
         // gets the general error.
         p.answer = [](const PageCall&) -> std::vector<MediaItem> { throw library::ChatStillIndexingException(); };
       },
       {}, [](const l10n::AppLocalizations& t) { return t.chatStillScanningTitle(); }},
      {"error", [](ScriptedPages& p) { p.failing = std::runtime_error("boom"); }, {},
       [](const l10n::AppLocalizations& t) { return t.couldNotLoad(); }},
      {"no results", [](ScriptedPages&) {},
       [](HomeMediaListOptions& o) { o.searchable = true; },
       [](const l10n::AppLocalizations& t) { return t.searchNoResults(); }},
      {"history empty", [](ScriptedPages&) {}, {},
       [](const l10n::AppLocalizations& t) { return t.mediaSortHistoryEmpty(); }},
      {"items", [](ScriptedPages& p) { p.answer = [](const PageCall&) { return audioRun("m", 0, 3); }; }, {}, {}},
      {"empty", [](ScriptedPages&) {}, {}, [](const l10n::AppLocalizations& t) { return t.chatMediaEmpty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears answers, failures and recorded calls left by the previous case.
    pages = ScriptedPages();
    c.script(pages);
    auto o = options();
    if (c.configure) c.configure(o);
    open(std::move(o));
    if (std::string(c.name) == "no results") {
      pages.answer = {};
      // The "no results" text needs a filter in force, so the case types one and lets exactly the
      // 250 ms delay pass.
      type("zz");
      clock.advance(std::chrono::milliseconds(250));
      corvanta::test::settle();
    }
    if (std::string(c.name) == "history empty") {
      // The history text belongs to the played order, so the list has to be sorted that way before
      // it is empty for that reason.
      screen->setSort(MediaSort::played);
      corvanta::test::settle();
    }
    if (c.title) {
      EXPECT_EQ(blockTitle(), c.title(*english));
    } else {
      EXPECT_EQ(screen->bodyBlock(), nullptr);
      EXPECT_EQ(shownIds().size(), 3u);
    }
    window.reset();
  }

  // Loading comes first, and its skeleton has artwork-shaped placeholders.
  pages = ScriptedPages();
  // With the first page held and not resolved, the screen stays in its loading state.
  pages.hold = true;
  open(options());
  EXPECT_NE(dynamic_cast<library::ChatsLoadingState*>(screen->bodyBlock()), nullptr);
}

TEST_F(HomeMediaListScreenTest, BlockActionsReloadClearOrReturnToNewest) {
  auto o = options();
  o.searchable = true;
  open(std::move(o));
  // The script is empty, so each order gives an empty list. Under this order the block's button
  // leads back to newest; under newest, the same place offers a refresh.
  screen->setSort(MediaSort::forgotten);
  corvanta::test::settle();
  auto* block = dynamic_cast<library::ChatsEmptyState*>(screen->bodyBlock());
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->actionButton(), nullptr);
  // The click changes what the body shows, so the code below asks for bodyBlock() again instead of
  // using `block`.
  block->actionButton()->clicked();
  corvanta::test::settle();
  EXPECT_EQ(screen->sort(), MediaSort::newest);
  EXPECT_EQ(pages.calls.back().sort, MediaSort::newest);
  EXPECT_EQ(blockTitle(), english->chatMediaEmpty());

  // The empty block's refresh asks again; with a footer it scrolls in the list above it.
  const std::size_t before = pages.calls.size();
  dynamic_cast<library::ChatsEmptyState*>(screen->bodyBlock())->actionButton()->clicked();
  corvanta::test::settle();
  EXPECT_EQ(pages.calls.size(), before + 1);

  window.reset();
  auto withFooter = options();
  withFooter.footer = Gtk::make_managed<Gtk::Label>("index footer");
  withFooter.footer->set_name("chat-footer");
  open(std::move(withFooter));
  // With a footer the block becomes the list's header, so the two share one scrolling area.
  EXPECT_EQ(screen->list().header(), screen->bodyBlock());
  EXPECT_TRUE(named("chat-footer")->get_visible());
}

TEST_F(HomeMediaListScreenTest, AFurtherPageFailureKeepsTheItemsAndOffersARetry) {
  pages.answer = [](const PageCall& call) { return audioRun("m", call.offset, 50); };
  open(options());
  // Set after open(), so the first page succeeded and the failure hits the page at offset 50.
  pages.failing = std::runtime_error("lost");
  screen->loadMore();
  corvanta::test::settle();
  EXPECT_TRUE(screen->loadMoreFailed());
  // error() is for a failed first page; a failed further page is reported by loadMoreFailed() and
  // leaves the items in place.
  EXPECT_EQ(screen->error(), nullptr);
  EXPECT_EQ(screen->items().size(), 50u);
  EXPECT_EQ(screen->bodyBlock(), nullptr);
  // While the failure stands, more loading is not allowed, so it takes the retry button rather
  // than more scrolling to ask again.
  EXPECT_FALSE(screen->canLoadMore());
  auto* retry = dynamic_cast<Gtk::Button*>(named("home-media-list-retry"));
  ASSERT_NE(retry, nullptr);
  pages.failing.reset();
  retry->clicked();
  corvanta::test::settle();
  // The failed request did not move the offset, so the retry asks for 50 again and no items are
  // skipped.
  EXPECT_EQ(pages.offsets(), (std::vector<int>{0, 50, 50}));
  EXPECT_EQ(screen->items().size(), 100u);
  EXPECT_EQ(named("home-media-list-retry"), nullptr);

  // The first page's failure is the error block, whose retry loads again.
  window.reset();
  pages = ScriptedPages();
  pages.failing = std::runtime_error("down");
  open(options());
  auto* error = dynamic_cast<library::ChatsErrorState*>(screen->bodyBlock());
  ASSERT_NE(error, nullptr);
  pages.failing.reset();
  pages.answer = [](const PageCall&) { return audioRun("m", 0, 2); };
  // The button belongs to the block wrapped inside the error state, not to the error state itself.
  error->block()->actionButton()->clicked();
  corvanta::test::settle();
  EXPECT_EQ(shownIds(), (Ids{"m0", "m1"}));
}

TEST_F(HomeMediaListScreenTest, AReloadDropsASlowFirstPageAndAFurtherPageStartedBeforeIt) {
  // Each request is held, so the test decides the order of the answers. The indexes are: 0 the
  // first load, 1 the reload for the new sort, 2 the further page, 3 the last reload.
  pages.hold = true;
  open(options());
  screen->setSort(MediaSort::oldest);
  corvanta::test::settle();
  ASSERT_EQ(pages.pending.size(), 2u);
  // The newer request is answered first. The older answer then arrives late and must not replace
  // new0 to new49.
  pages.pending[1].resolve(audioRun("new", 0, 50));
  corvanta::test::settle();
  pages.pending[0].resolve(audioRun("old", 0, 50));
  corvanta::test::settle();
  EXPECT_EQ(screen->items().front().id(), "new0");
  EXPECT_EQ(screen->items().size(), 50u);

  screen->loadMore();
  corvanta::test::settle();
  ASSERT_EQ(pages.pending.size(), 3u);
  // Starts over while the further page is still in flight. The list is emptied at once, so the
  // late page must neither fill it nor end the loading state.
  screen->loadFirstPage();
  corvanta::test::settle();
  pages.pending[2].resolve(audioRun("late", 50, 50));
  corvanta::test::settle();
  EXPECT_TRUE(screen->items().empty());
  EXPECT_TRUE(screen->loading());
  pages.pending[3].resolve(audioRun("again", 0, 3));
  corvanta::test::settle();
  EXPECT_EQ(shownIds(), (Ids{"again0", "again1", "again2"}));
  // The offset was counted afresh from the three items of the reload; neither the 50 earlier items
  // nor the late page is part of it.
  EXPECT_EQ(screen->offset(), 3);
}

TEST_F(HomeMediaListScreenTest, TheFavouriteFlipsTheRowOnlyAfterTheCallbackSucceeded) {
  pages.answer = [](const PageCall&) { return std::vector<MediaItem>{listAudio("a"), listAudio("b", true)}; };
  open(options());
  // The same button is read before and after the click, so this relies on the row being updated in
  // place and not rebuilt.
  Gtk::Button* favorite = &tileAt(0).favoriteButton();
  EXPECT_EQ(favorite->get_tooltip_text(), english->addToFavorites());
  EXPECT_FALSE(tileAt(0).text().showsBadge());
  favorite->clicked();
  corvanta::test::settle();
  EXPECT_EQ(favoriteCalls, (Ids{"a"}));
  EXPECT_TRUE(screen->items()[0].isFavorite());
  EXPECT_EQ(favorite->get_tooltip_text(), english->removeFromFavorites());

  favoriteFails = true;
  // b starts as a favourite and the callback throws, so it has to remain one.
  screen->toggleFavorite(screen->items()[1]);
  corvanta::test::settle();
  EXPECT_EQ(favoriteCalls, (Ids{"a", "b"}));
  EXPECT_TRUE(screen->items()[1].isFavorite());

  // Without favourites the rows offer none.
  window.reset();
  auto o = options();
  o.allowFavorite = false;
  open(std::move(o));
  EXPECT_FALSE(tileAt(0).favoriteButton().get_visible());
}

TEST_F(HomeMediaListScreenTest, TheEmbeddedFormKeepsItsActionsInARowThatAKeyboardHides) {
  pages.answer = [](const PageCall&) { return audioRun("m", 0, 2); };
  auto o = options();
  o.embedded = true;
  o.searchable = true;
  o.showKindSelector = true;
  open(std::move(o));
  EXPECT_EQ(named("app-bar"), nullptr);
  ASSERT_NE(screen->inlineRow(), nullptr);
  EXPECT_TRUE(screen->inlineRow()->get_visible());
  EXPECT_TRUE(named("home-media-list-inline-play")->get_visible());
  // Stands in for an on-screen keyboard 300 high. The inset scope passes it to the screen, which
  // hides the row of actions while it lasts.
  insets->setBottomViewInset(300.0);
  corvanta::test::settle();
  EXPECT_FALSE(screen->inlineRow()->get_visible());
  // Withdraws the inset the test set, and the row comes back.
  insets->setBottomViewInset(std::nullopt);
  corvanta::test::settle();
  EXPECT_TRUE(screen->inlineRow()->get_visible());

  // The kind selector lists videos from the start.
  dynamic_cast<library::MediaKindSelector*>(named("home-media-kind-selector"))->choose(MediaKind::video);
  corvanta::test::settle();
  EXPECT_EQ(screen->kind(), MediaKind::video);
  // Choosing another kind starts a new list: the request is for videos and begins at offset 0
  // again.
  EXPECT_EQ(pages.calls.back().kind, MediaKind::video);
  EXPECT_EQ(pages.calls.back().offset, 0);
}

TEST_F(HomeMediaListScreenTest, ThePushedFormOffersItsActionsOnlyWhenTheyApply) {
  pages.answer = [](const PageCall&) { return std::vector<MediaItem>{}; };
  auto o = options();
  o.searchable = true;
  // Changes the refresh wording to a single chat; the second half leaves the option at its default
  // and expects the wording for chats in general.
  o.showSource = false;
  open(std::move(o));
  // Without a shuffle callback the button isn't built at all, whereas play and menu exist but are
  // hidden while the list is empty. Hence a null check here and visibility checks below.
  EXPECT_EQ(named("home-media-list-shuffle"), nullptr);
  EXPECT_FALSE(named("home-media-list-play")->get_visible());
  EXPECT_FALSE(named("home-media-list-menu")->get_visible());
  EXPECT_EQ(named("home-media-list-refresh")->get_tooltip_text(), english->refreshThisChat());
  EXPECT_EQ(named("home-media-list-sort")->get_tooltip_text(), english->chatSort() + ": " + english->mediaSortNewest());

  window.reset();
  pages.answer = [](const PageCall&) { return audioRun("m", 0, 2); };
  std::vector<MediaKind> shuffled;
  std::vector<std::pair<std::string, MediaKind>> searched;
  auto full = options();
  full.onShuffle = [&shuffled](MediaKind kind) { shuffled.push_back(kind); };
  full.searchable = true;
  full.onSearchEverywhere = [&searched](std::string text, MediaKind kind) { searched.emplace_back(text, kind); };
  open(std::move(full));
  EXPECT_TRUE(named("home-media-list-play")->get_visible());
  EXPECT_EQ(named("home-media-list-play")->get_tooltip_text(), english->playMusic());
  EXPECT_EQ(named("home-media-list-refresh")->get_tooltip_text(), english->refreshChats());
  static_cast<Gtk::Button*>(named("home-media-list-shuffle"))->clicked();
  EXPECT_EQ(shuffled, (std::vector<MediaKind>{MediaKind::audio}));
  auto* everywhere = named("home-media-list-search-everywhere");
  EXPECT_FALSE(everywhere->get_visible());
  // The clock is not advanced, so the button has to appear with the typing itself and not after
  // the filter delay. The callback gets the text without its outer spaces.
  type("  miles ");
  EXPECT_TRUE(everywhere->get_visible());
  static_cast<Gtk::Button*>(everywhere)->clicked();
  ASSERT_EQ(searched.size(), 1u);
  EXPECT_EQ(searched[0].first, "miles");
}

// Pictures of the screen's states, pushed and embedded, for review (saved to CORVANTA_GALLERY_DIR).
GALLERY_F(HomeMediaListScreenTest, GalleryOfTheMediaList) {
  // One picture: its name, the form of the screen, the loader's script and an optional window
  // size.
  struct Shot {
    const char* name;
    bool embedded;
    std::function<void(ScriptedPages&)> script;
    std::optional<int> maxItems;
  };
  auto loaded = [](ScriptedPages& p) {
    p.answer = [](const PageCall& call) {
      std::vector<MediaItem> out;
      for (int i = 0; i < 50; ++i) {
        // Numbers continue across pages, so a second page has ids of its own.
        const int n = call.offset + i;
        // Mixes scripts within a row, so both text directions can be seen in either language. Item
        // 1 has a Persian title with a Latin artist, item 0 the reverse, and item 4 is Persian in
        // both and a favourite.
        out.push_back(MediaItem({.id = "g" + std::to_string(n), .title = n % 3 == 1 ? "آهنگ شماره " + std::to_string(n) : "Blue in Green " + std::to_string(n),
                                 .artist = n % 2 ? "Bill Evans" : "مرضیه", .kind = MediaKind::audio,
                                 .sourceTitle = std::string("Jazz room"), .durationSeconds = 180 + n,
                                 .isFavorite = n % 4 == 0}));
      }
      return out;
    };
  };
  const std::vector<Shot> shots = {
      {"loaded", false, loaded, std::nullopt},
      {"loaded-embedded", true, loaded, std::nullopt},
      {"window-end", false, loaded, 50},
      {"empty", false, [](ScriptedPages&) {}, std::nullopt},
      {"empty-embedded", true, [](ScriptedPages&) {}, std::nullopt},
      {"error", false, [](ScriptedPages& p) { p.failing = std::runtime_error("down"); }, std::nullopt},
      {"still-scanning", true,
       [](ScriptedPages& p) {
         p.answer = [](const PageCall&) -> std::vector<MediaItem> { throw library::ChatStillIndexingException(); };
       },
       std::nullopt},
  };
  // Two languages, two themes and seven shots give 28 pictures.
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      for (const Shot& shot : shots) {
        SCOPED_TRACE(std::string(language) + " " + shot.name);
        pages = ScriptedPages();
        shot.script(pages);
        auto o = options();
        o.embedded = shot.embedded;
        o.searchable = true;
        o.showKindSelector = shot.embedded;
        o.maxItems = shot.maxItems;
        o.onShuffle = [](MediaKind) {};
        // A title the program gives, in the picture's language.
        o.title = l10n::lookupAppLocalizations(language)->recentlyPlayed();
        // Filled in by the builder below, which the gallery root calls; the assertion catches the
        // case where it did not run.
        HomeMediaListScreen* built = nullptr;
        library::gallery::LibraryGalleryRoot root(
            language, mode,
            [&]() -> Gtk::Widget* {
              built = Gtk::make_managed<HomeMediaListScreen>(*container, o);
              return built;
            },
            corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
        ASSERT_NE(built, nullptr);
        if (shot.maxItems) {
          auto adjustment = built->list().get_vadjustment();
          corvanta::test::settle();
          // GTK limits the value to upper minus page size, so this lands at the bottom, where the
          // window's footer is. Settling first lets the rows be laid out, so that `upper` is up to
          // date.
          adjustment->set_value(adjustment->get_upper());
        }
        EXPECT_TRUE(root.capture(std::string("home-media-list-") + shot.name));
      }
    }
  }
}

}  // namespace
}  // namespace corvanta::home

namespace corvanta::home {
namespace {

// A primary-button event on `window` at (x, y), stamped `time`, as the pointer sends it.
GdkEvent* stampedPointerEvent(GdkEventType type, GdkWindow* window, double x, double y, guint32 time) {
  GdkEvent* event = corvanta::test::pointerEvent(type, window, x, y);
  gdk_event_set_source_device(event, corvanta::test::pointerDevice());
  // GdkEvent is a union whose members differ by event type, so the time has to be written through
  // the member that matches.
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.time = time;
    event->motion.state = 0;
    event->motion.send_event = FALSE;
  } else {
    event->button.time = time;
    event->button.send_event = FALSE;
  }
  return event;
}

// The window under the pointer at `widget`'s centre: its own input window when it has one.
GdkWindow* inputWindowOf(Gtk::Widget& widget, double& x, double& y) {
  // For a widget without a window of its own, get_window() is the window of a parent, which is
  // shared with other widgets.
  GdkWindow* drawn = widget.get_window()->gobj();
  x = widget.get_allocated_width() / 2.0;
  y = widget.get_allocated_height() / 2.0;
  // GTK stores the owning widget as a GdkWindow's user data, which is how a button's own input
  // window is recognised among its siblings. The list belongs to GDK and is not freed here.
  for (GList* child = gdk_window_peek_children(drawn); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == widget.gobj()) return GDK_WINDOW(child->data);
  }
  // No input window was found, so the centre is converted from the widget's coordinates to those
  // of the window that receives the event.
  corvanta::test::toEventWindow(widget, x, y);
  return drawn;
}

// A click of ordinary length (120 ms from press to release) on a row's "More actions" button is the
// button's: it opens the actions and plays nothing. The same click on the row plays it.
TEST_F(HomeMediaListScreenTest, AnOrdinaryClickOnARowsMoreButtonOpensItsActionsAndPlaysNothing) {
  pages.answer = [](const PageCall&) { return std::vector<MediaItem>{listAudio("a"), listAudio("b"), listAudio("c")}; };
  auto embedded = options();
  embedded.embedded = true;
  embedded.searchable = true;
  open(std::move(embedded));
  library::MediaTile& tile = tileAt(1);
  // An arbitrary starting time in milliseconds; what matters is that later events carry larger
  // ones.
  guint32 now = 5000;
  // The pointer comes over the row first, as it does before a click.
  double x = tile.get_allocated_width() - 30, y = tile.get_allocated_height() / 2.0;
  corvanta::test::toEventWindow(tile, x, y);
  corvanta::test::deliver(stampedPointerEvent(GDK_MOTION_NOTIFY, tile.get_window()->gobj(), x, y, now));
  corvanta::test::settle();

  const auto click = [&](Gtk::Widget& widget) {
    double cx = 0, cy = 0;
    GdkWindow* target = inputWindowOf(widget, cx, cy);
    // Puts distance between clicks. The presses fall at 5500 and 6120, so the second is 620 ms
    // after the first and is meant as a click of its own, not half of a double click.
    now += 500;
    corvanta::test::deliver(stampedPointerEvent(GDK_BUTTON_PRESS, target, cx, cy, now));
    // Handlers run between press and release, as they would while a finger is still on the button.
    corvanta::test::settle();
    now += 120;
    corvanta::test::deliver(stampedPointerEvent(GDK_BUTTON_RELEASE, target, cx, cy, now));
    corvanta::test::settle();
  };
  click(tile.text());
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].item, "b");
  EXPECT_EQ(corvanta::test::findByName(*navigator, "media-actions-sheet"), nullptr);

  click(tile.moreButton());
  // Still the one play from the click on the text: the button's click must not also activate the
  // row beneath it.
  EXPECT_EQ(plays.size(), 1u);
  EXPECT_NE(corvanta::test::findByName(*navigator, "media-actions-sheet"), nullptr);
}

}  // namespace
}  // namespace corvanta::home

namespace corvanta::home {
namespace {

// Uses the same fixture but moves the real pointer, so it needs a display where nothing else does
// so.
class MediaListRealPointerTest : public HomeMediaListScreenTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running and reports the test as skipped rather
    // than passed.
    if (!corvanta::test::realPointerAvailable()) GTEST_SKIP() << "runs on a display of its own";
  }
};

// The first press on a row's "More actions" in a list just opened: the row has only painted its
// buttons, the pointer's arrival makes them, and a busy program reads the arrival and the press
// together, so the press goes to the list's window. It is still the button's: the actions open and
// nothing plays. A click on a row's text plays the row.
TEST_F(MediaListRealPointerTest, TheFirstPressOnARowsMoreActionsOpensThemAndPlaysNothing) {
  pages.answer = [](const PageCall&) { return std::vector<MediaItem>{listAudio("a"), listAudio("b"), listAudio("c")}; };
  auto embedded = options();
  embedded.embedded = true;
  embedded.searchable = true;
  open(std::move(embedded));
  // Puts the window at a known place on the display; settling lets the move happen before the
  // pointer is aimed at a row.
  window->move(0, 0);
  corvanta::test::settle();

  library::MediaTile& first = tileAt(0);
  // Leaves the pointer on the first row, so its next arrival on the second row is also its first
  // there.
  ASSERT_TRUE(corvanta::test::clickWithPointer(first.text()));
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].item, "a");

  library::MediaTile& second = tileAt(1);
  // The case under test exists only while the second row has no buttons yet. Had they been made
  // already, the press would reach a button directly and the test would prove nothing.
  ASSERT_FALSE(second.buttonsMade());
  // 24 in from the row's right end at half its height, the place where the row has painted its
  // More button.
  ASSERT_TRUE(corvanta::test::clickWithPointerArrivingWithThePress(second, second.get_allocated_width() - 24,
                                                                   second.get_allocated_height() / 2.0, first.text()));
  EXPECT_EQ(plays.size(), 1u);
  EXPECT_NE(corvanta::test::findByName(*navigator, "media-actions-sheet"), nullptr);
}

}  // namespace
}  // namespace corvanta::home
