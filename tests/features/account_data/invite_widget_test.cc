/*
 * Runs the sheet for inviting friends and the card for entering a friend's code against a scripted
 * server, from button clicks to requests, snack bars and stored dismissals. Answers are scripted
 * before the widget that asks for them is placed, then the main loop runs until the awaited state
 * shows. The card's dialog has two kinds of outcome: some answers keep it open with a text under
 * the field, others close it, dismiss the card and have the referral read again. Where nothing is
 * expected to happen, the tests drain or settle the loop first and then check that nothing did.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/account_data/presentation/enter_invite_code_card.h"
#include "features/account_data/presentation/invite_code_dialog.h"
#include "features/account_data/presentation/invite_friends_sheet.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/account_data/account_data_widget_fixture.h"

namespace corvanta::account_data {
namespace {

using corvanta::test::ScriptedResponse;
using datatest::kReferralPath;
using datatest::referralJson;

// A test scripts the referral answer first, then calls open(), which fills in page, route and
// sheet.
class InviteFriendsSheetTest : public datatest::AccountDataWidgetFixture {
 protected:
  void open(const std::string& language = "en") {
    page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    show(*page, language);
    route = showInviteFriendsSheet(*page, *container);
    sheet = onScreen<InviteFriendsSheet>("invite-friends-sheet");
    // A fatal assertion leaves only open(), not the test that called it; it is here so that a null
    // sheet is not used below.
    ASSERT_NE(sheet, nullptr);
    // Waits for the end of loading, not for data, so the same helper serves the test whose read
    // fails.
    ASSERT_TRUE(runUntil([&] { return sheet->shown() != InviteFriendsSheet::Shown::loading; }));
    corvanta::test::settle();
  }

  Gtk::Box* page = nullptr;
  // Lets a test close the sheet itself, or check that an action has left it open.
  std::shared_ptr<widgets::ModalRoute> route;
  InviteFriendsSheet* sheet = nullptr;
};

TEST_F(InviteFriendsSheetTest, ShowsTheCodeAndTheGroupedCountInEachLanguage) {
  // 1234 is large enough to need a thousands separator, which a count such as 3 would not show.
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson(true, 1234)));
  open("en");
  EXPECT_EQ(named<Gtk::Label>(*sheet, "invite-friends-title")->get_text(), "Invite friends");
  auto* code = named<Gtk::Label>(*sheet, "invite-friends-code");
  EXPECT_EQ(code->get_text(), "AB12CD");
  EXPECT_TRUE(code->get_selectable());
  EXPECT_EQ(named<Gtk::Label>(*sheet, "invite-friends-joined")->get_text(), "Friends who joined: 1,234");
  EXPECT_NE(corvanta::test::findLabel(*sheet, "Share in Telegram"), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*sheet, "Copy link"), nullptr);
  // The first sheet and its window are taken down, and the loop drained, before open() builds a
  // second set and points the members at it. The old sheet and code pointers are not to be used
  // after this.
  route->close();
  window.reset();
  corvanta::test::drainMainLoop();

  open("fa");
  const auto fa = l10n::lookupAppLocalizations("fa");
  code = named<Gtk::Label>(*sheet, "invite-friends-code");
  // show() has made right to left the default for "fa", so the label has to set its own direction
  // for this to hold.
  EXPECT_EQ(code->get_direction(), Gtk::TEXT_DIR_LTR) << "the code reads left to right";
  // The escapes are the Persian digits 1, 2, 3 and 4 with the Arabic thousands separator after the
  // first: the same 1,234 as above, in the other script.
  EXPECT_EQ(named<Gtk::Label>(*sheet, "invite-friends-joined")->get_text(),
            fa->inviteFriendsJoined("\u06f1\u066c\u06f2\u06f3\u06f4"));
}

TEST_F(InviteFriendsSheetTest, SharesThroughTelegramsSharePageAndStaysOpen) {
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson()));
  open();
  named<Gtk::Button>(*sheet, "invite-friends-share")->clicked();
  ASSERT_TRUE(runUntil([&] { return !launcher->launched.empty(); }));
  const std::string link = launcher->launched.front();
  // Tried in Telegram's own application first, with the share page's parameters.
  EXPECT_EQ(link.rfind("tg://msg_url?", 0), 0u) << link;
  EXPECT_NE(link.find("url=https%3A%2F%2Fcorvanta.example%2Fi%2FAB12CD"), std::string::npos) << link;
  // Spaces are expected as %20, not as a plus sign. The text is checked in two pieces, its opening
  // and the part with the code, so the words in between may change.
  EXPECT_NE(link.find("text=I%20listen%20to%20my%20Telegram%20music%20with%20Corvanta."), std::string::npos) << link;
  EXPECT_NE(link.find("invite%20code%20AB12CD."), std::string::npos) << link;
  EXPECT_TRUE(route->isOpen());
}

TEST_F(InviteFriendsSheetTest, CopiesTheLinkAndSaysSo) {
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson()));
  open();
  named<Gtk::Button>(*sheet, "invite-friends-copy")->clicked();
  // The snack bar is awaited first, so the clipboard is read only after the copy has been
  // reported.
  ASSERT_TRUE(runUntil([&] { return snackText() == "Link copied"; }));
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  // wait_for_text runs the main loop until the clipboard's owner has answered.
  EXPECT_EQ(clipboard->wait_for_text(), "https://corvanta.example/i/AB12CD");
  EXPECT_TRUE(route->isOpen());
}

TEST_F(InviteFriendsSheetTest, AFailedReadOffersARetry) {
  // A 500 ends the loading state as well, so open() returns with the error on show.
  server.on("GET", kReferralPath, ScriptedResponse::json(500, "{}"));
  open();
  ASSERT_EQ(sheet->shown(), InviteFriendsSheet::Shown::error);
  auto* retry = named<Gtk::Button>(*sheet, "invite-friends-retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->get_label(), "Try again");
  // This answer takes the place of the 500 for the same method and path, so the retry meets a
  // working service.
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson()));
  retry->clicked();
  ASSERT_TRUE(runUntil([&] { return sheet->shown() == InviteFriendsSheet::Shown::data; }));
  // One failed read and one retry: the click asked the server exactly once more.
  EXPECT_EQ(server.count("GET", kReferralPath), 2u);
}

// The card is built for account "u1", the key under which a dismissal appears in the flags.
class EnterInviteCodeCardTest : public datatest::AccountDataWidgetFixture {
 protected:
  // Builds a new card on the current container. After makeContainer() it has to be called again,
  // because the earlier card went with the old window.
  void place() {
    page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    card = Gtk::make_managed<EnterInviteCodeCard>(*container, "u1");
    page->pack_start(*card, Gtk::PACK_SHRINK);
    show(*page);
  }
  // Places the card and waits until it shows.
  void placeShown() {
    place();
    // As in any helper, a failure here does not stop the calling test, only this function.
    ASSERT_TRUE(runUntil([&] { return card->shown(); }));
  }
  // Opens the code dialog from the card.
  InviteCodeDialog* openDialog() {
    // The card has to be on show for its button to be found. The result is null if no dialog
    // opened, so callers check it before use.
    named<Gtk::Button>(*card, "enter-invite-code-open")->clicked();
    corvanta::test::settle();
    return onScreen<InviteCodeDialog>("invite-code-dialog");
  }
  std::string submitLabel(InviteCodeDialog& dialog) {
    // The text is looked for in labels inside the button, and the first one found is taken.
    for (auto* w : corvanta::test::descendants(dialog.submitButton()))
      if (auto* label = dynamic_cast<Gtk::Label*>(w)) return label->get_text();
    return {};
  }
  // An empty code gives an empty body, as a 204 needs. With 409 and "referral_already" the body is
  // {"code":"referral_already"}.
  void answerRedemption(int status, const std::string& code) {
    server.on("POST", kReferralPath, ScriptedResponse::json(status, code.empty() ? "" : R"({"code":")" + code + R"("})"));
  }

  Gtk::Box* page = nullptr;
  EnterInviteCodeCard* card = nullptr;
};

TEST_F(EnterInviteCodeCardTest, ShowsOnlyOnlineWithPermissionAndUntilDismissed) {
  // The permission is granted, so whatever hides the card later in this test has another cause.
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson(true)));
  placeShown();
  EXPECT_NE(corvanta::test::findLabel(*card, "Did a friend invite you?"), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*card, "Enter their invite code. You can do this in your first week only."),
            nullptr);
  auto* close = named<Gtk::Button>(*card, "enter-invite-code-close");
  EXPECT_EQ(close->get_tooltip_text(), "Close");

  // Offline hides it without a dismissal; it comes back with the network.
  setOnline(false);
  EXPECT_FALSE(card->shown());
  EXPECT_FALSE(card->get_visible());
  setOnline(true);
  ASSERT_TRUE(runUntil([&] { return card->shown(); }));

  // A write that fails leaves the card; one that succeeds hides it, also after a restart.
  flags->failWrites = true;
  close->clicked();
  // There is no change to wait for here, so the loop is drained and the card is then expected to
  // be unchanged.
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(card->shown());
  flags->failWrites = false;
  close->clicked();
  ASSERT_TRUE(runUntil([&] { return !card->shown(); }));
  EXPECT_TRUE(flags->dismissed["u1"]);
  // The new container shares the flags object, so the dismissal for "u1" is the one thing carried
  // over that can keep the card hidden.
  makeContainer();
  place();
  // The count runs across both containers. Waiting for a second read and then settling keeps the
  // check from passing merely because the answer had not arrived.
  ASSERT_TRUE(runUntil([&] { return server.count("GET", kReferralPath) >= 2; }));
  corvanta::test::settle();
  EXPECT_FALSE(card->shown());
}

TEST_F(EnterInviteCodeCardTest, HiddenWithoutAReferralOrPermission) {
  // Two reasons to stay hidden: an answer that withholds the permission, and no usable answer at
  // all.
  for (const auto& answer : {ScriptedResponse::json(200, referralJson(false)), ScriptedResponse::json(500, "{}")}) {
    server.on("GET", kReferralPath, answer);
    // A new container for each answer, so the referral is read afresh and not kept from the round
    // before.
    makeContainer();
    place();
    // Used only in the message of a failed wait.
    const size_t before = server.count("GET", kReferralPath);
    // The card gives no sign when it stays hidden, so the wait is on the provider, which stops
    // loading for a value and for an error alike.
    ASSERT_TRUE(runUntil([&] { return !container->read(referralProvider).isLoading(); })) << before;
    corvanta::test::settle();
    EXPECT_FALSE(card->shown()) << answer.status;
  }
  // Offline from the start: no referral is asked for.
  server.clearRequests();
  // A granting answer is scripted on purpose: if the card did ask, it would show, so being offline
  // is all that keeps it away.
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson(true)));
  connectivity->report({});
  // Built after the empty report, so the new container has been offline from its first moment.
  makeContainer();
  place();
  corvanta::test::settle();
  EXPECT_FALSE(card->shown());
  EXPECT_EQ(server.count("GET", kReferralPath), 0u);
  connectivity->report({network::LinkTransport::wifi});
}

TEST_F(EnterInviteCodeCardTest, TheDialogSendsTheTrimmedCodeAsTyped) {
  // Checks who holds the keyboard, which another program's window on a shared display can take.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson(true)));
  placeShown();
  // GTK gives has_focus() only to the widget with the real input focus, so the window has to hold
  // the keyboard before the dialog opens.
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window));
  InviteCodeDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->field().has_focus()) << "the field is focused at once";
  EXPECT_EQ(dialog->field().get_direction(), Gtk::TEXT_DIR_LTR);
  EXPECT_EQ(dialog->field().get_max_length(), 16);
  // The hint only advises input methods; it does not change the text, which is why a mixed-case
  // code can be sent below.
  EXPECT_TRUE(dialog->field().get_input_hints() & Gtk::INPUT_HINT_UPPERCASE_CHARS);
  EXPECT_EQ(submitLabel(*dialog), "Save");
  EXPECT_EQ(named<Gtk::Label>(*dialog, "invite-code-label")->get_text(), "Invite code");

  // Blank: nothing is sent.
  dialog->field().set_text("   ");
  // Three blanks trim to nothing. The submission has to stop before the dialog goes into its
  // submitting state.
  dialog->submitButton().clicked();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(dialog->submitting());
  EXPECT_EQ(server.count("POST", kReferralPath), 0u);

  answerRedemption(404, "referral_unknown");
  dialog->field().set_text("  aB12cd ");
  // The counter takes the text as typed: two leading blanks, six characters and one trailing blank
  // make 9. The request below carries only the six, with their case kept.
  EXPECT_EQ(named<Gtk::Label>(*dialog, "character-counter")->get_text(), "9/16");
  dialog->field().activate();  // what Enter in the field does
  // Read without running the loop in between: the dialog must lock within the activation itself,
  // or a second Enter could send the code twice.
  EXPECT_TRUE(dialog->submitting());
  EXPECT_FALSE(dialog->field().get_sensitive());
  EXPECT_FALSE(dialog->submitButton().get_sensitive());
  ASSERT_TRUE(runUntil([&] { return !dialog->submitting(); }));
  ASSERT_EQ(server.count("POST", kReferralPath), 1u);
  EXPECT_EQ(server.requests().back().body, R"({"code":"aB12cd"})");
  EXPECT_EQ(dialog->errorText(), "That code doesn't match anyone. Check it and try again.");
  // An unknown code has to be changed before it can succeed, so the button does not offer to try
  // the same one again.
  EXPECT_EQ(submitLabel(*dialog), "Save");
  EXPECT_TRUE(dialog->field().get_sensitive());
}

TEST_F(EnterInviteCodeCardTest, ResultsThatLetTheUserTryAgainShowUnderTheField) {
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson(true)));
  placeShown();
  InviteCodeDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->field().set_text("FRIEND1");
  struct Case {
    ScriptedResponse answer;
    std::string text;
    std::string button;
  };
  // The button follows the kind of refusal. One's own code cannot work on a second try, so it
  // stays at "Save"; too many tries, a dropped connection and a 500 may pass with the same code,
  // so they read "Try again".
  const std::vector<Case> cases = {
      {ScriptedResponse::json(409, R"({"code":"referral_own"})"), "That is your own code. Enter a friend's code instead.",
       "Save"},
      {ScriptedResponse::json(429, R"({"code":"referral_rate_limited"})"),
       "Too many codes were tried. Wait a little, then try again.", "Try again"},
      {ScriptedResponse::withMode(ScriptedResponse::Mode::drop),
       "We couldn't reach Corvanta. Check your connection, then try again.", "Try again"},
      {ScriptedResponse::json(500, "{}"), "Corvanta couldn't confirm this code. Please try again shortly.", "Try again"},
  };
  // One dialog goes through all four answers with the same text in its field, so each round also
  // shows that the one before left it usable.
  for (const auto& c : cases) {
    server.on("POST", kReferralPath, c.answer);
    dialog->submitButton().clicked();
    // This wait means something only because the click sets submitting() at once; otherwise it
    // could end before the request was made.
    ASSERT_TRUE(runUntil([&] { return !dialog->submitting(); }));
    EXPECT_EQ(dialog->errorText(), c.text);
    EXPECT_EQ(submitLabel(*dialog), c.button) << c.text;
    EXPECT_NE(onScreen("invite-code-dialog"), nullptr) << "the dialog stays";
  }
  // Typing clears the shown answer: no error, and "Save" again.
  dialog->field().set_text("FRIEND12");
  // The text differs from the one submitted, so the entry reports a change, and that is what
  // clears the answer.
  EXPECT_EQ(dialog->errorText(), "");
  EXPECT_EQ(submitLabel(*dialog), "Save");
  // None of these answers is final, so the card is still there and no snack bar was shown.
  EXPECT_TRUE(card->shown());
  EXPECT_EQ(snackText(), "");
}

TEST_F(EnterInviteCodeCardTest, AFinalResultClosesTheDialogTellsItAndHidesTheCard) {
  struct Case {
    std::string code;
    int status;
    std::string snack;
  };
  // The empty code is the success case, answered by a 204 without a body. The two 409s differ only
  // in their code, so the dialog has to read the body to tell them apart.
  const std::vector<Case> cases = {
      {"", 204, "Your invite was recorded. You can continue to your library."},
      {"referral_already", 409, "A code was already recorded for this account. You can continue to your library."},
      {"referral_too_late", 409, "This account's invite window has ended. You can continue to your library."},
  };
  for (const auto& c : cases) {
    // The flags outlive the container. Without this the dismissal from the round before would keep
    // the card hidden, and placeShown() would fail.
    flags->dismissed.clear();
    // Sets the counts back to zero, so the two reads expected at the end belong to this round
    // alone.
    server.clearRequests();
    server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson(true)));
    makeContainer();
    placeShown();
    InviteCodeDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    answerRedemption(c.status, c.code);
    dialog->field().set_text("FRIEND1");
    dialog->submitButton().clicked();
    // The waits follow the result through: the dialog closes, its snack bar appears, then the card
    // hides.
    ASSERT_TRUE(runUntil([&] { return onScreen("invite-code-dialog") == nullptr; })) << c.snack;
    ASSERT_TRUE(runUntil([&] { return snackText() == c.snack; })) << snackText();
    ASSERT_TRUE(runUntil([&] { return !card->shown(); }));
    // Success and both refusals are stored as a dismissal, since none of them leaves the card
    // anything to offer.
    EXPECT_TRUE(flags->dismissed["u1"]);
    // The referral is read again.
    ASSERT_TRUE(runUntil([&] { return server.count("GET", kReferralPath) == 2; }));
  }
}

TEST_F(EnterInviteCodeCardTest, CancellingDuringASubmissionDropsTheLateResult) {
  server.on("GET", kReferralPath, ScriptedResponse::json(200, referralJson(true)));
  // A success is scripted, so a submission that did get through would close the card and show a
  // snack bar, and the checks below would catch it.
  server.on("POST", kReferralPath, ScriptedResponse::json(204, ""));
  placeShown();
  InviteCodeDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->field().set_text("FRIEND1");
  // Set only once the card is on show, so the single call that waits is the submission's and not
  // the card's own read.
  token->hold = true;
  dialog->submitButton().clicked();
  // At this point the submission is under way but has no token, so no POST has left yet.
  ASSERT_TRUE(runUntil([&] { return token->waiting() == 1; }));
  EXPECT_TRUE(dialog->cancelButton().get_sensitive()) << "cancel stays enabled";
  dialog->cancelButton().clicked();
  corvanta::test::settle();
  EXPECT_EQ(onScreen("invite-code-dialog"), nullptr);
  // The submission would go on now; it went with the dialog.
  token->release();
  corvanta::test::settle();
  // The wait for the token has ended, yet no request followed: closing the dialog stopped the work
  // behind it, not just its display.
  EXPECT_EQ(server.count("POST", kReferralPath), 0u);
  EXPECT_TRUE(card->shown());
  EXPECT_EQ(snackText(), "");
  EXPECT_TRUE(flags->dismissed.empty());

  // Escape cancels too.
  dialog = openDialog();
  // The dialog opens again after the cancelled submission, so nothing of that one blocks a new
  // try.
  ASSERT_NE(dialog, nullptr);
  corvanta::test::sendKey(*window, GDK_KEY_Escape);
  corvanta::test::settle();
  EXPECT_EQ(onScreen("invite-code-dialog"), nullptr);
  EXPECT_TRUE(card->shown());
}

}  // namespace
}  // namespace corvanta::account_data
