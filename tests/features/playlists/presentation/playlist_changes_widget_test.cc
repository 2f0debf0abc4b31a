// Renaming, deleting and creating private and partner playlists from their dialogs, through the real client to a
// loopback service.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>

#include "app/widgets/snack_bar.h"
#include "features/playlists/presentation/partner_playlist_flow.h"
#include "features/playlists/presentation/playlist_dialogs.h"
#include "tests/features/playlists/presentation/playlist_window_fixture.h"
#include "tests/support/accessible_reading.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::ScriptedResponse;

// Each test scripts the server's answer to one change, calls open(), spawns a flow on the page and
// then works its dialogs as a user would. Flows run as coroutines on `tasks`, so a dialog or
// result is awaited with runUntil before it is touched.
class PlaylistChangeFlowsTest : public PlaylistWindowFixture {
 protected:
  // Serves a first list, then `after` once a change has been made.
  void open(const std::string& after) {
    // The starting list has two playlists, p1 and p2, which the size checks further down count
    // from.
    server_.on("GET", api("/playlists"), ScriptedResponse::json(200, pageOf({playlistWire("p1"), playlistWire("p2")})));
    start();
    watchPlaylists();
    // The first list must have arrived before the route is scripted again below. Otherwise that
    // first read could already get `after`, and the test would start from the changed list.
    // ASSERT_TRUE returns from the function it stands in, which is why open() returns void.
    ASSERT_TRUE(corvanta::test::runUntil([this] { return playlists().valueOrNull() != nullptr; }));
    server_.on("GET", api("/playlists"), ScriptedResponse::json(200, after));
    showPage();
    // Drops the requests made while starting up, so that sent() and bodyOf() see only what the
    // flow under test sends.
    server_.clearRequests();
  }

  // Needs a loaded list, since valueOrNull() is dereferenced unchecked; open() sees to that. An
  // unknown id marks the test as failed but still returns a playlist carrying that id, so the
  // remaining checks can run and report too.
  Playlist shown(const std::string& id) {
    for (const Playlist& playlist : *playlists().valueOrNull())
      if (playlist.id() == id) return playlist;
    ADD_FAILURE() << "no playlist " << id;
    return Playlist({.id = id});
  }
  // Names in list order, under the same precondition as shown(): the list must be loaded.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Playlist& playlist : *playlists().valueOrNull()) out.push_back(playlist.name());
    return out;
  }
  // The flow makes the dialog, so the test has to look for it by type in the host's widget tree.
  // It returns null while no name dialog is open, which the tests use both to wait for one and to
  // check that none came up.
  PlaylistNameDialog* nameDialog() {
    for (auto* w : corvanta::test::descendants(*host))
      if (auto* dialog = dynamic_cast<PlaylistNameDialog*>(w)) return dialog;
    return nullptr;
  }
  // The body of the one request sent with `method` to `path`, if any.
  std::optional<std::string> bodyOf(const std::string& method, const std::string& path) {
    // The first match wins, so a test that runs several flows has to clear the recorded requests
    // in between. An empty optional means nothing was sent, which differs from a request sent with
    // an empty body.
    for (const auto& r : server_.requests())
      if (r.method == method && r.path == api(path)) return r.body;
    return std::nullopt;
  }

  // Set by the callback given to async::spawn. The outcome is ignored, so it says that the flow
  // finished, not that it succeeded. A test that runs a second flow must reset it first, or the
  // wait would pass at once.
  bool ended = false;
};

TEST_F(PlaylistChangeFlowsTest, RenameSendsTheTrimmedNameAndTheListFollows) {
  // Used both as the PATCH answer and as p1 in the list served afterwards, so the two sources
  // agree on the new name.
  const std::string renamed = R"({"id":"p1","name":"Night drive"})";
  server_.on("PATCH", api("/playlists/p1"), ScriptedResponse::json(200, renamed));
  open(pageOf({renamed, playlistWire("p2")}));
  async::spawn(tasks, renamePlaylistFlow(*page, *container_, shown("p1")), [this](async::Outcome<void>) { ended = true; });
  ASSERT_TRUE(corvanta::test::runUntil([this] { return nameDialog() != nullptr; }));
  nameDialog()->nameField().set_text("  Night drive ");
  nameDialog()->saveButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));
  const auto body = bodyOf("PATCH", "/playlists/p1");
  ASSERT_TRUE(body.has_value());
  // The closing and opening quotes are part of the match, so a name sent with its outer spaces
  // would not be found.
  EXPECT_NE(body->find(R"("name":"Night drive")"), std::string::npos) << *body;
  EXPECT_EQ(shown("p1").name(), "Night drive");
  EXPECT_EQ(host->messenger().currentView(), nullptr) << "a rename that worked says nothing";
}

TEST_F(PlaylistChangeFlowsTest, DeleteRunsOnlyPastItsConfirmation) {
  server_.on("DELETE", api("/playlists/p1"), ScriptedResponse::json(204, ""));
  open(pageOf({playlistWire("p2")}));
  // Cancel has to come first: the second round still needs p1 in the list, and after the delete
  // only p2 is left.
  for (const char* press : {"Cancel", "Delete playlist"}) {
    SCOPED_TRACE(press);
    ended = false;
    async::spawn(tasks, deletePlaylistFlow(*page, *container_, shown("p1")), [this](async::Outcome<void>) { ended = true; });
    ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*host, "playlist-delete-dialog"); }));
    Gtk::Widget* dialog = corvanta::test::findByName(*host, "playlist-delete-dialog");
    // Buttons are found by the label they show, so these strings must follow the English texts of
    // the dialog.
    corvanta::test::findButton(*dialog, press)->clicked();
    ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));
    if (std::string(press) == "Cancel") {
      EXPECT_TRUE(sent().empty());
      EXPECT_EQ(names().size(), 2u);
    }
  }
  const auto requests = sent();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "DELETE /playlists/p1"), requests.end());
  // The expected name is taken from the list itself, so the test does not depend on what
  // playlistWire() calls its playlists. What it proves is that one playlist is left and that it is
  // p2.
  EXPECT_EQ(names(), std::vector<std::string>{shown("p2").name()});
}

TEST_F(PlaylistChangeFlowsTest, AFailedDeleteKeepsThePlaylistAndSaysWhy) {
  server_.on("DELETE", api("/playlists/p1"), ScriptedResponse::json(404, R"({"detail":"not_found"})"));
  // The list served after the attempt still has both playlists, as it would on a server that
  // refused the delete.
  open(pageOf({playlistWire("p1"), playlistWire("p2")}));
  async::spawn(tasks, deletePlaylistFlow(*page, *container_, shown("p1")), [this](async::Outcome<void>) { ended = true; });
  ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*host, "playlist-delete-dialog"); }));
  corvanta::test::findButton(*corvanta::test::findByName(*host, "playlist-delete-dialog"), "Delete playlist")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));
  EXPECT_EQ(names().size(), 2u);
  // The message is awaited separately, because the end of the flow does not promise that the snack
  // bar is already showing.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return host->messenger().currentView() != nullptr; }));
}

TEST_F(PlaylistChangeFlowsTest, ThePrivateFlowRunsFromTheChooserAndTheSwitchDecidesTheCopies) {
  // Shared by the two handlers below, which capture it by reference. The POST turns it on for
  // good, so a consent given in one case is still in force in the next.
  bool granted = false;
  server_.onHandler("GET", api("/account/forward-consent"), [&](const corvanta::test::RecordedRequest&) {
    return ScriptedResponse::json(200, granted ? R"({"granted":true})" : R"({"granted":false,"current_text_version":2})");
  });
  server_.onHandler("POST", api("/account/forward-consent"), [&](const corvanta::test::RecordedRequest&) {
    granted = true;
    return ScriptedResponse::json(200, R"({"granted":true})");
  });
  server_.on("POST", api("/playlists"), ScriptedResponse::json(201, R"({"id":"p3","name":"Mine"})"));
  open(pageOf({playlistWire("p1"), playlistWire("p2"), R"({"id":"p3","name":"Mine"})"}));
  // One way through the flow. The cases are not independent: `switchStartsOn` has to match the
  // consent left behind by the cases before it.
  struct Case {
    const char* name;
    bool choose;               // else the chooser is dismissed
    bool switchStartsOn;       // the archive consent was granted before
    bool switchOn;             // as the user leaves it
    // Whether a POST to the consent route is expected. It is when the switch goes from off to on,
    // and not when consent was already there and the switch is turned off.
    bool grantAsked;
  };
  for (const Case& c : {Case{"chooser dismissed", false, false, false, false},
                        Case{"no consent yet, switch turned on", true, false, true, true},
                        Case{"consent given, switch turned off", true, true, false, false}}) {
    SCOPED_TRACE(c.name);
    // Without this, bodyOf() in the third case would find the second case's creation, with
    // "archive_to_saved":true instead of false.
    server_.clearRequests();
    ended = false;
    async::spawn(tasks, newPlaylistFlow(*page, *container_), [this](async::Outcome<void>) { ended = true; });
    ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*host, "new-playlist-private"); }));
    if (!c.choose) {
      // Dismissing the chooser must end the flow by itself, with no name dialog after it.
      host->closeAllModals();
      ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));
      EXPECT_TRUE(sent().empty());
      EXPECT_EQ(nameDialog(), nullptr);
      continue;
    }
    static_cast<Gtk::Button*>(corvanta::test::findByName(*host, "new-playlist-private"))->clicked();
    ASSERT_TRUE(corvanta::test::runUntil([this] { return nameDialog() != nullptr; }));
    PlaylistNameDialog& dialog = *nameDialog();
    ASSERT_NE(dialog.kindPicker(), nullptr) << "no kind was given: the picker shows, on music";
    EXPECT_EQ(dialog.kindPicker()->selected(), PlaylistKind::audio);
    ASSERT_NE(dialog.archiveSwitch(), nullptr);
    // The switch starts from the consent the server reports: off in the second case, on in the
    // third.
    EXPECT_EQ(dialog.archiveSwitch()->get_active(), c.switchStartsOn);
    dialog.archiveSwitch()->set_active(c.switchOn);
    dialog.nameField().set_text("Mine");
    dialog.saveButton().clicked();
    ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));
    EXPECT_EQ(bodyOf("POST", "/account/forward-consent").has_value(), c.grantAsked);
    const auto body = bodyOf("POST", "/playlists");
    ASSERT_TRUE(body.has_value());
    // The body is searched piece by piece, so the order of its keys is free. A switch that is off
    // must still be sent, as "archive_to_saved":false, and not left out.
    for (const std::string& part : {std::string(R"("name":"Mine")"), std::string(R"("kind":"audio")"),
                                   std::string(R"("archive_to_saved":)") + (c.switchOn ? "true" : "false")}) {
      EXPECT_NE(body->find(part), std::string::npos) << part << " in " << *body;
    }
  }
  // Two of the three cases created a playlist, but both were answered with the id p3, so the list
  // holds p1, p2 and p3 once each.
  EXPECT_EQ(names().size(), 3u);
}

// The chooser's rows, the name dialog's switch and the partner picker's search field read the
// texts they show: a choice and the line under it, the switch and its hint, the field's placeholder.
TEST_F(PlaylistChangeFlowsTest, TheCreationStepsReadWhatTheyShow) {
  // Consent is already granted, so the archive switch comes up on. That is where the "[checked]"
  // in its reading comes from.
  server_.on("GET", api("/account/forward-consent"), ScriptedResponse::json(200, R"({"granted":true})"));
  server_.on("GET", api("/telegram/chats"), ScriptedResponse::json(200, R"({"items":[{"id":2,"title":"Sara","kind":"private"}]})"));
  open(pageOf({playlistWire("p1"), playlistWire("p2")}));
  // A missing widget gives a text naming it, so the comparison fails readably instead of
  // dereferencing null.
  const auto reading = [this](const std::string& name) {
    Gtk::Widget* widget = corvanta::test::findByName(*host, name);
    return widget ? corvanta::test::readingOf(*widget) : "(none named " + name + ")";
  };
  async::spawn(tasks, newPlaylistFlow(*page, *container_), [this](async::Outcome<void>) { ended = true; });
  ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*host, "new-playlist-private"); }));
  // A reading gives the role, then the name in quotes, then the description.
  EXPECT_EQ(reading("new-playlist-private"), "push button 'Just for you' A playlist only you can see.");
  EXPECT_EQ(reading("new-playlist-partner"),
            "push button 'With someone' A playlist you both add to, using your existing Telegram chat.");
  static_cast<Gtk::Button*>(corvanta::test::findByName(*host, "new-playlist-private"))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return nameDialog() != nullptr; }));
  ASSERT_NE(nameDialog()->archiveSwitch(), nullptr);
  EXPECT_EQ(corvanta::test::readingOf(*nameDialog()->archiveSwitch()),
            "toggle button 'Keep in Saved Messages' Every track you add is copied to your own Saved Messages, so it "
            "survives the channel. [checked]");
  // Closing the name dialog ends the first flow, so its dialogs are gone before the second flow
  // opens its own.
  nameDialog()->closeButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));

  ended = false;
  async::spawn(tasks, createPartnerPlaylistFlow(*page, *container_), [this](async::Outcome<void>) { ended = true; });
  ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*host, "partner-search"); }));
  // The field has no description, so its reading stops after the role and the name.
  EXPECT_EQ(reading("partner-search"), "text 'Search people'");
  host->closeAllModals();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));
}

TEST_F(PlaylistChangeFlowsTest, ThePartnerFlowEndsInOneCreationWithWhatWasChosen) {
  // The chat id 2 here and the media id m1 below must turn up again in the creation request, as
  // partner_chat_id and media_ids.
  server_.on("GET", api("/telegram/chats"), ScriptedResponse::json(200, R"({"items":[{"id":2,"title":"Sara","kind":"private"}]})"));
  server_.on("GET", api("/telegram/media"),
             ScriptedResponse::json(200, R"({"items":[{"id":"m1","chat_id":2,"message_id":1,"kind":"audio","title":"Song"}]})"));
  const std::string created = R"({"id":"pp","name":"Us","type":"partner","partner_status":"pending"})";
  server_.on("POST", api("/playlists/partner"), ScriptedResponse::json(201, created));
  open(pageOf({playlistWire("p1"), playlistWire("p2"), created}));
  async::spawn(tasks, createPartnerPlaylistFlow(*page, *container_), [this](async::Outcome<void>) { ended = true; });

  PartnerChatPicker* picker = nullptr;
  // The picker loads its chats after it appears, so finding it is not enough: choose() takes a
  // position in the shown list, which exists only in the "list" state.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    for (auto* w : corvanta::test::descendants(*host))
      if (auto* p = dynamic_cast<PartnerChatPicker*>(w)) picker = p;
    return picker && picker->shownState() == "list";
  }));
  picker->choose(0);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return nameDialog() != nullptr; }));
  nameDialog()->nameField().set_text("Us");
  nameDialog()->saveButton().clicked();
  // Each track offered gets a widget name ending in its media id, here m1.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*host, "partner-seed-m1") != nullptr; }));
  static_cast<Gtk::ToggleButton*>(corvanta::test::findByName(*host, "partner-seed-m1"))->set_active(true);
  static_cast<Gtk::Button*>(corvanta::test::findByName(*host, "partner-seed-add"))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*host, "partner-tell-send") != nullptr; }));
  // By now the chat, the name and the first track are chosen, and still no POST may have gone out:
  // cancelling at the last question must leave nothing on the server.
  EXPECT_FALSE(bodyOf("POST", "/playlists/partner").has_value()) << "nothing is created before the last answer";
  static_cast<Gtk::Button*>(corvanta::test::findByName(*host, "partner-tell-send"))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return ended; }));

  const auto body = bodyOf("POST", "/playlists/partner");
  ASSERT_TRUE(body.has_value());
  // Each piece comes from one step: the name typed, the chat picked, the track switched on and the
  // "send" answer. The kind was never touched, so it goes out as audio.
  for (const char* part : {R"("name":"Us")", R"("kind":"audio")", R"("partner_chat_id":2)", R"("media_ids":["m1"])",
                           R"("notify_partner":true)", R"("notify_locale":"en")"}) {
    EXPECT_NE(body->find(part), std::string::npos) << part << " in " << *body;
  }
  const auto requests = sent();
  // bodyOf() stops at the first match and would not notice a second creation, so the requests are
  // counted as well.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST /playlists/partner"), 1);
  EXPECT_EQ(names().size(), 3u) << "the list is read again with the new playlist";
}

}  // namespace
}  // namespace corvanta::playlists::test
