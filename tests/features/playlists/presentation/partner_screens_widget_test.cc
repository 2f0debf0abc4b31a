// The invites shelf, the activity screen and the listening dialog over a loopback service, built
// from the states its answers give. The gallery test renders them in the root view in English and
// Persian, light and dark; with CORVANTA_GALLERY_DIR set the pictures are saved there.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "core/localization/text_direction.h"
#include "core/widgets/virtual_list.h"
#include "features/playlists/application/partner_invites_controller.h"
#include "features/playlists/application/partner_listening_controller.h"
#include "features/playlists/application/playlist_events_controller.h"
#include "features/playlists/presentation/incoming_partner_invites_shelf.h"
#include "features/playlists/presentation/partner_listening_dialog.h"
#include "features/playlists/presentation/playlist_activity_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/playlists/application/playlists_test_support.h"
#include "tests/tools/dev_service/dev_service_host.h"
#include "tests/support/gallery.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::ScriptedResponse;

// The first invite names its owner and the second does not, which covers both card forms: with a
// block button and without one.
constexpr const char* kTwoInvites =
    R"({"items":[{"id":"i1","playlist_id":"p9","name":"Road songs","owner_display_name":"Sara","owner_telegram_id":42},
                 {"id":"i2","playlist_id":"p8","name":"Quiet hours"}]})";

// The title is spliced in without escaping, so it must not contain a quote or a backslash.
std::string mediaWire(const std::string& title) {
  return R"({"id":"m1","chat_id":42,"title":")" + title + R"("})";
}

// A feed of every kind of event, the two newest unseen.
std::string mixedFeed(bool persian) {
  const std::string sara = persian ? "سارا" : "Sara";
  const std::string track = mediaWire(persian ? "نوای شب" : "Morning Light");
  // Newest first, as seq runs from 9 down to 1. Two entries are there for their fallbacks: e4 is a
  // reaction without an emoji, which reads as one taken back, and e2 has a type the client does
  // not know.
  const std::vector<std::string> events{
      R"({"id":"e9","seq":9,"type":"item_reacted","actor_display_name":")" + sara + R"(","unseen":true,"payload":{"emoji":"🔥"},"media":)" + track + "}",
      R"({"id":"e8","seq":8,"type":"item_added","actor_display_name":")" + sara + R"(","unseen":true,"media":)" + track + "}",
      R"({"id":"e7","seq":7,"type":"items_reordered","actor_is_viewer":true,"media":)" + track + "}",
      R"({"id":"e6","seq":6,"type":"item_removed","actor_is_viewer":true})",
      R"({"id":"e5","seq":5,"type":"playlist_renamed","actor_is_viewer":true,"payload":{"new_name":"Road songs"}})",
      R"({"id":"e4","seq":4,"type":"item_reacted","actor_display_name":")" + sara + R"(","media":)" + track + "}",
      R"({"id":"e3","seq":3,"type":"partner_joined","actor_display_name":")" + sara + R"("})",
      R"({"id":"e2","seq":2,"type":"something_new","actor_display_name":")" + sara + R"("})",
      R"({"id":"e1","seq":1,"type":"playlist_created","actor_is_viewer":true,"payload":{"seed_count":12}})",
  };
  // Reopens the page object by cutting its last character, the closing brace, and appends the
  // feed's counters before closing it again. This holds only while pageOf ends in that brace:
  // {"items":[...]} becomes {"items":[...],"total":9,...}.
  return pageOf(events).substr(0, pageOf(events).size() - 1) + R"(,"total":9,"unseen_count":2,"latest_seq":9})";
}

// Puts one widget at a time into a window with an overlay host, which the dialogs need in order to
// open. Tests that only look at a widget's own flags or text can do without the window.
class PartnerScreensTest : public PlaylistsFixture {
 protected:
  // The content must be a managed widget or outlive the window, because the host and then the
  // window take it in. The loop is run before returning so that the first layout and loads have
  // begun.
  void show(Gtk::Widget& content, int width = 480, int height = 640) {
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->add(content);
    window_ = corvanta::test::showInWindow(*host_, width, height);
    corvanta::test::settle();
  }
  // This body runs before the base class is torn down, so the widgets go while the container they
  // read from still exists. The loop is then drained to let work queued by their destruction
  // finish.
  ~PartnerScreensTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Owned by the window, so it is valid only as long as window_ is.
  widgets::OverlayHost* host_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

// ---- the invites shelf ----

TEST_F(PartnerScreensTest, TheShelfTakesNoSpaceWithoutInvitesToShow) {
  struct Case {
    const char* name;
    int status;
    const char* body;
  };
  start();
  // An empty answer and a failed one must look the same to the user: no shelf at all, rather than
  // an empty box or an error.
  for (const Case& c : {Case{"empty", 200, R"({"items":[]})"}, Case{"failed", 500, "{}"}}) {
    server_.on("GET", api("/partner-invites"), ScriptedResponse::json(c.status, c.body));
    // Without this the second case would see the state left by the first and the 500 would never
    // be asked for.
    container_->invalidate(partnerInvitesControllerProvider);
    // Holding requests back before the shelf is built keeps the provider loading, so the state in
    // between can be checked without racing the answer.
    resolver_->hold = true;
    // Built on the stack and not put in a window: get_visible reports the widget's own flag, which
    // needs no parent.
    IncomingPartnerInvitesShelf shelf(*container_, nullptr);
    EXPECT_FALSE(shelf.get_visible()) << c.name << ": while loading";
    resolver_->hold = false;
    resolver_->release();
    // Waits on the provider and not on the shelf, since the shelf is expected to look unchanged
    // and so gives nothing to wait for.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !container_->read(partnerInvitesControllerProvider).isLoading(); }));
    EXPECT_FALSE(shelf.get_visible()) << c.name;
    EXPECT_TRUE(shelf.cards().empty()) << c.name;
  }
}

TEST_F(PartnerScreensTest, OneAnswerAtATimeDisablesEveryCardAndAnAcceptanceOpensTheJoinedPlaylist) {
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, kTwoInvites));
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("p1")})));
  start();
  // Declared before the shelf because the callback keeps a reference to it.
  std::vector<std::string> opened;
  auto* shelf = Gtk::make_managed<IncomingPartnerInvitesShelf>(*container_, [&](const Playlist& p) { opened.push_back(p.id()); });
  show(*shelf);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shelf->cards().size() == 2; }));
  EXPECT_TRUE(shelf->get_visible());
  // Copies of the two card records, whose widget pointers are used up to the click. After the
  // click the cards are read afresh, as the shelf may have rebuilt them.
  const auto first = shelf->cards()[0];
  const auto second = shelf->cards()[1];
  EXPECT_EQ(first.line->get_text(), localization::joinFacts({"Sara", "Road songs"}, "en"));
  // The block button exists because this invite names an owner; the second invite has none and
  // must give null.
  ASSERT_NE(first.block, nullptr);
  EXPECT_EQ(first.block->get_tooltip_text(), "Block invites from " + localization::bidiIsolate("Sara"));
  // No owner: the playlist name alone, and no one to block.
  EXPECT_EQ(second.line->get_text(), localization::bidiIsolate("Quiet hours"));
  EXPECT_EQ(second.block, nullptr);

  server_.on("POST", api("/partner-invites/i1/accept"), ScriptedResponse::json(200, "{}"));
  // Scripts the world after the acceptance before the click happens: the playlist list now
  // includes p9, the invite's playlist_id, and the invites answer below it keeps only i2.
  server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("p1"), playlistWire("p9")})));
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, R"({"items":[{"id":"i2","playlist_id":"p8","name":"Quiet hours"}]})"));
  // Freezes the acceptance on its way out, so the state of the buttons during a running answer can
  // be inspected at leisure.
  resolver_->hold = true;
  first.accept->clicked();
  corvanta::test::settle();
  const auto running = shelf->cards();
  ASSERT_EQ(running.size(), 2u);
  // One running answer locks both cards, not just the one that was clicked, so a second answer
  // cannot start until the first has ended.
  for (const auto& card : running) {
    EXPECT_FALSE(card.accept->get_sensitive());
    EXPECT_FALSE(card.decline->get_sensitive());
    // The second card has no block button to check.
    if (card.block) {
      EXPECT_FALSE(card.block->get_sensitive());
    }
  }
  // The spinner replaces the label of the running answer's button only.
  EXPECT_NE(dynamic_cast<Gtk::Spinner*>(running[0].accept->get_child()), nullptr);
  EXPECT_EQ(running[0].decline->get_label(), "Decline");
  EXPECT_EQ(running[1].accept->get_label(), "Accept");

  resolver_->hold = false;
  resolver_->release();
  // The remaining card is checked right after this wait, so the shelf must have reloaded its
  // invites by the time it opens the playlist. The id it opens, p9, is found in the reloaded list,
  // which p9 was not part of before.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{"p9"}));
  ASSERT_EQ(shelf->cards().size(), 1u);
  // The lock is lifted for the invite that is left.
  EXPECT_TRUE(shelf->cards()[0].accept->get_sensitive());
}

TEST_F(PartnerScreensTest, ACancelledBlockSendsNothingAndAFailedAnswerKeepsTheCard) {
  server_.on("GET", api("/partner-invites"), ScriptedResponse::json(200, kTwoInvites));
  // Only the decline of i2 is scripted, and it fails; the cancelled block in the first half must
  // not reach the service at all.
  server_.on("POST", api("/partner-invites/i2/decline"), ScriptedResponse::json(404, R"({"detail":"gone"})"));
  start();
  auto* shelf = Gtk::make_managed<IncomingPartnerInvitesShelf>(*container_, nullptr);
  show(*shelf);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shelf->cards().size() == 2; }));
  // Drops the initial loads from the record, so that an empty list below proves the cancelled
  // dialog sent nothing.
  server_.clearRequests();
  shelf->cards()[0].block->clicked();
  corvanta::test::settle();
  auto* dialog = corvanta::test::findByName(*host_, "block-invites-dialog");
  ASSERT_NE(dialog, nullptr);
  auto* title = dynamic_cast<Gtk::Label*>(corvanta::test::findByName(*dialog, "block-invites-title"));
  EXPECT_EQ(title->get_text(), "Stop invites from " + localization::bidiIsolate("Sara") + "?");
  static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog, "block-invites-cancel"))->clicked();
  corvanta::test::settle();
  // The dialog has to be gone from the host, not just hidden, or it would keep covering the page.
  EXPECT_EQ(host_->modalCount(), 0);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(shelf->cards()[0].accept->get_sensitive());

  shelf->cards()[1].decline->clicked();
  // The request is awaited first, so that the enabled button in the next wait means the answer is
  // over and not that it has yet to begin.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server_.requests().size() == 1; }));
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shelf->cards()[1].decline->get_sensitive(); }));
  // Had the failure triggered a reload, the record would grow beyond the single POST; the card
  // stays so that the user can try again.
  EXPECT_EQ(shelf->cards().size(), 2u) << "the list is reloaded only on success";

  // Offline: every button is disabled, Decline and Accept say why.
  goOffline();
  for (const auto& card : shelf->cards()) {
    EXPECT_FALSE(card.accept->get_sensitive());
    EXPECT_FALSE(card.decline->get_sensitive());
    // The tooltip is what tells the reason, so it must not be empty on either answer button while
    // offline.
    EXPECT_FALSE(card.accept->get_tooltip_text().empty());
    EXPECT_FALSE(card.decline->get_tooltip_text().empty());
  }
}

// ---- the activity screen ----

TEST(PlaylistEventSentenceTest, EveryKindReadsAsItsSentenceInEnglishAndPersian) {
  // A plain test without a fixture: the sentences depend only on the localizations and the event,
  // so no service or window is needed.
  const auto english = l10n::lookupAppLocalizations("en");
  const auto persian = l10n::lookupAppLocalizations("fa");
  // Leaves everything but the type and the actor at its default, so the cases below show what a
  // sentence falls back to when the payload is missing.
  auto event = [](PlaylistEventType type) {
    PlaylistEvent e;
    e.type = type;
    e.actorDisplayName = "Sara";
    return e;
  };
  const std::string sara = localization::bidiIsolate("Sara");
  const std::string song = localization::bidiIsolate("Song");
  PlaylistEvent created = event(PlaylistEventType::playlistCreated);
  EXPECT_EQ(playlistEventSentence(*english, created), sara + " created the playlist");
  // Without a seed count the sentence ends at "playlist"; 1 takes the singular form and 12 the
  // plural.
  created.seedCount = 1;
  EXPECT_EQ(playlistEventSentence(*english, created), sara + " created the playlist with 1 track");
  created.seedCount = 12;
  // The viewer flag wins over the name: the event still carries "Sara", yet the sentence begins
  // with "You".
  created.actorIsViewer = true;
  EXPECT_EQ(playlistEventSentence(*english, created), "You created the playlist with 12 tracks");
  EXPECT_NE(playlistEventSentence(*persian, created).find("۱۲"), std::string::npos) << "Persian digits";

  // With neither emoji nor media the reaction reads as taken back, and the missing title becomes
  // "a track". Setting both gives the full sentence.
  PlaylistEvent reacted = event(PlaylistEventType::itemReacted);
  EXPECT_EQ(playlistEventSentence(*english, reacted), sara + " took back a reaction on a track");
  reacted.emoji = "🔥";
  reacted.media = library::MediaItem({.id = "m1", .title = "Song"});
  EXPECT_EQ(playlistEventSentence(*english, reacted), sara + " reacted 🔥 to " + song);

  PlaylistEvent renamed = event(PlaylistEventType::playlistRenamed);
  renamed.newName = "Road";
  EXPECT_EQ(playlistEventSentence(*english, renamed), sara + " renamed the playlist to “" + localization::bidiIsolate("Road") + "”");
  // A type the client does not know leaves just the actor's name and a neutral icon, so a newer
  // service does not break the feed.
  PlaylistEvent unknown = event(PlaylistEventType::unknown);
  EXPECT_EQ(playlistEventSentence(*english, unknown), sara);
  EXPECT_EQ(playlistEventIcon(PlaylistEventType::unknown), "view-more-symbolic");
  EXPECT_EQ(playlistEventSentence(*english, event(PlaylistEventType::itemRemoved)), sara + " removed a track");
  EXPECT_EQ(playlistEventSentence(*english, event(PlaylistEventType::partnerLeft)), sara + " left the playlist");
}

TEST_F(PartnerScreensTest, TheFeedPagesBackNearItsEndOneLoadAtATime) {
  server_.onHandler("GET", api("/playlists/p1/events"), [](const corvanta::test::RecordedRequest& r) {
    std::string items;
    const bool older = r.query.find("before_seq") != std::string::npos;
    // Without before_seq the loop gives 120 down to 71, with it 70 down to 21, so both pages hold
    // 50 events. The total of 100 matches the two together.
    for (int seq = older ? 70 : 120; seq > (older ? 20 : 70); --seq) {
      if (!items.empty()) items += ",";
      items += R"({"id":"e)" + std::to_string(seq) + R"(","seq":)" + std::to_string(seq) + R"(,"type":"partner_joined","actor_display_name":"Sara"})";
    }
    return ScriptedResponse::json(200, R"({"items":[)" + items + R"(],"total":100})");
  });
  start();
  // Set before the screen is built, so that its loading block can be seen.
  resolver_->hold = true;
  auto* screen = Gtk::make_managed<PlaylistActivityScreen>(*container_, "p1", "Road songs");
  show(*screen);
  EXPECT_EQ(screen->shownBlock(), "loading");
  resolver_->hold = false;
  resolver_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() == "list"; }));
  EXPECT_EQ(screen->list().model()->count(), 50u);
  // The list makes its rows at its first layout, which may come a turn after the list is shown.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->list().rowsCreated() > 0; }));
  // The baseline for the check after paging: appended events must not cause the existing rows to
  // be built again.
  const auto created = screen->list().rowsCreated();

  // Near the end twice while the older page loads: one request.
  server_.clearRequests();
  // Keeps the older page pending while the signal fires a second time. If it could finish in
  // between, a second request would be legitimate and the count of one would prove nothing.
  resolver_->hold = true;
  screen->list().signalNearEnd().emit();
  screen->list().signalNearEnd().emit();
  resolver_->hold = false;
  resolver_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->list().model()->count() == 100u; }));
  EXPECT_EQ(server_.requests().size(), 1u);
  // 71 is the lowest seq of the first page, so the next page starts just below it at 70. Paging
  // back does not send mark_seen, unlike the first page.
  EXPECT_EQ(server_.requests().front().query, "limit=50&before_seq=71");
  EXPECT_EQ(screen->list().rowsCreated(), created) << "appending keeps the rows it had";

  // F5 reloads the first page.
  server_.clearRequests();
  // The key goes to the window, as a real key press would, so this also covers the path from the
  // window to the screen.
  corvanta::test::sendKey(*window_, GDK_KEY_F5);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return server_.requests().size() == 1; }));
  // Reloading starts over without a before_seq and marks the events as seen.
  EXPECT_EQ(server_.requests().front().query, "limit=50&mark_seen=true");
}

TEST_F(PartnerScreensTest, TheFeedShowsItsErrorAndItsEmptyBlock) {
  server_.on("GET", api("/playlists/p1/events"), ScriptedResponse::json(500, "{}"));
  start();
  auto* screen = Gtk::make_managed<PlaylistActivityScreen>(*container_, "p1", "Road songs");
  show(*screen);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() == "error"; }));
  // The answer is replaced before Try again is pressed, so the same screen goes from its error
  // block to its empty block without being rebuilt.
  server_.on("GET", api("/playlists/p1/events"), ScriptedResponse::json(200, R"({"items":[],"total":0})"));
  auto* retry = corvanta::test::findButton(*screen, "Try again");
  ASSERT_NE(retry, nullptr);
  retry->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() == "empty"; }));
  EXPECT_NE(corvanta::test::findLabel(*screen, "Nothing has happened yet"), nullptr);
}

// ---- the listening dialog ----

TEST_F(PartnerScreensTest, TheListeningDialogShowsTheServicesState) {
  // A missing line means the dialog must have no status widget at all, not one with empty text.
  struct Case {
    const char* reply;
    bool on;
    std::optional<std::string> line;
  };
  const std::string waiting = "Waiting for the other person’s consent.";
  // A count of 0 is a real answer and is shown as such, while a missing count falls back to the
  // waiting line even when both sides agreed. With "mine" false there is no line. 1234 is shown
  // with digit grouping, as 1,234.
  const std::vector<Case> cases{
      {R"({"mine":false,"partner":false})", false, std::nullopt},
      {R"({"mine":true,"partner":false})", true, waiting},
      {R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":0})", true, "Audio plays by the other person yesterday: 0."},
      {R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":1234})", true,
       "Audio plays by the other person yesterday: 1,234."},
      {R"({"mine":true,"partner":true,"visible":true})", true, waiting},
  };
  start();
  auto* page = Gtk::make_managed<Gtk::Box>();
  show(*page, 640, 640);
  for (const auto& c : cases) {
    server_.on("GET", api("/playlists/p1/listening"), ScriptedResponse::json(200, c.reply));
    // A new dialog per case, since a dialog loads its state when it is made and would otherwise
    // keep the previous reply.
    auto* dialog = Gtk::make_managed<PartnerListeningDialog>(*container_, "p1", nullptr);
    page->pack_start(*dialog);
    ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "data"; })) << c.reply;
    EXPECT_EQ(dialog->shareSwitch()->get_active(), c.on) << c.reply;
    EXPECT_EQ(dialog->statusLine() ? std::optional<std::string>(dialog->statusLine()->get_text()) : std::nullopt, c.line)
        << c.reply;
    EXPECT_NE(dialog->refreshButton(), nullptr);
    // Deleting a managed widget also takes it out of the page, so the next case starts with an
    // empty one. The loop is drained so nothing queued for the old dialog runs during the next
    // case.
    delete dialog;
    corvanta::test::drainMainLoop();
  }

  // A change shows loading until the service answers; the switch never moves by itself.
  server_.on("GET", api("/playlists/p1/listening"), ScriptedResponse::json(200, R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":3})"));
  server_.on("PUT", api("/playlists/p1/listening"), ScriptedResponse::json(200, R"({"mine":false,"partner":true})"));
  auto* dialog = Gtk::make_managed<PartnerListeningDialog>(*container_, "p1", nullptr);
  page->pack_start(*dialog);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "data"; }));
  resolver_->hold = true;
  // The form is checked right after this call without running the loop, so the switch handler must
  // show loading at once rather than when the request goes out.
  dialog->shareSwitch()->set_active(false);
  EXPECT_EQ(dialog->shownForm(), "loading");
  resolver_->hold = false;
  resolver_->release();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "data"; }));
  // The state comes from the PUT's own reply, where "mine" is false. The line disappears although
  // the partner still shares.
  EXPECT_FALSE(dialog->shareSwitch()->get_active());
  EXPECT_EQ(dialog->statusLine(), nullptr);

  // Unreachable: the failure form, whose Refresh loads again.
  server_.on("GET", api("/playlists/p1/listening"), ScriptedResponse::withMode(ScriptedResponse::Mode::drop));
  // The connection is dropped instead of answered, which leads to the failure form rather than to
  // data.
  dialog->refreshButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "failure"; }));
  ASSERT_NE(dialog->refreshButton(), nullptr);
  server_.on("GET", api("/playlists/p1/listening"), ScriptedResponse::json(200, R"({"mine":false,"partner":false})"));
  // The button is fetched again because the dialog has changed form since the last press. It has
  // to exist in the failure form too, or there would be no way back to the data.
  dialog->refreshButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "data"; }));
}

// ---- against the stand-in service ----

TEST_F(PartnerScreensTest, TheDemoPartnersInviteFeedAndListeningWorkAgainstTheStandIn) {
  corvanta::test::DevServiceHost service;
  // The token is set before the container starts, so that its first requests are already signed
  // in.
  resolver_->token = service.signIn();
  start(service.service.baseUrl());
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  std::vector<std::string> opened;
  auto* shelf = Gtk::make_managed<IncomingPartnerInvitesShelf>(*container_, [&](const Playlist& p) { opened.push_back(p.name()); });
  page->pack_start(*shelf, Gtk::PACK_SHRINK);
  show(*page, 480, 800);

  // The demo invite is accepted from the shelf, which opens the joined playlist and then goes.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shelf->cards().size() == 1; }));
  shelf->cards()[0].accept->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{"Road songs"}));
  // The accepted invite was the only one, so the shelf gives up its space once the reload comes
  // back empty.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !shelf->get_visible(); }));

  // The shared playlist's feed marks its events seen and pages back.
  auto sharedPlaylist = [&]() -> std::optional<Playlist> {
    // Null until the list has loaded, which the lambda reports as no playlist, so it can be polled
    // from a wait.
    if (const auto* list = container_->read(playlistsControllerProvider).valueOrNull()) {
      for (const auto& p : *list) {
        // Ownership tells this playlist from the one just joined, which is also a partner playlist
        // but belongs to the person who sent the invite. It is returned as a copy, since a reload
        // can replace the list it came from.
        if (p.type() == PlaylistType::partner && p.viewerIsOwner()) return p;
      }
    }
    return std::nullopt;
  };
  ASSERT_TRUE(corvanta::test::runUntil([&] { return sharedPlaylist().has_value(); }));
  // A snapshot taken before the feed opens. Its unseen count has to be above zero, or the later
  // drop to zero would show nothing.
  const Playlist shared = *sharedPlaylist();
  EXPECT_GT(shared.unseenEventCount(), 0);
  auto* screen = Gtk::make_managed<PlaylistActivityScreen>(*container_, shared.id(), shared.name());
  page->pack_start(*screen, Gtk::PACK_EXPAND_WIDGET);
  // The page was shown before this screen was added, so the screen has to be shown on its own.
  screen->show();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() == "list"; }));
  EXPECT_EQ(screen->list().model()->count(), 50u);
  // Calls the lambda afresh in each round, because the snapshot above does not change. The first
  // half guards against the list being without a value while it reloads.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return sharedPlaylist() && sharedPlaylist()->unseenEventCount() == 0; }))
      << "the list reloads its counters once the feed counts as seen";
  screen->list().signalNearEnd().emit();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->list().model()->count() > 50u; }));

  // Listening: on shows the demo partner's count, off takes it away.
  auto* dialog = Gtk::make_managed<PartnerListeningDialog>(*container_, shared.id(), nullptr);
  page->pack_start(*dialog, Gtk::PACK_SHRINK);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "data"; }));
  EXPECT_FALSE(dialog->shareSwitch()->get_active());
  dialog->shareSwitch()->set_active(true);
  // Both parts are needed: the form passes through loading after the switch moves, and the status
  // line exists only once the service has answered with sharing on.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "data" && dialog->statusLine(); }));
  EXPECT_EQ(dialog->statusLine()->get_text(), "Audio plays by the other person yesterday: 1,234.");
  dialog->shareSwitch()->set_active(false);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->shownForm() == "data" && !dialog->statusLine(); }));
  EXPECT_FALSE(dialog->shareSwitch()->get_active());
}

// ---- the gallery ----

GALLERY_F(PartnerScreensTest, GalleryOfTheShelfTheFeedAndTheDialog) {
  start();
  for (const char* language : {"en", "fa"}) {
    const bool persian = std::string(language) == "fa";
    // Registered again for each language, replacing the answers of the pass before, so the names
    // in the pictures match the language around them.
    server_.on("GET", api("/partner-invites"),
               ScriptedResponse::json(200, persian ? R"({"items":[{"id":"i1","playlist_id":"p9","name":"آهنگ‌های جاده","owner_display_name":"سارا","owner_telegram_id":42},{"id":"i2","playlist_id":"p8","name":"Quiet hours"}]})"
                                                   : kTwoInvites));
    server_.on("GET", api("/playlists/p1/events"), ScriptedResponse::json(200, mixedFeed(persian)));
    server_.on("GET", api("/playlists/p1/listening"),
               ScriptedResponse::json(200, R"({"mine":true,"partner":true,"visible":true,"yesterday_plays":1234})"));
    for (auto mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      // The container outlives the roots, so without this the shelf would show the invites loaded
      // for the previous language.
      container_->invalidate(partnerInvitesControllerProvider);
      {
        // Each picture's root lives in its own block, so one window is gone before the next is
        // built.
        library::gallery::LibraryGalleryRoot root(language, mode, [&] {
          auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
          page->set_margin_start(16);
          page->set_margin_end(16);
          page->pack_start(*Gtk::make_managed<IncomingPartnerInvitesShelf>(*container_, nullptr), Gtk::PACK_SHRINK);
          return page;
        }, 480, 760);
        ASSERT_TRUE(corvanta::test::runUntil([&] { return corvanta::test::findByName(root.home(), "partner-invite-card"); }));
        EXPECT_TRUE(root.capture("partner-invites-shelf"));
      }
      {
        PlaylistActivityScreen* screen = nullptr;
        // The builder stores the screen it makes, so the test can ask for its block without
        // searching the tree.
        library::gallery::LibraryGalleryRoot root(language, mode, [&] {
          return screen = Gtk::make_managed<PlaylistActivityScreen>(*container_, "p1", persian ? "آهنگ‌های جاده" : "Road songs");
        }, 480, 760);
        ASSERT_TRUE(corvanta::test::runUntil([&] { return screen->shownBlock() == "list"; }));
        EXPECT_TRUE(root.capture("playlist-activity"));
      }
      {
        Gtk::Box* page = nullptr;
        library::gallery::LibraryGalleryRoot root(language, mode, [&] {
          return page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
        // Declared after the root and therefore destroyed before it, so the dialog's task does not
        // outlast the widgets it works on.
        async::TaskScope dialogs;
        async::spawn(dialogs, showPartnerListeningDialog(*page, *container_, "p1"));
        ASSERT_TRUE(corvanta::test::runUntil([&] {
          // Searched from the root and not from the page, because the dialog opens in the overlay
          // above it. The pointer is null until then, and the second half of the condition is not
          // evaluated.
          auto* dialog = dynamic_cast<PartnerListeningDialog*>(corvanta::test::findByName(root.root(), "partner-listening-dialog"));
          return dialog && dialog->shownForm() == "data";
        }));
        EXPECT_TRUE(root.capture("partner-listening-dialog"));
      }
      // Runs once the three roots are gone, so work left by their teardown does not spill into the
      // next theme's pictures.
      corvanta::test::drainMainLoop();
    }
  }
}

}  // namespace
}  // namespace corvanta::playlists::test
