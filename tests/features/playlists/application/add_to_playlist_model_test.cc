/*
 * Checks the decisions behind the add-to-playlist sheet without building a widget: its messages,
 * which playlists it offers, what a changed selection means, and whether a save may go to a
 * partner playlist. The first tests call plain functions and the model on values made by the small
 * helpers. The consent tests add a scripted server whose answers depend on flags in the fixture.
 * Changing a flag affects only later requests, so where the consent provider already holds a
 * result, the test invalidates it before asking again.
 */
#include "features/playlists/application/add_to_playlist_model.h"

#include <gtest/gtest.h>

#include "features/consent/application/forward_consent_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/playlists/application/playlists_test_support.h"
#include "core/localization/text_direction.h"

namespace corvanta::playlists::test {
namespace {

using corvanta::test::runTask;
using corvanta::test::ScriptedResponse;

// The texts are looked up once and kept for the whole run, so the reference stays valid. The
// function itself is also passed to `save`, which wants a source of texts and not the texts.
const l10n::AppLocalizations& sheetTexts() {
  static auto texts = l10n::lookupAppLocalizations("en");
  return *texts;
}

library::MediaItem sheetMedia(const std::string& id, library::MediaKind kind = library::MediaKind::audio) {
  library::MediaItem::Fields fields;
  fields.id = id;
  fields.chatId = 1;
  fields.title = "Track " + id;
  fields.kind = kind;
  return library::MediaItem(fields);
}

// The defaults make an ordinary private audio playlist, so each call spells out only what sets its
// playlist apart.
Playlist sheetPlaylist(const std::string& id, PlaylistKind kind = PlaylistKind::audio,
                       PlaylistType type = PlaylistType::private_, bool archive = false) {
  return Playlist({.id = id, .name = id, .kind = kind, .type = type, .archiveToSaved = archive});
}

TEST(AddToPlaylistTextsTest, RefusalsAndMessages) {
  const auto& t = sheetTexts();
  using R = ForwardSkipReason;
  // Every refusal names the same medium, so the expected texts can differ only by the reasons and
  // how many there are.
  auto skips = [](std::vector<R> reasons) {
    std::vector<ForwardSkip> out;
    for (R r : reasons) out.push_back({.mediaId = "m", .reason = r});
    return out;
  };
  struct Case {
    std::vector<R> reasons;
    std::string text;
  };
  // One reason with a text of its own gives that text, and two kind mismatches still give a single
  // sentence. Two different reasons fall back to a count, "2 tracks", and so does a lone unknown
  // reason, "1 track".
  for (const Case& c : std::vector<Case>{{{}, ""},
                                         {{R::kindMismatch, R::kindMismatch}, "Music and videos need separate playlists."},
                                         {{R::notFound}, "Not available anymore"},
                                         {{R::protected_, R::messageGone}, "2 tracks could not be added"},
                                         {{R::unknown}, "1 track could not be added"}}) {
    EXPECT_EQ(filingRefusalText(t, skips(c.reasons)), c.text);
  }
  EXPECT_EQ(singleFilingMessage(t, 1, 0, {}), "Added to the playlist");
  EXPECT_EQ(singleFilingMessage(t, 0, 2, {}), "Removed from playlist");
  EXPECT_EQ(singleFilingMessage(t, 1, 1, {}), "Playlists updated");
  // The expected text goes through the same joiner as the real one, so the test does not fix the
  // separator between the parts.
  const auto facts = [](std::vector<std::string> parts) { return localization::joinFacts(parts, "en"); };
  // Nothing was added or removed, yet there is still a message: the neutral "Playlists updated"
  // comes first and the reason for the refusal follows.
  EXPECT_EQ(singleFilingMessage(t, 0, 0, skips({R::notAllowed})), facts({"Playlists updated", t.forwardRefusedNotAllowed()}));

  // A media already in the playlist is neither added nor refused: it counts as added, so four given
  // with one added, two already there and one refused read three.
  FilingResult result{.addedByPlaylist = {{"p1", {"a"}}}, .skipped = {{.mediaId = "c", .reason = R::protected_}}};
  const std::vector<library::MediaItem> given = {sheetMedia("a"), sheetMedia("b"), sheetMedia("c"), sheetMedia("d")};
  EXPECT_EQ(batchFilingMessage(t, given, result), facts({"3 tracks added to the playlist", t.forwardRefusedProtected()}));
  // One given and none refused counts as one added, although the result lists no addition at all.
  EXPECT_EQ(batchFilingMessage(t, {sheetMedia("a")}, {}), "1 track added to the playlist");
}

TEST(AddToPlaylistRulesTest, ListsDiffsAndUndo) {
  const auto& t = sheetTexts();
  const std::vector<Playlist> playlists = {sheetPlaylist("a1"), sheetPlaylist("v1", PlaylistKind::video),
                                           sheetPlaylist("pp", PlaylistKind::audio, PlaylistType::partner),
                                           sheetPlaylist("ar", PlaylistKind::audio, PlaylistType::private_, true)};
  const std::vector<library::MediaItem> audio = {sheetMedia("m1")};
  const std::vector<library::MediaItem> mixed = {sheetMedia("m1"), sheetMedia("m2", library::MediaKind::video)};
  // For audio the video playlist drops out and three of the four remain. A mixed selection has no
  // shared kind to filter by, so all four stay.
  EXPECT_EQ(eligiblePlaylists(playlists, audio).size(), 3u);
  EXPECT_EQ(eligiblePlaylists(playlists, mixed).size(), 4u);
  EXPECT_EQ(sharedPlaylistKind(mixed), std::nullopt);
  EXPECT_EQ(sharedPlaylistKind(audio), PlaylistKind::audio);
  EXPECT_EQ(noEligiblePlaylistText(t, {}, audio), t.playlistsEmptyBody());
  EXPECT_EQ(noEligiblePlaylistText(t, {playlists[1]}, audio), t.addToPlaylistNoneOfThisKind());
  // There are no playlists here either, but the mixed selection decides the text, ahead of the
  // empty list.
  EXPECT_EQ(noEligiblePlaylistText(t, {}, mixed), t.addToPlaylistMixedSelection());

  // Compares the wanted ids with the present memberships: a1 is in both and stays, v1 is only
  // wanted and is added, pp is only present and is removed. A removal carries the item id, here
  // e2, as well as the playlist.
  const MembershipDiff diff =
      membershipDiff({"a1", "v1"}, {{.playlistId = "a1", .itemId = "e1"}, {.playlistId = "pp", .itemId = "e2"}});
  EXPECT_EQ(diff.additions, (std::vector<std::string>{"v1"}));
  EXPECT_EQ(diff.removals, (std::vector<PlaylistMembership>{{.playlistId = "pp", .itemId = "e2"}}));

  const std::set<std::string> posting = {"pp", "ar"};
  EXPECT_TRUE(filingUndoable({"a1", "v1"}, posting));
  // One posting playlist among the targets is enough to rule out undo, even though a1 alone would
  // allow it.
  EXPECT_FALSE(filingUndoable({"a1", "ar"}, posting));
  EXPECT_FALSE(filingUndoable({"pp"}, posting));

  const auto candidates = addAllCandidates(playlists, library::MediaKind::audio);
  // Stricter than the list above: "ar" is eligible for audio there but is no candidate here,
  // because it archives what it receives. The partner playlist does stay.
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].id(), "a1");
  EXPECT_EQ(candidates[1].id(), "pp");
  EXPECT_TRUE(addAllCandidates({playlists[0], playlists[3]}, library::MediaKind::video).empty());
}

TEST(AddToPlaylistModelStateTest, SeedsOnceAndKeepsPlaylistsMadeBeforeTheMemberships) {
  AddToPlaylistModel model({sheetMedia("m1")}, false);
  // Until the memberships are known there is nothing to compare a choice with, so toggling is held
  // back.
  EXPECT_FALSE(model.canToggle());
  model.addCreated("new");
  model.seedMemberships({{.playlistId = "a1", .itemId = "e1"}});
  EXPECT_TRUE(model.isSelected("a1"));
  EXPECT_TRUE(model.isSelected("new"));
  // A second seed is ignored. Had the empty list been taken, a1 would no longer be selected.
  model.seedMemberships({});
  EXPECT_TRUE(model.isSelected("a1"));
  // The difference is "new", which is selected but was not among the seeded memberships; taking it
  // out again brings the selection back to where it began.
  EXPECT_TRUE(model.changed());
  model.toggle("new", false);
  EXPECT_FALSE(model.changed());
  model.setPlaylists({sheetPlaylist("pp", PlaylistKind::audio, PlaylistType::partner)});
  model.toggle("pp", true);
  EXPECT_TRUE(model.sends());
  // With a partner playlist selected the model sends, and then the argument alone decides whether
  // it can be saved.
  EXPECT_FALSE(model.canSave(false));
  EXPECT_TRUE(model.canSave(true));
}

class AddToPlaylistConsentTest : public PlaylistsFixture {
 protected:
  // All routes are in place before `start`, and the two consent handlers read the flags on each
  // request, so a test can change the service's answer midway.
  void SetUp() override {
    server_.on("GET", api("/playlists"),
               ScriptedResponse::json(200, pageOf({playlistWire("pp", R"(,"type":"partner")"), playlistWire("p1"),
                                                   playlistWire("p2")})));
    server_.onHandler("GET", api("/account/forward-consent"), [this](const corvanta::test::RecordedRequest&) {
      if (readFails) return ScriptedResponse::json(500, "{}");
      return ScriptedResponse::json(200, granted ? R"({"granted":true})" : R"({"granted":false,"current_text_version":3})");
    });
    server_.onHandler("POST", api("/account/forward-consent"), [this](const corvanta::test::RecordedRequest&) {
      if (grantFails) return ScriptedResponse::json(500, "{}");
      // Remembered for the GET handler too, so a later read of the consent agrees with the grant.
      granted = true;
      return ScriptedResponse::json(200, R"({"granted":true})");
    });
    server_.on("POST", api("/playlists/p1/items/batch"),
               ScriptedResponse::json(200, R"({"items":[{"id":"e9","media":{"id":"m1","chat_id":1,"title":"t"}}]})"));
    start();
    watchPlaylists();
  }

  // Runs one consent round and returns the playlist ids that may still be filed into; "pp" is the
  // one partner playlist. Both counters start from zero, so a check of `asked` or `unavailable`
  // concerns the latest round only. No answer counts as a refusal.
  std::vector<std::string> consentFor(std::vector<std::string> ids, std::optional<bool> answer, bool open = true) {
    asked = 0;
    unavailable = 0;
    PartnerConsentHooks hooks{
        .ask = [this, answer]() -> async::Task<bool> { return answerWith(answer.value_or(false)); },
        .isOpen = [open] { return open; },
        .unavailable = [this] { ++unavailable; }};
    return runTask(withPartnerConsent(*container_, std::move(ids), {"pp"}, hooks)).get();
  }
  // A member coroutine, so its frame keeps `this` and `yes` itself and does not depend on the
  // captures of the lambda that called it.
  async::Task<bool> answerWith(bool yes) {
    ++asked;
    co_return yes;
  }

  bool granted = false;
  bool readFails = false;
  bool grantFails = false;
  int asked = 0;
  int unavailable = 0;
};

TEST_F(AddToPlaylistConsentTest, EveryConsentBranch) {
  using Ids = std::vector<std::string>;
  EXPECT_EQ(consentFor({"p1"}, std::nullopt), (Ids{"p1"}));  // no partner playlist: nothing asked
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(consentFor({"p1", "pp"}, false), (Ids{"p1"}));  // declined (or dismissed)
  EXPECT_EQ(asked, 1);
  // A closed sheet yields nothing at all, not even p1, and the question is not put; a refusal, by
  // contrast, drops only the partner playlist.
  EXPECT_EQ(consentFor({"p1", "pp"}, true, false), (Ids{}));  // the sheet closed meanwhile
  EXPECT_EQ(asked, 0);
  grantFails = true;
  EXPECT_EQ(consentFor({"pp", "p1"}, true), (Ids{"p1"}));
  EXPECT_EQ(unavailable, 1);
  grantFails = false;
  container_->invalidate(consent::forwardConsentControllerProvider);  // the failed write left an error
  EXPECT_EQ(consentFor({"pp", "p1"}, true), (Ids{"pp", "p1"}));  // agreed: granted on the shown version
  // The last request is the grant, and its body has to carry version 3, which the service named
  // when it reported no consent.
  EXPECT_NE(server_.requests().back().body.find("3"), std::string::npos);
  EXPECT_EQ(consentFor({"pp"}, false), (Ids{"pp"}));  // granted already: not asked
  EXPECT_EQ(asked, 0);
  readFails = true;
  // The provider holds the consent granted above, so without this the failing read would not be
  // reached.
  container_->invalidate(consent::forwardConsentControllerProvider);
  EXPECT_EQ(consentFor({"pp", "p1"}, true), (Ids{"p1"}));
  EXPECT_EQ(unavailable, 1);
}

TEST_F(AddToPlaylistConsentTest, ABatchSaveFilesIntoThePlaylistsLeftAndRefusesUndoForPostingOnes) {
  AddToPlaylistModel model({sheetMedia("m1"), sheetMedia("m2")}, true);
  // Dereferences the loaded list, so the playlists must have arrived by now; SetUp starts watching
  // them for that.
  model.setPlaylists(*playlists().valueOrNull());
  // This model was made with `true` and takes a toggle without any memberships being seeded,
  // unlike the one in the state test.
  model.toggle("pp", true);
  AddToPlaylistModel::SaveHooks hooks{
      .consent = {.ask = [this]() -> async::Task<bool> { return answerWith(false); },
                  .isOpen = [] { return true; },
                  .unavailable = [] {}},
      .changed = [] {}};
  // Only a partner playlist and the consent declined: nothing filed, the notice says why.
  EXPECT_FALSE(runTask(model.save(*container_, sheetTexts, hooks)).get().has_value());
  EXPECT_EQ(model.notice(), sheetTexts().forwardDeclinedNothingSaved());

  model.toggle("p1", true);
  // Changing the selection clears the notice, which spoke of the previous attempt.
  EXPECT_FALSE(model.notice().has_value());
  auto outcome = runTask(model.save(*container_, sheetTexts, hooks)).get();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->closedWith, 2);
  // The service added m1 only: m2 was there already, which it does not report as refused.
  EXPECT_EQ(outcome->message, "2 tracks added to the playlist");
  // The consent is declined again, so pp drops out and only p1 is filed into. Nothing was posted,
  // which is why undo is offered.
  EXPECT_TRUE(outcome->undoable);
  EXPECT_EQ(outcome->addedPlaylistIds, (std::vector<std::string>{"p1"}));
}

}  // namespace
}  // namespace corvanta::playlists::test
