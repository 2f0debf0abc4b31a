/*
 * Drives the account-deletion sheet through its widgets: a test presses the page's button, types a
 * confirmation, presses delete and then reads the form, the snack bar or the sign-in state. The
 * deletion goes one of two ways: through the sign-in controller, whose answers are queued in
 * `scripted`, or through an action given to open(), which notes the text in `sent` and answers
 * once its gate lets it. open() comes before any use of `form`, which is null until then. Endings
 * that arrive on the main loop are waited for with runUntil before they are checked.
 */
#include "features/authentication/presentation/delete_account_sheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/authentication/presentation/account_pages_test_support.h"
#include "tests/support/accessible_reading.h"

namespace corvanta::authentication {
namespace {

class DeleteAccountSheetTest : public pagetest::AccountPagesFixture {
 protected:
  DeleteAccountSheetTest() : english(l10n::lookupAppLocalizations("en")) {}

  // A page holding the button; `action` replaces the sign-in controller's deletion when set.
  void open(DeleteAccountAction action = {}) {
    page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // The button is managed, so the page owns it once packed; the fixture keeps plain pointers for
    // the tests to press and read.
    button = Gtk::make_managed<DeleteAccountButton>(*container, std::move(action));
    page->pack_start(*button, Gtk::PACK_SHRINK);
    show(*page);
    button->clicked();
    corvanta::test::drainMainLoop();
    // The form is looked up under the host, not under the page: the sheet is laid over the page
    // rather than packed into it.
    form = named<DeleteAccountForm>(*host, "delete-account-form");
    ASSERT_NE(form, nullptr);
  }
  void submit(const std::string& text) {
    form->field().set_text(text);
    form->deleteButton().clicked();
  }
  // Searches the tree by name each time, because `form` is not reset when the sheet goes and so
  // cannot tell whether it is still there.
  bool sheetOpen() { return corvanta::test::findByName(*host, "delete-account-form") != nullptr; }

  // A deletion that waits until the test lets it answer.
  DeleteAccountAction heldDeletion(std::shared_ptr<authtest::Gate> gate, bool revoked) {
    // `revoked` is the answer the deletion will give: true closes the sheet silently, false also
    // brings the message that the session was kept. The action points into this fixture's `sent`.
    return [this, gate, revoked](std::string confirmation) { return held(gate, revoked, std::move(confirmation), &sent); };
  }
  // A static coroutine with its values taken as parameters: they are copied into the coroutine's
  // frame and outlive the wait, which the captures of a lambda coroutine would not do once the
  // lambda is gone.
  static async::Task<bool> held(std::shared_ptr<authtest::Gate> gate, bool revoked, std::string confirmation,
                                std::vector<std::string>* sent) {
    // Noted before the wait, so a test can see what was sent while the deletion is still held.
    sent->push_back(confirmation);
    co_await authtest::pass(gate);
    co_return revoked;
  }

  std::unique_ptr<l10n::AppLocalizations> english;
  Gtk::Box* page = nullptr;
  DeleteAccountButton* button = nullptr;
  // Set by open() and valid only while the sheet is there.
  DeleteAccountForm* form = nullptr;
  // Filled by heldDeletion() alone; deletions through the controller are found in
  // scripted->deletionConfirmations.
  std::vector<std::string> sent;
};

TEST_F(DeleteAccountSheetTest, TheFieldTakesOnlyDigitsOfThreeScriptsSpacesPlusAndMinus) {
  open();
  // Brackets and letters go, while spaces, signs and digits stay in their order. The Persian and
  // Arabic digits are kept as typed; they turn Latin only on the way to the service.
  form->field().set_text("+98 (912) abc-\u06F1\u06F2\u0664x");
  EXPECT_EQ(form->field().get_text(), "+98 912 -\u06F1\u06F2\u0664");
  EXPECT_EQ(form->field().get_direction(), Gtk::TEXT_DIR_LTR);
  EXPECT_EQ(form->deleteButton().get_label(), english->deleteAccountAction());
}

TEST_F(DeleteAccountSheetTest, TheHintShowsWhileTheFocusedFieldIsEmpty) {
  open();
  ASSERT_TRUE(form->field().is_focus()) << "the sheet opens with the field focused";
  EXPECT_EQ(form->fieldHint().get_text(), english->deleteAccountConfirmHint());
  // Mapped is stricter than visible: the hint and all its parents must really be shown.
  EXPECT_TRUE(form->fieldHint().get_mapped());
  form->field().set_text("+98");
  EXPECT_FALSE(form->fieldHint().get_visible());
  form->field().set_text("");
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(form->fieldHint().get_mapped());
}

// The field is named by the label above it and described by the hint drawn over it.
TEST_F(DeleteAccountSheetTest, TheFieldReadsItsLabelAndItsHint) {
  open();
  EXPECT_EQ(corvanta::test::readingOf(form->field()),
            "text '" + english->deleteAccountConfirmLabel() + "' " + english->deleteAccountConfirmHint());
}

TEST_F(DeleteAccountSheetTest, AShortConfirmationIsRefusedWithoutAskingTheService) {
  open(heldDeletion(nullptr, true));
  submit("  +98 ");  // three characters once trimmed
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(form->error(), english->deleteAccountMismatch());
  // The refusal happens before a deletion starts, so the form never enters its busy state.
  EXPECT_FALSE(form->deleting());
  // Typing keeps the message; the next press decides.
  form->field().set_text("+981");
  EXPECT_EQ(form->error(), english->deleteAccountMismatch());
  form->deleteButton().clicked();
  // Four characters are enough where three were not. The single entry also shows that the refused
  // press sent nothing.
  EXPECT_EQ(sent, std::vector<std::string>{"+981"});
}

TEST_F(DeleteAccountSheetTest, PersianDigitsReachTheServiceAsLatinAndTheKeptSessionIsReported) {
  scripted->deletions.push_back(false);  // the Telegram session was not signed out
  open();
  // The digits are 9, 8, 9, 1, 2 between spaces, so after trimming and conversion the service gets
  // "+98912".
  submit(" +\u06F9\u06F8\u06F9\u06F1\u06F2 ");
  ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));
  EXPECT_EQ(scripted->deletionConfirmations, std::vector<std::string>{"+98912"});
  // The message is waited for separately, as it need not be up at the moment the sheet closes.
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), english->deleteAccountSessionKept());
  // The machine was cleared: the sign-in controller is back at the phone step.
  EXPECT_EQ(container->read(authControllerProvider).valueOrNull()->step, AuthStep::phone);
}

TEST_F(DeleteAccountSheetTest, ASessionSignedOutToClosesWithoutAMessage) {
  scripted->deletions.push_back(true);
  open();
  submit("+98912");
  ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));
  // Gives a message that is still pending the chance to appear, so that the empty text below means
  // something.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(snackText(), "");
}

TEST_F(DeleteAccountSheetTest, RefusalsAndFailuresLeaveTheFormUsable) {
  struct Case {
    const char* name;
    // What the scripted service does with the deletion: a bool is its answer, an exception is
    // thrown instead.
    std::variant<bool, AuthApiException> outcome;
    std::string expected;
  };
  // Only status 400 blames the number; another status, or none at all, gives the general failure
  // text.
  const Case cases[] = {
      {"400: the number does not match", AuthApiException("mismatch", 400), english->deleteAccountMismatch()},
      {"500", AuthApiException("boom", 500), english->deleteAccountFailed()},
      {"no answer", AuthApiException("Connection failed: offline"), english->deleteAccountFailed()},
  };
  // Opened once for all cases, so each later case also proves that the form took a new press after
  // the failure before it.
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted->deletions.push_back(c.outcome);
    submit("+98912");
    ASSERT_TRUE(runUntil([&] { return !form->deleting(); }));
    EXPECT_EQ(form->error(), c.expected);
    EXPECT_TRUE(form->deleteButton().get_sensitive());
    EXPECT_TRUE(form->closeButton().get_sensitive());
    EXPECT_TRUE(form->field().get_sensitive());
  }
  // Still signed in with everything in place.
  EXPECT_EQ(container->read(authControllerProvider).valueOrNull()->step, AuthStep::authenticated);
  form->closeButton().clicked();
  EXPECT_FALSE(sheetOpen());
}

TEST_F(DeleteAccountSheetTest, NothingClosesTheSheetWhileDeleting) {
  auto gate = std::make_shared<authtest::Gate>();
  open(heldDeletion(gate, true));
  submit("+98912");
  // No main loop runs between the press and this check: the form is busy as soon as the press
  // returns.
  ASSERT_TRUE(form->deleting());
  EXPECT_EQ(form->deleteButton().get_label(), english->deletingAccount());
  EXPECT_FALSE(form->deleteButton().get_sensitive());
  EXPECT_FALSE(form->closeButton().get_sensitive());
  EXPECT_FALSE(form->field().get_sensitive());
  EXPECT_TRUE(form->backAction());
  corvanta::test::sendKey(*window, GDK_KEY_Escape);
  ASSERT_TRUE(sheetOpen());
  // The sheet closes by itself once the deletion answers, without another press.
  gate->release();
  ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));
}

TEST_F(DeleteAccountSheetTest, TheBackActionClosesTheIdleSheet) {
  open();
  corvanta::test::sendKey(*window, GDK_KEY_Escape);
  EXPECT_FALSE(sheetOpen());
}

TEST_F(DeleteAccountSheetTest, TheOutcomeStillShowsWhenTheSheetWasTakenAway) {
  auto gate = std::make_shared<authtest::Gate>();
  // The answer is false because only a kept session has a message to show; with true, a lost
  // outcome would look the same as a delivered one.
  open(heldDeletion(gate, false));
  submit("+98912");
  // The root view leaves the signed-in pages as soon as the account is cleared.
  host->closeAllModals();
  ASSERT_FALSE(sheetOpen());
  gate->release();
  ASSERT_TRUE(runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), english->deleteAccountSessionKept());
}

TEST_F(DeleteAccountSheetTest, TheButtonNeedsAConnection) {
  open();
  // open() has already pressed the button once; its sheet must be gone for the last check to speak
  // of the second press.
  form->closeButton().clicked();
  goOffline();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(button->get_sensitive());
  EXPECT_EQ(button->get_tooltip_text(), english->offlineActionUnavailable());
  // Being greyed out is not the whole check: a press made from code must open nothing either.
  button->clicked();
  EXPECT_FALSE(sheetOpen());
}

}  // namespace
}  // namespace corvanta::authentication
