// The notifications screen and the service banner's inbox notices as real widgets over a loopback
// service.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/widgets/banners.h"
#include "features/engagement/presentation/inbox_service_notices.h"
#include "features/engagement/presentation/notifications_screen.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/engagement/release_widget_fixture.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/widget_render.h"
#include "tests/support/gallery.h"

namespace corvanta::engagement {
namespace {

using corvanta::test::ScriptedResponse;

// Every kind the screen draws, three of them unread.
constexpr const char* kNotificationsInbox =
    R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":3,"items":[)"
    R"({"id":"n1","kind":"roadmap_update","status":"released","feedback_id":"r1","title":"Synced lyrics","body":"","is_unread":true,"created_at":"2026-04-01T10:00:00Z"},)"
    R"({"id":"n2","kind":"request_status","feedback_id":"f1","title":"Your request moved","body":"Thanks for writing.","is_unread":true,"created_at":"2026-03-30T10:00:00Z"},)"
    R"({"id":"n3","kind":"partner_playlist","playlist_id":"p1","event_type":"item_added","count":3,"title":"Road trip","body":"Sara","is_unread":true,"created_at":"2026-03-29T10:00:00Z"},)"
    R"({"id":"team:spring","kind":"broadcast","title":"Maintenance tonight","body":"Sync may pause for a few minutes.","created_at":"2026-03-28T10:00:00Z"},)"
    R"({"id":"n5","kind":"announcement","category":"release","announcement_id":"A","title":"Corvanta 1.1","body":"Gapless albums","created_at":"2026-03-27T10:00:00Z"},)"
    R"({"id":"n6","kind":"announcement","category":"notice","announcement_id":"gone","title":"Old note","body":"","created_at":"2026-03-26T10:00:00Z"}]})";

// Holds only the announcement "A", so of the two announcement rows in the inbox "A" can be matched
// and "gone" cannot.
constexpr const char* kNotificationsAnnouncements =
    R"({"items":[{"id":"A","title":"Corvanta 1.1","body":"Gapless albums","category":"release","published_at":"2026-03-27T10:00:00Z"}]})";

class NotificationsScreenTest : public testing_support::ReleaseWidgetFixture {
 protected:
  // Scripts both lists, shows the window, pushes the screen and returns once the inbox has stopped
  // loading. The announcements load separately, so tests that need them wait for that provider
  // themselves.
  NotificationsScreen& open(const std::string& inbox, const std::string& locale = "en", bool dark = false) {
    // The answers are scripted before the screen exists, so that its first load finds them.
    h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, inbox));
    h_.server.on("GET", h_.at("/announcements"), ScriptedResponse::json(200, kNotificationsAnnouncements));
    show(locale, dark);
    // A managed widget: the container it is put into owns it, and the returned reference is good
    // only while the page exists.
    auto* screen = Gtk::make_managed<NotificationsScreen>(
        host(),
        [this](Gtk::Widget&, const std::string& target, std::optional<std::string> id, bool root) {
          // Each opened destination becomes one string: target "roadmap" with id "r1" is stored as
          // "roadmap:r1". A missing id shows as "-", and ":root" is added when that flag is set.
          opened_.push_back(target + ":" + id.value_or("-") + (root ? ":root" : ""));
        },
        [](std::int64_t, const std::string&) { FAIL() << "the inbox holds no chat media"; });
    navigator_->push(*screen);
    // The provider finishes first, and settling afterwards lets the widgets catch up with it.
    corvanta::test::runUntil([&] { return !h_.container->read(notificationsControllerProvider).isLoading(); });
    corvanta::test::settle();
    return *screen;
  }
  // Finds the cards by widget name; the tests rely on the result being in inbox order, so index 0
  // is "n1" and index 5 is "n6".
  std::vector<Gtk::Button*> cards(NotificationsScreen& screen) {
    return testing_support::engagementWidgetsOf<Gtk::Button>(screen.body(), "notification-card");
  }
  std::vector<std::string> opened_;
};

TEST_F(NotificationsScreenTest, RowsStartWithTheLimitNoteAndEachOpensItsDestination) {
  auto& screen = open(kNotificationsInbox);
  auto children = screen.body().get_children();
  ASSERT_FALSE(children.empty());
  // The note about the limited history comes before the first card.
  EXPECT_EQ(children.front()->get_name(), "notifications-history-limit");
  auto rows = cards(screen);
  ASSERT_EQ(rows.size(), 6u);
  // Three items carry is_unread as true. The other three leave the field out and count as read.
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Widget>(screen.body(), "notification-unread-dot").size(), 3u);

  // The released update shows its sentence under its own title.
  auto statuses = testing_support::engagementWidgetsOf<Gtk::Label>(*rows[0], "notification-status");
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0]->get_text(), "Something you asked for is now out.");

  // Only the announcement the list still holds gets its release-note link.
  corvanta::test::runUntil([&] { return !h_.container->read(announcementsProvider).isLoading(); });
  corvanta::test::settle();
  EXPECT_EQ(testing_support::engagementWidgetsOf<Gtk::Button>(*rows[4], "notification-release-note-button").size(), 1u);
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::Button>(*rows[5], "notification-release-note-button").empty());

  // Five clicks but four destinations: row 3 is the broadcast, which leads nowhere. Row 5 still
  // opens "gone" although it has no link of its own. Row 2, the partner playlist, is not clicked
  // here.
  for (int i : {0, 1, 3, 4, 5}) rows[i]->clicked();
  EXPECT_EQ(opened_, (std::vector<std::string>{"roadmap:r1", "request:f1", "release_note:A", "release_note:gone"}));
}

// Escape and Alt+Left go back from the page as its Back button does: with the keyboard on one of
// its cards, and with nothing focused, as when the page has just come in.
TEST_F(NotificationsScreenTest, EscapeAndAltLeftGoBack) {
  struct Case {
    const char* name;
    guint key, modifiers;
    bool onACard;
  };
  for (const Case& c : {Case{"Escape", GDK_KEY_Escape, 0, false}, Case{"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, false},
                        Case{"Escape on a card", GDK_KEY_Escape, 0, true},
                        Case{"Alt+Left on a card", GDK_KEY_Left, GDK_MOD1_MASK, true}}) {
    SCOPED_TRACE(c.name);
    // Each round needs a fresh page, because the key press of the round before has popped the last
    // one.
    auto& screen = open(kNotificationsInbox);
    // The navigator's first page plus this screen; going back must bring the depth to 1.
    ASSERT_EQ(navigator_->depth(), 2);
    if (c.onACard) {
      auto rows = cards(screen);
      ASSERT_FALSE(rows.empty());
      // With the focus inside a card, the key has to get past the card and still reach the page.
      rows[0]->grab_focus();
    }
    corvanta::test::sendKey(*window_, c.key, c.modifiers);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return navigator_->depth() == 1; }));
    EXPECT_TRUE(opened_.empty()) << "the key opened a card";
  }
}

TEST_F(NotificationsScreenTest, MarkAllIsOfferedWithUnreadAndRetriesAFailureFromItsSnackBar) {
  // The first attempt is refused and the second accepted, so the retry ends differently from the
  // click before it.
  h_.server.onSequence("POST", h_.at("/notifications/read"),
                       {ScriptedResponse::json(500, R"({"detail":"down"})"), ScriptedResponse::json(204, "")});
  auto& screen = open(kNotificationsInbox);
  ASSERT_TRUE(screen.markAllButton().get_visible());
  screen.markAllButton().clicked();
  // Holds directly after the click, before the main loop has run: the screen enters this state at
  // once, not when the reply arrives.
  EXPECT_TRUE(screen.marking());
  EXPECT_FALSE(screen.markAllButton().get_sensitive());
  screen.markAllButton().clicked();  // ignored while the call runs
  corvanta::test::runUntil([&] { return !screen.marking(); });
  corvanta::test::settle();
  // One request for two clicks shows that the second was dropped and not queued.
  EXPECT_EQ(h_.server.count("POST", h_.at("/notifications/read")), 1u);
  EXPECT_TRUE(screen.markAllButton().get_sensitive());
  EXPECT_EQ(cards(screen).size(), 6u);  // the list stays as it was

  auto* view = navigator_->messenger().currentView();
  ASSERT_NE(view, nullptr);
  Gtk::Button* retry = nullptr;
  // The snack bar's button is found by its English label, which works because this page was opened
  // in the default locale.
  for (auto* b : testing_support::engagementWidgetsOf<Gtk::Button>(*view))
    if (b->get_label() == "Try again") retry = b;
  ASSERT_NE(retry, nullptr);

  // Must be scripted before the retry, because the inbox is fetched again once the marking
  // succeeds. The old answer would bring the unread items back.
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, R"({"fetched_at":"2026-04-02T09:00:00Z","unread_count":0,"items":[]})"));
  retry->clicked();
  // Waits for the request count as well as the flag, so that the wait ends only when the second
  // request has been made and finished.
  corvanta::test::runUntil([&] { return !screen.marking() && h_.server.count("POST", h_.at("/notifications/read")) == 2u; });
  // With an unread count of 0 the button is hidden, and the empty list gives way to the empty
  // state.
  corvanta::test::runUntil([&] { return !screen.markAllButton().get_visible(); });
  EXPECT_FALSE(testing_support::engagementWidgetsOf<library::ChatsEmptyState>(screen.body()).empty());
}

// Cards built again with the announcements already at hand (after "Mark all read") speak the
// page's language like the first ones.
// Each card reads as it shows (its title, then its lines and date), and Tab reaches the release-note
// link inside a card after the card itself, both ways.
TEST_F(NotificationsScreenTest, CardsReadTheirLinesAndTabReachesTheReleaseNoteInside) {
  // The test needs real keyboard focus, which other windows on a shared display could take away,
  // so it is skipped unless the environment variable is set.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  auto& screen = open(kNotificationsInbox);
  corvanta::test::runUntil([&] { return !h_.container->read(announcementsProvider).isLoading(); });
  corvanta::test::settle();
  auto rows = cards(screen);
  ASSERT_EQ(rows.size(), 6u);
  const std::string request = corvanta::test::readingOf(*rows[1]);
  // Position 0 makes this a prefix check: the unread state is spoken first, then the title, and
  // the other lines follow.
  EXPECT_EQ(request.rfind("push button 'Unread, Your request moved' ", 0), 0u) << request;
  EXPECT_NE(request.find("Thanks for writing."), std::string::npos) << request;
  const std::string released = corvanta::test::readingOf(*rows[0]);
  EXPECT_NE(released.find("Something you asked for is now out."), std::string::npos) << released;

  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  auto links = testing_support::engagementWidgetsOf<Gtk::Button>(*rows[4], "notification-release-note-button");
  ASSERT_EQ(links.size(), 1u);
  // Sends a full press and release of Tab with the given modifiers and returns the widget that
  // then has the focus.
  const auto tab = [&](guint state) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window_, type, GDK_KEY_Tab, corvanta::test::keycodeOf(GDK_KEY_Tab), state);
    corvanta::test::settle();
    return window_->get_focus();
  };
  // Going forward from row 3 the focus visits card 4, its link, then card 5. Going back it meets
  // the link before card 4, so the link is a stop of its own in both directions.
  rows[3]->grab_focus();
  EXPECT_EQ(tab(0), rows[4]);
  EXPECT_EQ(tab(0), links[0]);
  EXPECT_EQ(tab(0), rows[5]);
  EXPECT_EQ(tab(GDK_SHIFT_MASK), links[0]);
  EXPECT_EQ(tab(GDK_SHIFT_MASK), rows[4]);
  EXPECT_EQ(tab(GDK_SHIFT_MASK), rows[3]);
  // Return on the link opens the release note, not the card's target.
  links[0]->grab_focus();
  corvanta::test::sendKey(*window_, GDK_KEY_Return);
  // The card's callback must stay silent, or Return on the link would have set off the card around
  // it.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(NotificationsScreenTest, TheReleaseNoteLinkStaysInThePagesLanguageAfterMarkAllRead) {
  h_.server.on("POST", h_.at("/notifications/read"), ScriptedResponse::json(204, ""));
  auto& screen = open(kNotificationsInbox, "fa");
  corvanta::test::runUntil([&] { return !h_.container->read(announcementsProvider).isLoading(); });
  corvanta::test::settle();
  // The expected text comes from the same translations the page uses, so a changed wording does
  // not break the test.
  const std::string persian = l10n::lookupAppLocalizations("fa")->releaseNote();
  // Searches anew on each call, because the cards are rebuilt after marking and earlier pointers
  // would no longer be valid. Any number of links other than one gives a text that cannot match.
  auto linkText = [&] {
    auto links = testing_support::engagementWidgetsOf<Gtk::Button>(screen.body(), "notification-release-note-button");
    return links.size() == 1 ? corvanta::test::firstLabelText(links[0]) : std::string("(no single link)");
  };
  EXPECT_EQ(linkText(), persian);
  // The service reads everything as read afterwards.
  std::string read = kNotificationsInbox;
  // The searched text is 16 characters long, the length passed to replace. The loop ends because
  // the replacement no longer contains what is searched for.
  for (std::size_t at; (at = read.find(R"("is_unread":true)")) != std::string::npos;)
    read.replace(at, 16, R"("is_unread":false)");
  // Again 16 characters. The count has to agree with the items, as it comes from the service and
  // is not derived from them.
  read.replace(read.find(R"("unread_count":3)"), 16, R"("unread_count":0)");
  h_.server.on("GET", h_.at("/notifications"), ScriptedResponse::json(200, read));
  screen.markAllButton().clicked();
  // The last unread dot disappearing is the sign that the cards now show the second reply.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    return testing_support::engagementWidgetsOf<Gtk::Widget>(screen.body(), "notification-unread-dot").empty();
  }));
  corvanta::test::settle();
  EXPECT_EQ(linkText(), persian);
}

TEST_F(NotificationsScreenTest, AFailedLoadOffersARetry) {
  // The first load fails and the next gets an empty inbox, so a successful retry can be recognised
  // by the empty state.
  h_.server.onSequence("GET", h_.at("/notifications"),
                       {ScriptedResponse::json(500, R"({"detail":"down"})"),
                        ScriptedResponse::json(200, R"({"fetched_at":"2026-04-02T09:00:00Z","unread_count":0,"items":[]})")});
  show();
  // Built directly rather than through open(), which would script a successful inbox. Both
  // callbacks can be null because no card is ever shown.
  auto* screen = Gtk::make_managed<NotificationsScreen>(host(), nullptr, nullptr);
  navigator_->push(*screen);
  corvanta::test::runUntil([&] { return h_.container->read(notificationsControllerProvider).hasError(); });
  corvanta::test::settle();
  // After a failed load there is no known unread item, so marking is not offered.
  EXPECT_FALSE(screen->markAllButton().get_visible());
  auto errors = testing_support::engagementWidgetsOf<library::ChatsErrorState>(screen->body());
  ASSERT_EQ(errors.size(), 1u);
  auto buttons = testing_support::engagementWidgetsOf<Gtk::Button>(*errors[0]);
  ASSERT_FALSE(buttons.empty());
  // The last button of the error state is taken as the retry.
  buttons.back()->clicked();
  corvanta::test::runUntil([&] { return !testing_support::engagementWidgetsOf<library::ChatsEmptyState>(screen->body()).empty(); });
  // The history note belongs to a list with entries and is absent from an empty one.
  EXPECT_TRUE(testing_support::engagementWidgetsOf<Gtk::Label>(screen->body(), "notifications-history-limit").empty());
}

// The configuration's known issues, fixed for the test.
class FixedKnownIssues final : public widgets::ServiceNoticesSource {
 public:
  std::vector<std::string> knownIssues() const override { return {"Search is slow today."}; }
  // Supplies no banners, so a broadcast on display can only have come from the inbox.
  std::vector<widgets::ServiceBannerNotice> banners() const override { return {}; }
  void dismissBroadcast(const std::string&) override {}
};

TEST_F(NotificationsScreenTest, BannerShowsTheIssueAndTheUnreadBannerUntilItsDismissalIsRead) {
  // In the first reply only "team:spring" is both a banner and unread: "team:old" is already read,
  // and "n2" is not a broadcast. The second reply no longer holds it, as after a dismissal that
  // the service has recorded.
  h_.server.onSequence(
      "GET", h_.at("/notifications"),
      {ScriptedResponse::json(200, R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":2,"items":[)"
                                   R"({"id":"team:spring","kind":"broadcast","severity":"banner","title":"Maintenance","body":"Tonight","is_unread":true},)"
                                   R"({"id":"team:old","kind":"broadcast","severity":"banner","title":"Old","body":"Read","is_unread":false},)"
                                   R"({"id":"n2","kind":"request_status","title":"Not a banner","is_unread":true}]})"),
       ScriptedResponse::json(200, R"({"fetched_at":"2026-04-02T08:31:00Z","unread_count":1,"items":[)"
                                   R"({"id":"n2","kind":"request_status","title":"Not a banner","is_unread":true}]})")});
  // The path holds "spring", not "team:spring": the prefix is part of the notification's id but
  // not of the broadcast id.
  h_.server.on("POST", h_.at("/notifications/broadcasts/spring/read"), ScriptedResponse::json(204, ""));
  show();
  FixedKnownIssues issues;
  // Adds the inbox's banners to the known issues of the source it wraps.
  InboxServiceNotices notices(*h_.container, tasks_, issues);
  auto* banner = Gtk::make_managed<widgets::ServiceBanner>(notices);
  widgets::provideLocalizationScope(*banner, scope_);
  // Its own window, gone before the sources it reads.
  auto bannerWindow = corvanta::test::showInWindow(*banner, 600, 200);
  // One strip for the known issue and one for the unread broadcast.
  corvanta::test::runUntil([&] { return banner->stripCount() == 2; });
  auto listed = notices.banners();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].broadcastId, std::optional<std::string>("spring"));
  EXPECT_EQ(banner->dismissButton(0), nullptr);  // the known issue stays

  // Strip 0 is the known issue, so the broadcast is strip 1. The cast is checked because the strip
  // hands back its button as a more general type.
  auto* dismiss = dynamic_cast<Gtk::Button*>(banner->dismissButton(1));
  ASSERT_NE(dismiss, nullptr);
  dismiss->clicked();
  // After the dismissal only the known issue is left, and the service has been told exactly once.
  corvanta::test::runUntil([&] { return banner->stripCount() == 1; });
  EXPECT_EQ(h_.server.count("POST", h_.at("/notifications/broadcasts/spring/read")), 1u);
}

// The parameters are the locale, whether the theme is dark, and which inbox to draw: 0 for the
// full one and 1 for the empty one.
class NotificationsScreenGallery : public NotificationsScreenTest,
                                   public testing::WithParamInterface<std::tuple<std::string, bool, int>> {};

GALLERY_P(NotificationsScreenGallery, Shot) {
  const auto& [locale, dark, which] = GetParam();
  const bool fa = locale == "fa";
  std::string name = "notifications";
  if (which == 0) {
    // The same inbox as the English one, in Persian words.
    open(fa ? R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":3,"items":[)"
              R"({"id":"n1","kind":"roadmap_update","status":"released","feedback_id":"r1","title":"متن آهنگ همگام","body":"","is_unread":true,"created_at":"2026-04-01T10:00:00Z"},)"
              R"({"id":"n2","kind":"request_status","feedback_id":"f1","title":"درخواستت جلو رفت","body":"ممنون که نوشتی.","is_unread":true,"created_at":"2026-03-30T10:00:00Z"},)"
              R"({"id":"n3","kind":"partner_playlist","playlist_id":"p1","event_type":"item_added","count":3,"title":"سفر جاده‌ای","body":"سارا","is_unread":true,"created_at":"2026-03-29T10:00:00Z"},)"
              R"({"id":"team:spring","kind":"broadcast","title":"تعمیرات امشب","body":"همگام‌سازی چند دقیقه متوقف می‌شود.","created_at":"2026-03-28T10:00:00Z"},)"
              R"({"id":"n5","kind":"announcement","category":"release","announcement_id":"A","title":"Corvanta 1.1","body":"آلبوم‌های بی‌وقفه","created_at":"2026-03-27T10:00:00Z"},)"
              R"({"id":"n6","kind":"announcement","category":"notice","announcement_id":"gone","title":"یادداشت قدیمی","body":"","created_at":"2026-03-26T10:00:00Z"}]})"
            : kNotificationsInbox, locale, dark);
  } else {
    open(R"({"fetched_at":"2026-04-02T08:30:00Z","unread_count":0,"items":[]})", locale, dark);
    name += "_empty";
  }
  // The final size is set before settling, so the layout is finished when the picture is taken.
  corvanta::test::showAtDesktopSize(*window_);
  corvanta::test::settle();
  auto shot = corvanta::test::renderWidget(*window_);
  // The name is put together from the parameters, so no two shots overwrite each other: the empty
  // Persian page in the dark theme becomes "notifications_empty_fa_dark.png".
  shot->save(std::string(corvanta::test::galleryDir()) + "/" + name + "_" + locale +
                 (dark ? "_dark" : "_light") + ".png",
             "png");
}

// Two locales, two themes and two inboxes give eight pictures; Range(0, 2) leaves out its upper
// end and yields 0 and 1.
GALLERY_INSTANTIATE_P(Looks, NotificationsScreenGallery,
                         testing::Combine(testing::Values(std::string("en"), std::string("fa")), testing::Bool(),
                                          testing::Range(0, 2)));

}  // namespace
}  // namespace corvanta::engagement
