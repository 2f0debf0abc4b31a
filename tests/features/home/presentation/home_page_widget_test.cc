// Home's page around the shelves as real GTK widgets over a loopback service: the header, the lead
// card for each state of playback and of the library, the picker invitation and the footer. The
// library and the layout are the real controllers; the item playing, the shelf bodies and the
// picker are the test's.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "core/async/shared_result.h"
#include "core/storage/app_directories.h"
#include "core/storage/preferences.h"
#include "features/account_settings/data/pending_settings_store.h"
#include "features/authentication/data/session_store.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_layout_requests.h"
#include "features/home/application/home_layout_store.h"
#include "features/home/application/home_shelves.h"
#include "features/home/application/home_store.h"
#include "features/home/presentation/playlists_shelf.h"
#include "features/home/application/recent_plays_store.h"
#include "features/playlists/application/partner_invites_controller.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/home/presentation/home_page_cards.h"
#include "features/home/presentation/home_screen.h"
#include "features/home/presentation/month_recap_screen.h"
#include "features/home/presentation/shelf_parts.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/temp_dir.h"
#include "tests/support/gallery.h"

namespace corvanta::home {
namespace {

// Resolves at once, with no storage behind it. The id is the one that ends the preference keys
// checked below, such as "home_new_seen_v1_u1" and "first_run_picker_v1_u1", and starts the picker
// record "u1:1".
async::Task<std::optional<std::string>> homePageUser() { co_return std::optional<std::string>("u1"); }

// Five channel items published on 1 September 1969 (the test clock starts at 1970), new only against an earlier mark.
async::Task<MediaList> homePageNewsSince(state::ProviderContainer* container, std::string userId) {
  // The mark is awaited through the container and not through a ref, because this coroutine may
  // still be waiting after the provider's build has returned. For the same reason the user id
  // comes in by value.
  const time::DateTime mark = co_await state::futureOf(container, &homeNewSeenProvider(userId));
  const auto published = time::DateTime::utcFromFields(1969, 9, 1);
  MediaList out;
  // A mark equal to the publishing time already counts as seen. With the mark at 1 June 1969 all
  // five items come back; once "see all" moves it to the test clock's time in 1970 the list is
  // empty, which is what makes the shelf hide.
  if (mark.instant() >= published.instant()) co_return out;
  // The chats alternate, so the counts have to be gathered by chat and not by runs: chat 1 has
  // three items and chat 2 has two, which gives "3 in Radio A · 2 in Radio B" in the shelf's
  // description.
  const std::pair<std::int64_t, const char*> chats[] = {{1, "Radio A"}, {2, "Radio B"}, {1, "Radio A"},
                                                         {2, "Radio B"}, {1, "Radio A"}};
  int i = 0;
  for (const auto& [chat, title] : chats)
    out.push_back(library::MediaItem({.id = "n" + std::to_string(i++), .chatId = chat, .sourceTitle = title,
                                      .publishedAt = published}));
  co_return out;
}

async::Task<std::vector<library::MediaItem>> homePageNoRecentPlays() { co_return std::vector<library::MediaItem>{}; }

// A plain function, not a coroutine: the watch is made during the provider's build, and only then
// is the task created from the container and a copy of the user id. Nothing in the task refers to
// `ref` or `args` later.
async::Task<MediaList> homePageNews(state::Ref& ref, const ShelfArgs& args) {
  // Without this watch a moved mark would not build the news again, and the shelf would go on
  // showing items already seen.
  ref.watch(homeNewSeenProvider(args.userId));
  return homePageNewsSince(&ref.container(), args.userId);
}

// The fixture the page's tests share. A test scripts the service first, then calls startPage() for
// the providers and showPage() for the widgets, and afterwards drives the page through what the
// overrides kept for it: `playing_`, `closePicker_` and `playing_result_`. What the page did is
// read from the counters and records, such as `bodyBuilds_`, `firstPlays_` and `builds_`.
class HomePageTest : public library::test::LibraryTest {
 protected:
  HomePageTest() {
    forgetHomeLayoutValidators();
    // The current directories belong to the whole process, so they are pointed into this test's
    // temporary directory here and given back in the destructor. `dir_` is a member and therefore
    // exists before this body runs.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
    // The layout a test gets unless it scripts another one: two enabled shelves, "s0" and "s1". A
    // later answer for the same path takes its place, as serveShelves() does.
    server_.on("GET", api("/account/home-layout"),
               corvanta::test::ScriptedResponse::json(
                   200, R"({"shelves":[{"key":"s0","enabled":true,"position":0},{"key":"s1","enabled":true,"position":1}],"max_enabled":30})"));
  }
  ~HomePageTest() override {
    // The widgets go first, while the members their callbacks reach through `this` are still
    // alive, and the main loop is then drained so that work they left queued also runs before
    // those members are destroyed.
    window_.reset();
    corvanta::test::drainMainLoop();
    storage::AppDirectories::resetCurrent();
  }

  // Makes the container from the page's own overrides, then the library's, then the test's extras.
  // Whatever the first loads should receive must be scripted before this call, and
  // `extraOverrides_` must be filled by then. A test that starts twice resets `window_` in
  // between, so that no widget is left on the container being replaced.
  void startPage() {
    std::vector<state::Override> overrides{
        playback::nowPlayingIndexProvider.overrideWithValue(playback::NowPlayingIndex::create()),
        homeScreenPartsProvider.overrideWithValue(HomeScreenParts{
            .shelfBody = [this](HomeShelfContext& context, const HomeShelf& shelf) -> Gtk::Widget* {
              // Counted before the body is chosen, so real bodies and labels are counted alike.
              // This is how a test tells a shelf that was moved (still 1) from one that was built
              // again (2).
              ++bodyBuilds_[shelf.key];
              if (realBodies_) return homeShelfBody(context, shelf);
              auto* body = Gtk::make_managed<Gtk::Label>(shelf.key);
              // A height of -1 leaves the label its natural size. With 200, twenty shelves need at
              // least 4000 pixels, far more than the 700 of the window, so the last ones start out
              // of sight.
              body->set_size_request(-1, bodyHeight_);
              return body;
            },
            .manageShelf = nullptr,
            .channelSelectionSheet = nullptr,
            .watchCurrentItem =
                [this](state::ProviderContainer&, std::function<void(std::optional<library::MediaItem>)> onChange) {
                  // Nothing is watched: the page's callback is kept, and a test starts playback
                  // with `playing_(item)` and ends it with `playing_(std::nullopt)`. A page made
                  // later replaces the callback of the one before. The subscription handed back is
                  // empty, as there is nothing to cancel.
                  playing_ = std::move(onChange);
                  return state::Subscription();
                },
            .firstRunPicker =
                [this](state::ProviderContainer&, const std::string& userId,
                       std::vector<telegram_sources::TelegramChatSummary> chats, std::vector<std::int64_t>,
                       std::function<void()> close) -> Gtk::Widget* {
              // One record for each picker opened, the user and the number of chats offered:
              // "u1:1" is user u1 with a single chat.
              pickers_.push_back(userId + ":" + std::to_string(chats.size()));
              closePicker_ = std::move(close);
              return Gtk::make_managed<Gtk::Label>("picker");
            }}),
        authentication::signedInUserIdResolverProvider.overrideWithValue(storage::UserIdResolver(homePageUser)),
        homeLayoutStoreProvider.overrideWithValue(std::make_shared<HomeLayoutStore>(prefs_)),
        homeStoreProvider.overrideWithValue(std::make_shared<HomeStore>(prefs_)),
        newFromChannelsProvider.overrideWith([](state::Ref& ref, const ShelfArgs& args) -> async::Task<MediaList> {
          return homePageNews(ref, args);
        }),
        // The real providers, noting each build so that a refresh's order shows.
        accountRecentPlaysProvider.overrideWith(
            [builds = builds_](state::Ref&, const std::string&) -> async::Task<std::vector<library::MediaItem>> {
              // The note is made in this plain lambda, which then passes on the task of a separate
              // coroutine. So it records the moment the provider is built, and no coroutine
              // depends on the lambda's captures staying alive.
              builds->push_back("recent");
              return homePageNoRecentPlays();
            }),
        playlists::playlistsControllerProvider.overrideWith([builds = builds_](state::Ref& ref) {
          builds->push_back("playlists");
          return std::make_unique<playlists::PlaylistsController>(ref);
        }),
        homeLayoutControllerProvider.overrideWith([builds = builds_](state::Ref& ref) {
          builds->push_back("layout");
          return std::make_unique<HomeLayoutController>(ref);
        }),
        playlists::partnerInvitesControllerProvider.overrideWith([builds = builds_](state::Ref& ref) {
          builds->push_back("invites");
          return std::make_unique<playlists::PartnerInvitesController>(ref);
        }),
    };
    for (auto& wired : libraryOverrides()) overrides.push_back(std::move(wired));
    // Copied, while the library's are moved: `extraOverrides_` belongs to the fixture and stays
    // whole for another startPage().
    for (auto& extra : extraOverrides_) overrides.push_back(extra);
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // A listener held by the fixture, so the library is in use even when no page is. Tests that
    // show a single shelf rely on it when they wait for hasState() straight after startPage().
    subscription_ = container_->listen(library::libraryControllerProvider(kUser), [](const auto&) {});
  }

  // The items are "m0", "m1" and so on, in that order. The answer counts from the next load, so a
  // test that calls this with the page already open must refresh the library before the page can
  // show them.
  void serveMedia(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(library::test::mediaJson("m" + std::to_string(i)));
    server_.on("GET", api("/telegram/media"), corvanta::test::ScriptedResponse::json(200, library::test::itemsJson(items)));
  }
  // A layout of `count` enabled shelves, "s0" and on.
  void serveShelves(int count) {
    // The comma goes before each shelf but the first, so the text stays valid JSON for a single
    // shelf and for none. The positions follow the index: serveShelves(2) lists s0 at 0 and s1 at
    // 1.
    std::string layout = R"({"shelves":[)";
    for (int i = 0; i < count; ++i)
      layout += (i ? "," : "") + std::string(R"({"key":"s)") + std::to_string(i) + R"(","enabled":true,"position":)" +
                std::to_string(i) + "}";
    server_.on("GET", api("/account/home-layout"),
               corvanta::test::ScriptedResponse::json(200, layout + R"(],"max_enabled":30})"));
  }

  // Sets the status of the next summary read. With an empty library "running" brings the first
  // run's scanning form, while "ok" and "failed" bring the choosing form.
  void serveSummary(const std::string& status) {
    server_.on("GET", api("/telegram/sources/summary"),
               corvanta::test::ScriptedResponse::json(200, library::test::summaryJson(status, 0)));
  }

  // Needs startPage() first. `beforeShown` runs when the screen exists but has no parent yet,
  // which is the moment to give it a language or to connect to its first draw. The reference
  // returned is valid only until `window_` is reset, since the window's widget tree owns the
  // screen.
  HomeScreen& showPage(int width = 500, std::function<void(HomeScreen&)> beforeShown = nullptr) {
    HomeScreenCallbacks callbacks;
    callbacks.onOpenChats = [this] { ++chatsOpened_; };
    callbacks.onPlayQueue = [this](library::MediaItem item, std::vector<library::MediaItem> items,
                                   playback::ShelfPlayOptions options) -> async::Task<void> {
      // Written as "id/count", with "/open" added when the player is to open too. "m0/3" therefore
      // says: start at m0, among three items, with the player left closed.
      firstPlays_.push_back(item.id() + "/" + std::to_string(items.size()) + (options.openPlayer ? "/open" : ""));
      // Keeps the play unfinished until the test settles the result, so the page can be looked at
      // while a play is under way.
      co_await async::SharedResult<void>::wait(playing_result_);
    };
    screen_ = Gtk::make_managed<HomeScreen>(*container_, HomeAccount{kUser, "Sara", 7}, std::move(callbacks));
    if (beforeShown) beforeShown(*screen_);
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    navigator_->push(*screen_, "home");
    auto* host = Gtk::make_managed<widgets::OverlayHost>();
    host->add(*navigator_);
    window_ = corvanta::test::showInWindow(*host, width, 700);
    // Waits for the library and for the layout. A layout that failed is no longer loading and ends
    // the wait as well, which the test with the 500 answer needs. The outcome is not checked here:
    // after a timeout it is the calling test's own expectations that fail.
    corvanta::test::runUntil([&] { return hasState() && !container_->read(homeLayoutControllerProvider).isLoading(); });
    corvanta::test::settle();
    return *screen_;
  }

  // An empty string stands for a page with no lead card, so a comparison fails with a readable
  // message instead of reading through a null pointer.
  std::string leadName() {
    Gtk::Widget* lead = screen_->leadWidget();
    return lead ? lead->get_name() : "";
  }

  corvanta::test::TempDir dir_;
  // Must stay below `dir_`: members are initialised in the order they are declared, and this
  // initialiser asks `dir_` for the file's path.
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("prefs.json"));
  // Owns the whole widget tree. `screen_` and `navigator_` are plain pointers into that tree and
  // must not be used once this is reset.
  std::unique_ptr<Gtk::Window> window_;
  HomeScreen* screen_ = nullptr;
  bool realBodies_ = false;  // the shelves' own bodies instead of labels
  widgets::Navigator* navigator_ = nullptr;
  std::function<void(std::optional<library::MediaItem>)> playing_;
  // Unsettled when a test begins, so a play started from the page stays pending until the test
  // calls settle() on it.
  std::shared_ptr<async::SharedResult<void>> playing_result_ = std::make_shared<async::SharedResult<void>>();
  std::vector<std::string> firstPlays_;
  std::vector<std::string> pickers_;
  std::function<void()> closePicker_;
  int chatsOpened_ = 0;
  std::map<std::string, int> bodyBuilds_;
  int bodyHeight_ = -1;
  std::vector<state::Override> extraOverrides_;
  // Shared with the overriding lambdas, which hold copies of this pointer. A test clears the list
  // in place, because a new list put here would not be the one they write to.
  std::shared_ptr<std::vector<std::string>> builds_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(HomePageTest, AnEmptyLibraryLeadsWithTheFirstRunThenTheHeroWhilePlayingThenTheFirstResult) {
  startPage();
  HomeScreen& screen = showPage();
  EXPECT_EQ(screen.contentPadding(), 16);
  EXPECT_EQ(screen.leadCard(), HomeLeadCard::firstRun);
  EXPECT_EQ(leadName(), "home-first-run-card");
  EXPECT_EQ(dynamic_cast<HomeFirstRunCard*>(screen.leadWidget())->form(), HomeFirstRunCard::Form::pick);
  EXPECT_NE(screen.savedMessagesTip(), nullptr);
  // The layout does hold two enabled shelves; while the library is empty the page makes no entries
  // for them. They appear below, after the first items arrive.
  EXPECT_TRUE(screen.entries().empty());
  // The escapes are Unicode's isolate marks (first strong isolate and its closing mark). They keep
  // a name written in the other direction from reordering the greeting around it, and they are
  // part of the label's text, so the comparison has to include them.
  EXPECT_EQ(screen.greetingRow().title().get_text(), "Hi \u2068Sara\u2069");
  EXPECT_NE(screen.lastMonthCard(), nullptr) << "the footer is there";

  // Playing wins over every other lead card, the first run's included.
  ASSERT_TRUE(playing_);
  playing_(library::test::item("p1", {.artist = "Ann"}));
  corvanta::test::settle();
  EXPECT_EQ(leadName(), "home-hero-card");
  // Read with what plays under its "Continue listening".
  const std::string hero = corvanta::test::readingOf(*screen.leadWidget());
  // rfind with position 0 can match only at the very start, so this asks whether the reading
  // begins with the button, and not merely whether it contains it.
  EXPECT_EQ(hero.rfind("push button 'Continue listening' ", 0), 0u) << hero;
  EXPECT_NE(hero.find("Ann"), std::string::npos) << hero;
  playing_(std::nullopt);
  corvanta::test::settle();
  EXPECT_EQ(leadName(), "home-first-run-card");

  // The first scan's items: the first result, not the shuffle card, and no more tip.
  serveMedia(3);
  // The page has already loaded an empty library, so the newly scripted items reach it only
  // through a refresh.
  corvanta::test::runTask(controller().refresh(false));
  corvanta::test::settle();
  EXPECT_EQ(screen.leadCard(), HomeLeadCard::summary);
  EXPECT_EQ(leadName(), "home-first-result");
  EXPECT_EQ(screen.savedMessagesTip(), nullptr);
  EXPECT_EQ(screen.entries().size(), 2u);

  // Its play is the first item among the items of its kind, player closed; once at a time.
  dynamic_cast<HomeSummaryCard*>(screen.leadWidget())->action().clicked();
  corvanta::test::settle();
  EXPECT_TRUE(screen.summaryPlaying());
  // A second play while the first still waits on `playing_result_`. It has to return without
  // calling onPlayQueue, which is why the record below holds one "m0/3" and not two.
  corvanta::test::runTask(screen.playFirstResult());
  EXPECT_EQ(firstPlays_, std::vector<std::string>{"m0/3"});
  playing_result_->settle({});
  corvanta::test::settle();
  EXPECT_FALSE(screen.summaryPlaying());
}

TEST_F(HomePageTest, AFullLibraryShufflesAndAFailedLayoutKeepsTheRestOfThePage) {
  serveMedia(2);
  // Scripted before startPage(), in place of the constructor's layout, so the very first layout
  // read already fails.
  server_.on("GET", api("/account/home-layout"), corvanta::test::ScriptedResponse::json(500, R"({"detail":"down"})"));
  startPage();
  HomeScreen& screen = showPage(1000);
  EXPECT_EQ(screen.contentPadding(), 80);
  // The first result while the opening scan runs, the shuffle card once it is done.
  EXPECT_EQ(leadName(), "home-first-result");
  corvanta::test::runTask(controller().refresh(false));
  corvanta::test::settle();
  ASSERT_FALSE(published()->isSyncing());
  EXPECT_EQ(leadName(), "home-shuffle-card");
  auto shelves = screen.shelfColumn().get_children();
  // The failure takes the place of the shelves as the column's one child. The greeting, the date
  // and the footer checked below do not depend on the layout.
  ASSERT_EQ(shelves.size(), 1u);
  EXPECT_NE(dynamic_cast<ShelfLoadFailure*>(shelves.front()), nullptr);
  EXPECT_TRUE(screen.greetingRow().get_visible());
  EXPECT_FALSE(screen.dateLine().get_text().empty());
  EXPECT_NE(screen.lastMonthCard(), nullptr);
  EXPECT_EQ(screen.savedMessagesTip(), nullptr);
}

TEST_F(HomePageTest, WhileTheFirstScanRunsTheCardOpensChatsAndNoInvitationIsOffered) {
  serveSummary("running");
  startPage();
  HomeScreen& screen = showPage();
  auto* card = dynamic_cast<HomeFirstRunCard*>(screen.leadWidget());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->form(), HomeFirstRunCard::Form::scanning);
  // The button is looked up by its English text, so this works only while the page has no other
  // language. The click reaches onOpenChats, and the empty `pickers_` shows that it did not open
  // the picker instead.
  corvanta::test::findButton(*card, "Chats")->clicked();
  EXPECT_EQ(chatsOpened_, 1);
  EXPECT_TRUE(pickers_.empty());
  EXPECT_EQ(screen.pickerInvite(), nullptr);
}

TEST_F(HomePageTest, RetryingDiscoveryClearsTheChosenChatsUnlessTheLastSyncFailed) {
  serveSummary("ok");
  startPage();
  HomeScreen& screen = showPage();
  corvanta::test::findButton(*screen.leadWidget(), "Check automatically")->clicked();
  corvanta::test::runUntil([&] { return count("POST", "/telegram/sources/sync") == 1; });
  // The inner braces are one empty list: exactly one choice was saved, and it holds no chats. A
  // vector with no saves at all would not be equal to it.
  EXPECT_EQ(discovery_->saved, std::vector<std::vector<std::int64_t>>{{}});

  // A failed status without failed chats: the choosing form, whose retry keeps the chats.
  serveSummary("failed");
  corvanta::test::runTask(controller().refresh(false));
  corvanta::test::settle();
  auto* card = dynamic_cast<HomeFirstRunCard*>(screen.leadWidget());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->form(), HomeFirstRunCard::Form::pick);
  corvanta::test::findButton(*card, "Check automatically")->clicked();
  corvanta::test::runUntil([&] { return count("POST", "/telegram/sources/sync") == 2; });
  // Read after the second sync has been requested, and still the single save of the first retry:
  // this retry left the chosen chats untouched.
  EXPECT_EQ(discovery_->saved.size(), 1u);
}

// Follows the invitation both ways: opening it puts the picker on the navigator as a second page,
// which the picker's own close callback takes off again, and dismissing it stores the answer and
// leaves a form without its "not now" button.
TEST_F(HomePageTest, TheInvitationOpensThePickerAndCollapsesOnceDismissed) {
  serveSummary("ok");
  startPage();
  HomeScreen& screen = showPage();
  corvanta::test::runUntil([&] { return screen.pickerInvite() != nullptr; });
  HomePickerInvite* invite = screen.pickerInvite();
  ASSERT_NE(invite, nullptr);
  ASSERT_NE(invite->notNow(), nullptr);
  invite->open().clicked();
  corvanta::test::settle();
  EXPECT_EQ(pickers_, std::vector<std::string>{"u1:1"});
  EXPECT_EQ(navigator_->depth(), 2);
  closePicker_();
  corvanta::test::settle();
  EXPECT_EQ(navigator_->depth(), 1);

  screen.dismissPickerInvite();
  // The invitation is asked for again on each pass and the earlier `invite` pointer is not used,
  // because the page may have replaced the widget while collapsing it. The null check covers a
  // moment with no invitation at all.
  corvanta::test::runUntil([&] { return screen.pickerInvite() && !screen.pickerInvite()->notNow(); });
  EXPECT_EQ(prefs_->getBool("first_run_picker_v1_u1"), true);
}

TEST_F(HomePageTest, ARefreshRebuildsRecentPlaysPlaylistsLayoutAndInvitesInOrderThenTheLibrary) {
  serveMedia(1);
  startPage();
  HomeScreen& screen = showPage();
  // The labels used as shelf bodies here do not listen to the recent plays, so the test does. This
  // gives the refresh a provider in use to build again, and with it the "recent" note.
  auto recent = container_->listen(accountRecentPlaysProvider(kUser), [](const auto&) {});
  corvanta::test::settle();
  // Opening the page has already built these providers. Only the builds of the refresh may be left
  // in the list, or the order could not be compared exactly.
  builds_->clear();
  const auto syncs = count("POST", "/telegram/sources/sync");
  const auto mediaLoads = count("GET", "/telegram/media");
  auto done = corvanta::test::runTask(screen.refresh());
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(*builds_, (std::vector<std::string>{"recent", "playlists", "layout", "invites"}));
  EXPECT_EQ(count("POST", "/telegram/sources/sync"), syncs + 1) << "the library refreshes with a scan";
  // More than before, not exactly one more: how many times the media list is read during a refresh
  // is not fixed here, while the scan above is pinned to one.
  EXPECT_GT(count("GET", "/telegram/media"), mediaLoads);
}

TEST_F(HomePageTest, AReorderMovesTheBuiltShelvesWithoutBuildingThemAgain) {
  serveMedia(1);
  startPage();
  HomeScreen& screen = showPage();
  ASSERT_EQ(screen.entries().size(), 2u);
  HomeShelfEntry* first = screen.entry("s0");
  HomeShelfEntry* second = screen.entry("s1");
  ASSERT_TRUE(first->built() && second->built());
  Gtk::Widget* firstShelf = first->shelf();

  // The service's reply to the move carries the new order, s1 before s0, so the layout is the same
  // whether it is taken from the local move or from the reply.
  server_.on("PUT", api("/account/home-layout"),
             corvanta::test::ScriptedResponse::json(
                 200, R"({"shelves":[{"key":"s1","enabled":true,"position":0},{"key":"s0","enabled":true,"position":1}],"max_enabled":30})"));
  // `false` moves the shelf down: s0 goes from the first place to the second.
  auto moved = corvanta::test::runTask(container_->controller(homeLayoutControllerProvider).move("s0", false));
  ASSERT_TRUE(moved.ok());
  corvanta::test::settle();
  const auto entries = screen.entries();
  ASSERT_EQ(entries.size(), 2u);
  // Pointers are compared, not keys. New entries with the right keys in the right order would fail
  // here, since scroll position and loaded content would be lost with the old ones.
  EXPECT_EQ(entries[0], second);
  EXPECT_EQ(entries[1], first);
  EXPECT_EQ(first->shelf(), firstShelf) << "the shelf keeps its state";
  EXPECT_EQ(bodyBuilds_, (std::map<std::string, int>{{"s0", 1}, {"s1", 1}}));
}

// The invitation and the first run's card are made apart from the page, the lead card even before
// the page is placed: both speak the page's language, not the fallback of a widget not yet placed.
TEST_F(HomePageTest, TheInvitationAndTheFirstRunCardSpeakThePagesLanguage) {
  auto persian = l10n::lookupAppLocalizations("fa");
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  // A label that is missing gives "(none)", so the expectation fails and names what it found
  // instead of crashing on a null pointer.
  auto textOf = [](Gtk::Widget& root, const char* name) {
    auto* label = dynamic_cast<Gtk::Label*>(corvanta::test::findByName(root, name));
    return label ? std::string(label->get_text()) : std::string("(none)");
  };

  startPage();
  // The language is given to the page itself before it has a parent. No ancestor supplies one in
  // this test, so a card that looked for it anywhere but through the page would come out in the
  // fallback language.
  HomeScreen& empty = showPage(500, [&](HomeScreen& page) { widgets::provideLocalizationScope(page, scope); });
  ASSERT_EQ(empty.leadCard(), HomeLeadCard::firstRun);
  EXPECT_EQ(textOf(*empty.leadWidget(), "home-first-run-title"), persian->homePickChatTitle());
  window_.reset();  // before the scope it points to
  corvanta::test::drainMainLoop();

  serveSummary("ok");
  // A second container and page in the same test, now with the "ok" summary under which the
  // invitation is offered. The first window is already gone at this point.
  startPage();
  HomeScreen& screen = showPage(500, [&](HomeScreen& page) { widgets::provideLocalizationScope(page, scope); });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen.pickerInvite() != nullptr; }));
  corvanta::test::settle();
  HomePickerInvite* invite = screen.pickerInvite();
  EXPECT_EQ(textOf(*invite, "home-picker-title"), persian->startPickTitle());
  EXPECT_EQ(invite->open().get_label(), persian->startPickSuggestions());
  ASSERT_NE(invite->notNow(), nullptr);
  EXPECT_EQ(invite->notNow()->get_label(), persian->forwardConsentNotNow());
  window_.reset();
  corvanta::test::drainMainLoop();
}

TEST_F(HomePageTest, ShelvesBuiltBeforeThePageMeetsItsLanguageAreBuiltAgainInIt) {
  serveMedia(1);
  startPage();
  l10n::LocalizationScope scope;
  scope.setLocale("fa");
  HomeScreen& screen = showPage();
  ASSERT_TRUE(screen.entry("s0")->built());
  EXPECT_EQ(bodyBuilds_, (std::map<std::string, int>{{"s0", 1}, {"s1", 1}})) << "English, nothing to redo";

  // The page moves under a scope of another language.
  Gtk::Widget* host = window_->get_child();
  auto* scoped = Gtk::make_managed<Gtk::Box>();
  widgets::provideLocalizationScope(*scoped, scope);
  // Removing the child drops the window's hold on it, and a managed widget with no other reference
  // would be destroyed. The extra reference carries it across until the new box holds it, after
  // which it is given back.
  host->reference();
  window_->remove();
  scoped->pack_start(*host, true, true);
  host->unreference();
  window_->add(*scoped);
  scoped->show_all();
  corvanta::test::settle();
  // The second build of both shelves comes from the move alone, as the scope's language was set
  // before the page ever met it. Setting "fa" once more changes nothing and leaves the count at 2;
  // "en" raises it to 3.
  EXPECT_EQ(bodyBuilds_, (std::map<std::string, int>{{"s0", 2}, {"s1", 2}})) << "placed under Persian";
  scope.setLocale("fa");
  corvanta::test::settle();
  EXPECT_EQ(bodyBuilds_["s0"], 2) << "the same language again";
  scope.setLocale("en");
  corvanta::test::settle();
  EXPECT_EQ(bodyBuilds_["s0"], 3) << "a change of language";
  window_.reset();  // before the scope it points to
  corvanta::test::drainMainLoop();
}

TEST_F(HomePageTest, OnlyShelvesBuiltBeforeTheFirstFrameEnterAndNoneWithoutAnimations) {
  serveShelves(20);
  serveMedia(1);
  bodyHeight_ = 200;
  auto settings = Gtk::Settings::get_default();
  // GTK's settings object is shared by the whole process, so the value found here is put back at
  // the end for the tests that follow.
  const bool animations = settings->property_gtk_enable_animations().get_value();
  for (const bool enabled : {true, false}) {
    settings->property_gtk_enable_animations().set_value(enabled);
    startPage();
    // The layout and the library are known before the page draws, as from the cache at a start.
    auto layoutWatch = container_->listen(homeLayoutControllerProvider, [](const auto&) {});
    // Waiting before showPage() matters: if the layout arrived after the page's first draw, even
    // the front shelves would be built too late to count as entering.
    corvanta::test::runUntil([&] { return hasState() && !container_->read(homeLayoutControllerProvider).isLoading(); });
    HomeScreen& screen = showPage();
    const auto entries = screen.entries();
    ASSERT_EQ(entries.size(), 20u);
    ASSERT_TRUE(entries.front()->built());
    ASSERT_FALSE(entries.back()->built());
    EXPECT_EQ(entries.front()->animates(), enabled);
    auto adjustment = screen.scroller().get_vadjustment();
    // Scrolls down in steps of 300, settling after each one so the page can build what has come
    // near and grow to its new height. The loop ends when the last shelf is built; the limit of
    // 200 steps only keeps a failure from running forever.
    for (int step = 0; step < 200 && !entries.back()->built(); ++step) {
      adjustment->set_value(std::min(adjustment->get_value() + 300, adjustment->get_upper()));
      corvanta::test::settle();
    }
    ASSERT_TRUE(entries.back()->built());
    EXPECT_FALSE(entries.back()->animates()) << "built after the first frame";
    // Taken down before the next round, whose startPage() replaces the container this page uses.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  settings->property_gtk_enable_animations().set_value(animations);
}

// A returning user's start, with the layout and the library known before the page draws: each shelf
// built costs the first frame its time, so it builds the shelves it shows and no more; those within
// a viewport of it follow right after it.
TEST_F(HomePageTest, TheFirstFrameBuildsOnlyTheShelvesItShowsAndTheNearOnesFollow) {
  serveShelves(20);
  serveMedia(1);
  bodyHeight_ = 200;
  startPage();
  auto layoutWatch = container_->listen(homeLayoutControllerProvider, [](const auto&) {});
  corvanta::test::runUntil([&] { return hasState() && !container_->read(homeLayoutControllerProvider).isLoading(); });
  // One shelf as it stood at the first draw. `top` and `bottom` are measured in the scrolled
  // content, not in the window, so they can be compared directly with the scroll position.
  struct Seen {
    bool built;
    int top, bottom;
  };
  std::vector<Seen> atFirstFrame;
  double shownTop = 0, shownBottom = 0;
  HomeScreen& screen = showPage(500, [&](HomeScreen& page) {
    page.signal_draw().connect(
        [&, pagePtr = &page](const Cairo::RefPtr<Cairo::Context>&) {
          // Later draws find the list filled and leave it alone, so it keeps the state of the
          // first frame even though showPage() goes on drawing until the page settles.
          if (!atFirstFrame.empty()) return false;
          auto adjustment = pagePtr->scroller().get_vadjustment();
          shownTop = adjustment->get_value();
          shownBottom = shownTop + adjustment->get_page_size();
          Gtk::Widget* content = pagePtr->scroller().get_child();
          // A scrolled window wraps a child that cannot scroll by itself in a viewport. Positions
          // have to be taken from the content inside it; measured from the viewport they would
          // shift with scrolling.
          if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
          for (HomeShelfEntry* entry : pagePtr->entries()) {
            int x = 0, y = 0;
            entry->translate_coordinates(*content, 0, 0, x, y);
            atFirstFrame.push_back({entry->built(), y, y + entry->get_allocated_height()});
          }
          // Returning false lets the drawing go on. The handler is connected with `false` for
          // "after", so it runs before the page's default drawing and sees the frame as it is
          // about to be drawn.
          return false;
        },
        false);
  });
  // Also proves that a draw took place: had the handler never run, the list would be empty and the
  // loops below would check nothing.
  ASSERT_EQ(atFirstFrame.size(), 20u);
  int shown = 0, built = 0;
  for (std::size_t i = 0; i < atFirstFrame.size(); ++i) {
    const Seen& seen = atFirstFrame[i];
    // Touching edges do not count as showing. With 0 to 700 shown, a shelf from 500 to 700 is in
    // view, and one that begins at exactly 700 is not.
    const bool inView = seen.bottom > shownTop && seen.top < shownBottom;
    shown += inView ? 1 : 0;
    built += seen.built ? 1 : 0;
    if (inView) {
      EXPECT_TRUE(seen.built) << "a placeholder in the first frame: s" << i;
    }
  }
  ASSERT_GT(shown, 0) << "the window shows shelves";
  // One shelf beyond those in view is allowed, for an estimate that falls just past the edge. With
  // four shelves shown, five built pass and six fail.
  EXPECT_LE(built, shown + 1) << "shelves out of view held the first frame back";

  const auto entries = screen.entries();
  const double viewport = shownBottom - shownTop;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Positions are those of the first frame. With 0 to 700 shown, a shelf whose top was above
    // 1400 must be built by now, one viewport below the visible part; a shelf further down is not
    // checked here.
    if (atFirstFrame[i].top >= shownBottom + viewport) continue;
    EXPECT_TRUE(entries[i]->built()) << "within a viewport of the first frame: s" << i;
  }
  EXPECT_FALSE(entries.back()->built());
}

// The page's side padding is in its first frame: set after an allocation, it came one frame late,
// and the page moved in from the window's full width.
TEST_F(HomePageTest, TheFirstFrameHasThePagesPadding) {
  startPage();
  // -1 means that no draw has been seen yet. The handler fills both values once and ignores later
  // frames, which would hide a padding that arrived late.
  int firstX = -1, firstWidth = -1;
  HomeScreen& screen = showPage(1000, [&](HomeScreen& page) {
    page.signal_draw().connect(
        [&, pagePtr = &page](const Cairo::RefPtr<Cairo::Context>&) {
          if (firstX >= 0) return false;
          int y = 0;
          pagePtr->greetingRow().translate_coordinates(pagePtr->scroller(), 0, 0, firstX, y);
          firstWidth = pagePtr->greetingRow().get_allocated_width();
          return false;
        },
        false);
  });
  // The greeting row shows the padding from both sides: it starts at 80 and is 840 wide, which
  // leaves 80 of the 1000 at the other end. The expectation after it checks that the settled page
  // kept the same value.
  EXPECT_EQ(firstX, 80);
  EXPECT_EQ(firstWidth, 840);
  EXPECT_EQ(screen.contentPadding(), 80);
}

// The dismissal is started and not waited for, so the account changes while it may still be
// writing. Its answer must be stored for the account that gave it, and its end must not collapse
// the invitation that the new account is shown.
TEST_F(HomePageTest, ADismissalFinishingAfterAnAccountSwitchLeavesTheNewAccountAlone) {
  serveSummary("ok");
  startPage();
  HomeScreen& screen = showPage();
  corvanta::test::runUntil([&] { return screen.pickerInvite() != nullptr; });
  screen.dismissPickerInvite();
  screen.setAccount(HomeAccount{"u2", "Other", 8});
  // The fixture listens only to the first user's library. This listener does the same for u2 for
  // the rest of the test.
  auto u2 = container_->listen(library::libraryControllerProvider("u2"), [](const auto&) {});
  corvanta::test::runUntil([&] { return screen.pickerInvite() != nullptr; });
  // Settling once more gives the old dismissal time to finish, so the checks below would catch a
  // late collapse. The invitation is then read again, as it may have been replaced.
  corvanta::test::settle();
  ASSERT_NE(screen.pickerInvite(), nullptr);
  EXPECT_NE(screen.pickerInvite()->notNow(), nullptr) << "the new account's invitation keeps its full form";
  // The write was not dropped by the switch: u1 keeps its answer, and u2 has no value at all,
  // which is different from a stored false.
  EXPECT_EQ(prefs_->getBool("first_run_picker_v1_u1"), true);
  EXPECT_EQ(prefs_->getBool("first_run_picker_v1_u2"), std::nullopt);
}

}  // namespace
}  // namespace corvanta::home

namespace corvanta::home {
namespace {

// The month asked for is ignored and the same recap returned each time, so the picture depends on
// neither a service nor the date.
async::Task<library::MonthRecapWithMedia> galleryRecap(std::optional<std::string>) {
  library::MonthRecapWithMedia out;
  out.recap.month = "2026-11";
  out.recap.months = {"2026-12", "2026-11", "2026-10"};
  out.recap.totalPlays = 41;
  out.recap.librarySeconds = 5 * 3600 + 20;
  out.recap.playedSeconds = 2 * 3600;
  out.recap.unplayedTracks = 12;
  // Three tracks with 9, 7 and 5 plays, from 9 - 2 * i. The ids must match between the two lists,
  // "r0" to "r2". The middle track has no artist, and the second chat below has no title, so the
  // picture also shows how such rows look.
  for (int i = 0; i < 3; ++i) {
    out.tracks.push_back(library::test::item("r" + std::to_string(i), {.artist = i == 1 ? "" : "Googoosh"}));
    out.recap.tracks.push_back(telegram_sources::RecapTrack{
        .media = telegram_sources::TelegramIndexedMedia({.id = "r" + std::to_string(i)}), .plays = 9 - 2 * i});
  }
  out.recap.chats = {{.chatId = 5, .plays = 20, .title = "Persian Classics"}, {.chatId = 9, .plays = 2}};
  co_return out;
}

class HomeNewsShelfTest : public HomePageTest {
 protected:
  // The mark's change waits in the test's own preferences: one an earlier test left pending in the
  // process's would be sent first.
  HomeNewsShelfTest() {
    // The base constructor has run by now, and startPage() has not, so the override is in place
    // before the container is made.
    extraOverrides_.push_back(account_settings::pendingSettingsStoreProvider.overrideWithValue(
        std::make_shared<account_settings::PendingSettingsStore>(prefs_)));
  }
  static library::MediaItem news(const std::string& id, std::int64_t chat, const std::string& title) {
    return library::MediaItem({.id = id, .chatId = chat, .title = "Song " + id, .sourceTitle = title});
  }
};

TEST_F(HomeNewsShelfTest, SeeAllOpensWithTheOldMarkAndMovesItWhileTheDropTileLeavesIt) {
  server_.on("GET", api("/account/settings"), corvanta::test::ScriptedResponse::json(200, "{}"));
  server_.on("PATCH", api("/account/settings"), corvanta::test::ScriptedResponse::json(200, "{}"));
  auto written = prefs_->setString("home_new_seen_v1_u1", "1969-06-01T00:00:00Z");
  // The old mark must be stored before the providers start, or the shelf could read the
  // preferences without it and find nothing new.
  corvanta::test::runUntil([&] { return written.done(); });
  startPage();
  corvanta::test::runUntil([&] { return hasState(); });

  HomeAccount account{kUser, "Sara", 7};
  std::vector<std::string> opened;
  std::optional<time::DateTime> openedMark;
  HomeScreenCallbacks callbacks;
  // Records the title with the first chat's id. `at(0)` throws for an empty list, so a list opened
  // without a chat cannot pass unnoticed.
  callbacks.onOpenMediaList = [&](std::string title, std::vector<std::int64_t> chats, library::MediaKind) {
    opened.push_back(title + ":" + std::to_string(chats.at(0)));
  };
  callbacks.onOpenNewFromChannels = [&](library::MediaKind, std::optional<time::DateTime> mark) { openedMark = mark; };
  std::map<std::string, telegram_sources::TelegramSourceGroup> groups;
  auto* holder = Gtk::make_managed<Gtk::Box>();
  // Stands in for the page: the shelf is built straight from this context, so the callbacks
  // recorded above are reached without a HomeScreen.
  HomeShelfContext context{*container_, *holder, account, callbacks, groups};
  Gtk::Widget* body = newFromChannelsShelf(context, library::MediaKind::audio, "New from channels");
  holder->pack_start(*body, false, false);
  window_ = corvanta::test::showInWindow(*holder, 700, 500);
  // The header's open button is not there while the news is loading, so its appearance shows that
  // the five items have arrived.
  corvanta::test::runUntil([&] { return corvanta::test::findByName(*holder, "shelf-header-open") != nullptr; });
  corvanta::test::settle();

  auto* drop = dynamic_cast<ChannelDropTile*>(corvanta::test::findByName(*holder, "channel-drop-tile-1"));
  ASSERT_NE(drop, nullptr);
  drop->pressArea().onActivate();
  EXPECT_EQ(opened, std::vector<std::string>{"\u2068Radio A\u2069:1"});
  EXPECT_EQ(prefs_->getString("home_new_seen_v1_u1"), "1969-06-01T00:00:00Z") << "the drop tile leaves the mark";
  auto* description = corvanta::test::findLabel(*holder, "3 in \u2068Radio A\u2069 · 2 in \u2068Radio B\u2069");
  EXPECT_NE(description, nullptr);

  dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*holder, "shelf-header-open"))->clicked();
  corvanta::test::runUntil([&] { return openedMark.has_value(); });
  ASSERT_TRUE(openedMark.has_value());
  // The callback must receive the mark from before the click. With the moved mark the opened list
  // would compare the items against the present time and come up empty. The ".000" is only the
  // formatter's milliseconds; the instant is the one stored above.
  EXPECT_EQ(time::toIso8601String(*openedMark), "1969-06-01T00:00:00.000Z") << "the list shows what was new";
  EXPECT_NE(prefs_->getString("home_new_seen_v1_u1"), "1969-06-01T00:00:00Z") << "the mark moved";
  ASSERT_EQ(requestsTo("PATCH", "/account/settings").size(), 1u);
  EXPECT_NE(requestsTo("PATCH", "/account/settings")[0].body.find("home_new_seen_at"), std::string::npos);
  // Against the new mark nothing is new: the shelf hides.
  corvanta::test::runUntil([&] { return !body->get_visible(); });
  EXPECT_FALSE(body->get_visible());
}

// Shelf bodies built from their keys over providers the test answers.
class HomeShelfBodyTest : public HomePageTest {
 protected:
  // Runs after the constructors and before the test's body, which calls show(), so startPage()
  // picks these up. The assignment replaces the whole list of extras and does not add to it.
  void SetUp() override {
    extraOverrides_ = {
        mostPlayedMediaProvider.overrideWith([](state::Ref&, const ShelfArgs&) { return homeBodyList({}); }),
        favoriteMediaProvider.overrideWith([](state::Ref&, const ShelfArgs&) { return homeBodyList({"f1"}); }),
        recentPlaysProvider.overrideWith([](state::Ref&, const ShelfArgs&) { return homeBodyList({"r1"}); }),
        latestCategoryMediaProvider.overrideWith([](state::Ref&, const CategoryShelfArgs& args) {
          // Only the "channels" category fails. The others answer with one item, so the retry test
          // can reach an error row without touching the service.
          if (args.category == "channels") return homeBodyFailure();
          return homeBodyList({"c1"});
        }),
        channelMediaProvider.overrideWith([this](state::Ref&, const ShelfArgs& args) {
          channelLoads_.push_back(args.kind);
          return homeBodyList({"ch"});
        }),
    };
  }

  // Needs show() first. Returns null for a key that draws nothing in the present state; otherwise
  // the shelf is put into the shown window before settling, so its loads can finish and its
  // visibility means something.
  Gtk::Widget* body(const std::string& key) {
    HomeShelf shelf;
    shelf.key = key;
    auto* built = homeShelfBody(*context_, shelf);
    if (built) holder_->pack_start(*built, false, false);
    corvanta::test::settle();
    return built;
  }

  // Starts the providers and opens a window with an empty box, without a HomeScreen. The context
  // is made here because the container it refers to does not exist before startPage().
  void show() {
    startPage();
    corvanta::test::runUntil([&] { return hasState(); });
    holder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    context_ = std::make_unique<HomeShelfContext>(HomeShelfContext{*container_, *holder_, account_, callbacks_, groups_});
    window_ = corvanta::test::showInWindow(*holder_, 700, 900);
  }

  // The ids are taken by value, so the coroutine owns them even if it runs after the caller's list
  // is gone.
  static async::Task<MediaList> homeBodyList(std::vector<std::string> ids) {
    MediaList out;
    for (const auto& id : ids) out.push_back(library::test::item(id));
    co_return out;
  }
  static async::Task<MediaList> homeBodyFailure() {
    throw std::runtime_error("down");
    // Not reached, but needed: it is what makes this function a coroutine. Without it the
    // exception would leave the call itself, inside the provider's build, instead of belonging to
    // the returned task.
    co_return MediaList{};
  }

  HomeAccount account_{kUser, "Sara", 7};
  HomeScreenCallbacks callbacks_;
  std::map<std::string, telegram_sources::TelegramSourceGroup> groups_;
  Gtk::Box* holder_ = nullptr;
  std::unique_ptr<HomeShelfContext> context_;
  std::vector<library::MediaKind> channelLoads_;
};

TEST_F(HomeShelfBodyTest, AnEmptySelfHidingShelfGoesOnlineAndShowsItsNoteOffline) {
  show();
  Gtk::Widget* shelf = body("most_played");
  ASSERT_NE(shelf, nullptr);
  // The shelf is made in any case and hides only when its empty list has arrived, so the test has
  // to wait for it. This differs from the null that body() returns for a shelf that is not drawn
  // at all.
  corvanta::test::runUntil([&] { return !shelf->get_visible(); });
  EXPECT_FALSE(shelf->get_visible());
  goOffline();
  corvanta::test::runUntil([&] { return shelf->get_visible(); });
  EXPECT_TRUE(shelf->get_visible());
  EXPECT_NE(dynamic_cast<ShelfNote*>(dynamic_cast<MediaShelf*>(shelf)->body()), nullptr);
}

TEST_F(HomeShelfBodyTest, RecentFavouritesAndPrivatePlaylistsDrawNothingWhileTheLibraryIsEmpty) {
  show();
  ASSERT_TRUE(published()->items().empty());
  for (const char* key : {"recent", "favorites:video", "private_playlists"}) EXPECT_EQ(body(key), nullptr) << key;
  EXPECT_NE(body("long_plays"), nullptr) << "other shelves do not follow the library";

  serveMedia(1);
  corvanta::test::runTask(controller().refresh(false));
  corvanta::test::settle();
  // The keys are built a second time on purpose: whether such a shelf is drawn is decided when it
  // is built, so the nulls returned earlier cannot turn into widgets.
  for (const char* key : {"recent", "favorites:video", "private_playlists"}) EXPECT_NE(body(key), nullptr) << key;
}

TEST_F(HomeShelfBodyTest, TheVideoChannelsShelfRetriesByFetchingTheChannelVideosAgain) {
  show();
  auto* shelf = dynamic_cast<MediaShelf*>(body("channels:video"));
  ASSERT_NE(shelf, nullptr);
  corvanta::test::runUntil([&] { return dynamic_cast<ShelfErrorRow*>(shelf->body()) != nullptr; });
  auto* error = dynamic_cast<ShelfErrorRow*>(shelf->body());
  ASSERT_NE(error, nullptr);
  // The failing category provider does not use the channel videos here, so without this listener a
  // retry would have no running provider to load again.
  auto keep = container_->listen(channelMediaProvider({kUser, library::MediaKind::video}), [](const auto&) {});
  corvanta::test::settle();
  // Taken after the listener's own first load, so the one extra load expected below can come only
  // from the retry button.
  const auto before = channelLoads_.size();
  error->retryButton().clicked();
  corvanta::test::settle();
  ASSERT_EQ(channelLoads_.size(), before + 1);
  EXPECT_EQ(channelLoads_.back(), library::MediaKind::video);
}

TEST_F(HomeShelfBodyTest, PersonalShelvesFollowTheirGroup) {
  show();
  EXPECT_EQ(body("custom:gone"), nullptr) << "a group no longer in the library draws nothing";
  // Added after show() has made the context. The test relies on the shelf finding the group in
  // this same map and not in an earlier copy.
  groups_.emplace("q", telegram_sources::TelegramSourceGroup(
                           {.id = "q", .name = "Mix", .content = telegram_sources::ShelfContent::query}));
  auto* search = dynamic_cast<MediaShelf*>(body("custom:q"));
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->header().title().get_text(), "\u2068Mix\u2069");
}

// A search saved as a shelf while the page is open: the service adds the group's shelf to the
// layout, and the library's refresh after the save is all the page hears of it. The page reads the
// layout again, shows the shelf and asks the service for its results; a personal shelf whose group
// is gone draws nothing and leaves no gap.
TEST_F(HomePageTest, ASearchSavedWhileThePageIsOpenShowsItsShelfAndAsksForItsResults) {
  // A label would never ask for anything; only the real body sends the search that this test waits
  // for.
  realBodies_ = true;
  serveMedia(2);
  serveShelves(1);
  startPage();
  showPage(700);
  // Looks through the queries of all media requests so far. The ordinary library loads use the
  // same path, so the path alone would not show that the search was made.
  const auto searched = [&] {
    for (const auto& request : requestsTo("GET", "/telegram/media"))
      if (request.query.find("Kite") != std::string::npos) return true;
    return false;
  };
  // The shelf is absent at first, so finding it later proves that the layout was read again while
  // the page stayed open.
  ASSERT_EQ(screen_->entry("custom:q"), nullptr);
  server_.on("GET", api("/telegram/source-groups"),
             corvanta::test::ScriptedResponse::json(
                 200, R"({"items":[{"id":"q","name":"Kite","chat_ids":[],"content":"query","source":"custom",)"
                      R"("filters":{"query":"Kite","kind":"audio","sort":"recent"}}]})"));
  server_.on("GET", api("/account/home-layout"),
             corvanta::test::ScriptedResponse::json(
                 200, R"({"shelves":[{"key":"custom:gone","enabled":true,"position":0},)"
                      R"({"key":"custom:q","enabled":true,"position":1},)"
                      R"({"key":"s0","enabled":true,"position":2}],"max_enabled":30,"version":"2"})"));
  corvanta::test::runTask(controller().refresh(true));
  EXPECT_TRUE(corvanta::test::runUntil(searched));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->entry("custom:q") != nullptr; }));
  corvanta::test::settle();
  HomeShelfEntry* entry = screen_->entry("custom:q");
  EXPECT_TRUE(entry->built());
  EXPECT_NE(dynamic_cast<MediaShelf*>(entry->shelf()), nullptr);
  HomeShelfEntry* gone = screen_->entry("custom:gone");
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->built());
  // GTK gives even an empty widget an allocation of one pixel, so "no gap" is at most 1 and not
  // exactly 0.
  EXPECT_LE(gone->get_allocated_height(), 1);
}

// The page (full library, something playing) and the month recap in English and Persian, light and
// dark. `make gallery` saves the pictures.
class HomePageGalleryTest : public HomePageTest {
 protected:
  // Takes both pictures of one language and mode. Each root lives in its own block, so the home
  // page and its window are gone before the recap is built.
  void gallery(const std::string& language, widgets::ThemeMode mode) {
    serveMedia(4);
    serveSummary("ok");
    // Shelves of the program, with their own titles and bodies.
    server_.on("GET", api("/account/home-layout"),
               corvanta::test::ScriptedResponse::json(
                   200, R"({"shelves":[{"key":"new_from_channels","enabled":true,"position":0},)"
                        R"({"key":"recent","enabled":true,"position":1},{"key":"most_played","enabled":true,"position":2}],)"
                        R"("max_enabled":30})"));
    realBodies_ = true;
    startPage();
    {
      library::gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* {
            // The root places the screen itself and showPage() is not used, so `screen_` is set
            // here for leadName() to work. `navigator_` and `window_` stay empty in these tests.
            return screen_ = Gtk::make_managed<HomeScreen>(*container_, HomeAccount{kUser, "Sara", 7},
                                                           HomeScreenCallbacks{});
          },
          corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      corvanta::test::runUntil([&] { return hasState() && !container_->read(homeLayoutControllerProvider).isLoading(); });
      // The scan asked for at the library's first load is over at its first check, two seconds on,
      // as in the program: until then the shelves show that they are being refreshed.
      advance(std::chrono::seconds(2));
      EXPECT_TRUE(corvanta::test::runUntil([&] { return connectionIs(library::LibraryConnectionState::online); }));
      // Playback starts only after the library is online, and through the callback the page
      // registered when it was made, so the hero card appears on a page that has finished loading.
      playing_(library::test::item("p1", {.artist = "Googoosh"}));
      // The condition is never true, so this runs the main loop for the full 300 milliseconds and
      // lets transitions end before the picture is taken.
      corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(300));
      EXPECT_EQ(leadName(), "home-hero-card");
      EXPECT_TRUE(root.capture("home-page"));
    }
    {
      // Filled in by the root's builder below, and needed to wait until the screen shows its
      // "recap" block and not its loading state.
      MonthRecapScreen* recap = nullptr;
      library::gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* {
            return recap = Gtk::make_managed<MonthRecapScreen>(*container_, MonthRecapScreenArgs{.load = galleryRecap});
          },
          corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      corvanta::test::runUntil([&] { return recap->shownBlock() == "recap"; });
      corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(300));
      EXPECT_TRUE(root.capture("home-month-recap"));
    }
  }
};

// An empty library's page, as after signing in: the first run's card, the invitation to choose
// chats and the Saved Messages tip.
class HomeFirstRunGalleryTest : public HomePageTest {
 protected:
  // No media is scripted and the summary is "ok", so the scan ends with the library still empty.
  // That keeps the first run's card as the lead and lets the invitation and the tip appear
  // together.
  void gallery(const std::string& language, widgets::ThemeMode mode) {
    serveSummary("ok");
    startPage();
    library::gallery::LibraryGalleryRoot root(
        language, mode,
        [&]() -> Gtk::Widget* {
          return screen_ = Gtk::make_managed<HomeScreen>(*container_, HomeAccount{kUser, "Sara", 7},
                                                         HomeScreenCallbacks{});
        },
        corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
    corvanta::test::runUntil([&] { return hasState() && !container_->read(homeLayoutControllerProvider).isLoading(); });
    advance(std::chrono::seconds(2));
    EXPECT_TRUE(corvanta::test::runUntil([&] { return connectionIs(library::LibraryConnectionState::online); }));
    // The invitation comes later than the lead card, so the picture waits for it; captured earlier
    // it would lack one of the three parts it is meant to show.
    EXPECT_TRUE(corvanta::test::runUntil([&] { return screen_->pickerInvite() != nullptr; }));
    corvanta::test::runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(leadName(), "home-first-run-card");
    EXPECT_NE(screen_->savedMessagesTip(), nullptr);
    EXPECT_TRUE(root.capture("home-page-first-run"));
  }
};

GALLERY_F(HomeFirstRunGalleryTest, EnglishLight) { gallery("en", widgets::ThemeMode::light); }
GALLERY_F(HomeFirstRunGalleryTest, EnglishDark) { gallery("en", widgets::ThemeMode::dark); }
GALLERY_F(HomeFirstRunGalleryTest, PersianLight) { gallery("fa", widgets::ThemeMode::light); }
GALLERY_F(HomeFirstRunGalleryTest, PersianDark) { gallery("fa", widgets::ThemeMode::dark); }

GALLERY_F(HomePageGalleryTest, EnglishLight) { gallery("en", widgets::ThemeMode::light); }
GALLERY_F(HomePageGalleryTest, EnglishDark) { gallery("en", widgets::ThemeMode::dark); }
GALLERY_F(HomePageGalleryTest, PersianLight) { gallery("fa", widgets::ThemeMode::light); }
GALLERY_F(HomePageGalleryTest, PersianDark) { gallery("fa", widgets::ThemeMode::dark); }

}  // namespace
}  // namespace corvanta::home
