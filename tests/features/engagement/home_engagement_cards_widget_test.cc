// The Home inbox card and the celebration card as real widgets over a loopback service, with the
// celebration's moments and the support count set by the test.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "core/async/shared_result.h"
#include "core/async/task_scope.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/storage/preferences.h"
#include "core/telegram/telegram_share.h"
#include "features/directory/application/directory_controller.h"
#include "features/engagement/application/partner_joined_prompt.h"
#include "features/engagement/application/weekly_listening.h"
#include "features/engagement/presentation/home_engagement_cards.h"
#include "features/engagement/presentation/released_vote_card.h"
#include "features/support/application/support_controller.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/engagement/engagement_test_support.h"
#include "tests/features/engagement/engagement_widget_lookup.h"
#include "tests/support/recording_link_launcher.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;

// Puts the Home inbox card and the celebration card in a real window and feeds them from two
// sides: a loopback server answers for notifications, while a small controller holds the moments
// and the support count. The fixture overrides the prompt and support providers so that they watch
// this controller, which lets a test change what the cards see with one call to set. Claims go to
// a real preferences file in a temporary directory, where tests read back what was recorded.
// Official places stay unresolved until a test settles them. State and server answers are set
// before a card is built, and the main loop then runs until the card has caught up.
struct HomeCardsTestMoments {
  std::optional<RoadmapItem> released;
  bool partner = false;
  int supportUnread = 0;
};

// Offers setState to the tests through a public set. Providers that watch this state are computed
// again after a change, as they would be for a real source.
class HomeCardsTestState : public state::Controller<HomeCardsTestMoments> {
 public:
  HomeCardsTestState() : Controller(HomeCardsTestMoments{}) {}
  void set(HomeCardsTestMoments m) { setState(std::move(m)); }
};

// Kept alive because tests set the moments before a card exists to watch them; without a watcher,
// an automatically disposed state could be lost in between.
const state::ControllerProvider<HomeCardsTestState> homeCardsTestState(
    [](state::Ref&) { return std::make_unique<HomeCardsTestState>(); }, state::Lifetime::keepAlive);

// Turns a plain value into a task that finishes without waiting. The value is taken by copy so
// that the coroutine owns it; a reference could dangle by the time the task runs.
template <typename T>
async::Task<T> homeCardsNow(T value) {
  co_return value;
}

constexpr const char* kHomeCardsEmptyInbox = R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":0,"items":[]})";

// Declared ahead of the fixture because the fixture names it as a friend. The default arguments
// stand here since a friend declaration that is not a definition may not carry them.
class HomeCardsTest;
ProductInboxCard* openInboxCard(HomeCardsTest& t, const std::string& inbox, std::vector<std::string>& opened,
                                const std::string& locale = "en", bool dark = false);

class HomeCardsTest : public testing::Test {
  friend ProductInboxCard* openInboxCard(HomeCardsTest&, const std::string&, std::vector<std::string>&,
                                         const std::string&, bool);

 protected:
  // The overrides copy prefs_, launcher_ and connectivity_ while h_ is being built, so those
  // members must be declared before h_. Initialisation follows the order of declaration, not the
  // order written here.
  HomeCardsTest()
      : connectivity_(std::make_shared<network::ManualConnectivitySource>(
            std::vector<network::LinkTransport>{network::LinkTransport::wifi})),
        h_({
            network::connectivitySourceProvider.overrideWithValue(connectivity_),
            network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
              // The check given to the controller finishes at once and successfully, so the status
              // does not depend on the network of the machine running the tests.
              return std::make_unique<network::NetworkStatusController>(
                  connectivity_, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
            }),
            support::supportUnreadCountProvider.overrideWith(
                [](state::Ref& ref) { return ref.watch(homeCardsTestState).supportUnread; }),
            releasedVotePromptStoreProvider.overrideWithValue(std::make_shared<ReleasedVotePromptStore>(prefs_)),
            releasedVotePromptProvider.overrideWith([](state::Ref& ref, const std::string&) {
              // The account argument is ignored: "u1" and "u2" are offered the same released item,
              // so a difference between them comes from their claim records.
              return homeCardsNow(ref.watch(homeCardsTestState).released);
            }),
            partnerJoinedPromptProvider.overrideWith(
                [](state::Ref& ref, const std::string&) { return homeCardsNow(ref.watch(homeCardsTestState).partner); }),
            weeklyListeningStoreProvider.overrideWithValue(std::make_shared<WeeklyListeningStore>(prefs_)),
            weeklyListeningAccountProvider.overrideWithValue(std::optional<std::string>("u1")),
            // The official places come when the test settles them.
            directory::officialPlacesProvider.overrideWith([this](state::Ref&, const std::string&) {
              // Waits on a result shared with the test. Until it is settled the places are still
              // loading, which is how most tests here leave them.
              return async::SharedResult<directory::OfficialPlaces>::wait(places_);
            }),
            telegram::externalLinkLauncherProvider.overrideWithValue(
                std::shared_ptr<telegram::ExternalLinkLauncher>(launcher_)),
        }) {}
  // The window goes first because an inbox card inside it holds a reference to opened_, which is
  // declared after window_ and would otherwise be destroyed before it.
  ~HomeCardsTest() override {
    window_.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  // Theme, language and direction are set before the navigator is made, so its widgets start in
  // the right look. The page itself was built by the caller beforehand, under whatever default
  // direction applied then.
  void show(Gtk::Widget& page, const std::string& locale = "en", bool dark = false) {
    themed_.apply(dark ? theme::CorvantaTheme::darkFor(locale) : theme::CorvantaTheme::lightFor(locale));
    scope_.setLocale(locale);
    // A default for the whole process; the destructor sets it back to left-to-right.
    Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    navigator_->get_style_context()->add_class("corvanta-root");
    auto* home = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    home->set_margin_start(16);
    home->set_margin_end(16);
    home->pack_start(page, Gtk::PACK_SHRINK);
    navigator_->push(*home);
    widgets::provideLocalizationScope(*navigator_, scope_);
    window_ = corvanta::test::showInWindow(*navigator_, 480, 420);
  }
  void set(HomeCardsTestMoments m) { h_.container->controller(homeCardsTestState).set(std::move(m)); }
  // Returns the labels with this name in the order they are found, so a comparison covers their
  // number and order as well as their words.
  std::vector<std::string> texts(Gtk::Widget& root, const std::string& name) {
    std::vector<std::string> out;
    for (auto* l : testing_support::engagementWidgetsOf<Gtk::Label>(root, name)) out.push_back(l->get_text());
    return out;
  }
  // Reads the stored claims of "u1" straight from preferences, bypassing the card. An empty string
  // means nothing has been recorded.
  std::string claimRecord() { return prefs_->getString(std::string(ReleasedVotePromptStore::kKeyPrefix) + "u1").value_or(""); }

  // Settled by the one test that needs the channel; elsewhere it stays open.
  std::shared_ptr<async::SharedResult<directory::OfficialPlaces>> places_ =
      std::make_shared<async::SharedResult<directory::OfficialPlaces>>();
  std::shared_ptr<corvanta::test::RecordingLinkLauncher> launcher_ =
      std::make_shared<corvanta::test::RecordingLinkLauncher>();
  // Declared before prefs_, whose file lies inside it, so the directory exists first and outlives
  // the preferences.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  std::shared_ptr<network::ManualConnectivitySource> connectivity_;
  testing_support::EngagementHarness h_;
  async::TaskScope tasks_;
  theme::ThemeApplier themed_;
  l10n::LocalizationScope scope_;
  widgets::Navigator* navigator_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<std::string> opened_;
};

// Titles and subtitles are compared as whole lists, so an extra card fails as surely as a missing
// one. With two unread, the first unread item gives the title and 2 - 1 gives "and 1 more"; the
// read item before it is passed over. A lone roadmap update puts a fixed sentence in the title and
// its own title beneath. In the last case support comes first, and the empty body adds no
// subtitle.
TEST_F(HomeCardsTest, InboxCardFormsAndSubtitles) {
  struct Case {
    const char* what;
    const char* inbox;
    int support;
    std::vector<std::string> titles;
    std::vector<std::string> subtitles;
  } cases[] = {
      {"nothing unread", R"({"unread_count":0,"items":[{"id":"x","kind":"broadcast","title":"Read","is_unread":false}]})", 0, {}, {}},
      {"two unread notifications",
       R"({"unread_count":2,"items":[{"id":"x","kind":"broadcast","title":"Read"},)"
       R"({"id":"b:1","kind":"broadcast","title":"Maintenance tonight","body":"Sync pauses.","is_unread":true},)"
       R"({"id":"a1","kind":"announcement","title":"Corvanta 1.1","is_unread":true}]})",
       0, {"Maintenance tonight"}, {"and 1 more"}},
      {"one roadmap update alone",
       R"({"unread_count":1,"items":[{"id":"r","kind":"roadmap_update","status":"released","feedback_id":"r3","title":"Dark mode","body":"ignored","is_unread":true}]})",
       0, {"Something you asked for is now out."}, {"Dark mode"}},
      {"support only", kHomeCardsEmptyInbox, 2, {"Support replied"}, {"2 unread replies from support"}},
      {"both", R"({"unread_count":1,"items":[{"id":"b:1","kind":"broadcast","title":"Hello","body":"","is_unread":true}]})",
       1, {"Support replied", "Hello"}, {"1 unread reply from support"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set({std::nullopt, false, c.support});
    auto* card = openInboxCard(*this, c.inbox, opened_);
    EXPECT_EQ(texts(*card, "inbox-card-title"), c.titles);
    EXPECT_EQ(texts(*card, "inbox-card-subtitle"), c.subtitles);
    EXPECT_EQ(card->get_visible(), !c.titles.empty());
    // Destroys this round's card before the next is built, so two cards are never alive on the
    // same container. The card pointer must not be used after this.
    window_.reset();
  }
}

// Builds the card with a callback that records where it would go, adding ":root" when the root
// navigator is asked for. The opened list is held by reference and must outlive the card.
ProductInboxCard* openInboxCard(HomeCardsTest& t, const std::string& inbox, std::vector<std::string>& opened,
                                const std::string& locale, bool dark) {
  auto* card = Gtk::make_managed<ProductInboxCard>(
      FeedbackSheetHost{*t.h_.container, t.tasks_},
      [&opened](Gtk::Widget&, const std::string& target, std::optional<std::string>, bool root) {
        opened.push_back(target + (root ? ":root" : ""));
      },
      nullptr);
  t.h_.server.on("GET", t.h_.at("/notifications"), ScriptedResponse::json(200, inbox));
  // Drops an inbox loaded earlier, since the table test calls this repeatedly on one container and
  // would otherwise see the previous answer.
  t.h_.container->invalidate(notificationsControllerProvider);
  t.show(*card, locale, dark);
  // The end of loading only means that the data has arrived; the settle after it gives the card
  // time to redraw.
  corvanta::test::runUntil([&] { return !t.h_.container->read(notificationsControllerProvider).isLoading(); });
  corvanta::test::settle();
  return card;
}

TEST_F(HomeCardsTest, InboxCardsOpenSupportAndTheNotificationsOnTheRootNavigator) {
  set({std::nullopt, false, 3});
  auto* card = openInboxCard(*this, R"({"unread_count":1,"items":[{"id":"b:1","kind":"broadcast","title":"Hello","is_unread":true}]})", opened_);
  ASSERT_NE(card->supportCard(), nullptr);
  ASSERT_NE(card->notificationCard(), nullptr);
  card->supportCard()->clicked();
  // Support goes through the callback, so it is only recorded here. The notifications card instead
  // pushes a real screen, taking the navigator from one page to two.
  EXPECT_EQ(opened_, std::vector<std::string>{"support:root"});
  card->notificationCard()->clicked();
  corvanta::test::settle();
  ASSERT_EQ(navigator_->depth(), 2);
  EXPECT_NE(dynamic_cast<NotificationsScreen*>(navigator_->currentPage()), nullptr);
}

// Its id matters beyond display: "r3" is the key under which the celebration is claimed and
// recorded.
RoadmapItem homeCardsReleased() {
  RoadmapItem item;
  item.id = "r3";
  item.title = "Dark mode";
  item.status = FeedbackStatus::released;
  item.hasVoted = true;
  return item;
}

// Both moments are on offer, the released item and the partner. The released item must win, and
// the record must hold it alone.
TEST_F(HomeCardsTest, CelebrationClaimsTheReleasedItemAndShowsItsThanks) {
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, kHomeCardsEmptyInbox));
  set({homeCardsReleased(), true, 0});
  auto* card = Gtk::make_managed<ReleasedVoteCard>(*h_.container, "u1");
  show(*card);
  corvanta::test::runUntil([&] { return card->showing(); });
  EXPECT_EQ(texts(*card, "released-vote-text"),
            std::vector<std::string>{"You asked for this, and it's here now. Thank you for saying so."});
  EXPECT_EQ(texts(*card, "released-vote-title"), std::vector<std::string>{"Dark mode"});
  // The braces build a one-element array, so this compares the whole list of seen keys with
  // ["r3"], not with a bare string.
  EXPECT_EQ(nlohmann::json::parse(claimRecord())["seen"], nlohmann::json{"r3"});
  corvanta::test::settle();
  // A later moment may have been tried meanwhile; the store lets only the first through.
  EXPECT_EQ(nlohmann::json::parse(claimRecord())["seen"], nlohmann::json{"r3"});
  EXPECT_EQ(card->claimed()->key, "r3");

  card->closeButton()->clicked();
  EXPECT_FALSE(card->showing());
  EXPECT_FALSE(card->get_visible());
}

// Closing the card by keyboard leaves the keyboard on the page: on the next control after it.
TEST_F(HomeCardsTest, ClosingTheCelebrationByKeyboardHandsTheFocusToTheNextControl) {
  // The test depends on really holding the keyboard focus, which other windows on a shared display
  // could take away.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, kHomeCardsEmptyInbox));
  set({homeCardsReleased(), true, 0});
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* before = Gtk::make_managed<Gtk::Button>("Before");
  auto* card = Gtk::make_managed<ReleasedVoteCard>(*h_.container, "u1");
  auto* after = Gtk::make_managed<Gtk::Button>("After");
  page->pack_start(*before, Gtk::PACK_SHRINK);
  page->pack_start(*card, Gtk::PACK_SHRINK);
  page->pack_start(*after, Gtk::PACK_SHRINK);
  // GTK 3 widgets start hidden. The two buttons are shown by hand, while the card is left to
  // manage its own visibility.
  before->show();
  after->show();
  show(*page);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return card->showing(); }));
  corvanta::test::settle();
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  ASSERT_NE(card->closeButton(), nullptr);
  card->closeButton()->grab_focus();
  // A GTK 3 button activated by key completes its click on the release or after a short timeout,
  // so sending both avoids depending on the timeout.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Return, corvanta::test::keycodeOf(GDK_KEY_Return), 0);
  corvanta::test::settle();
  EXPECT_FALSE(card->showing());
  // There is a button on either side, so this also proves that the focus moves forward and not
  // back.
  EXPECT_EQ(window_->get_focus(), after);
}

// The channel button follows the official places, which may come after the card is drawn.
TEST_F(HomeCardsTest, TheAnnouncementsChannelButtonAppearsWhenTheOfficialPlacesArrive) {
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, kHomeCardsEmptyInbox));
  set({homeCardsReleased(), false, 0});
  auto* card = Gtk::make_managed<ReleasedVoteCard>(*h_.container, "u1");
  show(*card);
  corvanta::test::runUntil([&] { return card->showing(); });
  corvanta::test::settle();
  // The places are still unresolved, yet the card is already showing: it must not wait for them.
  EXPECT_EQ(card->channelButton(), nullptr);

  directory::DirectoryEntry channel;
  channel.id = "official";
  channel.username = "corvanta_news";
  async::Outcome<directory::OfficialPlaces> arrived;
  arrived.value = directory::OfficialPlaces{.group = std::nullopt, .channel = channel};
  // Completes the result that the override is waiting on, so the card gets the channel without
  // being built again.
  places_->settle(std::move(arrived));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return card->channelButton() != nullptr; }));
  card->channelButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !launcher_->launched.empty(); }));
  EXPECT_EQ(launcher_->launched.back(), directory::telegramLink(channel));
  // Following the channel link also dismisses the card.
  EXPECT_FALSE(card->showing());
}

TEST_F(HomeCardsTest, ARefusedClaimMovesToTheNextMomentAndAnotherUserStartsAfresh) {
  // The list of seen keys is empty, so a refusal cannot come from "r3" having been shown before;
  // what stands in the way is a last claim dated far in the future.
  prefs_->setString(std::string(ReleasedVotePromptStore::kKeyPrefix) + "u1",
                    R"({"last":"2999-01-01T00:00:00Z","seen":[]})");
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, kHomeCardsEmptyInbox));
  set({homeCardsReleased(), true, 0});
  auto* card = Gtk::make_managed<ReleasedVoteCard>(*h_.container, "u1");
  show(*card);
  // Two attempts mean that both moments were tried: the refused item first led on to the partner
  // moment, which was refused as well.
  corvanta::test::runUntil([&] { return card->attempted().size() == 2; });
  corvanta::test::settle();
  EXPECT_EQ(card->attempted(), (std::set<std::string>{"r3", "partner-joined-v1"}));
  EXPECT_FALSE(card->showing());

  // The record above belongs to "u1". The new user has none, so "r3" is tried again and this time
  // claimed.
  card->setUserId("u2");
  corvanta::test::runUntil([&] { return card->showing(); });
  EXPECT_EQ(card->claimed()->key, "r3");
}

TEST_F(HomeCardsTest, OfflineTheCelebrationShowsNothingAndClaimsNothing) {
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, kHomeCardsEmptyInbox));
  // Reported before the card is built, so it is offline from its first look at the moments.
  h_.container->controller(network::networkStatusControllerProvider).reportUnreachable(std::nullopt);
  set({homeCardsReleased(), true, 0});
  auto* card = Gtk::make_managed<ReleasedVoteCard>(*h_.container, "u1");
  show(*card);
  corvanta::test::settle();
  EXPECT_FALSE(card->showing());
  // Stronger than not showing: no claim was even tried, and with the record still empty the moment
  // is not used up while offline.
  EXPECT_TRUE(card->attempted().empty());
  EXPECT_EQ(claimRecord(), "");
}

// The number picks the picture: 0 is the inbox cards, 1 the released item and 2 the partner
// moment.
class HomeCardsGallery : public HomeCardsTest,
                         public testing::WithParamInterface<std::tuple<std::string, bool, int>> {};

GALLERY_P(HomeCardsGallery, Shot) {
  const auto& [locale, dark, which] = GetParam();
  const bool fa = locale == "fa";
  // Built in the language's direction, as the program builds them.
  Gtk::Widget::set_default_direction(fa ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
  std::string name;
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, kHomeCardsEmptyInbox));
  if (which == 0) {
    set({std::nullopt, false, 2});
    // The title is given in the shown language here because it comes from the server's answer, not
    // from the app's own texts. Support replies are set too, so both cards are in the picture.
    openInboxCard(*this, fa ? R"({"unread_count":2,"items":[{"id":"b:1","kind":"broadcast","title":"تعمیرات امشب","is_unread":true},{"id":"a","kind":"announcement","title":"x","is_unread":true}]})"
                            : R"({"unread_count":2,"items":[{"id":"b:1","kind":"broadcast","title":"Maintenance tonight","is_unread":true},{"id":"a","kind":"announcement","title":"x","is_unread":true}]})",
                  opened_, locale, dark);
    name = "home_inbox_cards";
  } else {
    RoadmapItem item = homeCardsReleased();
    if (fa) item.title = "حالت تیره";
    // One moment at a time: with both set the released item would be taken first, and the partner
    // picture would never appear.
    if (which == 1) set({item, false, 0});
    else set({std::nullopt, true, 0});
    auto* card = Gtk::make_managed<ReleasedVoteCard>(*h_.container, "u1");
    show(*card, locale, dark);
    corvanta::test::runUntil([&] { return card->showing(); });
    name = which == 1 ? "celebration_released" : "celebration_partner";
  }
  // The cards keep their size, on Home's page colour.
  corvanta::test::paintAsProgramWindow(*window_);
  corvanta::test::settle();
  auto shot = corvanta::test::renderWidget(*window_);
  // Name, language and look together keep the files apart, as in
  // "celebration_partner_fa_dark.png".
  shot->save(std::string(corvanta::test::galleryDir()) + "/" + name + "_" + locale +
                 (dark ? "_dark" : "_light") + ".png",
             "png");
}

// The range leaves out its upper end, giving 0, 1 and 2: two languages, two looks and three
// subjects make twelve pictures.
GALLERY_INSTANTIATE_P(Looks, HomeCardsGallery,
                         testing::Combine(testing::Values(std::string("en"), std::string("fa")), testing::Bool(),
                                          testing::Range(0, 3)));

}  // namespace
}  // namespace corvanta::engagement
