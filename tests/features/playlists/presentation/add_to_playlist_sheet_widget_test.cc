/*
 * Drives the add-to-playlist sheet, the add-all chooser and some smaller playlist pieces through
 * real GTK widgets against a scripted HTTP service. A test registers its answers, opens a sheet as
 * a spawned task, runs the main loop until a condition holds, then ticks rows and presses Save.
 * What happened is read from three places: the widgets in the overlay host, the requests the
 * service recorded and the snack bar's text. The order matters, since ticks set before the
 * memberships arrive would not be measured against them, and requests are cleared just before Save
 * so that earlier loads do not count.
 */
#include "features/playlists/presentation/add_to_playlist_sheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/playlists/application/playlist_items_providers.h"
#include "features/playlists/presentation/partner_playlist_flow.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "features/playlists/presentation/playlist_dialogs.h"
#include "l10n/localization_scope.h"
#include "tests/support/widget_render.h"
#include "app/widgets/snack_bar.h"
#include "core/widgets/virtual_list.h"
#include "l10n/app_localizations.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playlists/application/playlists_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/playlists/presentation/playlist_window_fixture.h"
#include "tests/support/gallery.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::ScriptedResponse;

// The title is derived from the id, so "m1" becomes "Track m1", the text one test looks for under
// the sheet's heading.
library::MediaItem sheetTrack(const std::string& id) {
  library::MediaItem::Fields fields;
  fields.id = id;
  fields.chatId = 1;
  fields.title = "Track " + id;
  return library::MediaItem(fields);
}

// Adds to the window fixture the service's playlist answers, the ways to open the sheet, and
// lookups that search the live widget tree on each call. Since nothing is cached, a lookup made
// after the sheet closes or a row is rebuilt does not return an old pointer.
class AddToPlaylistSheetTest : public PlaylistWindowFixture {
 protected:
  // A failed ASSERT here leaves only this helper, not the test that called it, so the test's next
  // wait is where a missing sheet shows up a second time.
  void open(std::vector<library::MediaItem> items, bool batch, const std::string& playlistsBody) {
    prepare(playlistsBody);
    // The sheet is a coroutine that ends when it closes, so it runs as a task while the test goes
    // on to work its widgets.
    async::spawn(tasks, showAddToPlaylistSheet(*page, *container_, std::move(items), batch),
                 [this](async::Outcome<std::optional<int>> outcome) {
                   // Set for any outcome, including a failed one. The result is copied separately
                   // and can still be empty afterwards, so an empty result alone does not tell
                   // whether the sheet has closed.
                   closed = true;
                   if (outcome.value) result = *outcome.value;
                 });
    corvanta::test::settle();
    ASSERT_TRUE(corvanta::test::runUntil([this] { return sheet() != nullptr; }));
  }

  // The service, the signed-in container and a window with an overlay host, without a sheet.
  void prepare(const std::string& playlistsBody) {
    server_.on("GET", api("/playlists"), ScriptedResponse::json(200, playlistsBody));
    // A handler rather than a fixed answer: it reads the member at request time, so a test can
    // change which playlist holds the item between two openings.
    server_.onHandler("GET", api("/playlists/memberships"), [this](const corvanta::test::RecordedRequest&) {
      return ScriptedResponse::json(200, memberships);
    });
    server_.on("GET", api("/account/forward-consent"), ScriptedResponse::json(200, R"({"granted":true})"));
    // The video playlist v1 gets no routes here, as nothing is filed into it. The removal route
    // ends in e1, the item id that the memberships answer gives, so a save that removes by another
    // id finds no answer.
    for (const char* id : {"p1", "p2", "pp"}) {
      server_.on("POST", api(std::string("/playlists/") + id + "/items/batch"),
                 ScriptedResponse::json(200, R"({"items":[{"id":"e9","media":{"id":"m1","chat_id":1,"title":"t"}}]})"));
      server_.on("DELETE", api(std::string("/playlists/") + id + "/items/e1"), ScriptedResponse::json(204, ""));
      server_.on("GET", api(std::string("/playlists/") + id + "/items"), ScriptedResponse::json(200, pageOf({})));
    }
    // Comes after the routes so that the first load already finds its answers. The page is shown
    // last because opening a sheet needs a widget inside the host.
    start();
    watchPlaylists();
    showPage();
  }

  // Null while no sheet is open, which is what the waits after opening poll for.
  AddToPlaylistSheet* sheet() {
    for (auto* w : corvanta::test::descendants(*host))
      if (auto* s = dynamic_cast<AddToPlaylistSheet*>(w)) return s;
    return nullptr;
  }
  // Null when the playlist is not offered, and also when its row has not been built because it
  // lies outside the list's view.
  Gtk::CheckButton* row(const std::string& id) {
    return dynamic_cast<Gtk::CheckButton*>(corvanta::test::findByName(*host, "playlist-row-" + id));
  }
  // The label is found by walking the button's descendants, so it works when the text sits inside
  // a box within the button. The first label wins, and a button without one gives an empty string.
  std::string saveText() {
    for (auto* w : corvanta::test::descendants(sheet()->saveButton()))
      if (auto* label = dynamic_cast<Gtk::Label*>(w)) return label->get_text();
    return {};
  }

  // The snack bar's texts and whether it offers Undo; empty when none shows.
  std::pair<std::string, bool> snack() {
    Gtk::Widget* view = host->messenger().currentView();
    if (!view) return {};
    std::string text;
    // Keeps the first label that has text; the labels after it, such as one inside the Undo
    // button, do not overwrite the message.
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && text.empty()) text = label->get_text();
    return {text, corvanta::test::findButton(*view, "Undo") != nullptr};
  }

  // Never reset by the helpers, so a test that opens more than one sheet must set it back to false
  // before the next opening.
  bool closed = false;
  std::optional<int> result;
  // By default the item sits in p1 as entry e1, so p1 starts ticked and unticking it must delete
  // e1.
  std::string memberships = R"({"items":[{"playlist_id":"p1","item_id":"e1"}]})";
};

// Three playlists that can take a track, p1, p2 and the partner playlist pp, plus the video
// playlist v1 that the sheet must leave out.
const std::string kThreePlaylists = pageOf({playlistWire("p1"), playlistWire("p2"),
                                            playlistWire("pp", R"(,"type":"partner","partner_status":"active")"),
                                            playlistWire("v1", R"(,"kind":"video")")});

TEST_F(AddToPlaylistSheetTest, OneItemStartsFromItsMembershipsAndSavesTheDifference) {
  open({sheetTrack("m1")}, false, kThreePlaylists);
  // Memberships come from their own request, so the row can exist before its tick does. Waiting
  // for the tick gives the later changes a known starting point.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return row("p1") && row("p1")->get_active(); }));
  EXPECT_EQ(row("v1"), nullptr);  // a video playlist does not take a track
  // Without a hint, the new-playlist tile's label sits in the middle of its row, as its icon does.
  Gtk::Widget& tile = sheet()->newPlaylistTile();
  Gtk::Label* tileLabel = corvanta::test::findLabel(tile, "New playlist");
  ASSERT_NE(tileLabel, nullptr);
  int labelX = 0, labelY = 0;
  // The label's own origin is expressed in the tile's coordinates. The call fails when the two
  // share no realized ancestor, and the numbers would then mean nothing, hence the assertion.
  ASSERT_TRUE(tileLabel->translate_coordinates(tile, 0, 0, labelX, labelY));
  // Compares the two vertical centres with two pixels of slack for rounding. A label at y 10 with
  // height 20 has its centre at 20, which fits a tile 40 high.
  EXPECT_NEAR(labelY + tileLabel->get_allocated_height() / 2.0, tile.get_allocated_height() / 2.0, 2.0);
  // The ticks still equal the memberships, so there is no difference to save.
  EXPECT_FALSE(sheet()->saveButton().get_sensitive());
  EXPECT_EQ(saveText(), "Save");
  // Ticking the partner playlist is enough to change the button's wording, because saving would
  // also send the track to the partner.
  row("pp")->set_active(true);
  EXPECT_EQ(saveText(), "Save & send");
  EXPECT_EQ(sheet()->saveButton().get_tooltip_text(), "Save & send");
  // Read out as it shows: its "Save" tip is no description of a save that also sends.
  AtkObject* saveAccessible = gtk_widget_get_accessible(GTK_WIDGET(sheet()->saveButton().gobj()));
  // A null description passes as well, since this assertion treats null and a string as different.
  EXPECT_STRNE(atk_object_get_description(saveAccessible), "Save");
  // Takes the partner tick back, leaving a difference of exactly one removal, p1, and one
  // addition, p2. The two requests checked below follow from that.
  row("pp")->set_active(false);
  row("p1")->set_active(false);
  row("p2")->set_active(true);
  ASSERT_TRUE(sheet()->saveButton().get_sensitive());
  server_.clearRequests();
  sheet()->saveButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return closed; }));
  // For a single item the sheet closes without a count; the snack bar carries the outcome instead.
  EXPECT_FALSE(result.has_value());
  const auto requests = sent();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "POST /playlists/p2/items/batch"), requests.end());
  EXPECT_NE(std::find(requests.begin(), requests.end(), "DELETE /playlists/p1/items/e1"), requests.end());
  corvanta::test::settle();
  Gtk::Widget* snack = host->messenger().currentView();
  ASSERT_NE(snack, nullptr);
  EXPECT_NE(corvanta::test::findLabel(*snack, "Playlists updated"), nullptr);
  EXPECT_NE(corvanta::test::findButton(*snack, "Undo"), nullptr);
}

// The row's actions and the players open the sheet for their one item through this opener.
TEST_F(AddToPlaylistSheetTest, OneItemOffersUndoOnlyForWhatItAddedToPlaylistsThatDoNotPost) {
  // One opening of the sheet: where the item starts, which boxes are changed, and what the snack
  // bar and the service must then show.
  struct Case {
    const char* name;
    std::string held;  // the playlist that holds the item
    std::vector<std::pair<std::string, bool>> ticks;
    const char* message;
    bool undo;
    const char* request;
  };
  // Undo follows the additions, not the removals. In the second case pp loses the item and p2
  // gains it, so Undo is offered for p2; in the third p1 stays ticked and only pp gains it, which
  // has already been posted and cannot be taken back.
  const std::vector<Case> cases = {
      {"unticked: taken out, nothing to undo", "p1", {{"p1", false}}, "Removed from playlist", false,
       "DELETE /playlists/p1/items/e1"},
      {"out of a partner playlist and into a private one", "pp", {{"pp", false}, {"p2", true}},
       "Playlists updated", true, "DELETE /playlists/pp/items/e1"},
      {"into a partner playlist: posted, no undo", "p1", {{"pp", true}}, "Added to the playlist", false,
       "POST /playlists/pp/items/forward"},
  };
  // A partner playlist is filed by forwarding into the shared chat.
  server_.on("POST", api("/playlists/pp/items/forward"),
             ScriptedResponse::json(200, R"({"items":[{"id":"e9","media":{"id":"m1","chat_id":1,"title":"t"}}]})"));
  prepare(kThreePlaylists);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With "pp" held this reads {"items":[{"playlist_id":"pp","item_id":"e1"}]}, so the removal
    // goes to the e1 route of whichever playlist holds the item.
    memberships = R"({"items":[{"playlist_id":")" + c.held + R"(","item_id":"e1"}]})";
    // Every case uses m1, so without this the provider could hand back the previous case's
    // memberships.
    container_->invalidate(mediaMembershipsProvider("m1"));
    // Otherwise the wait after Save could be met by the message left from the case before.
    host->messenger().hideCurrent();
    corvanta::test::settle();
    closed = false;
    async::spawn(tasks, library::openAddToPlaylist(*page, *container_, sheetTrack("m1")),
                 [this](async::Outcome<void>) { closed = true; });
    ASSERT_TRUE(corvanta::test::runUntil([this] { return sheet() != nullptr; }));
    // One item: its title under the heading, and the playlists that hold it ticked.
    EXPECT_NE(corvanta::test::findLabel(*sheet(), "\u2068Track m1\u2069"), nullptr);
    // Ticks are changed only once the held playlist shows as ticked; a membership answer that came
    // later could change what they are compared with.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return row(c.held) && row(c.held)->get_active(); }));
    for (const auto& [id, ticked] : c.ticks) row(id)->set_active(ticked);
    server_.clearRequests();
    sheet()->saveButton().clicked();
    // The sheet's end and the message are separate events, so both are awaited before the message
    // is compared.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return closed && !snack().first.empty(); }));
    EXPECT_EQ(snack(), std::make_pair(std::string(c.message), c.undo));
    const auto requests = sent();
    EXPECT_NE(std::find(requests.begin(), requests.end(), c.request), requests.end());
  }
}

TEST_F(AddToPlaylistSheetTest, OfflineTheTileAndSaveAreDisabledWithTheHint) {
  open({sheetTrack("m1"), sheetTrack("m2")}, true, kThreePlaylists);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return row("p2") != nullptr; }));
  // Save is enabled first, so that its disabled state below can only come from going offline and
  // not from having nothing to save.
  row("p2")->set_active(true);
  EXPECT_TRUE(sheet()->saveButton().get_sensitive());
  goOffline();
  corvanta::test::settle();
  EXPECT_FALSE(sheet()->newPlaylistTile().get_sensitive());
  EXPECT_FALSE(sheet()->saveButton().get_sensitive());
  // The expected text comes from the localizations of the sheet itself, so the check does not
  // depend on the wording or the language.
  EXPECT_NE(corvanta::test::findLabel(sheet()->newPlaylistTile(),
                                      widgets::localizationsFor(*sheet()).offlineActionUnavailable()),
            nullptr);
  EXPECT_EQ(sheet()->saveButton().get_tooltip_text(), widgets::localizationsFor(*sheet()).offlineActionUnavailable());
  // A batch of two shows a count where a single item would show its title.
  EXPECT_NE(corvanta::test::findLabel(*sheet(), "2 selected"), nullptr);
}

TEST_F(AddToPlaylistSheetTest, WithoutPlaylistsTheListSaysWhatToDo) {
  open({sheetTrack("m1")}, false, pageOf({}));
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    return corvanta::test::findLabel(*host, "Create a playlist and arrange tracks in your own order.") != nullptr;
  }));
}

// The model knows all 300 playlists while only the rows near the view become widgets. Activation
// works by position, and the list keeps the answer's order, so position 1 is q1.
TEST_F(AddToPlaylistSheetTest, ManyPlaylistsBuildOnlyTheRowsInViewAndActivationTicks) {
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back(playlistWire("q" + std::to_string(i)));
  open({sheetTrack("m1"), sheetTrack("m2")}, true, pageOf(many));
  ASSERT_TRUE(corvanta::test::runUntil([this] { return sheet()->list().model()->count() == 300u; }));
  corvanta::test::settle();
  // A generous ceiling rather than an exact number, as the count depends on row height and window
  // size; building a row per playlist would give 300.
  EXPECT_LT(sheet()->list().rowsCreated(), 60u);
  EXPECT_EQ(row("q299"), nullptr) << "a row far below the view is not built";
  EXPECT_FALSE(sheet()->saveButton().get_sensitive());
  // Enter or a click on a row ticks its box, and a second one unticks it.
  sheet()->list().signalActivated().emit(1);
  ASSERT_NE(row("q1"), nullptr);
  EXPECT_TRUE(row("q1")->get_active());
  EXPECT_TRUE(sheet()->saveButton().get_sensitive());
  // The second activation brings the ticks back to where they started, so Save has nothing to do
  // again.
  sheet()->list().signalActivated().emit(1);
  EXPECT_FALSE(row("q1")->get_active());
  EXPECT_FALSE(sheet()->saveButton().get_sensitive());
}

TEST_F(AddToPlaylistSheetTest, AddAllListsTheAudioPlaylistsAndFilesIntoTheOneChosen) {
  server_.on("POST", api("/playlists/p2/items/from-query"), ScriptedResponse::json(200, R"({"added":3,"skipped":1})"));
  prepare(kThreePlaylists);
  // The playlists are loaded before the chooser opens, so its list can be counted without a
  // further wait for data.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return playlists().valueOrNull() != nullptr; }));
  bool ended = false;
  async::spawn(tasks, showAddAllToPlaylist(*page, *container_, library::MediaKind::audio, PlaylistMediaQuery{.chatId = 5}),
               [&](async::Outcome<void>) { ended = true; });
  widgets::VirtualList* list = nullptr;
  // The list pointer is set inside the condition, so once the wait succeeds it refers to the list
  // that was found.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    list = dynamic_cast<widgets::VirtualList*>(corvanta::test::findByName(*host, "add-all-list"));
    return list != nullptr;
  }));
  corvanta::test::settle();
  // The video playlist is left out; the partner one is offered (the service rules on its consent).
  EXPECT_EQ(list->model()->count(), 3u);
  EXPECT_NE(corvanta::test::findByName(*host, "add-all-p2"), nullptr);
  EXPECT_EQ(corvanta::test::findByName(*host, "add-all-v1"), nullptr);
  // With v1 left out the positions are p1, p2, pp, so 1 chooses p2, the playlist whose from-query
  // route was scripted.
  list->signalActivated().emit(1);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return ended; }));
  const auto requests = sent();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "POST /playlists/p2/items/from-query"), requests.end());
  // The 3 is the service's "added" value; the one skipped track is not counted in the message. The
  // marks around the name isolate its direction from the sentence.
  ASSERT_TRUE(corvanta::test::runUntil([this] {
    Gtk::Widget* snack = host->messenger().currentView();
    return snack && corvanta::test::findLabel(*snack, "3 tracks added to \u2068Name p2\u2069");
  }));
}

// Takes the chat by value, so the coroutine's frame holds its own copy and does not depend on the
// caller's variable when it resumes.
async::Task<std::vector<telegram_sources::TelegramChat>> galleryChats(telegram_sources::TelegramChat first) {
  co_return std::vector<telegram_sources::TelegramChat>{
      first, telegram_sources::TelegramChat({.id = 3, .title = "Ali", .kind = telegram_sources::TelegramChatKind::private_})};
}

// Renders the covers and rings, the name dialog and the sheet in English and Persian, light and
// dark. With CORVANTA_GALLERY_DIR set the pictures are saved there for a person to look at.
GALLERY_F(AddToPlaylistSheetTest, GalleryOfPlaylistPieces) {
  const std::string playlists =
      pageOf({playlistWire("p1"), R"({"id":"p2","name":"موسیقی شب and a very long mixed name that goes on","item_count":1})",
              playlistWire("pp", R"(,"type":"partner","partner_status":"pending","partner_display_name":"Sara","item_count":12)")});
  // The sheet is opened once in the fixture's own window and closed again; the renders below use
  // the same container but a separate root.
  open({sheetTrack("m1")}, false, playlists);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return row("p1") && row("p1")->get_active(); }));
  host->closeAllModals();
  corvanta::test::settle();
  for (const char* language : {"en", "fa"}) {
    for (auto mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      // In the program's root view, with its theme, page colour and language.
      Gtk::Box* galleryPage = nullptr;
      library::gallery::LibraryGalleryRoot root(
          language, mode,
          [&]() -> Gtk::Widget* { return galleryPage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12); },
          corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      Gtk::Widget* galleryHost = &root.root();
      auto closeAllModals = [&] { root.app().navigator().closeAllModals(); };
      // A picture that fails is recorded without ending the test, so the remaining languages and
      // themes are still rendered.
      auto capture = [&](const std::string& what) { EXPECT_TRUE(root.capture("playlists-" + what)); };
      auto* covers = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
      covers->set_margin_start(16);
      covers->set_margin_top(16);
      covers->pack_start(*Gtk::make_managed<PlaylistCover>(*container_, "u1", std::vector<std::string>{},
                                                           PlaylistKind::audio, 44), Gtk::PACK_SHRINK);
      covers->pack_start(*Gtk::make_managed<PlaylistCover>(*container_, "u1", std::vector<std::string>{},
                                                           PlaylistKind::video, 120), Gtk::PACK_SHRINK);
      covers->pack_start(*Gtk::make_managed<PlaylistCover>(*container_, "u1", std::vector<std::string>{"a", "b", "c", "d"},
                                                           PlaylistKind::audio, 120), Gtk::PACK_SHRINK);
      for (double size : {14.0, 22.0, 28.0, 48.0}) {
        covers->pack_start(*Gtk::make_managed<PartnerRing>(size, true), Gtk::PACK_SHRINK);
        covers->pack_start(*Gtk::make_managed<PartnerRing>(size, false), Gtk::PACK_SHRINK);
      }
      Playlist face({.id = "f", .name = "F", .type = PlaylistType::partner, .partnerStatus = PartnerStatus::active,
                     .partnerDisplayName = std::string("Sara"), .partnerChatId = 5});
      covers->pack_start(*Gtk::make_managed<PartnerFace>(*container_, "u1", face, 48), Gtk::PACK_SHRINK);
      galleryPage->pack_start(*covers, Gtk::PACK_SHRINK);
      galleryPage->show_all();
      capture("covers");

      NewPlaylistPrompt prompt{.archiveToSaved = true};
      async::spawn(tasks, promptNewPlaylist(*galleryPage, prompt));
      capture("name-dialog");
      closeAllModals();

      async::spawn(tasks, showAddToPlaylistSheet(*galleryPage, *container_, {sheetTrack("m1")}, false));
      // The membership tick arrives after the sheet does, and the picture should show it.
      corvanta::test::runUntil([&] {
        auto* r = dynamic_cast<Gtk::CheckButton*>(corvanta::test::findByName(*galleryHost, "playlist-row-p1"));
        return r && r->get_active();
      });
      // Searched under the gallery's root, since row() looks only in the fixture's own window.
      // Ticking the partner row puts the sending form of Save in the picture.
      auto* partnerRow = dynamic_cast<Gtk::CheckButton*>(corvanta::test::findByName(*galleryHost, "playlist-row-pp"));
      if (partnerRow) partnerRow->set_active(true);
      capture("sheet");
      closeAllModals();

      using K = telegram_sources::TelegramChatKind;
      const telegram_sources::TelegramChat sara({.id = 2, .title = "\u0633\u0627\u0631\u0627 Long Family Name That Ellipsizes", .kind = K::private_, .hasApp = true});
      // The lambda is not a coroutine itself: it passes its captured chat to a function that
      // copies it, so the task does not depend on the lambda staying alive.
      auto loadChats = [sara]() -> async::Task<std::vector<telegram_sources::TelegramChat>> {
        return galleryChats(sara);
      };
      auto* picker = Gtk::make_managed<PartnerChatPicker>(*container_, "u1", loadChats,
                                                          [](telegram_sources::TelegramChat) {});
      galleryPage->pack_start(*picker, Gtk::PACK_EXPAND_WIDGET);
      corvanta::test::runUntil([&] { return picker->shownState() == "list"; });
      capture("chat-picker");
      // Takes the picker off the page so that it does not stand behind the next dialog's picture.
      galleryPage->remove(*picker);

      async::spawn(tasks, askToTellThePartner(*galleryPage, sara, "Road trip"));
      capture("tell-dialog");
      closeAllModals();
      corvanta::test::settle();
    }
  }
}

}  // namespace
}  // namespace corvanta::playlists::test
